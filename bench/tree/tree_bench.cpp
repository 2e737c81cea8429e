// tree_bench: the library tree (CLeftView2 in a shown 300 x 800 pane, offscreen) over canned
// replies of the fake connection, beside a plain QTreeWidget and a hash map.
//
//   ExpandClass_orvi/10000  the first expansion of a class of 10,000 books: the book-list
//                           request, its reply read, the items made and inserted, and the pane
//                           repainted.
//   ExpandClassOffline_orvi/10000  the same through the real offline stack: the local
//                           connection over a new store of 10,000 books in one class.
//   ExpandBook_orvi/3000    the same for a book's table of contents of 3,000 chapters.
//   Expand_qt/N             the anchor: N QTreeWidgetItems made with their texts and inserted
//                           under one item with addChildren in one call, expanded and repainted.
//   Rebuild_orvi            RebuildTree(0) with 20 expanded nodes (10 classes of 100 books,
//                           and in each its first book of 100 chapters): the classification, the
//                           book lists and tables of contents asked again and the state restored.
//   FindKey_orvi            FindChildByKey from the root for the last of 50,000 items (50 classes
//                           with 999 books each), the worst case of the forward search.
//   FindKey_map             the anchor: the same DOI found in a std::unordered_map.
// Before the timed part every benchmark fills its tree once, as a running reader has.
// The expansions' counter once_ms is that first, untimed expansion (no reply cached yet).
#include <benchmark/benchmark.h>

#include <QTreeWidget>
#include <chrono>
#include <cstdio>
#include <memory>
#include <unordered_map>

#include "bench/latency.h"
#include "bench/run_summary.h"
#include "bench/tree/bench_tree_host.h"
#include "bench/tree/offline_library.h"
#include "bench/tree/tree_expansion.h"
#include "bench/tree/tree_replies.h"
#include "platform/gui/gui_application.h"
#include "service/client/data_source.h"
#include "ui/platform/fake_data_source.h"
#include "ui/platform/message_sink.h"
#include "ui/tree/library_node_kinds.h"
#include "ui/tree/library_tree_view.h"

namespace {

constexpr double kExpandTargetMs = 100;
constexpr double kOfflineExpandTargetMs = 200;
constexpr int kPaneWidth = 300;
constexpr int kPaneHeight = 800;
constexpr int kRebuildClasses = 10;
constexpr int kRebuildLevel = 100;
constexpr int kLookupClasses = 50;
constexpr int kLookupBooks = 999;

int g_messages = 0;  // messages the tree showed: a failed request, which spoils the figures

// The fake connection, answering each request kind of the tree with its reply.
class CCannedLibrary {
 public:
  CCannedLibrary(const CString& classes, const CString& books, const CString& toc) {
    m_fake.Script().ScriptReply(u"CLASSIFICATION@", CFakeReply::Text(classes.view()));
    m_fake.Script().ScriptReply(u"BOOK_LIST@", CFakeReply::Text(books.view()));
    m_fake.Script().ScriptReply(u"/__TOC@", CFakeReply::Text(toc.view()));
    ScopedFakeConnection::LogInAsReader();
  }
  size_t RequestCount() { return m_fake.Script().Requests().size(); }

 private:
  ScopedFakeConnection m_fake;
};

// A library tree in a shown pane over the process's connection.
class CBenchTree {
 public:
  CBenchTree() {
    EnsureGuiApplication();
    m_view = std::make_unique<CLeftView2>(m_host, nullptr);
    m_view->resize(kPaneWidth, kPaneHeight);
    m_view->show();
  }

  CDataTreeCtrl& Tree() { return m_view->Tree(); }
  CLeftView2& View() { return *m_view; }
  QTreeWidgetItem* Find(const CTreeItemKey& key) { return Tree().FindChildByKey(nullptr, key); }

  void Expand(QTreeWidgetItem* item) { ExpandAndRepaint(Tree(), item); }
  void Unload(QTreeWidgetItem* item) { UnloadChildren(Tree(), item); }

 private:
  ScopedMessagePresenter m_presenter{[](const CString&, UINT) {
    ++g_messages;
    return IDOK;
  }};
  CBenchTreeHost m_host;
  std::unique_ptr<CLeftView2> m_view;
};

// Times the first expansion of item, again and again from its unloaded state; the counter
// "once_ms" is the very first one, before any cache of the connection holds its reply. The
// pane's first selection may have loaded item already: it starts unloaded all the same.
void TimeFirstExpansion(benchmark::State& state, CBenchTree& tree, QTreeWidgetItem* item) {
  tree.Unload(item);
  const auto start = std::chrono::steady_clock::now();
  tree.Expand(item);
  state.counters["once_ms"] = bench::SecondsSince(start) * 1e3;
  for (auto _ : state) {
    state.PauseTiming();
    tree.Unload(item);
    state.ResumeTiming();
    tree.Expand(item);
  }
  state.counters["items"] = item->childCount();
}

void ExpandClass_orvi(benchmark::State& state) {
  const int books = static_cast<int>(state.range(0));
  CCannedLibrary library(ClassesReply(1, books), BooksReply(books), TocReply(1));
  CBenchTree tree;
  TimeFirstExpansion(state, tree, tree.Find(CTreeItemKey::Number(NODE_CLASS, 1)));
}

void ExpandBook_orvi(benchmark::State& state) {
  CCannedLibrary library(ClassesReply(1, 1), BooksReply(1), TocReply(static_cast<int>(state.range(0))));
  CBenchTree tree;
  tree.Expand(tree.Find(CTreeItemKey::Number(NODE_CLASS, 1)));
  TimeFirstExpansion(state, tree, tree.Find(CTreeItemKey(NODE_BOOK, BookDoi(0))));
}

void ExpandClassOffline_orvi(benchmark::State& state) {
  const int books = static_cast<int>(state.range(0));
  COfflineLibrary library;
  if (!library.Make(books)) {
    state.SkipWithError("the offline library could not be made");
    return;
  }
  CBenchTree tree;
  QTreeWidgetItem* classItem = ShowClassNamed(tree.Tree(), COfflineLibrary::kClassName);
  if (!classItem) {
    state.SkipWithError("the offline classification has no class of the books");
    return;
  }
  TimeFirstExpansion(state, tree, classItem);
}

void Expand_qt(benchmark::State& state) {
  EnsureGuiApplication();
  const int count = static_cast<int>(state.range(0));
  QTreeWidget tree;
  tree.resize(kPaneWidth, kPaneHeight);
  tree.show();
  QTreeWidgetItem* parent = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("类1(%1)").arg(count)});
  for (auto _ : state) {
    state.PauseTiming();
    tree.collapseItem(parent);
    qDeleteAll(parent->takeChildren());
    state.ResumeTiming();
    InsertPlainItems(tree, parent, count);
  }
  state.counters["items"] = parent->childCount();
}

void Rebuild_orvi(benchmark::State& state) {
  CCannedLibrary library(ClassesReply(kRebuildClasses, kRebuildLevel), BooksReply(kRebuildLevel),
                         TocReply(kRebuildLevel));
  CBenchTree tree;
  for (int id = 1; id <= kRebuildClasses; ++id) {
    QTreeWidgetItem* classItem = tree.Find(CTreeItemKey::Number(NODE_CLASS, id));
    tree.Expand(classItem);
    tree.Expand(CDataTreeCtrl::FindInSubtree(classItem, CTreeItemKey(NODE_BOOK, BookDoi(0))));
  }
  tree.View().RebuildTree(0);
  const size_t requests = library.RequestCount();
  for (auto _ : state) {
    tree.View().RebuildTree(0);
    tree.Tree().viewport()->repaint();
  }
  state.counters["requests"] = static_cast<double>(library.RequestCount() - requests) /
                               static_cast<double>(state.iterations());
}

// The lookup tree: kLookupClasses classes of kLookupBooks books, 50,000 items in all.
void FillLookupTree(CDataTreeCtrl* tree) {
  QList<QTreeWidgetItem*> classes;
  for (int id = 1; id <= kLookupClasses; ++id) {
    QTreeWidgetItem* classItem = CDataTreeCtrl::MakeKeyedItem(u"类", CTreeItemKey::Number(NODE_CLASS, id));
    QList<QTreeWidgetItem*> books;
    for (int i = 0; i < kLookupBooks; ++i)
      books.append(CDataTreeCtrl::MakeKeyedItem(u"书", CTreeItemKey(NODE_BOOK, BookDoi(id * kLookupBooks + i))));
    classItem->addChildren(books);
    classes.append(classItem);
  }
  tree->AppendItems(nullptr, classes);
}
const CString& LastLookupDoi() {
  static const CString doi = BookDoi(kLookupClasses * kLookupBooks + kLookupBooks - 1);
  return doi;
}

void FindKey_orvi(benchmark::State& state) {
  EnsureGuiApplication();
  CDataTreeCtrl tree;
  FillLookupTree(&tree);
  const CTreeItemKey key(NODE_BOOK, LastLookupDoi());
  for (auto _ : state) benchmark::DoNotOptimize(tree.FindChildByKey(nullptr, key));
  state.counters["found"] = tree.FindChildByKey(nullptr, key) != nullptr;
}

void FindKey_map(benchmark::State& state) {
  EnsureGuiApplication();
  CDataTreeCtrl tree;
  FillLookupTree(&tree);
  std::unordered_map<CString, QTreeWidgetItem*> items;
  for (int c = 0; c < tree.topLevelItemCount(); ++c) {
    QTreeWidgetItem* classItem = tree.topLevelItem(c);
    for (int b = 0; b < classItem->childCount(); ++b)
      items.emplace(CDataTreeCtrl::GetItemKey(classItem->child(b)).text, classItem->child(b));
  }
  const CString& doi = LastLookupDoi();
  for (auto _ : state) benchmark::DoNotOptimize(items.find(doi));
  state.counters["found"] = items.count(doi);
}

BENCHMARK(ExpandClass_orvi)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(ExpandClassOffline_orvi)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(Expand_qt)->Arg(10000)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(ExpandBook_orvi)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(Rebuild_orvi)->Unit(benchmark::kMillisecond);
BENCHMARK(FindKey_orvi)->Unit(benchmark::kMillisecond);
BENCHMARK(FindKey_map)->Unit(benchmark::kMicrosecond);

void PrintSummary(const bench::CRunTimes& times) {
  std::printf(
      "\nThe library tree of a large library; ratios of this run: library tree time / anchor time "
      "(below 1: the library tree is faster)\n");
  if (g_messages > 0) std::printf("summary\tthe tree showed %d messages: a reply failed\n", g_messages);
  double orvi = 0;
  double anchor = 0;
  if (times.Find("ExpandClass_orvi/10000", &orvi) && times.Find("Expand_qt/10000", &anchor)) {
    std::printf(
        "summary\texpand a class of 10,000 books (canned reply)\t%.2f ms\tanchor %.2f ms\t%.2fx"
        "\ttarget < %.0f ms: %s\n",
        orvi * 1e3, anchor * 1e3, orvi / anchor, kExpandTargetMs, bench::BelowTarget(orvi * 1e3, kExpandTargetMs));
  }
  if (times.Find("ExpandClassOffline_orvi/10000", &orvi) && times.Find("Expand_qt/10000", &anchor)) {
    std::printf(
        "summary\texpand a class of 10,000 books (offline store)\t%.2f ms\tanchor %.2f ms\t%.2fx"
        "\ttarget < %.0f ms: %s\n",
        orvi * 1e3, anchor * 1e3, orvi / anchor, kOfflineExpandTargetMs,
        bench::BelowTarget(orvi * 1e3, kOfflineExpandTargetMs));
  }
  if (times.Find("ExpandBook_orvi/3000", &orvi) && times.Find("Expand_qt/3000", &anchor)) {
    std::printf(
        "summary\texpand a table of contents of 3,000 chapters\t%.2f ms\tanchor %.2f ms\t%.2fx"
        "\tno target set\n",
        orvi * 1e3, anchor * 1e3, orvi / anchor);
  }
  if (times.Find("Rebuild_orvi", &orvi)) {
    std::printf("summary\tRebuildTree(0) with 20 expanded nodes\t%.2f ms\tno target set\n", orvi * 1e3);
  }
  if (times.Find("FindKey_orvi", &orvi) && times.Find("FindKey_map", &anchor)) {
    std::printf(
        "summary\tkey lookup in a 50,000-item tree (last item)\t%.3f ms\tanchor %.5f ms\t%.0fx"
        "\tno target set\n",
        orvi * 1e3, anchor * 1e3, orvi / anchor);
  }
}

}  // namespace

int main(int argc, char** argv) { return bench::RunWithSummary(argc, argv, PrintSummary); }
