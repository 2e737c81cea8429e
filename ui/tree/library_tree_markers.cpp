// The library tree's fixed roots: the bookmarks and emendations of the markers store, and the
// search and reading histories, with their actions and the two context commands.
#include "common/xml_access.h"
#include "page/marker_store.h"
#include "ui/history/history_list.h"
#include "ui/platform/ui_text.h"
#include "ui/tree/child_elements.h"
#include "ui/tree/library_node_kinds.h"
#include "ui/tree/library_tree_host.h"
#include "ui/tree/library_tree_view.h"

namespace {

// Both limits count code points, not UTF-16 units, so a cut text can be longer in units than the
// number here.
constexpr int kHistoryTitleLength = 50;
constexpr int kBookmarkTextLength = 10;

// The first count code points of text, so a surrogate pair is never split.
CString LeadingCodePoints(const CString& text, int count) {
  int units = 0;
  for (int n = 0; n < count && units < text.GetLength(); ++n) {
    const char16_t unit = text.GetAt(units);
    // A high surrogate followed by another unit takes two units but counts once. One at the very
    // end counts as a single unit, so units never passes the length of the text.
    units += (unit >= 0xD800 && unit <= 0xDBFF && units + 1 < text.GetLength()) ? 2 : 1;
  }
  return text.Left(units);
}

// The dots are added only when something was cut: 50 code points stay as they are, and 51 become
// the first 50 and "...".
CString HistoryTitle(const CString& title) {
  const CString head = LeadingCodePoints(title, kHistoryTitleLength);
  return head.GetLength() < title.GetLength() ? head + u"..." : title;
}

}  // namespace

// Without a document the root stays empty. The path picks up article elements at any depth; nested
// entries are called item and are reached through FillMarkerArticle.
void CLeftView2::FillMarkerNodes(QTreeWidgetItem* root) {
  CXmlDocumentPtr doc = CMarkerStore::GetInstance()->GetDocument();
  if (!doc) return;
  for (const CXmlNode& article : doc->SelectNodes(u"//article")) FillMarkerArticle(root, article);
}

void CLeftView2::FillMarkerArticle(QTreeWidgetItem* parent, const CXmlNode& element) {
  CString title = element.GetAttribute(u"title");
  // The folder is part of the stored title and ends at the first double slash. "Work//Notes" gives
  // folder "Work" and title "Notes"; "Work//A//B" gives "Work" and "A//B".
  const int folderEnd = title.Find(u"//");
  if (folderEnd >= 0) {
    const CString folder = title.Left(folderEnd);
    title = title.Mid(folderEnd + 2);
    // An existing folder is used again, so articles of one folder share one item. Folder keys are
    // text keys and match without regard to case, so "work" joins "Work".
    QTreeWidgetItem* folderNode = m_tree->FindChildByKey(nullptr, CTreeItemKey(NODE_MARKER_FOLDER, folder));
    if (!folderNode) folderNode = m_tree->InsertKeyedItem(parent, folder, CTreeItemKey(NODE_MARKER_FOLDER, folder));
    parent = folderNode;
  }
  // An article stored without a title is named by its location.
  const CString id = element.GetAttribute(u"id");
  QTreeWidgetItem* article =
      m_tree->InsertKeyedItem(parent, title.IsEmpty() ? id : title, CTreeItemKey(NODE_MARKER_ARTICLE, id));
  // Nested "item" articles are read, never written.
  const std::vector<CXmlNode> nested = ChildElements(element, u"item");
  for (const CXmlNode& child : nested) FillMarkerArticle(article, child);
  // The placeholder gives the article a child, so it can be expanded before its markers are read.
  if (nested.empty()) m_tree->InsertKeyedItem(article, CString(), PlaceholderKey());
}

// Lists the bookmarks first and then the emendations, each in stored order. The items are
// collected and appended in one insertion; an unknown article adds nothing.
void CLeftView2::ExpandMarkerGroup(QTreeWidgetItem* node, const CString& articleId) {
  const CXmlNode article = CMarkerStore::GetInstance()->FindArticle(articleId, false);
  if (!article) return;
  const CUiTexts& texts = m_host.GetUiTexts();
  QList<QTreeWidgetItem*> items;
  for (const CXmlNode& marker : ChildElements(article, u"marker"))
    items.append(CDataTreeCtrl::MakeKeyedItem(
        texts.GetUiText(u"[书签]") + LeadingCodePoints(marker.GetText(), kBookmarkTextLength),
        CTreeItemKey::Number(NODE_MARKER_ITEM, GetXmlAttrInt(marker, u"id"))));
  for (const CXmlNode& emendation : ChildElements(article, u"emendation"))
    items.append(CDataTreeCtrl::MakeKeyedItem(
        texts.GetUiText(u"[校勘]") + emendation.GetAttribute(u"source") + u"->" + emendation.GetAttribute(u"target"),
        CTreeItemKey::Number(NODE_MARKER_ITEM, GetXmlAttrInt(emendation, u"id"))));
  m_tree->AppendItems(node, items);
}

// The key takes the history entry's own id and not its position, because SelectItem is later
// called with that number.
void CLeftView2::FillHistoryNode(QTreeWidgetItem* root, int list, int kind) {
  const CHistoryList* history = CHistoryList::GetInstance(list);
  QList<QTreeWidgetItem*> items;
  for (int i = 0; i < history->GetCount(); ++i)
    items.append(CDataTreeCtrl::MakeKeyedItem(HistoryTitle(history->GetItemTitle(i)),
                                              CTreeItemKey::Number(kind, history->GetItemId(i))));
  m_tree->AppendItems(root, items);
}

// Replaces the children of one fixed root and leaves the rest of the tree alone; a missing root
// means that fill is not called. The view state is taken before the deletion and put back after
// the fill, and it can survive this because it holds keys, not items.
template <typename Fill>
void CLeftView2::RefreshFixedRoot(int number, Fill fill) {
  const CTreeViewState view = m_tree->SaveViewState();
  // A counter and not a flag, so that a refresh inside another guarded step does not end the outer
  // guard early.
  ++m_busy;
  if (QTreeWidgetItem* root = m_tree->FindChildByKey(nullptr, CTreeItemKey::Number(NODE_FIXED, number))) {
    CDataTreeCtrl::DeleteChildItems(root);
    fill(root);
  }
  m_tree->RestoreViewState(view);
  --m_busy;
}

// The two roots are refreshed one after the other, each with its own saved view state, so one
// missing root does not keep the other from being filled.
void CLeftView2::RefreshHistoryNodes() {
  RefreshFixedRoot(kSearchHistoryRoot,
                   [this](QTreeWidgetItem* root) { FillHistoryNode(root, kSearchHistory, NODE_SEARCH_ITEM); });
  RefreshFixedRoot(kReadingHistoryRoot,
                   [this](QTreeWidgetItem* root) { FillHistoryNode(root, kReadingHistory, NODE_READING_ITEM); });
}

void CLeftView2::RefreshMarkerNode() {
  RefreshFixedRoot(kMarkerRoot, [this](QTreeWidgetItem* root) { FillMarkerNodes(root); });
}

// The stored title still has its folder part, which the item's text has lost. An unknown article
// gives an empty title.
CString CLeftView2::StoredArticleTitle(const CString& articleId) const {
  const CXmlNode article = CMarkerStore::GetInstance()->FindArticle(articleId, false);
  return article ? article.GetAttribute(u"title") : CString();
}

void CLeftView2::OnSelectMarkerOrHistory(QTreeWidgetItem* item, const CTreeItemKey& key) {
  CHistoryList* reading = CHistoryList::GetInstance(kReadingHistory);
  switch (key.kind) {
    // The document records the page it opens in the reading history, with its page number.
    case NODE_MARKER_ARTICLE:
      m_host.OpenLocation(StoredArticleTitle(key.text), key.text, ScrollRequest::kPlaceByMatch, MatchOperation::kFirst);
      break;
    case NODE_MARKER_ITEM: {
      // A marker item knows only its number, so the location is read from the article above it;
      // without one nothing is opened.
      QTreeWidgetItem* article = CDataTreeCtrl::FindAncestorOfKind(item, NODE_MARKER_ARTICLE);
      if (!article) break;
      const CString location = CDataTreeCtrl::GetItemKey(article).text;
      // The host gets the id before the location is opened, because kShowEmendation scrolls to an
      // emendation and has to know which.
      m_host.SetEmendationId(key.number);
      m_host.OpenLocation(StoredArticleTitle(location), location, ScrollRequest::kShowEmendation,
                          MatchOperation::kFirst);
      break;
    }
    case NODE_SEARCH_ITEM:
      CHistoryList::GetInstance(kSearchHistory)->SelectItem(key.number, m_host.GetHistoryFrame());
      // The rebuild replaces the tree's items, so item must not be used after this call.
      RebuildTree(CLibraryTreePane::kKeepSelection);
      m_host.ActivateTab(TabChoice::kResults);
      break;
    case NODE_READING_ITEM:
      reading->SelectItem(key.number, m_host.GetHistoryFrame());
      m_host.ActivateTab(TabChoice::kLastReading);
      break;
    default: break;
  }
}

// The submenu depends on the key alone. The marker root is a fixed node as well, but it gets no
// submenu, since only the two history roots can be cleared.
CLeftView2::ContextSubmenu CLeftView2::ContextSubmenuOf(const CTreeItemKey& key) const {
  if (key.kind == NODE_FIXED && (key.number == kSearchHistoryRoot || key.number == kReadingHistoryRoot)) {
    return kHistorySubmenu;
  }
  if (key.kind == NODE_MARKER_ARTICLE || key.kind == NODE_MARKER_ITEM) return kMarkerSubmenu;
  return kNoSubmenu;
}

void CLeftView2::OnDeleteMarker() {
  QTreeWidgetItem* item = m_tree->currentItem();
  // With no current item this is the empty key, which fits neither branch below, so nothing is
  // deleted.
  const CTreeItemKey key = CDataTreeCtrl::GetItemKey(item);
  // The store saves each change itself.
  CMarkerStore* store = CMarkerStore::GetInstance();
  if (key.kind == NODE_MARKER_ARTICLE) {
    store->DeleteArticle(key.text);
  } else if (key.kind == NODE_MARKER_ITEM) {
    // Deleting by id needs the article's location as well, and that is taken from the ancestor
    // item before the rebuild below removes the items.
    store->DeleteMarkerById(
        CDataTreeCtrl::GetItemKey(CDataTreeCtrl::FindAncestorOfKind(item, NODE_MARKER_ARTICLE)).text, key.number);
  }
  RebuildTree(CLibraryTreePane::kFromClasses);
}

// Works only on the fixed roots, not on a single history entry. With the marker root selected
// neither list is cleared, and both history nodes are merely filled again.
void CLeftView2::OnClearHistory() {
  const CTreeItemKey key = m_tree->GetSelectedKey();
  if (key.kind != NODE_FIXED) return;
  if (key.number == kReadingHistoryRoot) CHistoryList::GetInstance(kReadingHistory)->Clear();
  if (key.number == kSearchHistoryRoot) CHistoryList::GetInstance(kSearchHistory)->Clear();
  RefreshHistoryNodes();
}
