/*
 * Runs LoadCipherSettings on files written into a temporary folder. Write lays down the content
 * and the permission bits, Load points the function at the folder, and the tests compare the
 * status code, the problem text and what is left in the settings. One well-formed file serves the
 * success and permission tests; the malformed ones are mostly put together from single good lines.
 */
#include "common/cipher_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/status_codes.h"
#include "platform/file_system.h"
#include "tests/support/test_paths.h"

namespace {

// Made-up test keys: they belong to no server.
const char kGoodFile[] =
    "# test settings\r\n"
    "framing_key   = 000102030405060708090a0b0c0d0e0f\r\n"
    "\r\n"
    "cgi_reply_key = F0E1D2C3B4A5968778695A4B3C2D1E0F\n"
    "session_key=11111111222222223333333344444444\n"
    "pad_text = \" pad  te\"\n";

class CipherSettingsTest : public ::testing::Test {
 protected:
  void Write(const std::string& content, mode_t mode = 0600) {
    const std::string path = m_folder.Join("cipher_settings.txt");
    auto file = orvi::GetFileSystem().Open(path, orvi::OpenMode::kTruncate);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->WriteAt(0, content.data(), content.size()), static_cast<int64_t>(content.size()));
    ASSERT_TRUE(file->Close());
    // The mode is set last and explicitly, so it depends neither on how Open creates files nor on
    // the mode left by an earlier Write.
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  }
  int Load(CCipherSettings* s, CString* problem = nullptr) {
    return LoadCipherSettings(CString::FromUtf8(m_folder.path()), s, problem);
  }
  orvi::test::TempFolder m_folder;
};

TEST_F(CipherSettingsTest, ReadsTheThreeKeysAndThePadText) {
  // The sample mixes CR LF with LF, upper with lower case digits, and different spacing around
  // '='; the byte order mark in front must not become part of the first line.
  Write("\xEF\xBB\xBF" + std::string(kGoodFile));
  CCipherSettings s;
  ASSERT_EQ(Load(&s), 0);
  EXPECT_EQ(std::vector<BYTE>(s.framingKey, s.framingKey + 16),
            (std::vector<BYTE>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(s.cgiReplyKey[0], 0xF0);
  EXPECT_EQ(s.cgiReplyKey[15], 0x0F);
  // Two digits make a byte, so digits 8 and 9 of the text give byte 4.
  EXPECT_EQ(s.sessionKey[4], 0x22);
  EXPECT_EQ(s.padText, CString(u" pad  te"));
  s.Clear();
  EXPECT_EQ(s.framingKey[1], 0);
  EXPECT_TRUE(s.padText.IsEmpty());
}

TEST_F(CipherSettingsTest, RefusesAFileOthersMayRead) {
  for (mode_t mode : {0644, 0640, 0604, 0620, 0602}) {
    Write(kGoodFile, mode);
    CCipherSettings s;
    CString problem;
    EXPECT_EQ(Load(&s, &problem), status::kSystemFileWrong) << std::oct << mode;
    EXPECT_NE(problem.Find(u"chmod 600"), -1);
    // Byte 1 is looked at because it is 1 in the sample; byte 0 is 0 there even after a successful
    // load.
    EXPECT_EQ(s.framingKey[1], 0);
  }
  Write(kGoodFile, 0400);
  CCipherSettings s;
  EXPECT_EQ(Load(&s), 0);
}

TEST_F(CipherSettingsTest, MissingFile) {
  CCipherSettings s;
  CString problem;
  EXPECT_EQ(Load(&s, &problem), status::kFileNotFound);
  EXPECT_NE(problem.Find(u"missing"), -1);
}

TEST_F(CipherSettingsTest, MalformedContentIsRefusedWithoutShowingValues) {
  const std::string keyA = "framing_key = 000102030405060708090a0b0c0d0e0f\n";
  const std::string keyB = "cgi_reply_key = 000102030405060708090a0b0c0d0e0f\n";
  const std::string keyC = "session_key = 000102030405060708090a0b0c0d0e0f\n";
  const std::string pad = "pad_text = abcdefgh\n";
  // The bad keys have 30 digits, 34 digits and a final g. The pad text with a TAB has the right
  // length of 8 and is refused for the control character.
  struct Case {
    std::string content;
    const char16_t* problemPart;
  } cases[] = {
      {keyA + keyB + keyC, u"pad_text missing"},
      {keyA + keyB + pad, u"session_key missing"},
      {keyA + keyA + keyB + keyC + pad, u"line 2: framing_key given twice"},
      {"framing_key = 000102030405060708090a0b0c0d0e\n" + keyB + keyC + pad, u"line 1: framing_key must be 32"},
      {"framing_key = 000102030405060708090a0b0c0d0e0f00\n" + keyB + keyC + pad, u"must be 32"},
      {"framing_key = 000102030405060708090a0b0c0d0e0g\n" + keyB + keyC + pad, u"must be 32"},
      {keyA + keyB + keyC + "pad_text = abcdefg\n", u"line 4: pad_text must be 8"},
      {keyA + keyB + keyC + "pad_text = abcdefghi\n", u"pad_text must be 8"},
      {keyA + keyB + keyC + "pad_text = abc\tdefg\n", u"pad_text must be 8"},
      {keyA + keyB + keyC + pad + "server_key = 00\n", u"line 5: unknown name"},
      {keyA + "just some text\n", u"line 2: no '='"},
  };
  for (const Case& c : cases) {
    Write(c.content);
    CCipherSettings s;
    CString problem;
    EXPECT_EQ(Load(&s, &problem), status::kSystemConfigWrong) << c.content;
    EXPECT_NE(problem.Find(c.problemPart), -1) << problem;
    // The two texts looked for are the beginnings of values used in the cases, so finding either
    // would mean that a value got into the message.
    EXPECT_EQ(problem.Find(u"0001020304"), -1) << problem;
    EXPECT_EQ(problem.Find(u"abcdefg"), -1) << problem;
    EXPECT_EQ(s.framingKey[1], 0);
    EXPECT_TRUE(s.padText.IsEmpty());
  }
}

}  // namespace
