// CLeftView2: the library as a tree in the main window's left pane, under its caption bar: the
// classification limited by the current condition with the number of matching books, the
// books of each class, the table of contents of each book with "(*)" behind the chapters that
// hold full-text matches, then the three fixed roots (bookmarks and emendations, search
// history, reading history). Each level below the classes loads on its parent's first
// expansion; selecting a node acts at once. User-interface thread only; requests block it.
#pragma once

#include <QTimer>
#include <QWidget>
#include <map>
#include <vector>

#include "ui/tree/data_tree_ctrl.h"
#include "ui/tree/library_tree_pane.h"

class CCaptionBar;
class CLibraryTreeHost;
class CXmlNode;

class CLeftView2 : public QWidget, public CLibraryTreePane {
 public:
  static constexpr int kSplashTimerMs = 2000;
  static constexpr int kTreeTop = 20;

  CLeftView2(CLibraryTreeHost& host, QWidget* parent);
  ~CLeftView2() override;

  // CLibraryTreePane.
  QWidget* Widget() override { return this; }
  void RebuildTree(int reset) override;
  CString GetItemLocation(const CString& location) override;
  // Shows the document of a result link (DOI, "/" and a chapter id, "#anchor" or "__TOC") and
  // selects it, which runs its action. 0 when the class lookup failed (shown).
  int LocateDocument(const CString& path) override;
  // Every item shows its image from the strip from now on.
  void SetItemImages(std::vector<QPixmap> images) override;

  // The first fill, the tab and the start-up timer; runs once, on the first show or call.
  void InitialUpdate();

  CDataTreeCtrl& Tree() { return *m_tree; }
  CCaptionBar& Caption() { return *m_caption; }
  bool IsSplashTimerActive() const { return m_splashTimer.isActive(); }

  // Selects the chapter node of location, opening it with hitChoice; opens the location
  // directly, with the class path as title, when the tree cannot show it. 0 for "".
  int SelectOrOpenPage(const CString& location, MatchOperation hitChoice) override;
  // The location of the book's previous or next chapter with matches, in reading order; "".
  CString GetAdjacentMatchPage(const CString& location, bool previous) override;
  // The nearest node at or below item of kind whose key text, split at its first "#", has the
  // id part equal to id and an anchor part equal to anchor, or either anchor empty (ASCII case
  // ignored).
  QTreeWidgetItem* FindChapterItem(QTreeWidgetItem* item, int kind, const CString& id, const CString& anchor) const;
  // The book DOI that the metadata of a document gives; "" when it cannot be read.
  static CString GetBookDoiFromMetadata(const CString& documentId);

  // Refill the fixed roots after the histories or the markers changed.
  void RefreshMarkerNode() override;
  void RefreshHistoryNodes() override;
  // Commands 32852 and 32888 on the selected node.
  void OnDeleteMarker();
  void OnClearHistory();
  // The submenus of the tree's context menu resource, by their index there.
  enum ContextSubmenu : int {
    kNoSubmenu = 0,
    kMarkerSubmenu = 1,   // delete, for marker articles and items
    kHistorySubmenu = 2,  // clear, for the history roots
  };
  // The context menu of the selected node.
  ContextSubmenu ContextSubmenuOf(const CTreeItemKey& key) const;

  // The chapters of the book that hold matches of the current full-text search, as loaded
  // with its table of contents; each book keeps its own list.
  const std::vector<CString>& MatchList(const CString& doi) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void FillTree();
  void FillClassLevel(QList<QTreeWidgetItem*>* items, QTreeWidgetItem* parent, const CXmlNode& element);
  void FillBooks(QTreeWidgetItem* classItem);
  void FillToc(QTreeWidgetItem* bookItem);
  void LoadMatchList(const CString& doi);
  QTreeWidgetItem* MakeChapterItem(const CXmlNode& element, const std::vector<CString>& matches) const;
  void AppendFixedRoots();
  void FillMarkerNodes(QTreeWidgetItem* root);
  void FillMarkerArticle(QTreeWidgetItem* parent, const CXmlNode& element);
  void ExpandMarkerGroup(QTreeWidgetItem* node, const CString& articleId);
  // The title the markers store keeps for the article (its page's title as it was loaded, class
  // path included); empty when it has none.
  CString StoredArticleTitle(const CString& articleId) const;
  void FillHistoryNode(QTreeWidgetItem* root, int list, int kind);
  // Refills the fixed root of number with fill, keeping the scroll place, acting on nothing.
  template <typename Fill>
  void RefreshFixedRoot(int number, Fill fill);
  void OnSelectMarkerOrHistory(QTreeWidgetItem* item, const CTreeItemKey& key);

  void OnItemExpanded(QTreeWidgetItem* item);
  void OnItemCollapsed(QTreeWidgetItem* item);
  void OnCurrentItemChanged();
  void OnSelectItem();
  void OpenSelectedChapter(MatchOperation hitChoice);
  // The title of a node for the document and the reading history: its bare name, each
  // ancestor's up to the first top-level item, the first class followed by one more "/".
  CString BuildItemTitle(const QTreeWidgetItem* item) const;
  bool HasPlaceholderChild(QTreeWidgetItem* item) const;
  // Removes the placeholder of a class or book and loads its children; nothing without one.
  void EnsureChildrenLoaded(QTreeWidgetItem* item);
  void OnSplashTimer();
  void OnContextMenu(const QPoint& at);
  QTreeWidgetItem* FindPageItem(const CString& location);
  int ExpandToBook(const CString& location);
  // The class id of the book's DOI in the scheme, or a negative status.
  int ClassIdOf(const CString& doi) const;
  // Selects item (null: none); runs the action directly when it is already the current one.
  void SelectAndAct(QTreeWidgetItem* item);

  CLibraryTreeHost& m_host;
  CCaptionBar* m_caption;
  CDataTreeCtrl* m_tree;
  int m_busy = 0;
  MatchOperation m_openMode = MatchOperation::kFirst;
  bool m_initialized = false;
  QTimer m_splashTimer;
  // Keyed by the book's DOI folded to upper case.
  std::map<CString, std::vector<CString>> m_matchLists;
};
