/*
 * Saves and loads the account file in a temporary folder, checking real mode bits and the status
 * of each refusal.
 */
#include "service/local/offline_account.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/file_util.h"
#include "common/status_codes.h"
#include "tests/support/test_paths.h"

namespace {

class OfflineAccountTest : public ::testing::Test {
 protected:
  // Declared first, since the two paths below are built from it.
  orvi::test::TempFolder m_folder;
  CString m_profile = CString::FromUtf8(m_folder.path() + "/");
  std::string m_file = m_folder.Join("offline_account.xml");
};

TEST_F(OfflineAccountTest, SavedAccountIsPrivateAndReadsBackWithMarkupInIt) {
  // The tab matters: an XML parser turns a raw one in an attribute into a blank, so it survives
  // only as a character reference.
  ASSERT_TRUE(SaveOfflineAccount(m_profile, {u"读者 <1>", u"p&'\"w\td"}));
  struct stat info {};
  ASSERT_EQ(stat(m_file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  COfflineAccount account;
  ASSERT_EQ(LoadOfflineAccount(m_profile, &account), 0);
  EXPECT_EQ(account.name, u"读者 <1>");
  EXPECT_EQ(account.password, u"p&'\"w\td");
}

TEST_F(OfflineAccountTest, MissingOpenOrIncompleteFilesAreRefused) {
  COfflineAccount account{u"kept", u"kept"};
  EXPECT_EQ(LoadOfflineAccount(m_profile, &account), status::kFileNotFound);

  ASSERT_TRUE(SaveOfflineAccount(m_profile, {u"reader", u"secret"}));
  // The content is still valid, so only the group's read bit can cause the refusal.
  ASSERT_EQ(chmod(m_file.c_str(), 0640), 0);
  EXPECT_EQ(LoadOfflineAccount(m_profile, &account), status::kSystemFileWrong);

  for (const char16_t* text : {u"<offline_account name='reader'/>", u"<offline_account password='x'/>",
                               u"<other name='a' password='b'/>", u"not xml"}) {
    ASSERT_EQ(WriteUnicodeTextFile(CString::FromUtf8(m_file), text), 1);
    // Sets the mode again after the 0640 above; otherwise the privacy check would answer before
    // the parser.
    ASSERT_EQ(chmod(m_file.c_str(), 0600), 0);
    EXPECT_EQ(LoadOfflineAccount(m_profile, &account), status::kSystemConfigWrong) << CString(text).ToUtf8();
  }
  EXPECT_EQ(account.name, u"kept");
}

}  // namespace
