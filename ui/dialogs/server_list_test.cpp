/*
 * Tests the server list on small config documents built from strings, and saving on a file in a
 * temporary folder. Config wraps server elements in a config element, the function under test
 * changes the document, and Servers turns the result back into short texts that can be compared in
 * order.
 */
#include "ui/dialogs/server_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/file_util.h"
#include "common/xml_access.h"
#include "tests/support/test_paths.h"

namespace {

// The default port is 6000, and the old user name is there so that a test can see it replaced.
CXmlDocumentPtr Config(const char16_t* servers) {
  return LoadXmlString(CString(u"<config default_port=\"6000\" UserName=\"old\">") + servers + u"</config>");
}

// The servers in document order as "ServerIP port".
std::vector<CString> Servers(const CXmlDocumentPtr& config) {
  std::vector<CString> out;
  for (const CXmlNode& node : config->SelectNodes(u"//config/server")) {
    out.push_back(node.GetAttribute(u"ServerIP") + u" " + node.GetAttribute(u"port"));
  }
  return out;
}

TEST(ServerListTest, ListsTheDefaultPortWithoutItsNumber) {
  const CXmlDocumentPtr config = Config(
      u"<server ServerIP='127.0.0.2' port='6000'/>"
      u"<server ServerIP='127.0.0.2' port='7000'/>"
      u"<server ServerIP='http://localhost' port='8080'/>");
  // The first server uses the default port and loses its number; the others keep theirs, also
  // after a text with a scheme.
  EXPECT_EQ(ServerListTexts(config), (std::vector<CString>{u"127.0.0.2", u"127.0.0.2:7000", u"http://localhost:8080"}));
  EXPECT_TRUE(ServerListTexts(nullptr).empty());
}

TEST(ServerListTest, AUsedServerGoesToTheTopOnce) {
  const char16_t* two = u"<server ServerIP='a' port='1'/><server ServerIP='b' port='2'/>";
  struct Case {
    const char16_t* servers;
    const char16_t* used;
    int port;
    std::vector<CString> expected;
  };
  // The rows cover an empty list, a new server, a known one that moves up, one already at the top,
  // and a known address with a new port. In that last case (b, 9) is added and (b, 2) stays, since
  // the port is part of an entry's identity.
  const Case cases[] = {
      {u"", u"a", 1, {u"a 1"}},
      {two, u"c", 3, {u"c 3", u"a 1", u"b 2"}},
      {two, u"b", 2, {u"b 2", u"a 1"}},
      {two, u"a", 1, {u"a 1", u"b 2"}},
      {two, u"b", 9, {u"b 9", u"a 1", u"b 2"}},
      // White space before the first entry does not keep a used server from the top.
      {u"\n  <server ServerIP='a' port='1'/>\n  <server ServerIP='b' port='2'/>", u"b", 2, {u"b 2", u"a 1"}},
  };
  for (const Case& c : cases) {
    const CXmlDocumentPtr config = Config(c.servers);
    ASSERT_TRUE(RecordServerUse(config, c.used, c.port, 12, u"li"));
    EXPECT_EQ(Servers(config), c.expected) << CString(c.servers) << " " << CString(c.used);
    const CXmlNode root = config->SelectSingleNode(u"/config");
    EXPECT_EQ(root.GetAttribute(u"reader_session"), u"12");
    EXPECT_EQ(root.GetAttribute(u"UserName"), u"li");
  }
}

TEST(ServerListTest, ADocumentWithoutConfigIsLeftAlone) {
  const CXmlDocumentPtr other = LoadXmlString(u"<settings><server ServerIP='a' port='1'/></settings>");
  // Comparing the whole text before and after shows that not even the session number or user name
  // was written.
  const CString before = other->GetXml();
  EXPECT_FALSE(RecordServerUse(other, u"b", 2, 1, u""));
  EXPECT_EQ(other->GetXml(), before);
}

TEST(ServerListTest, TheSavedFileIsUtf16AndPrivate) {
  orvi::test::TempFolder folder;
  const std::string path = folder.Join("config.xml");
  const CString cpath = CString(std::u16string(path.begin(), path.end()));
  ASSERT_EQ(WriteUnicodeTextFile(cpath, u"<config/>"), 1);
  // The file starts out readable by everyone, so the test shows that saving narrows a file that
  // already exists.
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  const CXmlDocumentPtr config = Config(u"");
  ASSERT_TRUE(RecordServerUse(config, u"127.0.0.2", 6000, 3, u"用户"));
  ASSERT_TRUE(SaveConfigFile(config, cpath));
  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  // The mask drops the file type bits and leaves the permissions, which must be read and write for
  // the owner alone.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  const std::unique_ptr<CByteBlock> bytes = ReadFileBlock(cpath);
  ASSERT_TRUE(bytes && bytes->length > 2);
  // FF FE is the byte-order mark of little-endian UTF-16.
  EXPECT_EQ(bytes->data[0], 0xFF);
  EXPECT_EQ(bytes->data[1], 0xFE);
  const CXmlDocumentPtr reread = LoadXmlFile(cpath);
  ASSERT_TRUE(reread);
  EXPECT_EQ(Servers(reread), std::vector<CString>{u"127.0.0.2 6000"});
  // A name outside ASCII shows that the text survives the way to disk and back.
  EXPECT_EQ(reread->SelectSingleNode(u"/config").GetAttribute(u"UserName"), u"用户");
}

}  // namespace
