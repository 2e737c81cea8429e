// The user's markers file as a damaged one meets the real reader offline: the copy the library
// hands back does not load, so the start keeps it beside the markers file, says once where, and
// goes on with an empty store that the exit sends in its place.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/file_util.h"
#include "common/xml_access.h"
#include "platform/byte_order.h"
#include "tests/end_to_end/reader_offline_fixture.h"
#include "tests/support/test_files.h"

namespace {

class MarkersFileTest : public orvi::test::ReaderOfflineTest {
 protected:
  // The library's stored copy of the user's markers ("mark_<id>.xml" in the store's folder).
  std::string StoredMarkers() const {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_root.Join("data"))) {
      if (entry.path().filename().string().starts_with("mark_")) return entry.path().string();
    }
    return {};
  }
};

TEST_F(MarkersFileTest, ADamagedMarkersFileIsKeptAsideAndTheStartSaysWhereOnce) {
  ASSERT_NE(StartReader(), nullptr);
  const CString folder = m_app->GetUserFolder();
  ExitReader();
  const std::string stored = StoredMarkers();
  ASSERT_FALSE(stored.empty());
  // Cut short inside an article: the library hands it back as it is.
  const std::u16string cut = u"<markers maxid='3'><article id='lunyu/c1' title='學而'><marker id='1";
  std::string damaged(2 + cut.size() * 2, '\xFE');
  damaged[0] = '\xFF';
  orvi::StoreUtf16LE(damaged.data() + 2, cut);
  ASSERT_EQ(WriteFileData(damaged.data(), static_cast<int>(damaged.size()), CString::FromUtf8(stored), 1), 1);
  m_messages.clear();

  ASSERT_NE(StartReaderShown(), nullptr);
  ASSERT_EQ(m_messages.size(), 1u);
  const CString& said = m_messages[0];
  const CString aside = folder + u"reader_mark.xml.damaged";
  EXPECT_NE(said.Find(m_app->GetUiText(u"markers_set_aside")), -1) << said.ToUtf8();
  EXPECT_NE(said.Find(aside), -1) << said.ToUtf8();
  EXPECT_EQ(orvi::test::ReadFileBytes(aside.ToUtf8()), damaged);
  ExitReader();

  // The library now holds the empty store; the copy stays as it was and nothing more is said.
  EXPECT_TRUE(LoadXmlFile(CString::FromUtf8(stored)));
  m_messages.clear();
  ASSERT_NE(StartReader(), nullptr);
  EXPECT_TRUE(m_messages.empty()) << m_messages[0].ToUtf8();
  EXPECT_EQ(orvi::test::ReadFileBytes(aside.ToUtf8()), damaged);
  EXPECT_FALSE(FileExists(aside + u"2"));
}

}  // namespace
