/*
 * Fills the library tree from request replies and turns selections into calls on the host.
 * FillTree lays down the nested classes and the fixed roots; a class or book holds a placeholder
 * child until its first expansion, when EnsureChildrenLoaded swaps it for books or chapters. A
 * change of the current item leads to OnSelectItem unless m_busy is above zero, so code that
 * alters the tree without meaning to act must raise that counter and lower it again. m_openMode
 * holds the hit choice for one selection and then falls back to kFirst.
 */
#include "ui/tree/library_tree_view.h"

#include <QMenu>
#include <QResizeEvent>

#include "common/error_text.h"
#include "common/punctuation.h"
#include "common/text_split.h"
#include "common/xml_access.h"
#include "service/client/data_source.h"
#include "ui/history/history_list.h"
#include "ui/platform/book_package_fault_text.h"
#include "ui/platform/message_sink.h"
#include "ui/platform/qt_text.h"
#include "ui/platform/shown_error_text.h"
#include "ui/platform/ui_text.h"
#include "ui/search/request_text.h"
#include "ui/search/search_condition.h"
#include "ui/tree/caption_bar.h"
#include "ui/tree/child_elements.h"
#include "ui/tree/library_node_kinds.h"
#include "ui/tree/library_tree_host.h"
#include "ui/tree/tree_item_images.h"

namespace {

constexpr char16_t kUntitled[] = u"无题";
// Goes into an item's display text only, not into its name, so titles built from names stay free
// of it.
constexpr char16_t kMatchMark[] = u"(*)";

// Builds the request through the one builder and sends it; a refused value is shown and
// nothing is sent.
template <typename... Values>
int SendTreeRequest(CString* reply, std::u16string_view format, const Values&... values) {
  // A request that cannot be built is reported here, while a failure of the request itself is left
  // to the caller. FillTree, FillBooks and FillToc therefore show no message of their own for
  // kBadParameter.
  CString request;
  const int status = BuildRequestText(&request, format, values...);
  if (status != status::kOk) {
    AfxMessageBox(GetErrorText(status));
    return status;
  }
  return CDataSource::Request(request, *reply);
}

// Empty when no counts are shown; FillTree differs and sends match~2@ in that case.
CString MatchSuffix(const CSearchCondition& condition) {
  return condition.ShowsMatchCount() ? CString(u"match~3@") : CString();
}

// Both the writer and the reader of m_matchLists must fold through this, or a DOI spelled in
// another case would miss its list. The parameter is a copy because MakeUpper works on the object
// itself.
CString FoldedDoi(CString doi) { return doi.MakeUpper(); }

}  // namespace

// The caption and the tree are children of this widget, so Qt deletes them with it. Nothing is
// requested here: the tree stays empty until InitialUpdate.
CLeftView2::CLeftView2(CLibraryTreeHost& host, QWidget* parent)
    : QWidget(parent),
      m_host(host),
      m_caption(new CCaptionBar(host.GetUiTexts().GetUiTextById(kTreeCaptionText), CCaptionBar::kFrame, this)),
      m_tree(new CDataTreeCtrl(this)) {
  m_tree->setObjectName(QStringLiteral("libraryTree"));
  m_splashTimer.setSingleShot(true);
  m_splashTimer.setInterval(kSplashTimerMs);
  connect(&m_splashTimer, &QTimer::timeout, this, [this] { OnSplashTimer(); });
  connect(m_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { OnItemExpanded(item); });
  connect(m_tree, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) { OnItemCollapsed(item); });
  connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { OnCurrentItemChanged(); });
  // With this policy Qt emits customContextMenuRequested instead of handling the menu itself;
  // without it OnContextMenu would not be reached.
  m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { OnContextMenu(at); });
}

CLeftView2::~CLeftView2() = default;

void CLeftView2::SetItemImages(std::vector<QPixmap> images) {
  m_tree->setItemDelegate(new CTreeItemImages(m_tree, std::move(images)));
}

// There is no layout, so both children are placed by hand. The height is clamped because the pane
// can be lower than the caption: at a height of 12, 12 - 20 would be negative and the tree gets 0.
void CLeftView2::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int width = event->size().width();
  m_caption->setGeometry(0, 0, width, CCaptionBar::kHeight);
  m_tree->setGeometry(0, kTreeTop, width, std::max(0, event->size().height() - kTreeTop));
}

void CLeftView2::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  InitialUpdate();
}

// The flag is set before the fill, so a show event that arrives while a message box is open does
// not start a second one. m_busy keeps the first item from being acted on when it becomes current.
// The timer starts last, so its 2000 ms count from the end of the fill.
void CLeftView2::InitialUpdate() {
  if (m_initialized) return;
  m_initialized = true;
  ++m_busy;
  FillTree();
  --m_busy;
  m_host.ActivateTab(TabChoice::kResults);
  m_splashTimer.start();
}

void CLeftView2::OnContextMenu(const QPoint& at) {
  QTreeWidgetItem* item = m_tree->itemAt(at);
  if (!item) return;
  // Selecting comes first because OnDeleteMarker and OnClearHistory work on the selected node, not
  // on the one under the pointer. It also runs the node's normal action when the selection
  // changes.
  m_tree->setCurrentItem(item);
  const ContextSubmenu submenu = ContextSubmenuOf(CDataTreeCtrl::GetItemKey(item));
  if (submenu == kNoSubmenu) return;
  // 932 is the Japanese and 936 the Simplified Chinese code page; any other value gets the
  // Traditional Chinese texts.
  const int codePage = m_host.GetCodePage();
  const char16_t* deleteText = codePage == 932 ? u"削除" : codePage == 936 ? u"删除" : u"刪除";
  const char16_t* clearText = codePage == 932 ? u"清空履歴" : codePage == 936 ? u"清空历史" : u"清空歷史";
  QMenu menu(this);
  if (submenu == kMarkerSubmenu) menu.addAction(ToQString(deleteText), this, [this] { OnDeleteMarker(); });
  else menu.addAction(ToQString(clearText), this, [this] { OnClearHistory(); });
  // The position is relative to the viewport, not to this widget, so it must be mapped through the
  // viewport.
  menu.exec(m_tree->viewport()->mapToGlobal(at + QPoint(10, 0)));
}

void CLeftView2::OnSplashTimer() {
  m_host.HideSplash();
  m_host.ShowMessages();
}

// Deletes every item, so no item pointer may be kept across a call; RebuildTree saves state
// instead. The match lists go too, since they belong to the condition of the previous fill. Both
// callers here raise m_busy first.
void CLeftView2::FillTree() {
  const CSearchCondition& condition = m_host.GetSearchCondition();
  const CString expr = condition.BuildBibliographicExpression();
  const CString scheme = m_host.GetClassifyScheme();
  m_tree->clear();
  m_matchLists.clear();
  CString reply;
  int status;
  if (condition.HasFulltextKeyword()) {
    const CString expr2 = condition.BuildFulltextExpression();
    const CString format = CString(u"request~ZPM_FTR.CLASSIFICATION@template~XML@expr~%s@expr2~%s@classify_%s~0@") +
                           (condition.ShowsMatchCount() ? u"match~3@" : u"match~2@");
    status = SendTreeRequest(&reply, format, HexValue{expr}, HexValue{expr2}, RawValue{scheme});
  } else {
    status = SendTreeRequest(&reply, u"request~ZPM_SEARCH.CLASSIFICATION@template~XML@expr~%s@classify_%s~0@match~2@",
                             HexValue{expr}, RawValue{scheme});
  }
  // Only a request that succeeded is parsed below; after a failure the class list stays empty and
  // the fixed roots are still added.
  if (status != status::kOk && status != status::kBadParameter)
    AfxMessageBox(GetShownErrorText(m_host.GetUiTexts(), status));
  QList<QTreeWidgetItem*> classes;
  if (status == status::kOk) {
    if (CXmlDocumentPtr doc = LoadXmlString(reply.view())) {
      const CXmlNode data = doc->SelectSingleNode(u"//data");
      if (data) {
        FillClassLevel(&classes, nullptr, data);
        // A readable reply without classes gets one explanatory item of class number 0. It has no
        // placeholder, so expanding it loads nothing.
        if (classes.isEmpty())
          classes.append(CDataTreeCtrl::MakeKeyedItem(m_host.GetUiTexts().GetUiTextById(kNoClassText),
                                                      CTreeItemKey::Number(NODE_CLASS, 0)));
      }
    }
  }
  m_tree->AppendItems(nullptr, classes);
  // The fixed roots are not in the tree yet, so this can only be a class or the "no class" item.
  // Expanding a class goes through OnItemExpanded and loads its books at once.
  if (QTreeWidgetItem* first = m_tree->topLevelItem(0)) first->setExpanded(true);
  // The fixed roots stand in every case, so bookmarks and histories stay reachable after a
  // failed classification.
  AppendFixedRoots();
}

// Builds one level as a detached list and recurses, so a whole subtree is complete before it
// enters the tree. parent only tells whether this is the top level: null there, which adds no
// placeholder, as books cannot hang beside the top classes.
void CLeftView2::FillClassLevel(QList<QTreeWidgetItem*>* items, QTreeWidgetItem* parent, const CXmlNode& element) {
  for (const CXmlNode& item : ChildElements(element, u"item")) {
    const CString count = item.GetAttribute(u"number");
    const CString name = item.GetAttribute(u"name");
    // Name A with number 12 is shown as "A(12)". The bare name is handed over separately, so class
    // paths and titles do not contain the count.
    const CString text = count.IsEmpty() ? name : FormatText(u"%s(%s)", name, count);
    QTreeWidgetItem* node =
        CDataTreeCtrl::MakeKeyedItem(text, CTreeItemKey::Number(NODE_CLASS, GetXmlAttrInt(item, u"ID")), &name);
    QList<QTreeWidgetItem*> children;
    FillClassLevel(&children, node, item);
    node->addChildren(children);
    items->append(node);
  }
  // The placeholder comes last, behind the subclasses, and books appended later take its place
  // there.
  if (parent) items->append(CDataTreeCtrl::MakeKeyedItem(CString(), PlaceholderKey()));
}

// The roots are keyed by number, not by text, so they can be found again whatever language their
// captions are in.
void CLeftView2::AppendFixedRoots() {
  const CUiTexts& texts = m_host.GetUiTexts();
  QTreeWidgetItem* markers =
      CDataTreeCtrl::MakeKeyedItem(texts.GetUiTextById(kMarkerRootText), CTreeItemKey::Number(NODE_FIXED, kMarkerRoot));
  QTreeWidgetItem* searches = CDataTreeCtrl::MakeKeyedItem(texts.GetUiTextById(kSearchHistoryText),
                                                           CTreeItemKey::Number(NODE_FIXED, kSearchHistoryRoot));
  QTreeWidgetItem* readings = CDataTreeCtrl::MakeKeyedItem(texts.GetUiTextById(kReadingHistoryText),
                                                           CTreeItemKey::Number(NODE_FIXED, kReadingHistoryRoot));
  m_tree->AppendItems(nullptr, {markers, searches, readings});
  FillMarkerNodes(markers);
  FillHistoryNode(searches, kSearchHistory, NODE_SEARCH_ITEM);
  FillHistoryNode(readings, kReadingHistory, NODE_READING_ITEM);
}

// All children are searched because a class keeps its placeholder behind its subclasses.
bool CLeftView2::HasPlaceholderChild(QTreeWidgetItem* item) const {
  for (int i = 0; i < item->childCount(); ++i)
    if (CDataTreeCtrl::GetItemKey(item->child(i)).IsEqual(PlaceholderKey())) return true;
  return false;
}

// A class with two subclasses has its placeholder at index 2; it is removed there and the books
// follow from index 2 on. Later expansions find no placeholder and send nothing.
void CLeftView2::EnsureChildrenLoaded(QTreeWidgetItem* item) {
  const int kind = CDataTreeCtrl::GetItemKind(item);
  if (kind != NODE_CLASS && kind != NODE_BOOK) return;
  for (int i = 0; i < item->childCount(); ++i) {
    if (!CDataTreeCtrl::GetItemKey(item->child(i)).IsEqual(PlaceholderKey())) continue;
    // takeChild hands over ownership, hence the delete. Removal comes before loading, so that a
    // failed load can add a fresh placeholder without leaving two. The loop must end after this,
    // as the child list has changed.
    delete item->takeChild(i);
    if (kind == NODE_CLASS) FillBooks(item);
    else FillToc(item);
    return;
  }
}

void CLeftView2::FillBooks(QTreeWidgetItem* classItem) {
  const CTreeItemKey key = CDataTreeCtrl::GetItemKey(classItem);
  if (key.kind != NODE_CLASS) return;
  const CSearchCondition& condition = m_host.GetSearchCondition();
  const CString expr = condition.BuildBibliographicExpression();
  const CString scheme = m_host.GetClassifyScheme();
  CString reply;
  int status;
  if (condition.HasFulltextKeyword()) {
    const CString expr2 = condition.BuildFulltextExpression();
    const CString format = u"request~ZPM_FTR.BOOK_LIST@template~XML@expr~%s@expr2~%s@classify_%s~%d@" +
                           MatchSuffix(condition);
    status = SendTreeRequest(&reply, format, HexValue{expr}, HexValue{expr2}, RawValue{scheme}, key.number);
  } else {
    // The scheme becomes part of the parameter name: scheme S and class 12 give classify_S~12@.
    status = SendTreeRequest(&reply, u"request~ZPM_SEARCH.BOOK_LIST@template~XML@expr~%s@classify_%s~%d@",
                             HexValue{expr}, RawValue{scheme}, key.number);
  }
  // A reply that arrived but cannot be parsed also ends in the failure branch, where it is
  // reported as kBadParameter.
  CXmlDocumentPtr doc = status == status::kOk ? LoadXmlString(reply.view()) : nullptr;
  if (!doc) {
    // A failed list must not look like an empty class: say so, and keep the placeholder so
    // the next expansion asks again.
    if (status != status::kBadParameter)
      AfxMessageBox(GetShownErrorText(m_host.GetUiTexts(), status == status::kOk ? status::kBadParameter : status));
    classItem->addChild(CDataTreeCtrl::MakeKeyedItem(CString(), PlaceholderKey()));
    return;
  }
  QList<QTreeWidgetItem*> books;
  for (const CXmlNode& book : doc->SelectNodes(u"/books/book")) {
    CString title = book.GetAttribute(u"title");
    if (title.IsEmpty()) title = kUntitled;
    QTreeWidgetItem* node = CDataTreeCtrl::MakeKeyedItem(title, CTreeItemKey(NODE_BOOK, book.GetAttribute(u"doi")));
    // Without a child the book could not be expanded, and its table of contents would not be asked
    // for.
    node->addChild(CDataTreeCtrl::MakeKeyedItem(title, PlaceholderKey()));
    books.append(node);
  }
  // Keeps a change of the current item during the append from running an action.
  ++m_busy;
  m_tree->AppendItems(classItem, books);
  --m_busy;
}

void CLeftView2::FillToc(QTreeWidgetItem* bookItem) {
  const CTreeItemKey key = CDataTreeCtrl::GetItemKey(bookItem);
  if (key.kind != NODE_BOOK || key.text.IsEmpty()) return;
  const CString doi = CDataTreeCtrl::GetItemKey(CDataTreeCtrl::FindAncestorOfKind(bookItem, NODE_BOOK)).text;
  // Must precede the chapters, because MakeChapterItem puts the match mark into the text as it
  // creates each item.
  LoadMatchList(doi);
  CString reply;
  const int status = SendTreeRequest(&reply, u"request~ZPM_DOCUMENT@template~XML@doi~%s/__TOC@", RawValue{doi});
  CXmlDocumentPtr doc = status == status::kOk ? LoadXmlString(reply.view()) : nullptr;
  if (!doc) {
    // A fault of the book package is reported first; when one was named, the general message is
    // left out so the user sees a single box.
    const bool packageNamed = ShowBookPackageFault(m_host.GetUiTexts());
    if (!packageNamed && status != status::kOk && status != status::kBadParameter)
      AfxMessageBox(GetShownErrorText(m_host.GetUiTexts(), status));
    // Asked again on the next expansion.
    bookItem->addChild(CDataTreeCtrl::MakeKeyedItem(CDataTreeCtrl::GetItemText(bookItem), PlaceholderKey()));
    // A book that cannot be read stays closed rather than showing its placeholder as a chapter.
    if (packageNamed) bookItem->setExpanded(false);
    return;
  }
  const std::vector<CString>& matches = MatchList(doi);
  QList<QTreeWidgetItem*> chapters;
  // Selects only the chapters directly below toc. Deeper ones are added by the recursion in
  // MakeChapterItem and would appear twice if selected here.
  for (const CXmlNode& chapter : doc->SelectNodes(u"//toc/chapter")) chapters.append(MakeChapterItem(chapter, matches));
  m_tree->AppendItems(bookItem, chapters);
}

// Returns a detached item with its whole subtree, which the caller must attach. The punctuation
// table is built on the first call and shared by later ones.
QTreeWidgetItem* CLeftView2::MakeChapterItem(const CXmlNode& element, const std::vector<CString>& matches) const {
  static const CPunctMap verticalToHorizontal = BuildVerticalToHorizontalMap();
  const CString title = MapCharsThroughTable(verticalToHorizontal.get(), element.GetAttribute(u"title"));
  const CString id = element.GetAttribute(u"id");
  const int hash = id.Find(u'#');
  // Matches name whole chapters, so the anchor is cut off before comparing: "c3#p2" is compared as
  // "c3", and entries pointing into a matching chapter are marked as well.
  const CString bareId = hash < 0 ? id : id.Left(hash);
  CString text = title;
  for (const CString& match : matches) {
    if (match.Compare(bareId) == 0) {
      text += kMatchMark;
      // One hit is enough; going on would add the mark again for a repeated match.
      break;
    }
  }
  QTreeWidgetItem* node = CDataTreeCtrl::MakeKeyedItem(text, CTreeItemKey(NODE_CHAPTER, id), &title);
  QList<QTreeWidgetItem*> children;
  for (const CXmlNode& child : ChildElements(element, u"chapter")) children.append(MakeChapterItem(child, matches));
  node->addChildren(children);
  return node;
}

// The list is emptied before anything can fail, so without a full-text keyword, or after a failed
// request, the book has no matches instead of old ones. A failed request shows no message here,
// since only the marks are lost.
void CLeftView2::LoadMatchList(const CString& doi) {
  std::vector<CString>& list = m_matchLists[FoldedDoi(doi)];
  list.clear();
  const CSearchCondition& condition = m_host.GetSearchCondition();
  if (!condition.HasFulltextKeyword()) return;
  const CString expr2 = condition.BuildFulltextExpression();
  CString reply;
  const CString format = u"request~ZPM_FTR.MATCH_ARTICLE@template~XML@doi~%s@expr2~%s@" + MatchSuffix(condition);
  if (SendTreeRequest(&reply, format, RawValue{doi}, HexValue{expr2}) != status::kOk || reply.IsEmpty()) return;
  CXmlDocumentPtr doc = LoadXmlString(reply.view());
  if (!doc) return;
  for (const CXmlNode& chapter : doc->SelectNodes(u"//chapter")) {
    const CString match = chapter.GetAttribute(u"doi");
    // Keeps what follows the first slash: "d.lunyu/c2" becomes "c2", the form of the ids in the
    // table of contents. A value without a slash is kept whole.
    const int slash = match.Find(u'/');
    list.push_back(slash < 0 ? match : match.Mid(slash + 1));
  }
}

// An unknown book gets the shared empty list and no new map entry. The reference must not be kept
// across FillTree, which clears the map.
const std::vector<CString>& CLeftView2::MatchList(const CString& doi) const {
  static const std::vector<CString> kNone;
  const auto found = m_matchLists.find(FoldedDoi(doi));
  return found == m_matchLists.end() ? kNone : found->second;
}

void CLeftView2::OnItemExpanded(QTreeWidgetItem* item) {
  const int kind = CDataTreeCtrl::GetItemKind(item);
  if (kind == NODE_CLASS || kind == NODE_BOOK) EnsureChildrenLoaded(item);
  if ((kind == NODE_MARKER_FOLDER || kind == NODE_MARKER_ARTICLE) &&
      CDataTreeCtrl::GetItemKey(item->child(0)).IsEqual(PlaceholderKey())) {
    // Deleting and refilling can move the current item; the counter keeps that from opening
    // anything.
    ++m_busy;
    CDataTreeCtrl::DeleteChildItems(item);
    ExpandMarkerGroup(item, CDataTreeCtrl::GetItemKey(item).text);
    --m_busy;
  }
}

void CLeftView2::OnItemCollapsed(QTreeWidgetItem* item) {
  // Marker items are dropped so the next expansion shows the store as it is then; the
  // selection moving off a dropped item runs no action.
  if (CDataTreeCtrl::GetItemKind(item->child(0)) != NODE_MARKER_ITEM) return;
  ++m_busy;
  CDataTreeCtrl::DeleteChildItems(item);
  // The item needs a child to stay expandable, and OnItemExpanded refills it only when it finds
  // this key in first place.
  m_tree->InsertKeyedItem(item, CString(), PlaceholderKey());
  --m_busy;
}

void CLeftView2::OnCurrentItemChanged() {
  // m_busy is a counter because fills nest: RebuildTree raises it to 1, expanding the first class
  // lets FillBooks raise it to 2, and the return to 1 still keeps the selection quiet.
  if (m_busy > 0 || m_tree->IsTakingFocus()) return;
  OnSelectItem();
}

void CLeftView2::OnSelectItem() {
  // Reset before the switch, so only a class node leaves a class id behind.
  m_host.SetCurrentClassId(-1);
  QTreeWidgetItem* item = m_tree->currentItem();
  const CTreeItemKey key = CDataTreeCtrl::GetItemKey(item);
  switch (key.kind) {
    case NODE_CLASS: {
      m_host.SetCurrentClassId(key.number);
      const CSearchCondition& condition = m_host.GetSearchCondition();
      // Set before the results are shown, so a new class starts at its first result and not at the
      // page reached in the last one.
      m_host.SetResultStart(0);
      m_host.ShowSearchResult(key.number, condition.BuildBibliographicExpression(),
                              condition.BuildFulltextExpression());
      CString path;
      // Walks up and prepends, so the path ends with a slash: B below A gives "A/B/". Unlike
      // BuildItemTitle it includes the first top-level item.
      for (const QTreeWidgetItem* node = item; node; node = node->parent())
        path = CDataTreeCtrl::GetItemName(node) + u"/" + path;
      m_host.SetClassPath(path);
      m_host.ActivateTab(TabChoice::kResults);
      break;
    }
    case NODE_BOOK:
      if (!key.text.IsEmpty()) {
        m_host.SetResultStart(0);
        m_host.ShowTocPage(key.text);
      }
      break;
    case NODE_CHAPTER: OpenSelectedChapter(m_openMode); break;
    case NODE_MARKER_ARTICLE:
    case NODE_MARKER_ITEM:
    case NODE_SEARCH_ITEM:
    case NODE_READING_ITEM: OnSelectMarkerOrHistory(item, key); break;
    // Fixed roots, marker folders and placeholders open nothing; they only reset the class id.
    default: break;
  }
  // A hit choice holds for one selection; without this reset the next chapter clicked would open
  // with it too.
  m_openMode = MatchOperation::kFirst;
}

// The walk stops before the first top-level item, whose name is left out, and the class nearest to
// the item gets the extra slash. Chapter D of book C in class B, below class A, gives "A/B//C/D",
// or "B//C/D" when A is the first top-level item.
CString CLeftView2::BuildItemTitle(const QTreeWidgetItem* item) const {
  CString title = CDataTreeCtrl::GetItemName(item);
  const QTreeWidgetItem* firstTop = m_tree->topLevelItem(0);
  bool classSeen = false;
  for (const QTreeWidgetItem* node = item->parent(); node && node != firstTop; node = node->parent()) {
    CString part = CDataTreeCtrl::GetItemName(node) + u"/";
    if (CDataTreeCtrl::GetItemKind(node) == NODE_CLASS && !classSeen) {
      classSeen = true;
      part += u"/";
    }
    title = part + title;
  }
  return title;
}

void CLeftView2::OpenSelectedChapter(MatchOperation hitChoice) {
  QTreeWidgetItem* item = m_tree->currentItem();
  CString id = CDataTreeCtrl::GetItemKey(item).text;
  if (!item || id.IsEmpty()) return;
  QTreeWidgetItem* book = CDataTreeCtrl::FindAncestorOfKind(item, NODE_BOOK);
  const CString doi = CDataTreeCtrl::GetItemKey(book).text;
  // Ends up as the id of the entry directly below the book that contains the item, and stays empty
  // when the item is itself at that level.
  CString topChapter;
  for (QTreeWidgetItem* node = item; node && node->parent(); node = node->parent())
    if (node->parent() == book && node != item) topChapter = CDataTreeCtrl::GetItemKey(node).text;
  // An id that is only an anchor needs its chapter put in front. With "#a=p4[ROW]2" below chapter
  // c1, the head is "#a=p4", its right part "p4", and the result "c1:p4#a=p4[ROW]2".
  if (id.StartsWith(u"#")) {
    const int row = id.Find(u"[ROW]");
    const CString head = row < 0 ? id : id.Left(row);
    CString left, right;
    SplitAtFirst(head, u"=", &left, &right);
    id = topChapter + u":" + right + id;
  }
  m_host.OpenLocation(BuildItemTitle(item), doi + u"/" + id, ScrollRequest::kPlaceByMatch, hitChoice);
}

// Before the first fill this is just InitialUpdate, and reset has no effect.
void CLeftView2::RebuildTree(int reset) {
  if (!m_initialized) {
    InitialUpdate();
    return;
  }
  // The language may have changed.
  m_caption->SetCaptionText(m_host.GetUiTexts().GetUiTextById(kTreeCaptionText));
  ++m_busy;
  // Both states must be taken before FillTree deletes the items. The snapshot is restored in
  // either mode, the view state only when reset is 0, and all of it while m_busy is raised, so
  // restoring opens nothing.
  const CTreeViewState view = m_tree->SaveViewState();
  const CTreeNodeState snapshot = m_tree->TakeSnapshot(nullptr);
  // Painting is off during the refill, so the emptied tree does not flicker on screen.
  m_tree->setUpdatesEnabled(false);
  FillTree();
  m_tree->setUpdatesEnabled(true);
  if (reset == 0) m_tree->RestoreViewState(view);
  m_tree->RestoreSnapshot(snapshot, nullptr);
  --m_busy;
  // Runs after m_busy is lowered on purpose: selecting the first item has to trigger its action.
  // If it is already current, nothing is selected and no action runs.
  if (reset != 0) {
    QTreeWidgetItem* first = m_tree->topLevelItem(0);
    if (first && first != m_tree->currentItem()) m_tree->setCurrentItem(first);
  }
}
