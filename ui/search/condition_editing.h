// What the main frame's search commands call: each runs its condition dialog on a copy of the
// current condition and copies the dialog's condition back only on OK. The caller then builds
// the requests from *current (BuildBibliographicExpression, BuildFulltextExpression, through
// BuildRequestText) and records the search (ToXml, GetDisplayText). User-interface thread.
#pragma once

#include <functional>

class CSearchCondition;
class CUiTexts;
class QDialog;
class QWidget;

// Runs a dialog modally and gives its result; tests answer the dialog instead.
using DialogRunner = std::function<int(QDialog&)>;

// The catalogue search: the dialog starts from *current with its keyword emptied. True, with
// *current replaced, on OK; false, with *current unchanged, on Cancel.
bool EditBibliographicCondition(const CUiTexts& texts, QWidget* parent, CSearchCondition* current,
                                const DialogRunner& run = {});

// The full-text search: the dialog starts from *current unchanged. As above.
bool EditFulltextCondition(const CUiTexts& texts, QWidget* parent, CSearchCondition* current,
                           const DialogRunner& run = {});
