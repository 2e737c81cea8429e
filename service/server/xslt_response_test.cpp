/*
 * Runs CXsltResponse in both its forms, over a plain XML text and around a fake handler, with
 * stylesheets written to a temporary program folder. The template cache is a singleton, so the
 * fixture releases it before and after each test and points it at that folder. The tests go
 * through the answers that pass unchanged, the failures and the transformed output, which is
 * compared with the xsltproc tool when it is installed. The last test shares the cache between
 * threads.
 */
#include "service/server/xslt_response.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "common/status_codes.h"
#include "common/xsl_template_cache.h"
#include "platform/file_system.h"
#include "platform/utf.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"

namespace {

// A handler that answers a fixed text body, or fails.
class FakeHandler : public CServerResponse {
 public:
  FakeHandler(const CServerRequest& request, int status, const CString& type, const CString& text)
      : CServerResponse(request), m_result(status), m_type(type), m_text(text) {}
  int Process() override {
    ++processed;
    if (m_result != 0) return m_result;
    // This type stands for an XML body whose encoding the request decides, so SetXmlBody sets the
    // content type instead of the test.
    if (m_type == u"text/xml-utf8") {
      SetXmlBody(0, m_text);
    } else {
      SetBody(0, m_text, m_type);
    }
    return 0;
  }
  // Static because the response under test owns the handler; a test that reads the count sets it
  // to zero first.
  static inline int processed = 0;

 private:
  int m_result;
  CString m_type;
  CString m_text;
};

// Covers an attribute filled from the source, an escaped ampersand, a non-ASCII character and an
// empty br element, all of which depend on the output method.
const char kHtmlStylesheet[] =
    "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
    "<xsl:output method='html' encoding='UTF-8'/>"
    "<xsl:template match='/'><html><head><title>t</title></head><body>"
    "<xsl:for-each select='//b'><p class='{@c}'><xsl:value-of select='.'/> &amp; 書</p></xsl:for-each>"
    "<br/></body></html></xsl:template></xsl:stylesheet>";

const char kXmlStylesheet[] =
    "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
    "<xsl:output method='xml' indent='yes'/>"
    "<xsl:template match='/'><list><xsl:copy-of select='//b'/></list></xsl:template></xsl:stylesheet>";

// The emoji takes two UTF-16 units, and the second b has an empty attribute and an apostrophe in
// its text.
const char16_t kSource[] = u"<r>\n  <b c='x&amp;y'>中\U0001F600</b>\n  <b c=''>it's</b>\n</r>";

class XsltResponseTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(orvi::GetFileSystem().MakeFolder(m_program.Join("xslt")));
    // The template name "template.page.html" used below leads to this file: the underscore of the
    // file name is a dot in the template name.
    Write("xslt/page_html.xsl", kHtmlStylesheet);
    Write("xslt/page_xml.xsl", kXmlStylesheet);
    Write("xslt/page_stop.xsl",
          "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
          "<xsl:template match='/'><xsl:message terminate='yes'>stop</xsl:message></xsl:template>"
          "</xsl:stylesheet>");
    // Starts with a fresh cache, so no stylesheet or base path of an earlier test is left when the
    // new path is set.
    CXslTemplateCache::ReleaseInstance();
    CXslTemplateCache::GetInstance()->SetBasePath(CString::FromUtf8(m_program.path()));
    m_request.SetParam(u"encoding", u"utf16");
  }
  void TearDown() override { CXslTemplateCache::ReleaseInstance(); }

  void Write(const std::string& relative, const std::string& text) {
    ASSERT_TRUE(orvi::test::WriteFileBytes(m_program.Join(relative), text));
  }
  // The handler copies the request, and the wrapper takes its request from the handler, so
  // m_request itself stays unchanged.
  std::unique_ptr<CXsltResponse> Wrap(int status, const CString& type, const CString& text, const CString& name) {
    return std::make_unique<CXsltResponse>(*CXslTemplateCache::GetInstance(),
                                           std::make_unique<FakeHandler>(m_request, status, type, text), name);
  }

  orvi::test::TempFolder m_program;
  CServerRequest m_request;
};

TEST_F(XsltResponseTest, PassesThroughWhatIsNotToBeTransformed) {
  struct Case {
    int innerStatus;
    const char16_t* type;
    const char16_t* text;
    const char16_t* name;
    int status;
    const char16_t* resultType;
  };
  // Passing through has two causes: a type other than exactly "text/xml", as with "text/xml-utf8"
  // despite its template, or no template name. An empty answer gives kBadParameter either way.
  const Case cases[] = {
      {0, u"text/plain", u"42", u"template.page.html", 0, u"text/plain"},
      {0, u"text/xml", u"<r/>", u"", 0, u"text/xml"},
      {0, u"text/xml-utf8", u"<r/>", u"template.page.html", 0, u"text/xml-utf8"},
      {0, u"text/plain", u"", u"template.page.html", status::kBadParameter, u"text/plain"},
      {0, u"text/xml", u"", u"", status::kBadParameter, u"text/xml"},
  };
  for (const Case& c : cases) {
    CServerRequest request;  // no "encoding": XML bodies are UTF-8
    auto inner = std::make_unique<FakeHandler>(request, c.innerStatus, c.type, c.text);
    // A second handler with the same arguments, run alone, supplies the expected bytes, since the
    // first is moved into the response.
    FakeHandler expected(request, c.innerStatus, c.type, c.text);
    expected.Process();
    CXsltResponse response(*CXslTemplateCache::GetInstance(), std::move(inner), c.name);
    EXPECT_EQ(response.Process(), c.status) << CString(c.type) << " " << CString(c.name);
    // Holds for the empty answers too, because the inner body is copied before its length is
    // checked.
    EXPECT_EQ(response.GetContentType(), c.resultType);
    ASSERT_EQ(response.GetBodyLength(), expected.GetBodyLength());
    // An empty body may have no buffer to build a string from.
    if (expected.GetBodyLength() > 0) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(response.GetBody()), response.GetBodyLength()),
                std::string(reinterpret_cast<const char*>(expected.GetBody()), expected.GetBodyLength()));
    }
  }
}

TEST_F(XsltResponseTest, InnerFailureComesThrough) {
  FakeHandler::processed = 0;
  std::unique_ptr<CXsltResponse> response = Wrap(status::kSessionTimedOut, u"text/xml", u"<r/>", u"template.page.html");
  EXPECT_EQ(response->Process(), status::kSessionTimedOut);
  // The handler ran exactly once; its failure does not lead to another try.
  EXPECT_EQ(FakeHandler::processed, 1);
  EXPECT_EQ(response->GetBody(), nullptr);
}

TEST_F(XsltResponseTest, TemplateNameFallsBackToTheInnerOne) {
  // The upper-case type must still count as XML, since the comparison ignores case.
  auto inner = std::make_unique<FakeHandler>(m_request, 0, u"TEXT/XML", kSource);
  inner->SetTemplateName(u"template.page.xml");
  CXsltResponse response(*CXslTemplateCache::GetInstance(), std::move(inner), u"");
  EXPECT_EQ(response.GetTemplateName(), u"template.page.xml");
  EXPECT_EQ(response.Process(), 0);
  // The type is "text/html" even though this stylesheet writes XML; Process sets it without
  // looking at the output method.
  EXPECT_EQ(response.GetContentType(), u"text/html");
  EXPECT_TRUE(response.GetBodyText().StartsWith(u"<?xml version=\"1.0\"?>\n<list>"));
  EXPECT_EQ(response.GetRequest().GetParam(u"encoding"), u"utf16");
}

TEST_F(XsltResponseTest, FailuresLeaveNoBody) {
  struct Case {
    const char16_t* xml;
    const char16_t* name;
    int status;
  };
  // An empty text does not parse. An empty template name fails only in the text form, and the stop
  // stylesheet ends its own transform with a terminating message.
  const Case cases[] = {
      {u"<r>", u"template.page.html", status::kXmlDamaged},       {u"", u"template.page.html", status::kXmlDamaged},
      {u"<r/>", u"template.missing", status::kSystemException},   {u"<r/>", u"", status::kSystemException},
      {u"<r/>", u"template.page.stop", status::kSystemException},
  };
  // Damaged XML and the stopping stylesheet are reported by status alone: nothing may reach stderr
  // during the loop.
  testing::internal::CaptureStderr();
  for (const Case& c : cases) {
    CXsltResponse text(*CXslTemplateCache::GetInstance(), m_request, c.xml, c.name);
    EXPECT_EQ(text.Process(), c.status) << CString(c.xml) << " " << CString(c.name);
    // The text form had its source XML as body from the start, so this shows that a failure clears
    // it.
    EXPECT_EQ(text.GetBody(), nullptr);
    EXPECT_EQ(text.GetBodyLength(), 0);

    if (CString(c.name).IsEmpty()) continue;  // a wrapped answer without a template passes through
    std::unique_ptr<CXsltResponse> wrapped = Wrap(0, u"text/xml", c.xml, c.name);
    EXPECT_EQ(wrapped->Process(), c.status) << CString(c.xml) << " " << CString(c.name);
    EXPECT_EQ(wrapped->GetBody(), nullptr);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The transformed body is what xsltproc writes for the same stylesheet and document.
TEST_F(XsltResponseTest, OutputMatchesXsltproc) {
  // A missing tool skips the test instead of failing it.
  if (std::system("xsltproc --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "xsltproc is not installed";
  const std::string source = m_program.Join("source.xml");
  ASSERT_TRUE(orvi::test::WriteFileBytes(source, CString(kSource).ToUtf8()));
  for (const std::string& name : std::vector<std::string>{"page_html", "page_xml"}) {
    const std::string out = m_program.Join(name + ".out");
    ASSERT_EQ(
        std::system(
            ("xsltproc '" + m_program.Join("xslt/" + name + ".xsl") + "' '" + source + "' > '" + out + "'").c_str()),
        0);
    // The tool's file is decoded from UTF-8, so the comparison is between texts, not between
    // encoded bytes.
    const CString expected(orvi::Utf8ToUtf16(orvi::test::ReadFileBytes(out)));
    CString templateName = CString::FromUtf8("template." + name);
    // Makes "template.page.html" out of "template.page_html".
    templateName.Replace(u'_', u'.');

    CXsltResponse text(*CXslTemplateCache::GetInstance(), m_request, kSource, templateName);
    ASSERT_EQ(text.Process(), 0) << name;
    EXPECT_EQ(text.GetContentType(), u"text/html");
    EXPECT_EQ(text.GetBodyText(), expected) << name;
    // The request asks for utf16, so each unit of the text takes two bytes in the body.
    EXPECT_EQ(text.GetBodyLength(), 2 * expected.GetLength());

    std::unique_ptr<CXsltResponse> wrapped = Wrap(0, u"text/xml", kSource, templateName);
    ASSERT_EQ(wrapped->Process(), 0) << name;
    EXPECT_EQ(wrapped->GetBodyText(), expected) << name;
  }
}

using XsltResponseConcurrencyTest = XsltResponseTest;

// Requests parsed and answered on several threads at once share the stylesheet cache.
TEST_F(XsltResponseConcurrencyTest, ThreadsParseAndTransformAtOnce) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 25;
  // Sized before the threads start, and each thread appends only to its own list, so no lock is
  // needed around the results.
  std::vector<std::vector<CString>> bodies(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&bodies, t] {
      for (int round = 0; round < kRounds; ++round) {
        CServerRequest request;
        // The n value grows with the round, from empty to 24 letters, so the request texts differ
        // while the expected output stays the same.
        request.ParseRequest(u"request~ZPM_DATA@encoding~utf16@template~page.html@n~" + CString(u'a', round) + u"@",
                             0x7F000001);
        CXsltResponse response(*CXslTemplateCache::GetInstance(), request, kSource, request.GetParam(u"template"));
        // A failure is kept as a marker text and checked after the join, so the threads make no
        // test assertions themselves.
        bodies[t].push_back(response.Process() == 0 ? response.GetBodyText() : CString(u"(failed)"));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Makes sure that bodies[0][0] exists before it serves as the reference for the other results.
  ASSERT_EQ(bodies[0].size(), static_cast<size_t>(kRounds));
  EXPECT_NE(bodies[0][0], u"(failed)");
  for (const std::vector<CString>& list : bodies) {
    for (const CString& body : list) EXPECT_EQ(body, bodies[0][0]);
  }
}

}  // namespace
