/*
 * Checks the XML document classes from outside, through parsing, queries, edits and saving. The
 * same input is often sent through several entry points (text, bytes, file, the check without a
 * tree, the attribute reader), which have to agree on whether it is accepted. Refusals show as a
 * null document, a null node, false or an empty list, and several tests capture stderr to see that
 * nothing was printed. Round trips compare exact bytes or text, so encoding, byte order mark, line
 * ends and escaping are part of what is fixed here. The save tests swap in a file system that can
 * be made to fail at a chosen step.
 */
#include "platform/xml_document.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/byte_order.h"
#include "platform/file_system.h"
#include "platform/utf.h"
#include "platform/xml_attribute_rows_for_tests.h"
#include "tests/support/fault_file_system_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"

namespace {

// Tests only read these files in place; the one that edits a fixture first copies it to a
// temporary folder.
std::string Fixture(const std::string& name) { return orvi::test::SourceDir() + "/platform/testdata/" + name; }

using orvi::test::ReadFileBytes;

// ASSERT_TRUE needs a function returning void and leaves only this helper when it fails: the
// calling test is marked failed but runs on.
void WriteBytes(const std::string& path, std::string_view bytes) {
  ASSERT_TRUE(orvi::test::WriteFileBytes(path, bytes));
}

// Adds no byte order mark, so a test that expects one puts "\xFF\xFE" in front itself.
std::string Utf16LE(std::u16string_view text) {
  std::string out;
  orvi::AppendUtf16LE(&out, text);
  return out;
}

TEST(XmlDocumentParse, Utf16TextDeclaringUtf16Loads) {
  CXmlDocumentPtr doc =
      CXmlDocument::ParseText(u"<?xml version=\"1.0\" encoding=\"utf-16\"?><reply type=\"success\">書</reply>");
  ASSERT_TRUE(doc);
  CXmlNode root = doc->GetDocumentElement();
  EXPECT_EQ(root.GetName(), u"reply");
  EXPECT_EQ(root.GetAttribute(u"type"), u"success");
  EXPECT_EQ(root.GetText(), u"書");
  // Any declared encoding is ignored for UTF-16 text, and one leading U+FEFF is skipped.
  EXPECT_TRUE(CXmlDocument::ParseText(u"<?xml version='1.0' encoding='gb2312'?><a>中</a>"));
  EXPECT_TRUE(CXmlDocument::ParseText(u"\uFEFF<a/>"));
}

TEST(XmlDocumentParse, MalformedTextGivesNullAndPrintsNothing) {
  const char16_t* cases[] = {
      u"",
      u"abc",
      u"<a>",
      u"<a></b>",
      u"<a/><b/>",
      u"<a>&undefined;</a>",
      u"<p:a/>",  // undeclared prefix
      u"<a x='1' x='2'/>",
      u"<?xml version=\"1.0\"?>",
      u"<a>\u0001</a>",
      // Cut short at the end: what the parser reads after the text never completes it.
      u"<a",
      u"<a b='1",
      u"<a></a",
      u"<a/><!--",
      u"<a/><?pi",
      u"<a><![CDATA[x]]",
  };
  // GoogleTest allows one stderr capture at a time, and it lasts until GetCapturedStderr. The loop
  // uses EXPECT and not ASSERT, so that a failing case cannot leave the test with the capture
  // still open.
  testing::internal::CaptureStderr();
  for (const char16_t* text : cases) {
    EXPECT_FALSE(CXmlDocument::ParseText(text)) << CString(text);
    EXPECT_FALSE(CXmlDocument::IsWellFormedText(text)) << CString(text);
    // The same text goes in once more as raw bytes, two for each char16_t and in the host's byte
    // order. No byte order mark is added, so the refusal has to hold for input whose encoding must
    // be worked out as well. The empty case becomes a length of zero.
    const std::u16string_view view(text);
    const std::string bytes(reinterpret_cast<const char*>(view.data()), view.size() * 2);
    EXPECT_FALSE(CXmlDocument::ParseBytes(bytes.data(), bytes.size())) << CString(text);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The check that builds no tree answers as the parse does, refusals included.
TEST(XmlDocumentParse, WellFormedCheckAgreesWithTheParse) {
  // The loop runs up to and including the bound, so the element gets one attribute more than is
  // allowed. It is well-formed XML that only the limit refuses, and the check without a tree has
  // to apply that limit too.
  std::string manyAttributes = "<a";
  for (size_t i = 0; i <= kXmlMaxAttributesPerElement; ++i) manyAttributes += " a" + std::to_string(i) + "='1'";
  manyAttributes += "/>";
  const std::u16string cases[] = {
      u"<a/>",
      u"<data><title>書 &amp; 注</title><p:b xmlns:p='urn:x'/></data>",
      u"<?xml version='1.0' encoding='gb2312'?><a>中</a>",
      u"<!DOCTYPE a><a/>",
      u"<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>",
      u"<!-- only a comment -->",
      u"<a></a>trailing",
      u"<a b='<'/>",
      CString::FromUtf8(manyAttributes).str(),
  };
  testing::internal::CaptureStderr();
  for (const std::u16string& text : cases) {
    // Only agreement is tested here, not which answer is right: a text that both accept and a text
    // that both refuse pass alike.
    EXPECT_EQ(CXmlDocument::IsWellFormedText(text), CXmlDocument::ParseText(text) != nullptr) << CString(text);
  }
  // The accepted text has 3 + 7 + 4 = 14 characters and the refused one 3 + 11 + 4 = 18. As UTF-16
  // the first would already take 28 bytes, so for text the cap of 16 is not measured in UTF-16
  // bytes.
  XmlParseOptions small;
  small.maxBytes = 16;
  EXPECT_TRUE(CXmlDocument::IsWellFormedText(u"<a>0123456</a>", small));
  EXPECT_FALSE(CXmlDocument::IsWellFormedText(u"<a>01234567890</a>", small));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(XmlDocumentParse, InputOverTheCapIsRefused) {
  XmlParseOptions small;
  small.maxBytes = 16;
  EXPECT_TRUE(CXmlDocument::ParseText(u"<a>0123456</a>", small));
  EXPECT_FALSE(CXmlDocument::ParseText(u"<a>01234567890</a>", small));
  // The byte entry point has the same cap. 18 is the length of the literal without its terminating
  // zero.
  EXPECT_FALSE(CXmlDocument::ParseBytes("<a>01234567890</a>", 18, small));
}

TEST(XmlDocumentParse, EntitiesAreNeitherResolvedNorExpanded) {
  testing::internal::CaptureStderr();
  for (const char* name : {"xxe_external_entity.xml", "xxe_parameter_entity.xml", "billion_laughs.xml"}) {
    // The clock starts anew for each fixture and covers all four attempts on it. A parser that
    // expanded nested entities before refusing them would show up as time spent, even though its
    // answer was right.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(CXmlDocument::LoadFile(Fixture(name))) << name;
    const std::string bytes = ReadFileBytes(Fixture(name));
    EXPECT_FALSE(CXmlDocument::ParseBytes(bytes.data(), bytes.size())) << name;
    EXPECT_FALSE(CXmlDocument::ParseText(CString::FromUtf8(bytes))) << name;
    EXPECT_FALSE(CXmlDocument::IsWellFormedText(CString::FromUtf8(bytes).view())) << name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << name;
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // A document type without entity declarations is fine.
  EXPECT_TRUE(CXmlDocument::ParseText(u"<!DOCTYPE a [<!ELEMENT a ANY>]><a>x</a>"));
}

// An element with count attributes ` a0='1' a1='1' ...`, or with count namespace declarations.
std::string ElementWith(size_t count, const std::string& name = "a") {
  // ElementWith(2) gives " a0='1' a1='1'". The leading space lets the result follow an element
  // name directly, and the running number keeps names distinct, so a refusal cannot come from a
  // duplicate attribute. With "xmlns:p" as the name it declares the prefixes p0, p1 and so on.
  std::string text;
  for (size_t i = 0; i < count; ++i) text += " " + name + std::to_string(i) + "='1'";
  return text;
}

// Returns true only if both entry points accept. A disagreement is reported here, because the
// returned false would otherwise look like a proper refusal to a caller that expects one. Messages
// are cut to 80 bytes since the texts can hold thousands of attributes.
bool ParsesBothWays(const std::string& utf8) {
  const bool asBytes = CXmlDocument::ParseBytes(utf8.data(), utf8.size()) != nullptr;
  const bool asText = CXmlDocument::ParseText(CString::FromUtf8(utf8)) != nullptr;
  EXPECT_EQ(asBytes, asText) << utf8.substr(0, 80);
  return asBytes && asText;
}

TEST(XmlDocumentParse, AttributesOfOneElementAreBounded) {
  const size_t bound = kXmlMaxAttributesPerElement;
  // Five times the bound, so that merely counting '=' signs in the text would refuse the cases
  // that hold them outside of markup.
  const std::string manyEquals(5 * bound, '=');
  struct Case {
    std::string text;
    // Cases come in pairs around the limit: bound - 50 attributes plus 50 declarations is exactly
    // the bound and parses, bound - 49 plus 50 is one over. With two defaults from the document
    // type, bound - 2 written attributes fit and bound - 1 do not. The '>' inside a quoted default
    // and the lone apostrophe inside a comment check that neither one misleads the reading of the
    // attribute list.
    bool parses;
  } cases[] = {
      {"<a" + ElementWith(bound) + "/>", true},
      {"<a" + ElementWith(bound + 1) + "/>", false},
      {"<r><b/><a" + ElementWith(bound + 1) + "></a></r>", false},
      {"<a" + ElementWith(bound - 50) + ElementWith(50, "xmlns:p") + "/>", true},
      {"<a" + ElementWith(bound - 49) + ElementWith(50, "xmlns:p") + "/>", false},  // declarations count
      // Text that only looks like attributes: in values, comments, CDATA, instructions.
      {"<a b='" + manyEquals + "' c=\"'" + manyEquals + "\"/>", true},
      {"<!--" + manyEquals + "--><?pi " + manyEquals + "?><a><![CDATA[<b " + manyEquals + ">]]></a>", true},
      // Defaults of the document type join the attributes written.
      {"<!DOCTYPE a [<!ATTLIST a d1 CDATA '1' d2 CDATA \"2>\">]><a" + ElementWith(bound - 2) + "/>", true},
      {"<!DOCTYPE a [<!-- ' --><!ATTLIST a d1 CDATA '1' d2 CDATA '2'>]><a" + ElementWith(bound - 1) + "/>", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ParsesBothWays(c.text), c.parses) << c.text.substr(0, 80);

  // 200,000 attributes in 2.4 MB: over 120 s in the parser's pairwise check before the bound.
  const std::string huge = "<a" + ElementWith(200000) + "/>";
  EXPECT_FALSE(CXmlDocument::ParseBytes(huge.data(), huge.size()));
}

TEST(XmlDocumentParse, BoundsAreCheckedOnTheDecodedText) {
  // In UTF-7 '=' may be written "+AD0-": the bytes hold no '=' for a look at them to count.
  auto utf7 = [](size_t count) {
    // The name is written plainly and only the equals sign is encoded, so an attribute reads
    // a0+AD0-'1' in the bytes and a0='1' once decoded.
    std::string text = "<?xml version='1.0' encoding='UTF-7'?><a";
    for (size_t i = 0; i < count; ++i) text += " a" + std::to_string(i) + "+AD0-'1'";
    return text + "/>";
  };
  const std::string within = utf7(kXmlMaxAttributesPerElement), over = utf7(kXmlMaxAttributesPerElement + 1);
  CXmlDocumentPtr doc = CXmlDocument::ParseBytes(within.data(), within.size());
  ASSERT_TRUE(doc);
  // Names run from a0 to one below the bound, so a999 is there only while the bound is at least
  // 1000. Lowering the constant below that breaks this line, not the limit it tests.
  EXPECT_EQ(doc->GetDocumentElement().GetAttribute(u"a999"), u"1");
  EXPECT_FALSE(CXmlDocument::ParseBytes(over.data(), over.size()));
}

TEST(XmlDocumentParse, NamespaceDeclarationsInScopeAreBounded) {
  const size_t bound = kXmlMaxNamespacesInScope;
  // The second part is the bound minus the first and not bound / 2 again, so that the two add up
  // to exactly the bound even if it is odd.
  const std::string half = ElementWith(bound / 2, "xmlns:p"), rest = ElementWith(bound - bound / 2, "xmlns:q");
  struct Case {
    std::string text;
    // In the first case the outer and inner elements together reach the bound, and p0:x uses a
    // prefix of the outer one, which is still in scope. In the second, a single declaration on c
    // goes one over. In the third, the scope fills to the bound three times, and both ways of
    // ending an element, "/>" and an end tag, have to release what it declared.
    bool parses;
  } cases[] = {
      {"<a" + half + "><b" + rest + " p0:x='1'/></a>", true},
      {"<a" + half + "><b" + rest + "><c xmlns:z='1'/></b></a>", false},
      // Siblings' declarations go out of scope with them.
      {"<a" + half + "><b" + rest + "/><b" + rest + "></b><b" + rest + "/></a>", true},
  };
  for (const Case& c : cases) EXPECT_EQ(ParsesBothWays(c.text), c.parses) << c.text.substr(0, 80);
}

TEST(XmlDocumentParse, WhiteSpaceNodesDroppedUnlessKept) {
  // Without the option the blank runs between the elements go and b, c and d remain, which makes 3
  // children. Kept, they are " ", b, "\n\t", c, " " and d, which makes 6. The text " x " stays
  // whole either way, as it is not blank, and xml:space='preserve' saves the blank text inside d.
  const char16_t* text = u"<a> <b/>\n\t<c> x </c> <d xml:space='preserve'> </d></a>";
  CXmlDocumentPtr doc = CXmlDocument::ParseText(text);
  ASSERT_TRUE(doc);
  const std::vector<CXmlNode> children = doc->GetDocumentElement().GetChildNodes();
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(children[1].GetText(), u" x ");
  EXPECT_EQ(children[2].GetChildNodes().size(), 1u);

  XmlParseOptions keep;
  keep.keepWhiteSpace = true;
  CXmlDocumentPtr kept = CXmlDocument::ParseText(text, keep);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->GetDocumentElement().GetChildNodes().size(), 6u);
}

TEST(XmlDocumentFile, Utf16LEFileWithBomLoadsAndSavesByteExact) {
  const std::string original = ReadFileBytes(Fixture("rights_utf16le_bom.xml"));
  // Dropped white space would lose the file's indentation, so a comparison byte for byte needs it
  // kept.
  XmlParseOptions keep;
  keep.keepWhiteSpace = true;
  CXmlDocumentPtr doc = CXmlDocument::LoadFile(Fixture("rights_utf16le_bom.xml"), keep);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->GetSaveEncoding(), XmlSaveEncoding::kUtf16LE);
  EXPECT_TRUE(doc->HasByteOrderMark());
  CXmlNode second = doc->SelectSingleNode(u"//user[@id='2']");
  EXPECT_EQ(second.GetAttribute(u"name"), u"李四");
  // U+20000 lies outside the basic plane and takes a surrogate pair in UTF-16, so this also covers
  // decoding pairs.
  EXPECT_EQ(second.GetText(), u"備註 <甲> \U00020000");
  EXPECT_EQ(doc->SelectSingleNode(u"//user[@id='1']/@memo").GetText(), u"a & b <c> \"d\"");

  std::string saved;
  ASSERT_TRUE(doc->Serialize(&saved));
  EXPECT_EQ(saved, original);
  // Serialize and Save are compared with the original separately, since one gives the bytes in
  // memory and the other goes through the file system.
  orvi::test::TempFolder temp;
  ASSERT_TRUE(doc->Save(temp.Join("rights.xml")));
  EXPECT_EQ(ReadFileBytes(temp.Join("rights.xml")), original);
}

TEST(XmlDocumentFile, Utf8FileSavesInUtf8AfterAnEdit) {
  orvi::test::TempFolder temp;
  const std::string path = temp.Join("context.xml");
  // A copy is edited because the document is saved back over the path it was loaded from.
  WriteBytes(path, ReadFileBytes(Fixture("config_utf8.xml")));
  CXmlDocumentPtr doc = CXmlDocument::LoadFile(path, XmlParseOptions{true});
  ASSERT_TRUE(doc);
  std::string saved;
  ASSERT_TRUE(doc->Serialize(&saved));
  // XML parsing turns "\r\n" into "\n", so equal bytes mean that the serialiser put the CRLF line
  // ends back.
  EXPECT_EQ(saved, ReadFileBytes(path));

  // The handle is a temporary, yet the change lasts: a node handle refers to the node in the tree
  // and does not hold a copy of it. The new value contains a character outside the basic plane,
  // which UTF-8 writes as four bytes.
  ASSERT_TRUE(doc->SelectSingleNode(u"//config/layout").SetAttribute(u"cjkb_font", u"花園明朝 B"));
  ASSERT_TRUE(doc->Save(path));
  EXPECT_EQ(ReadFileBytes(path),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<config>\r\n\t<layout font=\"宋体\" cjkb_font=\"花園明朝 "
            "B\"/>\r\n</config>\r\n");
}

TEST(XmlDocumentFile, NamedEncodingIsKept) {
  // "中文" in GB2312.
  const std::string bytes = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<a>\xD6\xD0\xCE\xC4</a>\r\n";
  CXmlDocumentPtr doc = CXmlDocument::ParseBytes(bytes.data(), bytes.size());
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->GetSaveEncoding(), XmlSaveEncoding::kNamed);
  EXPECT_EQ(doc->GetDocumentElement().GetText(), u"中文");
  std::string saved;
  ASSERT_TRUE(doc->Serialize(&saved));
  EXPECT_EQ(saved, bytes);
  // A character GB2312 lacks is written as a reference.
  doc->GetDocumentElement().SetText(u"中書");
  // saved still holds the first output, so this also shows that Serialize replaces the string and
  // does not append to it. U+66F8 is 26360 in decimal, hence the reference &#26360; in the
  // expected text.
  ASSERT_TRUE(doc->Serialize(&saved));
  EXPECT_EQ(saved, "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<a>\xD6\xD0&#26360;</a>\r\n");
}

TEST(XmlDocumentFile, EncodingWhereMarkupIsNotAsciiIsWrittenAsUtf8) {
  // Found by the fuzzer: a UTF-7 document was written back in UTF-7, which does not parse.
  const std::string bytes = "<?xml version=\"1.0\" encoding=\"UTF-7\"?>\r\n<a b=\"1\">x</a>\r\n";
  CXmlDocumentPtr doc = CXmlDocument::ParseBytes(bytes.data(), bytes.size());
  ASSERT_TRUE(doc);
  std::string saved;
  ASSERT_TRUE(doc->Serialize(&saved));
  EXPECT_EQ(saved, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a b=\"1\">x</a>\r\n");
  // Equal text is not the whole point: what was written has to be readable again by the same
  // parser.
  EXPECT_TRUE(CXmlDocument::ParseBytes(saved.data(), saved.size()));
}

TEST(XmlDocumentFile, Utf16FileWithoutDeclarationOrBom) {
  // With neither mark nor declaration, the encoding can only be recognised from the bytes of the
  // markup. Saving keeps UTF-16LE and adds neither of the two, but it does end the text with a
  // line break that the input did not have.
  const std::string bytes = Utf16LE(u"<a b=\"甲\"/>");
  CXmlDocumentPtr doc = CXmlDocument::ParseBytes(bytes.data(), bytes.size());
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->GetDocumentElement().GetAttribute(u"b"), u"甲");
  std::string saved;
  ASSERT_TRUE(doc->Serialize(&saved));
  EXPECT_EQ(saved, Utf16LE(u"<a b=\"甲\"/>\r\n"));
}

TEST(XmlDocumentFile, MissingFolderOrEmptyFileGivesNull) {
  orvi::test::TempFolder temp;
  EXPECT_FALSE(CXmlDocument::LoadFile(temp.Join("missing.xml")));
  // A folder exists but cannot be read as a file, so it has to end in null just like a missing
  // path.
  EXPECT_FALSE(CXmlDocument::LoadFile(temp.path()));
  WriteBytes(temp.Join("empty.xml"), "");
  EXPECT_FALSE(CXmlDocument::LoadFile(temp.Join("empty.xml")));
  EXPECT_FALSE(CXmlDocument::LoadFile(""));
}

// The base supplies m_fs, the file system that LoadFile and Save work on in these tests. The
// parameter names one fault and holds the function that arms it, so the single test body runs once
// for each fault.
class XmlDocumentSave : public orvi::test::WithFaultFileSystem,
                        public testing::WithParamInterface<orvi::test::NamedFault> {};

TEST_P(XmlDocumentSave, FailureLeavesTheOldFile) {
  m_fs.PutFile("/store/index.xml", "<items MaxID=\"1\"/>");
  CXmlDocumentPtr doc = CXmlDocument::LoadFile("/store/index.xml");
  ASSERT_TRUE(doc);
  doc->GetDocumentElement().SetAttribute(u"MaxID", u"2");
  // The fault is armed only after loading and editing, so that it can hit nothing but the save.
  GetParam().arm(m_fs);
  EXPECT_FALSE(doc->Save("/store/index.xml"));
  // Healing comes first, so the checks that follow read the store without the fault in their way.
  m_fs.Heal();
  EXPECT_EQ(m_fs.GetFile("/store/index.xml"), "<items MaxID=\"1\"/>");
  EXPECT_EQ(m_fs.ListTree(), (std::vector<std::string>{"/store/", "/store/index.xml"}));  // no temporary left
  // The old content must survive a crash after the failed save as well as the failure itself.
  m_fs.Crash();
  EXPECT_EQ(m_fs.GetFile("/store/index.xml"), "<items MaxID=\"1\"/>");
  // The same document object is saved again, so a failed save must not spoil it. The crash right
  // afterwards requires the new content to be durable by the time Save returns true.
  EXPECT_TRUE(doc->Save("/store/index.xml"));
  m_fs.Crash();
  EXPECT_EQ(m_fs.GetFile("/store/index.xml"), "<items MaxID=\"2\"/>\r\n");
}

// The first three faults fail one kind of call, the last one limits space: 4 bytes are left over
// while the new text takes 20, 18 for the element and 2 for the line end. The final function turns
// the fault's name into the test's name, so names must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Faults, XmlDocumentSave,
    testing::Values(orvi::test::NamedFault{"write", [](auto& fs) { fs.FailCall(orvi::test::FsCall::kWrite, 1); }},
                    orvi::test::NamedFault{"sync", [](auto& fs) { fs.FailCall(orvi::test::FsCall::kSync, 1); }},
                    orvi::test::NamedFault{"rename", [](auto& fs) { fs.FailCall(orvi::test::FsCall::kRename, 1); }},
                    orvi::test::NamedFault{"full", [](auto& fs) { fs.SetCapacity(fs.UsedBytes() + 4); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The walk must select exactly what the XPath selects: names of no namespace, the parent an
// element of its name, document order, nested and top-level matches alike.
TEST(XmlXPath, FindElementsSelectsAsTheXPathDoes) {
  // In the first document //manifest/item gives the items 1, 2 and 3 in that order: "no" is left
  // out because its parent is x, and 3 follows 2 although it lies inside it. In the third,
  // //book/metadata gives only "second", while //metadata gives all three.
  const char16_t* const documents[] = {
      (u"<manifest><item id='1'/><x><item id='no'/></x>"
       u"<item id='2'><manifest><item id='3'/></manifest></item></manifest>"),
      u"<book><metadata DOI='a'/><metadata DOI='b'/></book>",
      u"<r><metadata DOI='first'/><book><metadata DOI='second'><metadata DOI='third'/></metadata></book></r>",
      u"<metadata DOI='root'><book/></metadata>",
      u"<r xmlns='urn:x'><book><metadata DOI='default namespace'/></book></r>",
      u"<r xmlns:p='urn:p'><p:book><metadata DOI='prefixed parent'/></p:book><book><p:metadata DOI='p'/></book></r>",
      u"<!-- c --><?pi x?><book>text<metadata DOI='after text'/><!-- c --></book><?pi y?>",
      u"<nothing/>",
      // Values the parser hands over changed: references, a literal "&#38;", white space.
      (u"<manifest><item id='a&amp;b&#38;c&lt;&#x41;&amp;#38;' title='t&#9;a\tb\nc&#10;' media-type=''/>"
       u"<item xmlns:p='urn:p' p:id='prefixed' id=' 2 '/></manifest>"),
  };
  // An empty parent stands for any parent, including none, which is how a root element can be
  // found.
  const std::pair<const char16_t*, const char16_t*> names[] = {
      {u"item", u"manifest"}, {u"metadata", u"book"}, {u"metadata", u""}, {u"book", u""}};
  // p:id is asked for by its written name, so it must not be mixed up with a plain id on the same
  // element.
  const std::vector<std::u16string_view> attributes = {u"id", u"DOI", u"title", u"p:id", u"media-type"};
  for (const char16_t* text : documents) {
    const CXmlDocumentPtr doc = CXmlDocument::ParseText(text);
    ASSERT_TRUE(doc) << CString(text).ToUtf8();
    for (const auto& [name, parent] : names) {
      // {item, manifest} becomes //manifest/item, and {metadata, ""} becomes //metadata.
      const std::u16string xpath = std::u16string(u"//") + (*parent ? parent + std::u16string(u"/") : u"") + name;
      const std::vector<CXmlNode> expected = doc->SelectNodes(xpath);
      SCOPED_TRACE(CString(text).ToUtf8() + " " + CString(xpath).ToUtf8());
      EXPECT_EQ(doc->FindElements(name, parent), expected);
      // With no match, the result has to equal a default-constructed node, which is the null
      // handle.
      EXPECT_EQ(doc->FindFirstElement(name, parent), expected.empty() ? CXmlNode() : expected.front());
      // Read without a tree, the same elements give the same values.
      std::vector<std::vector<CString>> expectedValues;
      // One row for each element and one column for each requested name, in the order of the list;
      // an absent attribute still fills its column.
      for (const CXmlNode& element : expected) {
        std::vector<CString>& row = expectedValues.emplace_back();
        for (std::u16string_view attribute : attributes) row.push_back(element.GetAttribute(attribute));
      }
      CXmlAttributeTable values;
      // The return value says whether the text was accepted, not whether something matched:
      // <nothing/> gives true and no rows.
      EXPECT_TRUE(CXmlDocument::ReadElementAttributes(text, name, parent, attributes, &values));
      EXPECT_EQ(orvi::test::RowsOf(values), expectedValues);
    }
    // A child element found without XPath is the one the name test selects, from every node.
    std::vector<CXmlNode> nodes = doc->SelectNodes(u"//node()");
    // //node() selects children of some node, so the document node, which has no parent, must be
    // added by hand.
    nodes.push_back(doc->GetDocumentNode());
    for (const CXmlNode& node : nodes) {
      for (const auto& [name, parent] : names) {
        // A bare name as XPath means a child of the context node. Several children may match, and
        // both calls must then pick the first.
        EXPECT_EQ(node.FindChildElement(name), node.SelectSingleNode(name)) << CString(text).ToUtf8();
      }
    }
  }
}

// Read without a tree, a text is refused exactly where the parse refuses it, with nothing given.
TEST(XmlXPath, ElementAttributesOfARefusedTextAreNone) {
  const char16_t* const refused[] = {
      u"",
      u"<manifest><item id='1'/>",
      u"<manifest><item id='1'/></manifest><item id='2'/>",
      u"<manifest><p:item id='1'/></manifest>",
      u"<!DOCTYPE m [<!ENTITY e 'x'>]><manifest><item id='&e;'/></manifest>",
  };
  for (const char16_t* text : refused) {
    // The table starts out filled, so an empty one afterwards shows that the call cleared it. In
    // the second text a matching item is read before the missing end tag is noticed, so rows
    // already gathered have to be dropped too.
    CXmlAttributeTable values = orvi::test::LeftOverTable();
    EXPECT_FALSE(CXmlDocument::ParseText(text)) << CString(text).ToUtf8();
    EXPECT_FALSE(CXmlDocument::ReadElementAttributes(text, u"item", u"manifest", {u"id"}, &values));
    EXPECT_TRUE(values.empty()) << CString(text).ToUtf8();
  }
}

TEST(XmlXPath, VariablesCarryAnyText) {
  CXmlDocumentPtr doc = CXmlDocument::ParseText(
      u"<r><item id=\"it's\"><lang cp=\"950\">甲</lang></item>"
      u"<item id='say \"hi\"'><lang cp=\"936\">乙</lang></item></r>");
  ASSERT_TRUE(doc);
  // XPath 1.0 literals have no escape for their own quote character. Passing the value as a
  // variable keeps it out of the expression, so either kind of quote works without building a
  // query from it.
  EXPECT_EQ(doc->SelectSingleNode(u"//item[@id=$id]/lang[@cp=$cp]", {{u"id", u"it's"}, {u"cp", u"950"}}).GetText(),
            u"甲");
  EXPECT_EQ(doc->SelectSingleNode(u"//item[@id=$id]/lang", {{u"id", u"say \"hi\""}}).GetText(), u"乙");
  // The variable is a number here, so the comparison is numeric: 950 and 936 are both above 900.
  EXPECT_EQ(doc->SelectNodes(u"//lang[@cp > $min]", {{u"min", 900}}).size(), 2u);
  // Equality is on the whole string, so "it" does not match "it's".
  EXPECT_TRUE(doc->SelectSingleNode(u"//item[@id=$id]", {{u"id", u"it"}}).IsNull());
}

TEST(XmlXPath, FailuresGiveNothingAndPrintNothing) {
  CXmlDocumentPtr doc = CXmlDocument::ParseText(u"<r><a>1</a><a>2</a></r>");
  ASSERT_TRUE(doc);
  testing::internal::CaptureStderr();
  // The failures differ in kind: a broken literal, a valid expression whose result is a number and
  // not nodes, an undefined variable and a syntax error. The last query is valid and does select
  // namespace nodes, but they are not handed out as tree nodes.
  EXPECT_TRUE(doc->SelectSingleNode(u"//item[@id='it's']").IsNull());
  EXPECT_TRUE(doc->SelectSingleNode(u"count(//a)").IsNull());
  EXPECT_TRUE(doc->SelectSingleNode(u"//a[$undefined]").IsNull());
  EXPECT_TRUE(doc->SelectNodes(u"//*[").empty());
  EXPECT_TRUE(doc->SelectNodes(u"//a/namespace::*").empty());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Queries share one context per thread: what a query sets (variables, its document, an
// error, a predicate's position) must be gone for the next one.
TEST(XmlXPath, AQueryLeavesNothingToTheNext) {
  CXmlDocumentPtr first = CXmlDocument::ParseText(u"<r><item id='a'>1</item><item id='b'>2</item></r>");
  CXmlDocumentPtr second = CXmlDocument::ParseText(u"<r><item id='b'>3</item></r>");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->SelectSingleNode(u"//item[@id=$id]", {{u"id", u"b"}}).GetText(), u"2");
  // The same expression without its variable: a leftover $id would find item b again instead of
  // failing.
  EXPECT_TRUE(first->SelectSingleNode(u"//item[@id=$id]").IsNull());
  EXPECT_TRUE(first->SelectSingleNode(u"//item[").IsNull());
  // Follows a syntax error on purpose, since a remembered error would make this valid query fail.
  // The predicate depends on position and size, which the queries after it must not inherit.
  EXPECT_EQ(first->SelectSingleNode(u"//item[position()=last()]").GetText(), u"2");
  // In the first document this would give "2", so the answer "3" shows that the query ran on the
  // second one. Likewise, /r/item would count 2 there and not 1.
  EXPECT_EQ(second->SelectSingleNode(u"//item[@id='b']").GetText(), u"3");
  EXPECT_EQ(second->SelectNodes(u"/r/item").size(), 1u);
}

TEST(XmlDom, AttributesAreFoundByTheirQualifiedName) {
  CXmlDocumentPtr doc = CXmlDocument::ParseText(
      u"<r xmlns:p='urn:p'><e p:id='prefixed' id='plain' pid='other' t='a&amp;b&#x7532;'/></r>");
  ASSERT_TRUE(doc);
  const CXmlNode e = doc->SelectSingleNode(u"//e");
  EXPECT_EQ(e.GetAttribute(u"p:id"), u"prefixed");
  EXPECT_EQ(e.GetAttribute(u"id"), u"plain");
  EXPECT_EQ(e.GetAttribute(u"t"), u"a&b甲");
  // Near misses of p:id: one letter short, one letter long, another prefix, the prefix alone, an
  // empty prefix, and a name ending in a colon. The real attribute pid is there to catch a
  // comparison that skips the colon.
  for (const char16_t* name : {u"p:i", u"p:idx", u"q:id", u"p", u":id", u"pid:"}) {
    EXPECT_FALSE(e.HasAttribute(name)) << CString(name).ToUtf8();
  }
}

TEST(XmlXPath, RelativeToTheNodeAndInDocumentOrder) {
  CXmlDocumentPtr doc = CXmlDocument::ParseText(u"<r><s><a>1</a><a>2</a></s><s><a>3</a></s></r>");
  ASSERT_TRUE(doc);
  const std::vector<CXmlNode> sections = doc->SelectNodes(u"/r/s");
  ASSERT_EQ(sections.size(), 2u);
  // A relative path starts at the section, but a path beginning with // starts at the document's
  // root, so the query below finds all three elements even from the second section.
  EXPECT_EQ(sections[1].SelectSingleNode(u"a").GetText(), u"3");
  const std::vector<CXmlNode> all = sections[1].SelectNodes(u"//a");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].GetText() + all[1].GetText() + all[2].GetText(), u"123");
  EXPECT_EQ(sections[0].SelectNodes(u"a").size(), 2u);
}

TEST(XmlDom, BuildEditAndSerialise) {
  CXmlDocumentPtr doc = CXmlDocument::ParseText(u"<items MaxID='1'></items>");
  ASSERT_TRUE(doc);
  CXmlNode root = doc->GetDocumentElement();
  // A created element belongs to the document but stands outside the tree until it is appended or
  // inserted. Attributes can be set before that.
  CXmlNode item = doc->CreateElement(u"item");
  ASSERT_TRUE(item);
  EXPECT_TRUE(item.SetAttribute(u"id", u"2"));
  EXPECT_TRUE(item.SetAttribute(u"name", u"a&b \"<c>\""));
  EXPECT_EQ(root.AppendChild(item), item);
  EXPECT_TRUE(root.SetAttribute(u"MaxID", u"2"));
  CXmlNode first = doc->CreateElement(u"item");
  first.SetAttribute(u"id", u"1");
  root.InsertBefore(first, item);
  EXPECT_EQ(doc->GetXml(),
            u"<items MaxID=\"2\"><item id=\"1\"/><item id=\"2\" name=\"a&amp;b &quot;&lt;c&gt;&quot;\"/></items>\r\n");
  EXPECT_EQ(item.GetAttribute(u"name"), u"a&b \"<c>\"");
  // A single node is written without the closing line break that the whole document gets, and an
  // attribute node is written as name="value".
  EXPECT_EQ(item.GetXml(), u"<item id=\"2\" name=\"a&amp;b &quot;&lt;c&gt;&quot;\"/>");
  EXPECT_EQ(doc->SelectSingleNode(u"//item[@id='2']/@id").GetXml(), u"id=\"2\"");

  EXPECT_TRUE(item.RemoveAttribute(u"name"));
  // The second removal finds nothing and says so with false, so the result tells whether an
  // attribute was really there.
  EXPECT_FALSE(item.RemoveAttribute(u"name"));
  EXPECT_FALSE(item.HasAttribute(u"name"));
  // Names are checked when they are set, since a bad one cannot be escaped the way a value can.
  EXPECT_FALSE(item.SetAttribute(u"bad name", u"x"));
  EXPECT_TRUE(doc->CreateElement(u"1bad").IsNull());
  EXPECT_EQ(root.RemoveChild(first), first);
  EXPECT_EQ(doc->GetXml(), u"<items MaxID=\"2\"><item id=\"2\"/></items>\r\n");
  // A removed node stays usable and can go back.
  EXPECT_EQ(first.GetAttribute(u"id"), u"1");
  EXPECT_EQ(root.AppendChild(first), first);
  EXPECT_EQ(root.GetLastChild(), first);
}

TEST(XmlDom, ValuesXmlCannotHoldAreReplacedSoTheDocumentReadsBack) {
  CXmlDocumentPtr doc = CXmlDocument::ParseText(u"<r/>");
  CXmlNode root = doc->GetDocumentElement();
  std::u16string hostile = u"a";
  // Appended as single characters because a zero inside a literal would end it there. The string
  // is then passed with its length, so what follows the zero must not be lost.
  hostile += char16_t{1};
  hostile += u'b';
  hostile += char16_t{0};
  hostile += u"c\uFFFEd\t\n'\"<&";
  ASSERT_TRUE(root.SetAttribute(u"v", hostile));
  CXmlNode child = doc->CreateElement(u"c");
  ASSERT_TRUE(child.SetText(hostile));
  root.AppendChild(child);
  root.AppendChild(doc->CreateTextNode(hostile));
  // Tab and line feed in an attribute come back only if they were written as character references,
  // because a parser turns the bare characters into spaces.
  CXmlDocumentPtr back = CXmlDocument::ParseText(doc->GetXml().view(), {.keepWhiteSpace = true});
  ASSERT_TRUE(back) << doc->GetXml();
  // U+0001, U+0000 and U+FFFE are not allowed in XML 1.0 even as references, so each becomes one
  // U+FFFD. The rest is allowed and only needs escaping.
  const std::u16string expected = u"a\uFFFDb\uFFFDc\uFFFDd\t\n'\"<&";
  EXPECT_EQ(back->GetDocumentElement().GetAttribute(u"v").str(), expected);
  EXPECT_EQ(back->SelectSingleNode(u"/r/c").GetText().str(), expected);
}

TEST(XmlDom, RefusesImpossibleMoves) {
  CXmlDocumentPtr doc = CXmlDocument::ParseText(u"<a><b><c/></b></a>");
  CXmlDocumentPtr other = CXmlDocument::ParseText(u"<x/>");
  ASSERT_TRUE(doc && other);
  CXmlNode a = doc->GetDocumentElement();
  CXmlNode b = doc->SelectSingleNode(u"//b");
  CXmlNode c = doc->SelectSingleNode(u"//c");
  // c lies inside b, so this move would close a loop and cut both off from the tree.
  EXPECT_TRUE(c.AppendChild(b).IsNull());  // an ancestor
  EXPECT_TRUE(b.AppendChild(b).IsNull());
  // A node can only be placed within the document that owns it.
  EXPECT_TRUE(a.AppendChild(other->GetDocumentElement()).IsNull());
  // A document has one root element and no text beside it, so both of these are refused at the
  // document node.
  EXPECT_TRUE(doc->GetDocumentNode().AppendChild(doc->CreateElement(u"second")).IsNull());
  EXPECT_TRUE(doc->GetDocumentNode().AppendChild(doc->CreateTextNode(u"t")).IsNull());
  EXPECT_EQ(a.AppendChild(b), b);          // already a's child: stays, now last
  EXPECT_TRUE(a.RemoveChild(c).IsNull());  // not a's child
  // Calls on a null handle give null or empty results, so a failed lookup can be chained without a
  // check in between.
  EXPECT_TRUE(CXmlNode().AppendChild(c).IsNull());
  EXPECT_EQ(CXmlNode().GetText(), u"");
}

TEST(XmlDom, HandlesOutliveEditsAndTheDocumentPointer) {
  // Declared outside the block so that they are still there once the document pointer is gone.
  // From then on the handles alone keep the document and its nodes alive.
  CXmlNode text1, text2, old;
  {
    CXmlDocumentPtr doc = CXmlDocument::ParseText(u"<a><old>x</old></a>");
    ASSERT_TRUE(doc);
    CXmlNode a = doc->GetDocumentElement();
    old = a.GetFirstChild();
    a.SetText(u"");  // children leave the tree, handles stay valid
    text1 = a.AppendChild(doc->CreateTextNode(u"p"));
    text2 = a.AppendChild(doc->CreateTextNode(u"q"));  // adjacent text nodes are not merged
  }
  EXPECT_EQ(old.GetText(), u"x");
  EXPECT_EQ(text1.GetParent().GetText(), u"pq");
  EXPECT_EQ(text2.GetText(), u"q");
  // The document can be reached again from any node in it, and it holds the state after the edits.
  EXPECT_EQ(text1.GetOwnerDocument()->GetXml(), u"<a>pq</a>\r\n");
}

TEST(XmlDom, DocumentXmlHasTheDeclarationWithoutEncodingAndCrLf) {
  CXmlDocumentPtr doc = CXmlDocument::ParseText(u"<?xml version='1.0' encoding='utf-16'?><!-- c --><a>x\n\ny\n</a>");
  ASSERT_TRUE(doc);
  // The text form leaves out the encoding, which would not describe a string in memory. Serialize
  // produces bytes and therefore states utf-16 and starts with the byte order mark. Each "\n" is
  // written as "\r\n" in both, so two in a row become two line breaks.
  EXPECT_EQ(doc->GetXml(), u"<?xml version=\"1.0\"?>\r\n<!-- c -->\r\n<a>x\r\n\r\ny\r\n</a>\r\n");
  std::string saved;
  ASSERT_TRUE(doc->Serialize(&saved));
  EXPECT_EQ(
      saved,
      "\xFF\xFE" + Utf16LE(u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\r\n<!-- c -->\r\n<a>x\r\n\r\ny\r\n</a>\r\n"));
  EXPECT_EQ(doc->GetDocumentNode().GetName(), u"#document");
  EXPECT_EQ(doc->GetDocumentElement().GetFirstChild().GetName(), u"#text");
}

// A document type naming XHTML changes nothing in how its nodes are written.
TEST(XmlDom, NodesOfAnXhtmlDocumentAreWrittenAsXml) {
  CXmlDocumentPtr doc = CXmlDocument::ParseText(
      u"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
      u"\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\"><html xmlns=\"http://www.w3.org/1999/xhtml\">"
      u"<p/><br/></html>");
  ASSERT_TRUE(doc);
  // Written by XHTML habits, these elements would come out as <p></p> and <br />.
  EXPECT_EQ(doc->GetDocumentElement().GetXml(), u"<html xmlns=\"http://www.w3.org/1999/xhtml\"><p/><br/></html>");
}

TEST(XmlDom, LargeDocumentSerialisesWhole) {
  // 12 MB: 33 s before the dump wrote straight into its string (an xmlBuffer grew by exact
  // reallocations, copying the whole text again for each block written).
  std::string bytes = "<r>\r\n";
  // Runs until the text reaches 12 * 2^20 = 12,582,912 bytes, with CRLF and tabs so that the input
  // already has the form in which it is written.
  for (int i = 0; bytes.size() < (12u << 20); ++i) {
    bytes += "\t<item id=\"" + std::to_string(i) + "\" name=\"甲乙\"/>\r\n";
  }
  bytes += "</r>\r\n";
  CXmlDocumentPtr doc = CXmlDocument::ParseBytes(bytes.data(), bytes.size(), XmlParseOptions{true});
  ASSERT_TRUE(doc);
  std::string saved;
  ASSERT_TRUE(doc->Serialize(&saved));
  // EXPECT_TRUE on the comparison and not EXPECT_EQ, which would print both 12 MB strings on a
  // failure.
  EXPECT_TRUE(saved == bytes);
  EXPECT_TRUE(doc->GetXml().str() == orvi::Utf8ToUtf16(bytes));
}

// The serialised element is known well-formed only where the parse of it as content agrees;
// whatever cannot be shown from the tree is left to that parse.
TEST(XmlDom, ContentKnownWellFormedOnlyWhereTheParseAgrees) {
  // deep nests 128 elements and deeper one more, which puts them on the two sides of the depth up
  // to which the answer is taken from the tree. The 40,000 characters of large are likewise more
  // than is judged that way.
  std::string deep, deeper;
  for (int i = 0; i < 128; ++i) deep = "<d>" + deep + "</d>";
  deeper = "<d>" + deep + "</d>";
  const std::string large = "<a>" + std::string(40000, 'x') + "</a>";
  struct Case {
    std::string document;
    std::u16string_view path;  // of the element written
    bool known;
  } cases[] = {
      {"<book><metadata DOI='a&amp;b'><title>書 &lt; 注</title><x xml:lang='zh'/></metadata></book>", u"/book", true},
      {"<p:a xmlns:p='urn:p'><p:b xmlns='urn:d'><c/></p:b></p:a>", u"/*", true},
      {"<r xmlns:p='urn:p'><p:a/></r>", u"/r/*", false},  // its prefix is declared outside
      {"<r xmlns:p='urn:p'><a p:x='1'/></r>", u"/r/a", false},
      {"<a xmlns:p='urn:p' p:x='1'/>", u"/a", false},  // prefixed attributes are left to the parse
      {"<a><!-- c --></a>", u"/a", false},
      {"<a><?pi x?></a>", u"/a", false},
      {"<a><![CDATA[x]]></a>", u"/a", false},
      {"<a/>", u"/", false},  // the document writes its own line ends
      {deep, u"/d", true},
      {deeper, u"/d", false},
      {large, u"/a", false},
  };
  for (const Case& c : cases) {
    CXmlDocumentPtr doc = CXmlDocument::ParseText(CString::FromUtf8(c.document).view());
    ASSERT_TRUE(doc) << c.document.substr(0, 80);
    const CXmlNode node = doc->SelectSingleNode(c.path);
    // Starts as true, so the cases expecting false pass only if GetXml really writes the flag.
    // Asking for it must not change the text either.
    bool known = true;
    const CString xml = node.GetXml(&known);
    EXPECT_EQ(xml, node.GetXml());
    EXPECT_EQ(known, c.known) << c.document.substr(0, 80);
    // The promise runs one way only. True means that the text parses as content inside another
    // element; false means not known, and such a text, a comment for example, may still be
    // well-formed.
    if (known) {
      EXPECT_TRUE(CXmlDocument::IsWellFormedText((u"<data>" + xml + u"</data>").view())) << xml;
    }
  }

  // Elements built by hand whose text would not read back.
  CXmlDocumentPtr doc = CXmlDocument::Create();
  CXmlNode root = doc->GetDocumentNode().AppendChild(doc->CreateElement(u"r"));
  // Creating the element checks only the form of the name, so a prefix that nothing declares gets
  // through. The next element binds a prefix to an empty name, which Namespaces in XML 1.0
  // forbids.
  CXmlNode unbound = root.AppendChild(doc->CreateElement(u"p:x"));
  CXmlNode undeclaring = root.AppendChild(doc->CreateElement(u"a"));
  undeclaring.SetAttribute(u"xmlns:q", u"");
  for (const CXmlNode& node : {unbound, undeclaring}) {
    bool known = true;
    const CString xml = node.GetXml(&known);
    EXPECT_FALSE(known) << xml;
    // Unlike most of the unknown cases above, these two texts really do fail to parse, so a flag
    // of true would be wrong here and not just hasty.
    EXPECT_FALSE(CXmlDocument::IsWellFormedText((u"<data>" + xml + u"</data>").view())) << xml;
  }
}

TEST(XmlDom, NewDocumentGetsARoot) {
  CXmlDocumentPtr doc = CXmlDocument::Create();
  ASSERT_TRUE(doc);
  EXPECT_TRUE(doc->GetDocumentElement().IsNull());
  // The document node takes an element while there is no root yet; once it has one, a second is
  // refused.
  CXmlNode root = doc->GetDocumentNode().AppendChild(doc->CreateElement(u"markers"));
  ASSERT_TRUE(root);
  root.SetAttribute(u"maxid", u"1");
  // A document made from nothing has no declaration, and none is added when it is written.
  EXPECT_EQ(doc->GetXml(), u"<markers maxid=\"1\"/>\r\n");
}

}  // namespace
