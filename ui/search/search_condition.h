// CSearchCondition: the one record that describes a search: the catalogue fields, the
// full-text keyword, the option bits, the variant association mask and the text version. It
// builds the two request expressions (expr for the catalogue, expr2 for the full text);
// callers letter-hex them (BuildRequestText does) before they go into a request. A plain
// value; any thread may use its own copy.
#pragma once

#include "platform/cstring.h"

class CUiTexts;

class CSearchCondition {
 public:
  // Option bits of m_options.
  static constexpr int kFuzzy = 1;
  static constexpr int kApplyVariants = 2;
  static constexpr int kBodyOnly = 4;   // with kNotesOnly clear
  static constexpr int kNotesOnly = 8;  // with kBodyOnly clear
  static constexpr int kMatchCount = 16;
  static constexpr int kMatchContext = 32;
  // The rows of the full-text dialog's option list, in their order.
  static constexpr int kOptionRows[] = {kBodyOnly, kNotesOnly, kFuzzy, kApplyVariants, kMatchCount, kMatchContext};

  // "<search option='%d'><title>…</title><creator>…</creator><abstract>…</abstract>
  // <keyword>…</keyword></search>", the texts escaped; mask and version are not written.
  CString ToXml() const;
  // Reads the form of ToXml: the options from the attribute (0 when missing), each text only
  // when its node is there. False, with nothing changed, when text is not XML. The mask and
  // the version are never touched.
  bool FromXml(const CString& text);

  // expr: the non-empty catalogue fields as "(text)≮field=…≯" joined by " + ", then the
  // variant marker with kApplyVariants; "" when all three are empty.
  CString BuildBibliographicExpression() const;
  // expr2: "(keyword)" and the markers field, fuzzy, variant, version in that order; "" for
  // an empty keyword.
  CString BuildFulltextExpression() const;

  bool HasFulltextKeyword() const { return !m_keyword.IsEmpty(); }
  int ShowsMatchCount() const { return (m_options & kMatchCount) ? 1 : 0; }
  int ShowsMatchContext() const { return (m_options & kMatchContext) ? 1 : 0; }

  // Empties the four texts; options, mask and version stay.
  void Clear();

  // The one-line description in search-history titles: the keyword when there is one, else
  // the catalogue fields, each "[label]:value".
  CString GetDisplayText(const CUiTexts& texts) const;
  // The book filter as the full-text dialog shows it: a "[label]:value\r\n" line for the title
  // and for the creator when they are not empty.
  CString GetFilterText(const CUiTexts& texts) const;
  // The label of one option bit for the code page (936, 932, any other Traditional); "" for
  // any value that is not one of the six bits.
  static CString GetOptionText(int bit, int codePage);

  CString m_title;
  CString m_creator;
  CString m_abstract;
  CString m_keyword;
  int m_options = 0;
  int m_variantMask = 0;
  CString m_version;
};
