// Steering the library tree to a document: result links, the match commands and the titles
// of locations.
#include "common/error_text.h"
#include "common/text_split.h"
#include "common/xml_access.h"
#include "service/client/data_source.h"
#include "ui/history/history_list.h"
#include "ui/platform/message_sink.h"
#include "ui/search/request_text.h"
#include "ui/tree/library_node_kinds.h"
#include "ui/tree/library_tree_host.h"
#include "ui/tree/library_tree_view.h"

namespace {

// Gives both outputs a value in every case: without the separator the whole text goes left and
// right is emptied. "d1/c3" split at "/" gives "d1" and "c3"; "d1" gives "d1" and an empty text.
void SplitAt(const CString& text, const CString& separator, CString* left, CString* right) {
  if (!SplitAtFirst(text, separator, left, right)) {
    *left = text;
    right->Empty();
  }
}

}  // namespace

// Returns the class id or a negative status, so callers test for a value below zero. The value is
// checked before it goes into a request, and a refused one such as "d@user~evil" causes no request
// at all.
int CLeftView2::ClassIdOf(const CString& doi) const {
  CDataSource* connection = CDataSource::CurrentInstance();
  if (!connection) return status::kNoDataSource;
  const CString toc = doi + u"/__TOC";
  if (!IsSafeRequestValue(toc.view())) return status::kBadParameter;
  return connection->GetClassId(m_host.GetClassifyScheme(), toc);
}

// Every failure, from a value that cannot be put into the request to a reply that is not XML, ends
// in an empty string.
CString CLeftView2::GetBookDoiFromMetadata(const CString& documentId) {
  CString request, reply;
  if (BuildRequestText(&request, u"request~ZPM_METADATA@template~XML@document_doi~%s@", RawValue{documentId}) !=
          status::kOk ||
      CDataSource::Request(request, reply) != status::kOk)
    return CString();
  CXmlDocumentPtr doc = LoadXmlString(reply.view());
  if (!doc) return CString();
  // An identifier of type DOI wins over the DOI attribute of the metadata element, which is read
  // only when there is no such identifier.
  if (const CXmlNode identifier = doc->SelectSingleNode(u"//identifier[@type='DOI']")) return identifier.GetText();
  const CXmlNode metadata = doc->SelectSingleNode(u"//metadata");
  return metadata ? metadata.GetAttribute(u"DOI") : CString();
}

// Searches depth first, with item itself as the first candidate; a null item starts with the top
// level, since ChildCount and ChildAt take null that way.
QTreeWidgetItem* CLeftView2::FindChapterItem(QTreeWidgetItem* item, int kind, const CString& id,
                                             const CString& anchor) const {
  auto matches = [&](const QTreeWidgetItem* node) {
    const CTreeItemKey key = CDataTreeCtrl::GetItemKey(node);
    if (key.kind != kind) return false;
    CString left, right;
    SplitAt(key.text, u"#", &left, &right);
    // The ids must agree apart from case, but anchors count only when both sides have one. A key
    // "c1#p1" matches id "C1" with no anchor or with "P1", and does not match it with "p4".
    return left.CompareNoCase(id) == 0 && (right.IsEmpty() || anchor.IsEmpty() || right.CompareNoCase(anchor) == 0);
  };
  if (item && matches(item)) return item;
  const int count = m_tree->ChildCount(item);
  for (int i = 0; i < count; ++i)
    if (QTreeWidgetItem* found = FindChapterItem(m_tree->ChildAt(item, i), kind, id, anchor)) return found;
  return nullptr;
}

void CLeftView2::SelectAndAct(QTreeWidgetItem* item) {
  // Qt reports no change when the current item is set again, so the action has to be called
  // directly here. In the next branch the selection change itself sets it off.
  if (item && item == m_tree->currentItem()) {
    OnSelectItem();
    return;
  }
  if (item) {
    m_tree->setCurrentItem(item);
    return;
  }
  // Nothing found: the selection goes and the action only resets the class filter.
  ++m_busy;
  m_tree->setCurrentItem(nullptr);
  --m_busy;
  OnSelectItem();
}

// Walks from class to book to chapter, expanding each level before looking into it. A negative
// class id shows a message and returns 0 before the tree is touched. Otherwise the result is 1,
// even when no chapter was found and SelectAndAct gets null.
int CLeftView2::LocateDocument(const CString& path) {
  CString doi, rest;
  SplitAt(path, u"/", &doi, &rest);
  CString anchor;
  // The anchor is the search key only when there is no chapter id. "d1/#p2" leaves rest empty and
  // keeps the mark, so "#p2" is looked up; "d1/c3#p2" keeps rest as "c3#p2".
  if (rest.StartsWith(u"#")) {
    anchor = rest;
    rest.Empty();
  } else {
    const int hash = path.Find(u'#');
    if (hash >= 0) anchor = path.Mid(hash + 1);
  }
  const int classId = ClassIdOf(doi);
  if (classId < 0) {
    AfxMessageBox(GetErrorText(classId));
    return 0;
  }
  QTreeWidgetItem* classNode = m_tree->FindChildByKey(nullptr, CTreeItemKey::Number(NODE_CLASS, classId));
  if (classNode) {
    m_tree->scrollToItem(classNode);
    // Expansion comes before the book search because the books of a class are loaded on demand.
    classNode->setExpanded(true);
  }
  QTreeWidgetItem* book = nullptr;
  if (classNode) {
    // The link's identifier may be spelled differently from the one in the metadata. The book is
    // looked up by the metadata's DOI, and the key match ignores case, so "D.LUNYU" finds
    // "d.lunyu".
    const CString bookDoi = GetBookDoiFromMetadata(doi + u"/__TOC");
    book = m_tree->FindChildByKey(classNode, CTreeItemKey(NODE_BOOK, bookDoi));
  }
  QTreeWidgetItem* chapter = nullptr;
  if (book) {
    book->setExpanded(true);
    chapter = m_tree->FindChildByKey(book, CTreeItemKey(NODE_CHAPTER, rest.IsEmpty() ? anchor : rest));
    // The first try needs the full key. This second one stays inside the book and is looser about
    // anchors, so "C3" also finds a chapter stored as "c3#p1".
    if (!chapter) {
      CString id, part;
      SplitAt(rest, u"#", &id, &part);
      chapter = FindChapterItem(book, NODE_CHAPTER, id, part);
    }
    // "__TOC" names no chapter. The loop goes down through first children only, past items whose
    // key has no text, and takes the first one that has text; child(0) of a leaf is null and ends
    // it.
    if (!chapter && rest == u"__TOC") {
      for (QTreeWidgetItem* node = book->child(0); node && !chapter; node = node->child(0))
        if (!CDataTreeCtrl::GetItemKey(node).text.IsEmpty()) chapter = node;
    }
  }
  SelectAndAct(chapter);
  return 1;
}

// The result tells whether the class item was found, not the book: 1 comes back even when the
// class does not list the book.
int CLeftView2::ExpandToBook(const CString& location) {
  CString doi, rest;
  SplitAt(location, u"/", &doi, &rest);
  const int classId = ClassIdOf(doi);
  if (classId < 0) return 0;
  QTreeWidgetItem* classNode = m_tree->FindChildByKey(nullptr, CTreeItemKey::Number(NODE_CLASS, classId));
  if (!classNode) return 0;
  m_tree->scrollToItem(classNode);
  classNode->setExpanded(true);
  if (QTreeWidgetItem* book = m_tree->FindChildByKey(classNode, CTreeItemKey(NODE_BOOK, doi))) {
    book->setExpanded(true);
    // A book that was already expanded gives no new expansion signal, so the loading is asked for
    // explicitly.
    EnsureChildrenLoaded(book);
  }
  return 1;
}

// Looks in the tree as it stands first and expands the class only when the book is missing. This
// can scroll and expand the tree, even for callers that only want a title.
QTreeWidgetItem* CLeftView2::FindPageItem(const CString& location) {
  CString doi, rest;
  SplitAt(location, u"/", &doi, &rest);
  QTreeWidgetItem* book = m_tree->FindChildByKey(nullptr, CTreeItemKey(NODE_BOOK, doi));
  if (!book) {
    ExpandToBook(location);
    book = m_tree->FindChildByKey(nullptr, CTreeItemKey(NODE_BOOK, doi));
  }
  if (!book) return nullptr;
  const CTreeItemKey chapterKey(NODE_CHAPTER, rest);
  // The search is limited to this book's subtree, so an equal chapter id in another book is not
  // taken.
  if (QTreeWidgetItem* chapter = CDataTreeCtrl::FindInSubtree(book, chapterKey)) return chapter;
  // A table of contents already there is not loaded again.
  if (!HasPlaceholderChild(book)) return nullptr;
  EnsureChildrenLoaded(book);
  return CDataTreeCtrl::FindInSubtree(book, chapterKey);
}

int CLeftView2::SelectOrOpenPage(const CString& location, MatchOperation hitChoice) {
  if (location.IsEmpty()) return 0;
  if (QTreeWidgetItem* item = FindPageItem(location)) {
    // Set before the selection changes, because that change opens the page with this mode.
    m_openMode = hitChoice;
    if (item != m_tree->currentItem()) m_tree->setCurrentItem(item);
    return 1;
  }
  const CString classPath = m_host.GetClassPath();
  const int slash = classPath.ReverseFind(u'/');
  // Drops what follows the last slash of the class path and puts the slash back: "a/b" and "a/"
  // both give "a/", and a path without a slash gives "/".
  const CString title = (slash < 0 ? CString() : classPath.Left(slash)) + u"/";
  CHistoryList::GetInstance(kReadingHistory)->Add(HISTORY_LOCATION, location, title);
  // The reading history shows the new item at once.
  RefreshHistoryNodes();
  m_host.OpenLocation(title, location, ScrollRequest::kPlaceByMatch, hitChoice);
  return 1;
}

CString CLeftView2::GetItemLocation(const CString& location) {
  // Whatever follows a colon is cut off before the lookup: "d.lunyu/c2:5" is looked up as
  // "d.lunyu/c2".
  const int colon = location.Find(u':');
  QTreeWidgetItem* item = FindPageItem(colon < 0 ? location : location.Left(colon));
  if (!item || CDataTreeCtrl::GetItemKey(item).text.IsEmpty()) return CString();
  return BuildItemTitle(item);
}

CString CLeftView2::GetAdjacentMatchPage(const CString& location, bool previous) {
  CString prefix, page;
  SplitAt(location, u"/", &prefix, &page);
  // The book's own list, loaded on demand, so a match page never leads into another book.
  CString folded = prefix;
  // The lists are keyed by the upper-case book id, so two spellings of one book share a list. A
  // list already present is not loaded again.
  if (m_matchLists.find(folded.MakeUpper()) == m_matchLists.end()) LoadMatchList(prefix);
  const std::vector<CString>& matches = MatchList(prefix);
  if (matches.empty()) return CString();
  // Reading order is the table of contents' order when the book's chapters are in the tree;
  // else the server's order.
  std::vector<CString> order;
  if (QTreeWidgetItem* book = m_tree->FindChildByKey(nullptr, CTreeItemKey(NODE_BOOK, prefix))) {
    // A pre-order walk with its own stack. Children are pushed last to first so that the first
    // child is popped first, which keeps order in the sequence the tree shows.
    std::vector<QTreeWidgetItem*> stack{book};
    while (!stack.empty()) {
      QTreeWidgetItem* node = stack.back();
      stack.pop_back();
      if (node != book && CDataTreeCtrl::GetItemKind(node) == NODE_CHAPTER) {
        CString id, anchor;
        SplitAt(CDataTreeCtrl::GetItemKey(node).text, u"#", &id, &anchor);
        order.push_back(id);
      }
      for (int i = node->childCount() - 1; i >= 0; --i) stack.push_back(node->child(i));
    }
  }
  // The first index of id in order, or -1. A chapter with several anchors is in order several
  // times under the same id, and the first one counts.
  auto position = [&](const CString& id) -> long {
    for (size_t i = 0; i < order.size(); ++i)
      if (order[i] == id) return static_cast<long>(i);
    return -1;
  };
  const long current = position(page);
  // Here entries are compared as text, so page need not be in the list itself. With "a2", "a5" and
  // page "a3", the next page is "a5" and the previous one "a2".
  if (current < 0) {
    // Without the chapters in the tree, step through the list as the server sent it.
    if (previous) {
      for (auto entry = matches.rbegin(); entry != matches.rend(); ++entry)
        if (entry->Compare(page) < 0) return prefix + u"/" + *entry;
    } else {
      for (const CString& entry : matches)
        if (entry.Compare(page) > 0) return prefix + u"/" + entry;
    }
    return CString();
  }
  // Finds the match nearest to current in the wanted direction, whatever the order of the list.
  // With chapters c1, c2, C3 and matches C3, c1, the step forward from c1 (0) gives C3 (2). Going
  // forward needs the extra test for -1, because no index is smaller than that.
  long best = -1;
  for (const CString& entry : matches) {
    const long at = position(entry);
    if (at < 0 || at == current) continue;
    if (previous ? (at < current && at > best) : (at > current && (best < 0 || at < best))) best = at;
  }
  return best < 0 ? CString() : prefix + u"/" + order[static_cast<size_t>(best)];
}
