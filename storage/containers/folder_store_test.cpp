/*
 * Exercises CFolderStore through its public calls, mostly on a file system double that can fail
 * calls, run full or crash. The tests compare both what the store answers and which files and
 * bytes are left behind. Many start from CreateAndOpen, change the store and reopen it, so that
 * the second look reads index.xml and not the list in memory. One test replays random operations
 * against a plain vector that serves as the model. The golden-file test and the symbolic-link
 * tests at the end work in temporary folders on the real disk.
 */
#include "storage/containers/folder_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "tests/support/fault_file_system_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"

namespace {

using orvi::test::FaultFileSystem;
using orvi::test::FsCall;
using orvi::test::NamedFault;
using orvi::test::ReadAll;
using orvi::test::WithFaultFileSystem;

// The bytes of a UTF-16LE text file with the byte-order mark.
std::string Utf16File(std::u16string_view text) {
  // FF FE is U+FEFF with its low byte first; the text follows in the same order, so '<' becomes 3C
  // 00.
  std::string bytes = "\xFF\xFE";
  orvi::AppendUtf16LE(&bytes, text);
  return bytes;
}

std::string Utf16File(const char* ascii) {
  std::u16string text;
  // One unit per char is right for ASCII only, and the loop ends at the first NUL, so other text
  // has to use the overload above.
  for (const char* p = ascii; *p; ++p) text += static_cast<char16_t>(*p);
  return Utf16File(text);
}

class FolderStoreTest : public WithFaultFileSystem {
 protected:
  // A new store at "/store", opened read-write.
  void CreateAndOpen() {
    // A failed ASSERT leaves only this helper and the calling test carries on. Calling it again
    // within a test starts afresh: Create removes the files the old index listed, and Open closes
    // the store first.
    ASSERT_EQ(CFolderStore::Create(u"/store"), 1);
    ASSERT_EQ(m_store.Open(u"/store", OPEN_READWRITE), 1);
  }
  // "(none)" stands for a missing file, so a before-and-after comparison also notices an index
  // that has vanished.
  std::string Index() { return m_fs.GetFile("/store/index.xml").value_or("(none)"); }

  // Being a member of the derived class, the store is destroyed before the base fixture and its
  // file system.
  CFolderStore m_store;
};

TEST_F(FolderStoreTest, CreateWritesTheNewIndexByteForByte) {
  // Neither /a nor /a/b exists yet, so Create has to build every level of the path.
  ASSERT_EQ(CFolderStore::Create(u"/a/b/store"), 1);
  EXPECT_EQ(m_fs.GetFile("/a/b/store/index.xml"), Utf16File("<items MaxID='1'></items>"));
  // A path that already ends in a separator gives the same file.
  ASSERT_EQ(CFolderStore::Create(u"/c/"), 1);
  EXPECT_EQ(m_fs.GetFile("/c/index.xml"), Utf16File("<items MaxID='1'></items>"));
  // The same creation reached through the store kind, as a caller that does not name CFolderStore
  // would do it.
  ASSERT_TRUE(CreateItemStoreFile(STORE_KIND_FOLDER, u"/d"));
  EXPECT_TRUE(m_fs.Exists("/d/index.xml"));

  std::unique_ptr<CItemStore> store = NewItemStore(STORE_KIND_FOLDER);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->GetKind(), STORE_KIND_FOLDER);
  ASSERT_EQ(store->Open(u"/d", OPEN_READWRITE), 1);
  EXPECT_EQ(store->Count(), 0);
  // CFolderStore overrides neither TotalSize nor ExportToFile, so these two answers come from its
  // base class.
  EXPECT_EQ(store->TotalSize(), 0);
  EXPECT_FALSE(store->ExportToFile(u"/copy"));
}

TEST_F(FolderStoreTest, IdsStartAtTwoAndTheLastIdSurvivesReopenAndDeletion) {
  CreateAndOpen();
  // A new index has MaxID 1 and an addition takes MaxID + 1, which makes 2 the first id.
  ASSERT_EQ(m_store.AddItem(1), 2);
  EXPECT_EQ(m_fs.GetFile("/store/item_2.dat"), "");
  // Parsed straight from the file, so the checks below do not depend on the store's own list.
  CXmlDocumentPtr index = CXmlDocument::LoadFile("/store/index.xml");
  ASSERT_NE(index, nullptr);
  CXmlNode root = index->GetDocumentElement();
  EXPECT_EQ(root.GetName(), u"items");
  EXPECT_EQ(root.GetAttribute(u"MaxID"), u"2");
  std::vector<CXmlNode> items = index->SelectNodes(u"/items/item");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].GetAttribute(u"id"), u"2");
  EXPECT_FALSE(items[0].HasAttribute(u"name"));
  // Saved as UTF-16LE with the byte-order mark, like a new index.
  EXPECT_EQ(Index().substr(0, 4), std::string("\xFF\xFE<\0", 4));

  ASSERT_EQ(m_store.DeleteItem(2), 1);
  EXPECT_FALSE(m_fs.Exists("/store/item_2.dat"));
  ASSERT_EQ(m_store.Close(), 1);
  ASSERT_EQ(m_store.Open(u"/store", OPEN_READWRITE), 1);
  EXPECT_EQ(m_store.Count(), 0);
  EXPECT_EQ(m_store.IndexOfId(2), -1);
  EXPECT_EQ(m_store.OpenItem(2), nullptr);
  // Deleting item 2 left MaxID at 2 in the index, so even after a reopen the next id is 3 and 2 is
  // not handed out again.
  EXPECT_EQ(m_store.AddItem(0), 3);
  EXPECT_EQ(m_store.IdAt(0), 3);
}

TEST_F(FolderStoreTest, NamesAreKeptExactlyAndMayRepeat) {
  CreateAndOpen();
  // Holds both quote characters, markup, a tab and a line break. XML turns literal tabs and line
  // breaks in an attribute into spaces when it is parsed, so this name survives only if they are
  // written as character references.
  const CString odd(u"<\"甲&'>\ttab\r\nline");
  ASSERT_EQ(m_store.AddNamedItem(u"book", 1), 2);
  ASSERT_EQ(m_store.AddNamedItem(u"book", 0), 3);
  ASSERT_EQ(m_store.AddNamedItem(u"é", 0), 4);
  ASSERT_EQ(m_store.AddNamedItem(odd, 0), 5);
  ASSERT_EQ(m_store.AddItem(0), 6);
  ASSERT_EQ(m_store.AddNamedItem(CString(u'x', MAX_ITEM_NAME_LENGTH), 0), 7);
  // The first pass sees the entries that the additions appended, the second those parsed from
  // index.xml, because the body ends with a reopen. Both must give the same answers.
  for (int reopen = 0; reopen < 2; ++reopen) {
    SCOPED_TRACE(reopen);
    EXPECT_EQ(m_store.Count(), 6);
    // Items 2 and 3 share this name; the lookup gives the one that comes first in the list.
    EXPECT_EQ(m_store.IdOfName(u"book"), 2);
    EXPECT_EQ(m_store.IdOfName(u"Book"), -1);
    EXPECT_EQ(m_store.IdOfName(u"é"), 4);
    EXPECT_EQ(m_store.IdOfName(u"É"), -1);
    EXPECT_EQ(m_store.IdOfName(odd), 5);
    EXPECT_EQ(m_store.IdOfName(u""), -1);
    EXPECT_EQ(m_store.NameOfId(3), u"book");
    EXPECT_EQ(m_store.NameOfId(6), u"");
    EXPECT_EQ(m_store.NameOfId(99), u"");
    EXPECT_EQ(m_store.NameOfId(7).GetLength(), MAX_ITEM_NAME_LENGTH);
    EXPECT_TRUE(m_store.ListNames().empty());
    m_store.Close();
    ASSERT_EQ(m_store.Open(u"/store", OPEN_READWRITE), 1);
  }
  ASSERT_EQ(m_store.DeleteItem(2), 1);
  // The ids kept for "book" were {2, 3}; with 2 erased, 3 is now the first.
  EXPECT_EQ(m_store.IdOfName(u"book"), 3);
}

TEST_F(FolderStoreTest, NamesThatCannotBeKeptAreRefused) {
  CreateAndOpen();
  // A high surrogate followed by 'z' instead of a low one. The escape ends at 'z' because that is
  // not a hex digit.
  const std::u16string loneSurrogate = u"a\xD800z";
  // One name per reason to refuse: one unit too long, a control character, half a surrogate pair,
  // and a unit that XML 1.0 excludes.
  const CString refused[] = {CString(u'x', MAX_ITEM_NAME_LENGTH + 1), CString(u"a\x01"), CString(loneSurrogate),
                             CString(u"\xFFFE")};
  const std::string before = Index();
  for (const CString& name : refused) {
    EXPECT_EQ(m_store.AddNamedItem(name, 0), -1);
  }
  EXPECT_EQ(m_store.Count(), 0);
  EXPECT_EQ(Index(), before);
  // The name is checked before the item's file is made, so a refusal leaves no file behind.
  EXPECT_FALSE(m_fs.Exists("/store/item_2.dat"));
  // The refused attempts used up no id: the first accepted name still gets 2.
  EXPECT_EQ(m_store.AddNamedItem(u"fine", 0), 2);
}

TEST_F(FolderStoreTest, ItemStreamsReadAndWriteTheItemFile) {
  CreateAndOpen();
  const int id = m_store.AddNamedItem(u"text", 0);
  {
    std::unique_ptr<CStream> stream = m_store.OpenItemByName(u"text");
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(stream->IsOpen(), 1);
    // Writing at offset 3 of an empty file leaves a gap of three zero bytes, so the size becomes 3
    // + 3 = 6.
    ASSERT_EQ(stream->WriteAt(3, "abc", 3), 3);
    EXPECT_EQ(stream->GetSize(), 6);
    EXPECT_EQ(stream->Flush(), 1);
  }
  EXPECT_EQ(m_fs.GetFile("/store/item_2.dat"), std::string("\0\0\0abc", 6));
  m_store.Close();
  ASSERT_EQ(m_store.Open(u"/store", OPEN_READWRITE), 1);
  std::unique_ptr<CStream> stream = m_store.OpenItem(id);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(ReadAll(stream.get()), std::string("\0\0\0abc", 6));

  // Unlisted ids and names give no stream; a listed item whose file is gone a closed one.
  EXPECT_EQ(m_store.OpenItem(-1), nullptr);
  EXPECT_EQ(m_store.OpenItem(3), nullptr);
  EXPECT_EQ(m_store.OpenItemByName(u"none"), nullptr);
  // Removed behind the store's back: id 2 is still listed, so OpenItem returns a stream, but one
  // whose file did not open.
  m_fs.Delete("/store/item_2.dat");
  std::unique_ptr<CStream> missing = m_store.OpenItem(id);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->IsOpen(), 0);
  EXPECT_EQ(missing->Write("x", 1), 0);
}

TEST_F(FolderStoreTest, AStreamReportsClosedOnceItsItemOrItsStoreIsGone) {
  CreateAndOpen();
  m_store.AddItem(0);
  m_store.AddItem(0);
  std::unique_ptr<CStream> deleted = m_store.OpenItem(2);
  std::unique_ptr<CStream> kept = m_store.OpenItem(3);
  // Both streams were opened before this. Each call on a stream looks its id up in the store
  // again, so erasing the entry shuts the first stream although it still holds its file.
  ASSERT_EQ(m_store.DeleteItem(2), 1);
  EXPECT_EQ(deleted->IsOpen(), 0);
  EXPECT_EQ(deleted->Write("x", 1), 0);
  EXPECT_EQ(kept->Write("x", 1), 1);
  m_store.Close();
  EXPECT_EQ(kept->IsOpen(), 0);
  // The null buffer is not touched: the stream finds itself closed and returns 0 before it reaches
  // the file.
  EXPECT_EQ(kept->Read(nullptr, 1), 0);
  // Id 3 is listed again after this, so the id alone would revive the old stream; the generation
  // it took when it was made is what keeps it closed.
  ASSERT_EQ(m_store.Open(u"/store", OPEN_READWRITE), 1);
  EXPECT_EQ(kept->IsOpen(), 0);  // a stream of an earlier open stays closed

  auto store = std::make_unique<CFolderStore>();
  ASSERT_EQ(store->Open(u"/store", OPEN_READWRITE), 1);
  std::unique_ptr<CStream> outlives = store->OpenItem(3);
  // The stream shares ownership of the link that holds the lock, so it can still lock and find the
  // store gone after the destructor has run.
  store.reset();
  EXPECT_EQ(outlives->IsOpen(), 0);
  EXPECT_EQ(outlives->GetSize(), 0);
}

TEST_F(FolderStoreTest, DeletingAnUnlistedIdOrAFileThatStaysChangesNothing) {
  CreateAndOpen();
  m_store.AddNamedItem(u"a", 0);
  const std::string before = Index();
  EXPECT_EQ(m_store.DeleteItem(3), 0);
  EXPECT_EQ(m_store.DeleteItem(-1), 0);
  // DeleteItem saves the index without the item before it removes the file. When the removal fails
  // it has to put the element back and save once more, which the comparison of the index bytes at
  // the end confirms.
  m_fs.FailCall(FsCall::kDelete, 1);
  EXPECT_EQ(m_store.DeleteItem(2), 0);
  EXPECT_EQ(m_store.IdOfName(u"a"), 2);
  EXPECT_TRUE(m_fs.Exists("/store/item_2.dat"));
  m_store.Close();
  ASSERT_EQ(m_store.Open(u"/store", OPEN_READWRITE), 1);
  EXPECT_EQ(m_store.IdOfName(u"a"), 2);
  EXPECT_EQ(Index(), before);
}

TEST_F(FolderStoreTest, AReadOnlyOpenChangesNothingOnDisk) {
  CreateAndOpen();
  m_store.AddNamedItem(u"a", 0);
  {
    std::unique_ptr<CStream> stream = m_store.OpenItem(2);
    stream->WriteAt(0, "data", 4);
  }
  m_store.Close();
  const std::vector<std::string> tree = m_fs.ListTree();
  const std::string index = Index();
  // Counting the calls catches a rewrite with identical bytes, which comparing the tree and the
  // contents would miss.
  const int64_t writes = m_fs.CallCount(FsCall::kWrite) + m_fs.CallCount(FsCall::kRename) +
                         m_fs.CallCount(FsCall::kDelete) + m_fs.CallCount(FsCall::kResize);
  ASSERT_EQ(m_store.Open(u"/store", OPEN_READ), 1);
  EXPECT_EQ(m_store.AddItem(0), -1);
  EXPECT_EQ(m_store.DeleteItem(2), 0);
  std::unique_ptr<CStream> stream = m_store.OpenItem(2);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(ReadAll(stream.get()), "data");
  // In a read-only store the item's file is opened for reading only, so the stream itself turns
  // down writes and size changes.
  EXPECT_EQ(stream->WriteAt(0, "x", 1), 0);
  EXPECT_EQ(stream->SetSize(100), 0);
  // Stream and store are both closed before the counts are compared, so that anything written on
  // closing would be counted too.
  stream.reset();
  m_store.Close();
  EXPECT_EQ(m_fs.ListTree(), tree);
  EXPECT_EQ(Index(), index);
  EXPECT_EQ(m_fs.GetFile("/store/item_2.dat"), "data");
  EXPECT_EQ(m_fs.CallCount(FsCall::kWrite) + m_fs.CallCount(FsCall::kRename) + m_fs.CallCount(FsCall::kDelete) +
                m_fs.CallCount(FsCall::kResize),
            writes);
}

struct BadIndexCase {
  const char* name;
  std::string bytes;  // nullopt-like: "(none)" means no index.xml
};

TEST_F(FolderStoreTest, AMissingOrBadIndexDoesNotOpen) {
  // Apart from the missing file, each case is text that either does not load as XML or breaks a
  // rule of the list. With MaxID 3 the allowed ids are 2 and 3, so 1, -2 and 4 all fail;
  // 2147483648 is INT_MAX + 1. In the nested entities, c would expand to 8 * 8 * 8 = 512 letters.
  const BadIndexCase cases[] = {
      {"no index", "(none)"},
      {"empty file", ""},
      {"not well-formed", Utf16File("<items MaxID='1'>")},
      {"undeclared entity", Utf16File("<items MaxID='2'><item id='2' name='&x;'/></items>")},
      {"other root", Utf16File("<list MaxID='1'></list>")},
      {"no MaxID", Utf16File("<items></items>")},
      {"MaxID not a number", Utf16File("<items MaxID='one'></items>")},
      {"MaxID zero", Utf16File("<items MaxID='0'></items>")},
      {"MaxID beyond int", Utf16File("<items MaxID='2147483648'></items>")},
      {"item without id", Utf16File("<items MaxID='3'><item name='a'/></items>")},
      {"id one", Utf16File("<items MaxID='3'><item id='1'/></items>")},
      {"negative id", Utf16File("<items MaxID='3'><item id='-2'/></items>")},
      {"id past MaxID", Utf16File("<items MaxID='3'><item id='4'/></items>")},
      {"id with blanks", Utf16File("<items MaxID='3'><item id=' 2'/></items>")},
      {"repeated id", Utf16File("<items MaxID='3'><item id='2'/><item id='2'/></items>")},
      {"name too long",
       Utf16File(("<items MaxID='2'><item id='2' name='" + std::string(120, 'n') + "'/></items>").c_str())},
      {"internal entity",
       Utf16File("<!DOCTYPE items [<!ENTITY x 'evil'>]><items MaxID='2'><item id='2' name='&x;'/></items>")},
      {"entity bomb",
       Utf16File("<!DOCTYPE items [<!ENTITY a 'aaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;'>"
                 "<!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;'>]><items MaxID='2'><item id='2' name='&c;'/></items>")},
      {"external entity",
       Utf16File("<!DOCTYPE items [<!ENTITY x SYSTEM 'file:///store/secret'>]><items MaxID='2'><item id='2' "
                 "name='a'>&x;</item></items>")},
  };
  // The target of the external entity really exists, so that case cannot fail merely because the
  // file is missing.
  m_fs.PutFile("/store/secret", "secret");
  for (const BadIndexCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's file, which is all the "no index" case needs; the others then
    // write their own.
    m_fs.Delete("/store/index.xml");
    if (c.bytes != "(none)") m_fs.PutFile("/store/index.xml", c.bytes);
    EXPECT_EQ(m_store.Open(u"/store", OPEN_READWRITE), 0);
    EXPECT_EQ(m_store.IsOpen(), 0);
    EXPECT_EQ(m_store.Count(), 0);
  }
  EXPECT_EQ(m_store.Open(u"/nowhere", OPEN_READWRITE), 0);
  // A failed open closes a store that was open.
  ASSERT_EQ(CFolderStore::Create(u"/good"), 1);
  ASSERT_EQ(m_store.Open(u"/good", OPEN_READWRITE), 1);
  // /store still holds the last bad index. Open closes the current store before it looks at the
  // new folder, so /good is not kept open.
  EXPECT_EQ(m_store.Open(u"/store", OPEN_READWRITE), 0);
  EXPECT_EQ(m_store.IsOpen(), 0);
}

TEST_F(FolderStoreTest, AnIndexOfTwentyThousandPlainIdsOpensAndGrows) {
  constexpr int kItems = 20000;
  // Ids start at 2, so 20000 items end at id 20001, and MaxID must be at least that.
  std::string index = "<items MaxID='" + std::to_string(kItems + 1) + "'>";
  for (int id = 2; id <= kItems + 1; ++id) index += "<item id='" + std::to_string(id) + "'/>";
  m_fs.PutFile("/store/index.xml", Utf16File((index + "</items>").c_str()));
  ASSERT_EQ(m_store.Open(u"/store", OPEN_READWRITE), 1);
  EXPECT_EQ(m_store.Count(), kItems);
  EXPECT_EQ(m_store.IdAt(kItems - 1), kItems + 1);
  EXPECT_EQ(m_store.AddItem(0), kItems + 2);
  // There is no Close before this: Open ends the earlier open itself.
  ASSERT_EQ(m_store.Open(u"/store", OPEN_READ), 1);
  EXPECT_EQ(m_store.Count(), kItems + 1);
  // Id 20002 is the 20001st item, at position 20000 counted from zero.
  EXPECT_EQ(m_store.IndexOfId(kItems + 2), kItems);
}

TEST_F(FolderStoreTest, ADocumentTypeIsNeitherLoadedNorApplied) {
  // Default attributes of an internal or external DTD would give the item a name; neither is
  // read, and the external one is never opened.
  m_fs.PutFile("/store/names.dtd", "<!ATTLIST item name CDATA 'from-dtd'>");
  const std::string documents[] = {
      Utf16File("<!DOCTYPE items [<!ATTLIST item name CDATA 'from-dtd'>]><items MaxID='2'><item id='2'/></items>"),
      Utf16File("<!DOCTYPE items SYSTEM 'file:///store/names.dtd'><items MaxID='2'><item id='2'/></items>"),
  };
  for (const std::string& document : documents) {
    m_fs.PutFile("/store/index.xml", document);
    // The counter runs on through the whole test, so only the difference across this one Open
    // matters.
    const int64_t opens = m_fs.CallCount(FsCall::kOpen);
    ASSERT_EQ(m_store.Open(u"/store", OPEN_READWRITE), 1);
    EXPECT_EQ(m_fs.CallCount(FsCall::kOpen), opens + 1);  // index.xml only
    EXPECT_EQ(m_store.IdAt(0), 2);
    EXPECT_EQ(m_store.NameOfId(2), u"");
    EXPECT_EQ(m_store.IdOfName(u"from-dtd"), -1);
  }
}

TEST_F(FolderStoreTest, CreateOverAStoreRemovesExactlyItsItemFiles) {
  CreateAndOpen();
  m_store.AddItem(0);
  m_store.AddItem(0);
  m_store.Close();
  // This name begins like an item file. Create deletes by the ids in the old index and not by a
  // name pattern, so it must stay.
  m_fs.PutFile("/store/item_2.dat.bak", "keep");
  m_fs.PutFile("/store/notes.txt", "keep");
  ASSERT_EQ(CFolderStore::Create(u"/store"), 1);
  EXPECT_EQ(m_fs.ListTree(),
            (std::vector<std::string>{"/store/", "/store/index.xml", "/store/item_2.dat.bak", "/store/notes.txt"}));
  ASSERT_EQ(m_store.Open(u"/store", OPEN_READWRITE), 1);
  EXPECT_EQ(m_store.Count(), 0);
}

// Each fault, armed before one addition or deletion, makes it fail; the store in memory and
// on disk keeps what it had, and reopens with it.
TEST_F(FolderStoreTest, FailedSavesChangeNothing) {
  const NamedFault faults[] = {
      {"open fails", [](FaultFileSystem& fs) { fs.FailCallsFrom(FsCall::kOpen, 1); }},
      {"write fails", [](FaultFileSystem& fs) { fs.FailCallsFrom(FsCall::kWrite, 1); }},
      {"sync fails", [](FaultFileSystem& fs) { fs.FailCallsFrom(FsCall::kSync, 1); }},
      {"rename fails", [](FaultFileSystem& fs) { fs.FailCallsFrom(FsCall::kRename, 1); }},
      {"disk full", [](FaultFileSystem& fs) { fs.SetCapacity(fs.UsedBytes()); }},
      {"disk full, partial writes",
       [](FaultFileSystem& fs) {
         // Twenty spare bytes cannot hold an index, as even the empty one takes 2 + 25 * 2 = 52
         // bytes; with partial writes on, a write may stop midway.
         fs.SetCapacity(fs.UsedBytes() + 20);
         fs.SetPartialWrites(true);
       }},
  };
  for (const NamedFault& fault : faults) {
    SCOPED_TRACE(fault.name);
    // Lifts the fault of the previous round first, since the setup that follows needs working
    // writes.
    m_fs.Heal();
    CreateAndOpen();
    ASSERT_EQ(m_store.AddNamedItem(u"kept", 0), 2);
    const std::vector<std::string> tree = m_fs.ListTree();
    const std::string index = Index();

    fault.arm(m_fs);
    EXPECT_EQ(m_store.AddNamedItem(u"new", 0), -1);
    // This call matters for the status below. When opening fails, the addition already gives up at
    // the item's file, before any index save, and records no cause; the deletion saves the index
    // first and so records one.
    EXPECT_EQ(m_store.DeleteItem(2), 0);
    // The index was not saved, and the store says why: a call of the file layer on its folder.
    EXPECT_EQ(m_store.status().kind(), StoreStatusKind::kIo);
    EXPECT_NE(m_store.status().Text().Find(u"'/store"), -1) << m_store.status().Text().ToUtf8();
    EXPECT_EQ(m_store.Count(), 1);
    EXPECT_EQ(m_store.IdOfName(u"new"), -1);
    EXPECT_EQ(m_store.IdOfName(u"kept"), 2);
    m_fs.Heal();
    // The same tree means that the failed addition left neither its item file nor any other extra
    // file behind.
    EXPECT_EQ(m_fs.ListTree(), tree);
    EXPECT_EQ(Index(), index);

    ASSERT_EQ(m_store.Open(u"/store", OPEN_READWRITE), 1);
    EXPECT_EQ(m_store.Count(), 1);
    // The failed addition did not move MaxID, so the name now gets id 3.
    EXPECT_EQ(m_store.AddNamedItem(u"new", 0), 3);
    m_store.Close();
  }
}

TEST_F(FolderStoreTest, ACrashKeepsEverySavedChangeAndFlushedItemBytes) {
  CreateAndOpen();
  ASSERT_EQ(m_store.AddNamedItem(u"a", 0), 2);
  ASSERT_EQ(m_store.AddNamedItem(u"b", 0), 3);
  ASSERT_EQ(m_store.DeleteItem(2), 1);
  m_store.Close();
  // OPEN_COMMIT makes the stream's Flush sync the file, which is what the item's bytes need to
  // outlast the crash below.
  ASSERT_EQ(m_store.Open(u"/store", OPEN_READWRITE | OPEN_COMMIT), 1);
  {
    std::unique_ptr<CStream> stream = m_store.OpenItem(3);
    ASSERT_EQ(stream->WriteAt(0, "flushed", 7), 7);
    ASSERT_EQ(stream->Flush(), 1);
  }
  m_fs.Crash();
  // A fresh store object, so everything checked from here on comes from disk.
  CFolderStore again;
  ASSERT_EQ(again.Open(u"/store", OPEN_READWRITE), 1);
  EXPECT_EQ(again.Count(), 1);
  EXPECT_EQ(again.IdOfName(u"b"), 3);
  EXPECT_EQ(m_fs.GetFile("/store/item_3.dat"), "flushed");
  EXPECT_FALSE(m_fs.Exists("/store/item_2.dat"));
  // MaxID was saved as 3 along with the second addition, so numbering goes on at 4.
  EXPECT_EQ(again.AddItem(0), 4);
}

TEST_F(FolderStoreTest, AFullDiskFailsItemWritesAndFlushes) {
  CreateAndOpen();
  m_store.AddItem(0);
  std::unique_ptr<CStream> stream = m_store.OpenItem(2);
  ASSERT_EQ(stream->WriteAt(0, "first", 5), 5);
  // Room for three more bytes, so the write of 100 cannot fit. How many of them are accepted is
  // left open, as the test only asks for fewer than 100.
  m_fs.SetCapacity(m_fs.UsedBytes() + 3);
  std::string big(100, 'x');
  EXPECT_LT(stream->WriteAt(5, big.data(), 100), 100);
  // The failed write is not forgotten: both Flush and Close must still report it.
  EXPECT_EQ(stream->Flush(), 0);
  EXPECT_EQ(stream->Close(), 0);
}

// Random additions, deletions, writes, growths and reopens give the items, names and bytes of
// a plain in-memory model.
TEST_F(FolderStoreTest, RandomOperationsMatchAModel) {
  struct Item {
    int id;
    CString name;
    std::string bytes;
  };
  std::vector<Item> model;
  // Mirrors MaxID: it starts at 1 as in a new index, rises with each addition and is not lowered
  // by deletions.
  int lastId = 1;
  // The fixed seed gives the same sequence in each run, so the step number in a failure message is
  // enough to find it again.
  std::mt19937 random(7301);
  CreateAndOpen();
  // Compares the whole store with the model in list order. An ASSERT in here ends the lambda only,
  // not the test.
  auto check = [&](int step) {
    ASSERT_EQ(m_store.Count(), static_cast<int>(model.size())) << "step " << step;
    for (size_t i = 0; i < model.size(); ++i) {
      ASSERT_EQ(m_store.IdAt(static_cast<int>(i)), model[i].id) << "step " << step;
      ASSERT_EQ(m_store.NameOfId(model[i].id), model[i].name);
      std::unique_ptr<CStream> stream = m_store.OpenItem(model[i].id);
      ASSERT_NE(stream, nullptr);
      ASSERT_EQ(ReadAll(stream.get()), model[i].bytes) << "step " << step << " id " << model[i].id;
    }
  };
  for (int step = 0; step < 3000; ++step) {
    const int op = static_cast<int>(random() % 100);
    // Of 100 draws, 0-19 add, 20-37 delete, 38-73 write, 74-78 grow, 79-94 look up a name and
    // 95-99 reopen. An empty model forces an addition, so the later remainders by model.size()
    // never divide by zero.
    if (op < 20 || model.empty()) {
      CString name;
      // About half the items stay unnamed and the rest share eight names, so repeated names come
      // up often.
      if (random() % 2) name.Format(u"n%d", static_cast<int>(random() % 8));
      const int id = m_store.AddNamedItem(name, static_cast<int>(random() % 2));
      ASSERT_EQ(id, ++lastId) << "step " << step;
      model.push_back(Item{id, name, std::string()});
    } else if (op < 38) {
      const size_t at = random() % model.size();
      ASSERT_EQ(m_store.DeleteItem(model[at].id), 1) << "step " << step;
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
      // Removing an item moves every later one down a place; this catches a position that was not
      // renumbered.
      for (size_t i = 0; i < model.size(); ++i) {
        ASSERT_EQ(m_store.IndexOfId(model[i].id), static_cast<int>(i)) << "step " << step;
      }
    } else if (op < 74) {
      Item& item = model[random() % model.size()];
      std::unique_ptr<CStream> stream = m_store.OpenItem(item.id);
      // The offset may lie up to 99 bytes past the end. For a 10-byte item and offset 50, the
      // store must read bytes 10 to 49 as zeros.
      const size_t at = random() % (item.bytes.size() + 100);
      std::string data(1 + random() % 300, '\0');
      for (char& c : data) c = static_cast<char>(random());
      ASSERT_EQ(stream->WriteAt(static_cast<int64_t>(at), data.data(), static_cast<int>(data.size())),
                static_cast<int>(data.size()));
      // resize pads with NUL bytes, which matches the gap in the file, and gives replace the full
      // range to overwrite.
      if (item.bytes.size() < at + data.size()) item.bytes.resize(at + data.size());
      item.bytes.replace(at, data.size(), data);
    } else if (op < 79) {
      Item& item = model[random() % model.size()];
      std::unique_ptr<CStream> stream = m_store.OpenItem(item.id);
      // Grows by 0 to 49 bytes and never shrinks; the added bytes must read as zeros.
      const size_t to = item.bytes.size() + random() % 50;
      ASSERT_EQ(stream->SetSize(static_cast<int64_t>(to)), 1);
      item.bytes.resize(to);
    } else if (op < 95) {
      CString name;
      name.Format(u"n%d", static_cast<int>(random() % 8));
      // The first match in list order is the expected one, as IdOfName promises for names that
      // repeat.
      int expected = -1;
      for (const Item& item : model) {
        if (item.name == name) {
          expected = item.id;
          break;
        }
      }
      ASSERT_EQ(m_store.IdOfName(name), expected) << "step " << step;
    } else {
      ASSERT_EQ(m_store.Close(), 1);
      ASSERT_EQ(m_store.Open(u"/store", OPEN_READWRITE), 1);
      check(step);
    }
  }
  // Step -1 marks the final comparison in failure messages.
  check(-1);
}

// The golden index: made by a fixed sequence of operations, byte for byte, and read back.
TEST(FolderStoreGoldenTest, TheIndexOfAFixedSequenceMatchesTheGoldenFile) {
  const std::string golden =
      orvi::test::ReadFileBytes(orvi::test::SourceDir() + "/storage/containers/testdata/folder_store/index.xml");
  orvi::test::TempFolder folder;
  const CString path = CString::FromUtf8(folder.Join("store"));
  ASSERT_EQ(CFolderStore::Create(path), 1);
  {
    CFolderStore store;
    ASSERT_EQ(store.Open(path, OPEN_READWRITE), 1);
    ASSERT_EQ(store.AddNamedItem(u"甲乙", 1), 2);
    ASSERT_EQ(store.AddItem(0), 3);
    // The ampersand and the angle bracket have to be escaped in the file, so the golden bytes also
    // pin down how that is done.
    ASSERT_EQ(store.AddNamedItem(u"a&b <c>", 0), 4);
    // Leaves ids 2 and 4 with MaxID 4: the golden file shows that a gap is not closed.
    ASSERT_EQ(store.DeleteItem(3), 1);
  }
  EXPECT_EQ(orvi::test::ReadFileBytes(folder.Join("store/index.xml")), golden);

  orvi::test::TempFolder copy;
  // Only the index is copied, without item files. Open still succeeds, because it looks for links
  // among the files and does not require each listed file to exist.
  ASSERT_TRUE(orvi::test::WriteFileBytes(copy.Join("index.xml"), golden));
  CFolderStore store;
  ASSERT_EQ(store.Open(CString::FromUtf8(copy.path()), OPEN_READWRITE), 1);
  EXPECT_EQ(store.Count(), 2);
  EXPECT_EQ(store.IdOfName(u"甲乙"), 2);
  EXPECT_EQ(store.IdOfName(u"a&b <c>"), 4);
  EXPECT_EQ(store.AddItem(0), 5);
}

}  // namespace

namespace {

// On the real file system: links cannot be made in the double.
class FolderStoreLinkTest : public testing::Test {
 protected:
  // Leaves items 2 and 3 listed in a store that stays open for writing, and a file outside its
  // folder whose bytes show whether a link was followed.
  void SetUp() override {
    ASSERT_EQ(CFolderStore::Create(Folder()), 1);
    ASSERT_EQ(m_store.Open(Folder(), OPEN_READWRITE), 1);
    ASSERT_EQ(m_store.AddItem(0), 2);
    ASSERT_EQ(m_store.AddItem(0), 3);
    ASSERT_TRUE(orvi::test::WriteFileBytes(m_outside, "outside"));
  }
  CString Folder() const { return CString::FromUtf8(m_temp.Join("store")); }
  std::string ItemFile(int id) const { return m_temp.Join("store/item_" + std::to_string(id) + ".dat"); }
  // Puts a link to the outside file where the item's file is.
  void LinkItemFile(int id) {
    // symlink fails when the name is already taken, so the item's own file has to go first.
    std::remove(ItemFile(id).c_str());
    ASSERT_EQ(symlink(m_outside.c_str(), ItemFile(id).c_str()), 0);
  }

  orvi::test::TempFolder m_temp;
  // Built from m_temp, so it must be declared after it. m_store comes last and is therefore
  // destroyed before the folder is.
  const std::string m_outside = m_temp.Join("outside.txt");
  CFolderStore m_store;
};

TEST_F(FolderStoreLinkTest, ALinkedItemFileIsDamageAtOpen) {
  // Links are looked for during Open, so a second store is opened on the folder; m_store was open
  // before the link appeared.
  LinkItemFile(3);
  CFolderStore reader;
  EXPECT_EQ(reader.Open(Folder(), OPEN_READ), 0);
  EXPECT_EQ(reader.status().Text(), u"item_3.dat is a symbolic link, not an item file");
  EXPECT_EQ(reader.status().kind(), StoreStatusKind::kDamaged);
  // A link that no listed item's file name matches is none of the store's business.
  std::remove(ItemFile(3).c_str());
  // Item 3 gets an ordinary file back, which leaves the link at item_9.dat as the only one. With
  // MaxID 3, id 9 is out of range and is skipped.
  ASSERT_TRUE(orvi::test::WriteFileBytes(ItemFile(3), ""));
  ASSERT_EQ(symlink(m_outside.c_str(), ItemFile(9).c_str()), 0);
  ASSERT_EQ(reader.Open(Folder(), OPEN_READ), 1);
  EXPECT_EQ(reader.status().Text(), u"");
}

TEST_F(FolderStoreLinkTest, ALinkPlantedWhileOpenIsNeverFollowed) {
  // Placed after Open has done its check, so only OpenItem can refuse it, in both its read-write
  // and its read-only attempt.
  LinkItemFile(2);
  std::unique_ptr<CStream> stream = m_store.OpenItem(2);
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->IsOpen(), 0);
  EXPECT_EQ(stream->Write("evil", 4), 0);
  // The next id's file: a link there is neither emptied nor grown through.
  ASSERT_EQ(symlink(m_outside.c_str(), ItemFile(4).c_str()), 0);
  // The addition is refused at the link, and its cleanup then deletes that path, which removes the
  // link and not its target.
  EXPECT_EQ(m_store.AddItem(0), -1);
  EXPECT_EQ(orvi::test::ReadFileBytes(m_outside), "outside");
  // With the link gone and MaxID still 3, the same id 4 now succeeds with a real file.
  EXPECT_EQ(m_store.AddItem(0), 4);
  EXPECT_EQ(orvi::test::ReadFileBytes(m_outside), "outside");
}

}  // namespace
