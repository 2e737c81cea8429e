/*
 * Runs stylesheets end to end and checks their output, their failures, their limits on file access
 * and their use by several threads. The tests parse a stylesheet from a fixture or from inline
 * text, compile it with the folder it may read, and transform a parsed source with it. Where
 * failure is the subject, stderr is captured around the calls, because a refused stylesheet has to
 * stay silent as well as fail. Tests that create files do so in a temporary folder of their own.
 */
#include "platform/xsl_stylesheet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "platform/file_system.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"

namespace {

std::string XsltFolder() { return orvi::test::SourceDir() + "/platform/testdata/xslt"; }

using orvi::test::ReadFileBytes;

// ASSERT_TRUE returns from the function it stands in, which must be void. A failed write therefore
// marks the test as failed, but the caller goes on.
void WriteText(const std::string& path, std::string_view text) { ASSERT_TRUE(orvi::test::WriteFileBytes(path, text)); }

// xsltproc keeps white-space nodes when it parses, so the trees compared with its output must keep
// them too; a dropped node could change the bytes.
CXmlDocumentPtr LoadKeepingSpace(const std::string& path) {
  XmlParseOptions keep;
  keep.keepWhiteSpace = true;
  return CXmlDocument::LoadFile(path, keep);
}

// Null stands both for text that does not parse as XML and for a stylesheet that does not compile.
// With the default folder, which is empty, the stylesheet may read no file.
CXslStylesheetPtr CompileText(std::u16string_view text, const std::string& folder = {}) {
  CXmlDocumentPtr doc = CXmlDocument::ParseText(text, XmlParseOptions{true});
  return doc ? CXslStylesheet::Compile(*doc, folder) : nullptr;
}

// The shell returns 0 only if it finds the program and the program succeeds; the redirection keeps
// the version text out of the test's output.
bool HaveXsltproc() { return std::system("xsltproc --version >/dev/null 2>&1") == 0; }

TEST(XslStylesheet, AgreesWithXsltproc) {
  CXmlDocumentPtr books = LoadKeepingSpace(XsltFolder() + "/books.xml");
  ASSERT_TRUE(books);
  const bool live = HaveXsltproc();
  orvi::test::TempFolder temp;
  // The loop variable is a std::string, not a const char*, so that the paths below can be joined
  // with +.
  for (const std::string name : {"list_text_gb2312", "table_html"}) {
    const std::string xsl = XsltFolder() + "/" + name + ".xsl";
    CXmlDocumentPtr doc = LoadKeepingSpace(xsl);
    ASSERT_TRUE(doc) << name;
    CXslStylesheetPtr style = CXslStylesheet::Compile(*doc, XsltFolder());
    ASSERT_TRUE(style) << name;
    std::string bytes;
    ASSERT_TRUE(style->TransformToBytes(*books, &bytes)) << name;
    // The expected files were made by xsltproc; when it is installed, ask it again.
    EXPECT_EQ(bytes, ReadFileBytes(XsltFolder() + "/" + name + ".expected")) << name;
    if (live) {
      // The shell writes xsltproc's output to a file, which is then compared byte for byte. The
      // single quotes keep paths with spaces in one piece.
      const std::string out = temp.Join(name + ".out");
      ASSERT_EQ(std::system(("xsltproc '" + xsl + "' '" + XsltFolder() + "/books.xml' > '" + out + "'").c_str()), 0);
      EXPECT_EQ(bytes, ReadFileBytes(out)) << name;
    }
  }
}

TEST(XslStylesheet, TextIsDecodedFromTheOutputEncoding) {
  CXmlDocumentPtr books = LoadKeepingSpace(XsltFolder() + "/books.xml");
  CXmlDocumentPtr doc = LoadKeepingSpace(XsltFolder() + "/list_text_gb2312.xsl");
  ASSERT_TRUE(books && doc);
  // With no folder allowed, the stylesheet has to do its work without reading any file.
  CXslStylesheetPtr style = CXslStylesheet::Compile(*doc, {});
  ASSERT_TRUE(style);
  EXPECT_EQ(style->GetOutputEncoding(), "GB2312");
  CString text;
  // The bytes are GB2312 here, so equality with the UTF-16 literal shows that decoding followed
  // the encoding the stylesheet names.
  ASSERT_TRUE(style->Transform(*books, &text));
  EXPECT_EQ(text, u"子部：3\n1\t论语\t孔子\t《论语》二十篇\n2\t孟子\t孟轲\n3\t荀子 & 韩非子\t荀况\n");

  // This stylesheet names no encoding, so its bytes are decoded as UTF-8. The select may match
  // many attributes, but xsl:value-of writes only the first in document order.
  CXslStylesheetPtr html = CompileText(
      u"<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
      u"<xsl:output method='html'/><xsl:template match='/'><p><xsl:value-of select='//@class'/></p></xsl:template>"
      u"</xsl:stylesheet>");
  ASSERT_TRUE(html);
  ASSERT_TRUE(html->Transform(*books, &text));
  EXPECT_EQ(text, u"<p>子部</p>\n");
}

TEST(XslStylesheet, InvalidStylesheetsDoNotCompile) {
  testing::internal::CaptureStderr();
  // XSLT accepts an ordinary element as a whole stylesheet only when it carries an xsl:version
  // attribute; this one has none.
  EXPECT_FALSE(CompileText(u"<a/>"));
  // Well-formed XML, but the select attribute is not a valid XPath expression, so the error arises
  // in compiling and not in parsing.
  EXPECT_FALSE(
      CompileText(u"<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                  u"<xsl:template match='/'><xsl:value-of select='//['/></xsl:template></xsl:stylesheet>"));
  // The select attribute, which xsl:value-of requires, is absent.
  EXPECT_FALSE(
      CompileText(u"<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                  u"<xsl:template match='/'><xsl:value-of/></xsl:template></xsl:stylesheet>"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(XslStylesheet, RuntimeErrorsGiveFailure) {
  CXmlDocumentPtr source = CXmlDocument::ParseText(u"<r/>");
  ASSERT_TRUE(source);
  // Three different causes: a message that ends the run, a call to a template that does not exist,
  // and a variable that was never declared. The last two are static mistakes that a compiler may
  // also report, so the loop accepts either moment.
  const char16_t* bodies[] = {
      u"<xsl:message terminate='yes'>stop</xsl:message>",
      u"<xsl:call-template name='missing'/>",
      u"<xsl:apply-templates select='$undefined'/>",
  };
  testing::internal::CaptureStderr();
  for (const char16_t* body : bodies) {
    CXslStylesheetPtr style =
        CompileText(CString(u"<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                            u"<xsl:template match='/'>") +
                    body + u"</xsl:template></xsl:stylesheet>");
    if (!style) continue;  // refused when compiled: fine as well
    // Filled beforehand, so that the check for an empty string proves that a failed transform
    // clears the output and does not just leave it alone.
    std::string bytes = "x";
    EXPECT_FALSE(style->TransformToBytes(*source, &bytes)) << CString(body);
    EXPECT_EQ(bytes, "");
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(XslStylesheet, WritingFilesIsRefused) {
  orvi::test::TempFolder temp;
  CXmlDocumentPtr source = CXmlDocument::ParseText(u"<r>secret</r>");
  ASSERT_TRUE(source);
  const CString target = CString::FromUtf8(temp.Join("written.txt"));
  // The same write is tried through three elements: EXSLT's exsl:document, xsl:document from XSLT
  // 1.1 (hence version='1.1') and Saxon's saxon:output. The exsl and saxon prefixes must be listed
  // in extension-element-prefixes, or the elements would count as literal output and test nothing.
  const CString stylesheets[] = {
      u"<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'"
      u" xmlns:exsl='http://exslt.org/common' extension-element-prefixes='exsl'>"
      u"<xsl:template match='/'><exsl:document href='" +
          target +
          u"' method='text'>"
          u"<xsl:value-of select='r'/></exsl:document></xsl:template></xsl:stylesheet>",
      u"<xsl:stylesheet version='1.1' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
      u"<xsl:template match='/'><xsl:document href='" +
          target +
          u"' method='text'>"
          u"<xsl:value-of select='r'/></xsl:document></xsl:template></xsl:stylesheet>",
      u"<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'"
      u" xmlns:saxon='http://icl.com/saxon' extension-element-prefixes='saxon'>"
      u"<xsl:template match='/'><saxon:output href='" +
          target +
          u"' method='text'>"
          u"<xsl:value-of select='r'/></saxon:output></xsl:template></xsl:stylesheet>",
  };
  testing::internal::CaptureStderr();
  for (const CString& text : stylesheets) {
    // The target lies inside the folder given here, so the refusal cannot come from the folder
    // limit: permission to read a folder gives none to write in it.
    CXslStylesheetPtr style = CompileText(text, temp.path());
    ASSERT_TRUE(style) << text;
    std::string bytes;
    EXPECT_FALSE(style->TransformToBytes(*source, &bytes)) << text;
    // The false result alone would not show that nothing was written, as a file could be created
    // before the transform fails.
    EXPECT_FALSE(orvi::GetFileSystem().Stat(temp.Join("written.txt")).exists) << text;
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(XslStylesheet, ReadsStayInsideTheAllowedFolder) {
  orvi::test::TempFolder temp;
  // The allowed folder is temp/xslt. It holds inside.xml, while secret.xml and outside.xsl lie one
  // level above it.
  ASSERT_TRUE(orvi::GetFileSystem().MakeFolder(temp.Join("xslt")));
  WriteText(temp.Join("xslt/inside.xml"), "<v>inside</v>");
  WriteText(temp.Join("secret.xml"), "<v>secret</v>");
  WriteText(temp.Join("outside.xsl"),
            "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'/>");
  CXmlDocumentPtr source = CXmlDocument::ParseText(u"<r/>");
  ASSERT_TRUE(source);
  // A relative document() argument is resolved against the stylesheet's own location, so each
  // stylesheet is saved in the allowed folder and loaded from there instead of being parsed from
  // text.
  auto run = [&](const std::string& select, std::string* out) {
    const std::string path = temp.Join("xslt/read.xsl");
    // The select attribute takes double quotes because the expressions passed in contain single
    // ones.
    WriteText(path,
              "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
              "<xsl:output method='text'/><xsl:template match='/'><xsl:value-of select=\"" +
                  select + "\"/></xsl:template></xsl:stylesheet>");
    CXmlDocumentPtr doc = CXmlDocument::LoadFile(path);
    CXslStylesheetPtr style = doc ? CXslStylesheet::Compile(*doc, temp.Join("xslt")) : nullptr;
    return style && style->TransformToBytes(*source, out);
  };
  testing::internal::CaptureStderr();
  std::string out;
  // The permitted read comes first: if document() never worked at all, the refusals below would
  // pass without proving anything.
  EXPECT_TRUE(run("document('inside.xml')/v", &out));
  EXPECT_EQ(out, "inside");
  // Each entry leaves the folder in another way: a parent step, an absolute path, a file URL, a
  // detour and the network. In the detour, "sub/.." leads back to xslt and the next ".." to temp,
  // so it names temp/secret.xml although no folder "sub" exists.
  for (const std::string& select :
       std::vector<std::string>{"document('../secret.xml')/v", "document('" + temp.Join("secret.xml") + "')/v",
                                "document('file://" + temp.Join("secret.xml") + "')/v",
                                "document('sub/../../secret.xml')/v", "document('http://127.0.0.1:9/x.xml')/v"}) {
    EXPECT_FALSE(run(select, &out)) << select;
  }
  // Imports and includes read while compiling are bounded the same way.
  for (const char* element : {"import", "include"}) {
    // This stylesheet is parsed from text and has no location of its own, so the href is an
    // absolute path.
    CXmlDocumentPtr doc = CXmlDocument::ParseText(
        CString(u"<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'><xsl:") +
        CString::FromUtf8(element) + u" href='" + CString::FromUtf8(temp.Join("outside.xsl")) +
        u"'/></xsl:stylesheet>");
    ASSERT_TRUE(doc);
    // The same document is compiled twice and only the folder differs, so the first result must
    // come from the limit and not from a fault in outside.xsl.
    EXPECT_FALSE(CXslStylesheet::Compile(*doc, temp.Join("xslt"))) << element;
    EXPECT_TRUE(CXslStylesheet::Compile(*doc, temp.path())) << element;
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(XslStylesheet, SourceDocumentIsLeftAsItWas) {
  CXmlDocumentPtr source = CXmlDocument::ParseText(u"<r> <a> x </a> </r>", XmlParseOptions{true});
  ASSERT_TRUE(source);
  const CString before = source->GetXml();
  // xsl:strip-space is the hard case for an unchanged source, because libxslt carries it out by
  // removing nodes from the tree it transforms.
  CXslStylesheetPtr style = CompileText(
      u"<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
      u"<xsl:strip-space elements='*'/><xsl:output method='xml' omit-xml-declaration='yes'/>"
      u"<xsl:template match='/'><xsl:copy-of select='.'/></xsl:template></xsl:stylesheet>");
  ASSERT_TRUE(style);
  CString text;
  ASSERT_TRUE(style->Transform(*source, &text));
  // The two single spaces beside the a element are white-space-only nodes and go; " x " holds a
  // letter and stays whole. The source must still show all of them afterwards.
  EXPECT_EQ(text, u"<r><a> x </a></r>\n");
  EXPECT_EQ(source->GetXml(), before);
}

// A variable with element content is a result tree fragment, on which XSLT 1.0 allows no path
// steps. node-set() turns it into a node set, so that /i finds both elements and count() gives 2.
TEST(XslStylesheet, MsxmlNodeSetIsKnown) {
  CXmlDocumentPtr source = CXmlDocument::ParseText(u"<r/>");
  CXslStylesheetPtr style = CompileText(
      u"<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'"
      u" xmlns:msxsl='urn:schemas-microsoft-com:xslt'><xsl:output method='text'/>"
      u"<xsl:variable name='v'><i>1</i><i>2</i></xsl:variable>"
      u"<xsl:template match='/'><xsl:value-of select='count(msxsl:node-set($v)/i)'/></xsl:template>"
      u"</xsl:stylesheet>");
  ASSERT_TRUE(source && style);
  std::string bytes;
  ASSERT_TRUE(style->TransformToBytes(*source, &bytes));
  EXPECT_EQ(bytes, "2");
}

TEST(XslStylesheetConcurrency, OneStylesheetManyThreads) {
  CXmlDocumentPtr doc = LoadKeepingSpace(XsltFolder() + "/table_html.xsl");
  ASSERT_TRUE(doc);
  CXslStylesheetPtr style = CXslStylesheet::Compile(*doc, XsltFolder());
  ASSERT_TRUE(style);
  const std::string expected = ReadFileBytes(XsltFolder() + "/table_html.expected");
  std::vector<std::thread> threads;
  // Each thread writes only its own element and the vector never grows while they run, so no lock
  // is needed.
  std::vector<int> matches(4, 0);
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it; the captured references stay valid
    // because every thread is joined before the test ends.
    threads.emplace_back([&, t] {
      // Each thread parses its own source: a document belongs to one thread at a time.
      CXmlDocumentPtr books = LoadKeepingSpace(XsltFolder() + "/books.xml");
      // If the source does not load, the loop is skipped, the count stays 0 and the final
      // comparison fails.
      for (int i = 0; i < 25 && books; ++i) {
        std::string bytes;
        if (style->TransformToBytes(*books, &bytes) && bytes == expected) ++matches[t];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(matches, std::vector<int>(4, 25));
}

}  // namespace
