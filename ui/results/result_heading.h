// The result heading's class name as the interface shows it. The server names a result with no
// class "全部圖書" and a book's "圖書:" and its title, in Traditional characters whatever the
// interface language; the interface texts keyed by those two hold their forms.
#pragma once

#include "platform/cstring.h"

class CUiTexts;

// The stylesheets' mark of the heading's class name (xslt/result_common.xsl).
inline constexpr char16_t kClassNameStart[] = u"<b class=\"classname\">";

// html with the class name of its heading (after kClassNameStart) "全部圖書", or its "圖書:"
// before a title, in the interface language of texts; any other class name, and every other
// text, as it is.
CString ShowClassNameInLanguage(const CString& html, const CUiTexts& texts);
