// Kill points: a seeded workload runs on a store of each file kind while the file system
// double records every change it makes. Then, for every change k, the file system is put in
// the state a process killed just before change k leaves (and, for a write, killed halfway
// through it), and the store must open, pass its checker and hold what its last flush held:
// a flush is the only commit point, so an item written in place since may show any mix of its
// flushed bytes and the bytes written later, and nothing else.
//
// The normal test run covers a short workload; ORVI_CRASH_POINTS_LONG=1 in the environment
// runs a longer one with more seeds.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "storage/containers/container_file.h"
#include "storage/containers/flat_container_file.h"
#include "storage/containers/item_store.h"
#include "tests/support/fault_file_system_fixture.h"
#include "tests/support/kill_points.h"

namespace {

using orvi::test::FsCall;

const CString kPath = u"/store";

// What a store holds: items by id, and names.
struct Contents {
  std::map<int, std::string> items;
  std::map<std::u16string, int> names;
};

// A flush and what the store held once it was done.
using Commit = orvi::test::RecordedFlush<Contents>;

// An item's bytes after an operation that began at change begin.
struct Version {
  int64_t begin;
  int id;
  std::string bytes;
};

std::string ReadItem(CItemStore* store, int id) {
  std::unique_ptr<CStream> stream = store->OpenItem(id);
  if (!stream) return "<none>";
  std::string bytes(static_cast<size_t>(stream->GetSize()), '\0');
  const int n = static_cast<int>(bytes.size());
  return n == 0 || stream->ReadAt(0, bytes.data(), n) == n ? bytes : "<short>";
}

Contents ReadContents(CItemStore* store, int firstId) {
  Contents contents;
  for (int i = 0; i < store->Count(); ++i) {
    const int id = store->IdAt(i);
    if (id >= firstId) contents.items[id] = ReadItem(store, id);
  }
  for (const CString& name : store->ListNames()) contents.names[name.str()] = store->IdOfName(name);
  return contents;
}

struct KindCase {
  int kind;
  int firstId;  // the first id a caller gets
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << "kind " << c.kind; }

class StoreKillPointTest : public orvi::test::WithFaultFileSystem, public ::testing::WithParamInterface<KindCase> {
 protected:
  std::unique_ptr<CItemStore> NewStore() {
    std::unique_ptr<CItemStore> store = NewItemStore(GetParam().kind);
    store->SetPageCacheSize(16 * 4096);  // small, so that the cached kinds write back as they go
    return store;
  }

  // Creates the store and runs the workload under recording; the file system is left at its end.
  void RunWorkload(unsigned seed, int operations) {
    m_commits.clear();
    m_versions.clear();
    if (m_fs.Exists("/store")) {
      ASSERT_TRUE(m_fs.Delete("/store"));  // an earlier seed's
    }
    m_fs.StartRecording();
    ASSERT_TRUE(CreateItemStoreFile(GetParam().kind, kPath));
    m_commits.push_back({0, m_fs.RecordedChanges(), {}});
    std::unique_ptr<CItemStore> store = NewStore();
    ASSERT_EQ(store->Open(kPath, OPEN_READWRITE | OPEN_COMMIT), 1);
    std::mt19937 random(seed);
    Contents now;
    int named = 0;
    auto pick = [&]() { return std::next(now.items.begin(), static_cast<long>(random() % now.items.size())); };
    auto flush = [&](bool close) {
      const int64_t begin = m_fs.RecordedChanges();
      ASSERT_EQ(close ? store->Close() : store->Flush(), 1);
      m_commits.push_back({begin, m_fs.RecordedChanges(), now});
    };
    for (int op = 0; op < operations; ++op) {
      const unsigned choice = random() % 100;
      const int64_t begin = m_fs.RecordedChanges();
      if (choice < 12 || now.items.empty()) {
        const int id = store->AddItem(static_cast<int>(random() % 2));
        ASSERT_GT(id, 0);
        now.items[id] = "";
      } else if (choice < 22) {
        const std::u16string name = u"name " + CString::FromUtf8(std::to_string(named++)).str();
        const int id = store->AddNamedItem(CString(name), static_cast<int>(random() % 2));
        ASSERT_GT(id, 0);
        now.items[id] = "";
        now.names[name] = id;
      } else if (choice < 57) {
        // A write in place or past the end; sizes cross a page and a big block now and then.
        auto item = pick();
        const size_t at = random() % (item->second.size() + 1);
        std::string bytes(1 + random() % (random() % 4 == 0 ? 200000 : 9000), '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        std::unique_ptr<CStream> stream = store->OpenItem(item->first);
        ASSERT_EQ(stream->WriteAt(static_cast<int64_t>(at), bytes.data(), static_cast<int>(bytes.size())),
                  static_cast<int>(bytes.size()));
        if (item->second.size() < at + bytes.size()) item->second.resize(at + bytes.size());
        item->second.replace(at, bytes.size(), bytes);
        m_versions.push_back({begin, item->first, item->second});
      } else if (choice < 67) {
        // Grown (reading zeros) or cut short, keeping its allocation.
        auto item = pick();
        const size_t size = random() % 3 == 0 ? item->second.size() / 2 : item->second.size() + random() % 150000;
        ASSERT_EQ(store->OpenItem(item->first)->SetSize(static_cast<int64_t>(size)), 1);
        item->second.resize(size, '\0');
        m_versions.push_back({begin, item->first, item->second});
      } else if (choice < 80) {
        auto item = pick();
        ASSERT_EQ(store->DeleteItem(item->first), 1);
        for (auto name = now.names.begin(); name != now.names.end();) {
          name = name->second == item->first ? now.names.erase(name) : std::next(name);
        }
        now.items.erase(item);
      } else {
        flush(false);
      }
    }
    flush(true);
  }

  // The store at kill point k is one of the commits that k may have reached, with the bytes
  // written in place since; the text says what is wrong, "" when nothing is.
  std::string CheckKillPoint(int64_t k) {
    const std::vector<const Commit*> candidates = orvi::test::FlushesReachedAt(m_commits, k);
    if (!m_fs.Exists("/store")) {
      // Only while it is being created.
      return candidates.size() == 1 && candidates[0] == &m_commits[0] && k < m_commits[0].end ? "" : "no store file";
    }
    std::unique_ptr<CItemStore> store = NewStore();
    if (!store->Open(kPath, OPEN_READ)) return "does not open: " + OpenProblem(store.get());
    const std::string problem = CheckerProblem(store.get());
    if (!problem.empty()) return "checker: " + problem;
    const Contents found = ReadContents(store.get(), GetParam().firstId);
    std::string why;
    for (const Commit* commit : candidates) {
      why = Compare(found, *commit, k);
      if (why.empty()) return "";
    }
    return why;
  }

  // Opens the store at kill point k for writing, adds an item, closes and checks it again.
  std::string WorkOn() {
    std::unique_ptr<CItemStore> store = NewStore();
    if (!m_fs.Exists("/store")) return "";
    if (!store->Open(kPath, OPEN_READWRITE)) return "does not open for writing: " + OpenProblem(store.get());
    const std::string bytes(70000, 'w');
    const int id = store->AddNamedItem(u"after the kill", 1);
    std::unique_ptr<CStream> stream = id > 0 ? store->OpenItem(id) : nullptr;
    if (!stream || stream->WriteAt(0, bytes.data(), static_cast<int>(bytes.size())) != static_cast<int>(bytes.size())) {
      return "takes no new item";
    }
    stream.reset();
    if (store->Close() != 1) return "does not close";
    if (!store->Open(kPath, OPEN_READ)) return "does not open again: " + OpenProblem(store.get());
    if (ReadItem(store.get(), store->IdOfName(u"after the kill")) != bytes) return "lost the new item";
    const std::string problem = CheckerProblem(store.get());
    return problem.empty() ? "" : "checker after more work: " + problem;
  }

  std::string OpenProblem(CItemStore* store) { return store->status().Text().ToUtf8(); }

  std::string CheckerProblem(CItemStore* store) {
    if (GetParam().kind == STORE_KIND_FLAT) {
      std::string problem;
      return static_cast<CFlatContainerFile*>(store)->CheckIntegrity(&problem) ? "" : problem;
    }
    CString problem;
    return static_cast<CContainerFile*>(store)->Check(&problem) ? "" : problem.ToUtf8();
  }

  // "" when found is the commit's contents, each item byte either as flushed or as written
  // by an operation after the commit and before kill point k.
  std::string Compare(const Contents& found, const Commit& commit, int64_t k) const {
    if (found.names != commit.held.names) return "names differ from the flush's";
    if (found.items.size() != commit.held.items.size()) {
      return std::to_string(found.items.size()) + " items, not " + std::to_string(commit.held.items.size());
    }
    for (const auto& [id, flushed] : commit.held.items) {
      auto it = found.items.find(id);
      if (it == found.items.end()) return "item " + std::to_string(id) + " missing";
      const std::string& bytes = it->second;
      if (bytes.size() != flushed.size()) return "item " + std::to_string(id) + " has another size";
      if (bytes == flushed) continue;
      for (size_t p = 0; p < bytes.size(); ++p) {
        if (bytes[p] == flushed[p] || WrittenLater(id, p, bytes[p], commit.end, k)) continue;
        return "item " + std::to_string(id) + ": byte " + std::to_string(p) + " neither flushed nor written later";
      }
    }
    return "";
  }

  bool WrittenLater(int id, size_t p, char byte, int64_t after, int64_t k) const {
    for (const Version& version : m_versions) {
      if (version.id == id && version.begin >= after && version.begin <= k && p < version.bytes.size() &&
          version.bytes[p] == byte) {
        return true;
      }
    }
    return false;
  }

  // Every kill point of the recording, whole and torn; returns the points checked.
  int64_t CheckEveryKillPoint() {
    const int64_t changes = m_fs.RecordedChanges();
    int64_t checked = 0;
    for (bool torn : {false, true}) {
      for (int64_t k = 0; k <= changes; ++k) {
        if (torn && m_fs.RecordedCall(k) != FsCall::kWrite) continue;
        m_fs.KillAt(k, torn);
        ++checked;
        const std::string problem = CheckKillPoint(k);
        if (!problem.empty()) {
          ADD_FAILURE() << "kill before change " << k << " of " << changes << (torn ? ", torn: " : ": ") << problem;
          return checked;
        }
        if (k % 16 == 0) {
          const std::string worked = WorkOn();
          if (!worked.empty()) {
            ADD_FAILURE() << "kill before change " << k << (torn ? ", torn: " : ": ") << worked;
            return checked;
          }
        }
      }
    }
    return checked;
  }

  std::vector<Commit> m_commits;
  std::vector<Version> m_versions;
};

TEST_P(StoreKillPointTest, EveryKillPointOfAWorkloadLeavesAStoreWithItsFlushedContent) {
  const int operations = orvi::test::LongKillPointRun() ? 200 : 45;
  const int seeds = orvi::test::LongKillPointRun() ? 3 : 1;
  for (int seed = 0; seed < seeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RunWorkload(20240611u + static_cast<unsigned>(seed), operations);
    if (HasFatalFailure()) return;
    ASSERT_GT(m_commits.size(), 3u);
    EXPECT_GT(CheckEveryKillPoint(), 100);
  }
}

TEST_P(StoreKillPointTest, CreatingOverAStoreLeavesTheOldOneNoneOrTheNewOneAtEveryKillPoint) {
  ASSERT_TRUE(CreateItemStoreFile(GetParam().kind, kPath));
  {
    std::unique_ptr<CItemStore> store = NewStore();
    ASSERT_EQ(store->Open(kPath, OPEN_READWRITE), 1);
    const int id = store->AddNamedItem(u"old", 0);
    ASSERT_EQ(store->OpenItem(id)->WriteAt(0, "old bytes", 9), 9);
    ASSERT_EQ(store->Close(), 1);
  }
  m_fs.StartRecording();
  ASSERT_TRUE(CreateItemStoreFile(GetParam().kind, kPath));
  const int64_t changes = m_fs.RecordedChanges();
  for (bool torn : {false, true}) {
    for (int64_t k = 0; k <= changes; ++k) {
      m_fs.KillAt(k, torn);
      if (!m_fs.Exists("/store")) continue;  // the old file deleted, the new one not yet renamed
      std::unique_ptr<CItemStore> store = NewStore();
      ASSERT_EQ(store->Open(kPath, OPEN_READ), 1) << "kill before change " << k << (torn ? ", torn" : "");
      EXPECT_EQ(CheckerProblem(store.get()), "") << k;
      const Contents found = ReadContents(store.get(), GetParam().firstId);
      const bool old = found.items.size() == 1 && found.items.begin()->second == "old bytes" && found.names.size() == 1;
      EXPECT_TRUE(old || (found.items.empty() && found.names.empty())) << "kill before change " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, StoreKillPointTest,
                         ::testing::Values(KindCase{STORE_KIND_FLAT, 3}, KindCase{STORE_KIND_SEGMENTED, 4},
                                           KindCase{STORE_KIND_CACHED_SEGMENTED, 4}, KindCase{STORE_KIND_PLAIN, 4}));

}  // namespace
