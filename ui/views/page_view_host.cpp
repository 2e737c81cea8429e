/*
 * Default host behaviour: runs the menu and note dialog modally and hands bookmark changes to the
 * one marker store.
 */
#include "ui/views/page_view_host.h"

#include <QMenu>

#include "page/marker_store.h"
#include "ui/views/note_dialog.h"

void CPageViewHost::RunContextMenu(QMenu* menu, const QPoint& screenPoint) { menu->exec(screenPoint); }

bool CPageViewHost::AskNote(QWidget* parent, CString* note) {
  CAddNoteDialog dialog(CodePage(), parent);
  dialog.m_note = *note;
  // Leaving here on cancel keeps the caller's *note unchanged.
  if (dialog.exec() != QDialog::Accepted) return false;
  *note = dialog.m_note;
  return true;
}

void CPageViewHost::AddBookmark(const CMarkerRequest& request, const CString& note, int64_t time) {
  CMarkerStore::GetInstance()->AddMarker(request.page, request.x, request.y, note, time);
}

// An existing marker is found by page and number, so x and y go unused.
void CPageViewHost::SetBookmarkNote(const CMarkerRequest& request, const CString& note) {
  CMarkerStore::GetInstance()->SetMarkerNote(request.page, request.number, note);
}
