// The marker and tool commands of the page views: bookmarks (with or without a note),
// emendations of the selected glyph, the magnifier and the dictionary. They act on the active
// page view and the markers store, and the library tree shows the markers again after a change.
#include <algorithm>
#include <vector>

#include "common/code_points.h"
#include "page/marker_store.h"
#include "platform/clock.h"
#include "ui/dialogs/add_note_dialog.h"
#include "ui/dialogs/dictionary_dialog.h"
#include "ui/dialogs/emendation_dialog.h"
#include "ui/frame/main_frame.h"
#include "ui/platform/command_ids.h"
#include "ui/platform/command_state.h"

namespace {

constexpr size_t kDictionaryWordLength = 20;
constexpr int kFirstPageTab = 1;
constexpr int kLastPageTab = 3;

bool NamesSelection(const CSelectionInfo& selection) { return !selection.endPage.IsEmpty(); }

// The emendation's source: the last character of the selection, a surrogate pair kept whole.
CString LastCharacterOf(const CString& text) {
  const std::vector<int32_t> codePoints = TextToCodePoints(text);
  return codePoints.empty() ? CString() : CodePointToText(codePoints.back());
}

// The dictionary's word: the first characters of the text, line breaks left out.
CString FirstCharactersOf(const CString& text, size_t count) {
  std::vector<int32_t> codePoints = TextToCodePoints(text);
  std::erase_if(codePoints, [](int32_t c) { return c == u'\r' || c == u'\n'; });
  codePoints.resize(std::min(codePoints.size(), count));
  return CodePointsToText(codePoints);
}

}  // namespace

void CMainFrame::RegisterMarkerCommands() {
  m_markerDialogs.askNote = [this](CString* note) {
    CAddNoteDialog dialog(m_app.GetCodePage(), this);
    if (dialog.exec() != QDialog::Accepted) return false;
    *note = dialog.m_note;
    return true;
  };
  m_markerDialogs.askEmendation = [this](const CString& source, CString* correction) {
    CEmendationDialog dialog(m_app.GetCodePage(), this);
    dialog.m_source = source;
    if (dialog.exec() != QDialog::Accepted) return false;
    *correction = dialog.m_correction;
    return true;
  };
  m_markerDialogs.showDictionary = [this](const CString& word) {
    CDictionaryDialog dialog(m_app.GetCodePage(), this);
    dialog.m_word = word;
    dialog.exec();
  };
  m_router.SetHandler(ID_ADD_BOOKMARK, [this](int) { OnAddBookmark(); });
  m_router.SetHandler(ID_ADD_BOOKMARK_WITH_NOTE, [this](int) { OnAddBookmarkWithNote(); });
  m_router.SetHandler(ID_ADD_EMENDATION, [this](int) { OnAddEmendation(); });
  m_router.SetHandler(ID_DELETE_EMENDATION, [this](int) { OnDeleteEmendation(); });
  m_router.SetHandler(ID_MAGNIFIER, [this](int) { OnMagnifier(); });
  m_router.SetHandler(ID_DICTIONARY, [this](int) { OnDictionary(); });
}

void CMainFrame::FillMarkerState(CCommandState* state) const {
  if (!m_reader) return;
  state->activeToolMode = m_reader->GetToolMode(m_reader->GetActiveIndex());
  if (state->activeTabKind != TabKind::kVerticalText || !state->hasPage) return;
  const CSelectionInfo selection = m_markers->GetSelectionInfo();
  state->selectionRecordNamesSelection = NamesSelection(selection);
  state->emendationAtSelection =
      state->selectionRecordNamesSelection &&
      !m_markers->FindEmendation(selection.endPage, selection.endRow, selection.endPosition).IsNull();
}

void CMainFrame::OnAddBookmark() {
  if (GetActiveTabKind() != TabKind::kVerticalText) return;
  m_reader->SetToolMode(m_reader->GetActiveIndex(), kToolPlaceBookmark, true);
}

void CMainFrame::OnAddBookmarkWithNote() {
  CString note;
  if (m_markerDialogs.askNote(&note)) {
    const CScrollPoint menu = m_doc->GetMenuPoint();
    const QPoint at = m_reader->ActiveViewToPagePoint(QPoint(menu.x, menu.y));
    const CString pageNo = m_markers->GetPageNoAt(at.x(), at.y(), IsPrintedTabKind(GetActiveTabKind()));
    m_markers->AddMarker(pageNo, at.x(), at.y(), note, orvi::NowSeconds());
  }
  m_tree->RefreshMarkerNode();
}

// The emendation sits on the selection's last glyph, the one its source character is taken from
// and the one the delete rule looks up.
void CMainFrame::OnAddEmendation() {
  if (m_app.IsTestAccount()) return;
  const CSelectionInfo selection = m_markers->GetSelectionInfo();
  if (!NamesSelection(selection)) return;
  const CString source = LastCharacterOf(selection.text);
  CString correction;
  if (!m_markerDialogs.askEmendation(source, &correction)) return;
  m_markers->AddEmendation(selection.endPage, selection.endRow, selection.endPosition, source, correction,
                           orvi::NowSeconds());
  m_tree->RefreshMarkerNode();
}

void CMainFrame::OnDeleteEmendation() {
  const CSelectionInfo selection = m_markers->GetSelectionInfo();
  if (!NamesSelection(selection)) return;
  m_markers->DeleteEmendation(selection.endPage, selection.endRow, selection.endPosition);
  m_tree->RefreshMarkerNode();
}

void CMainFrame::OnMagnifier() {
  const int active = m_reader->GetActiveIndex();
  if (active < kFirstPageTab || active > kLastPageTab) return;
  const ToolMode current = m_reader->GetToolMode(active);
  ToolMode mode = kToolMagnifier;
  if (current == kToolMagnifier) {
    mode = m_toolBeforeMagnifier;
  } else {
    m_toolBeforeMagnifier = current;
  }
  for (int tab = kFirstPageTab; tab <= kLastPageTab; ++tab) m_reader->SetToolMode(tab, mode, tab == active);
  m_reader->RepaintActiveView();
}

void CMainFrame::OnDictionary() {
  if (!m_doc->HasPage()) return;
  m_markerDialogs.showDictionary(FirstCharactersOf(m_reader->GetPageSelectedText(false), kDictionaryWordLength));
}
