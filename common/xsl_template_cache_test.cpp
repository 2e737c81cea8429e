/*
 * Runs the template cache on small stylesheets written to a temporary program folder, each of
 * which outputs one known word, so the output tells which file was used. The fixture replaces the
 * process-wide cache before each test and releases it afterwards, so no entries pass from one test
 * to the next. Rewriting a file after its first use shows whether a result came from memory or
 * from disk.
 */
#include "common/xsl_template_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/xml_access.h"
#include "platform/file_system.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"

namespace {

// A stylesheet whose text output is word.
std::string Stylesheet(const std::string& word) {
  return "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
         "<xsl:output method='text'/><xsl:template match='/'>" +
         word + "</xsl:template></xsl:stylesheet>";
}

class XslTemplateCacheTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(orvi::GetFileSystem().MakeFolder(m_temp.Join("xslt")));
    // Drops an instance that an earlier test may have left, so that SetBasePath below works on a
    // new cache.
    CXslTemplateCache::ReleaseInstance();
    m_cache = CXslTemplateCache::GetInstance();
    ASSERT_EQ(m_cache->SetBasePath(CString::FromUtf8(m_temp.path())), 1);
  }
  void TearDown() override { CXslTemplateCache::ReleaseInstance(); }

  void Write(const std::string& relative, const std::string& text) {
    ASSERT_TRUE(orvi::test::WriteFileBytes(m_temp.Join(relative), text));
  }
  // The text the template of name gives, or "(null)".
  std::string Output(const CString& name) {
    // The two marker texts keep a name that gave no stylesheet apart from a stylesheet that
    // compiled but failed while running.
    CXslStylesheetPtr style = m_cache->GetTemplate(name);
    if (!style) return "(null)";
    std::string bytes;
    return style->TransformToBytes(*m_source, &bytes) ? bytes : "(failed)";
  }

  orvi::test::TempFolder m_temp;
  CXslTemplateCache* m_cache = nullptr;
  // The stylesheets match just the document root, so the smallest well-formed document will do as
  // input.
  CXmlDocumentPtr m_source = LoadXmlString(u"<r/>");
};

TEST_F(XslTemplateCacheTest, BuiltInLoadsOnceAndIsShared) {
  Write("xslt/expr.xsl", Stylesheet("expr"));
  CXslStylesheetPtr first = m_cache->GetTemplate(u"template.expr");
  ASSERT_TRUE(first);
  // The new text must not show: the entry already holds a compiled stylesheet, so the file is not
  // read again.
  Write("xslt/expr.xsl", Stylesheet("changed"));
  EXPECT_EQ(m_cache->GetTemplate(u"template.expr"), first);
  EXPECT_EQ(Output(u"template.expr"), "expr");
}

// toc_r.xsl and toc_reader.xsl both exist, so the word shows that the registered file wins over
// the derived one. The last two names differ but lead to the same file, a_b.xsl.
TEST_F(XslTemplateCacheTest, NamesMapToFiles) {
  Write("xslt/toc_r.xsl", Stylesheet("toc_r"));
  Write("xslt/toc_reader.xsl", Stylesheet("derived"));
  Write("xslt/browse.xsl", Stylesheet("browse"));
  Write("xslt/html_logon_reader.xsl", Stylesheet("logon"));
  Write("xslt/a_b.xsl", Stylesheet("a_b"));
  EXPECT_EQ(Output(u"template.toc.reader"), "toc_r");
  EXPECT_EQ(Output(u"template.browse.normal"), "browse");
  EXPECT_EQ(Output(u"template.html.logon.reader"), "logon");
  EXPECT_EQ(Output(u"template.a.b"), "a_b");
  EXPECT_EQ(Output(u"template.a_b"), "a_b");
}

TEST_F(XslTemplateCacheTest, RefusedNames) {
  Write("xslt/expr.xsl", Stylesheet("expr"));
  Write("expr.xsl", Stylesheet("outside"));
  ASSERT_TRUE(orvi::GetFileSystem().MakeFolder(m_temp.Join("xslt/sub")));
  Write("xslt/sub/x.xsl", Stylesheet("sub"));
  // Most of these fail on the prefix, which is compared with case, on an empty rest or on a
  // character outside the allowed set. "template.._expr" passes those checks: its rest "._expr"
  // becomes "__expr.xsl", which does not exist. The count stays at the six built-in names because
  // a failed name adds nothing.
  for (const char16_t* name :
       {u"expr", u"Template.expr", u"TEMPLATE.expr", u"template.", u"template", u"", u"template./expr",
        u"template.sub/x", u"template.sub\\x", u"template.._expr", u"template.e xpr", u"template.\u66F8"}) {
    EXPECT_FALSE(m_cache->GetTemplate(name)) << CString(name);
  }
  EXPECT_EQ(m_cache->GetEntryCount(), 6);
}

TEST_F(XslTemplateCacheTest, MissingOrBrokenFileAddsNoEntry) {
  // The same name meets a missing file, then XML that is cut off, then well-formed XML that is no
  // stylesheet. No failure is remembered, so once the file is good the name loads and the count
  // goes from 6 to 7.
  EXPECT_FALSE(m_cache->GetTemplate(u"template.a.b"));
  EXPECT_EQ(m_cache->GetEntryCount(), 6);
  Write("xslt/a_b.xsl", "<xsl:stylesheet");
  EXPECT_FALSE(m_cache->GetTemplate(u"template.a.b"));
  Write("xslt/a_b.xsl", "<not-a-stylesheet/>");
  EXPECT_FALSE(m_cache->GetTemplate(u"template.a.b"));
  EXPECT_EQ(m_cache->GetEntryCount(), 6);
  Write("xslt/a_b.xsl", Stylesheet("a_b"));
  EXPECT_EQ(Output(u"template.a.b"), "a_b");
  EXPECT_EQ(m_cache->GetEntryCount(), 7);
  // A built-in whose file is missing gives null and is tried again next time.
  EXPECT_FALSE(m_cache->GetTemplate(u"template.stat.normal"));
  Write("xslt/stat.xsl", Stylesheet("stat"));
  EXPECT_EQ(Output(u"template.stat.normal"), "stat");
}

TEST_F(XslTemplateCacheTest, UnloadAllForcesAReload) {
  Write("xslt/expr.xsl", Stylesheet("one"));
  Write("xslt/x_y.xsl", Stylesheet("x"));
  CXslStylesheetPtr held = m_cache->GetTemplate(u"template.expr");
  ASSERT_TRUE(held);
  ASSERT_TRUE(m_cache->GetTemplate(u"template.x.y"));
  Write("xslt/expr.xsl", Stylesheet("two"));
  // Seven entries remain, six built-in and one derived; they lose their stylesheets but not their
  // names.
  m_cache->UnloadAll();
  EXPECT_EQ(m_cache->GetEntryCount(), 7);
  EXPECT_EQ(Output(u"template.expr"), "two");
  // held keeps the first stylesheet alive, so its address cannot be reused and different pointers
  // do mean a second compilation.
  EXPECT_NE(m_cache->GetTemplate(u"template.expr"), held);
  std::string bytes;
  ASSERT_TRUE(held->TransformToBytes(*m_source, &bytes));  // a holder keeps its stylesheet
  EXPECT_EQ(bytes, "one");
}

TEST_F(XslTemplateCacheTest, SetBasePathStartsOver) {
  Write("xslt/x_y.xsl", Stylesheet("x"));
  ASSERT_TRUE(m_cache->GetTemplate(u"template.x.y"));
  EXPECT_EQ(m_cache->GetEntryCount(), 7);
  orvi::test::TempFolder other;
  ASSERT_TRUE(orvi::GetFileSystem().MakeFolder(other.Join("xslt")));
  ASSERT_TRUE(orvi::test::WriteFileBytes(other.Join("xslt/x_y.xsl"), Stylesheet("other")));
  // The folder already ends in a separator here, so none is added. The derived entry is forgotten,
  // which brings the count back to 6, and the same name then compiles the file in the new folder.
  EXPECT_EQ(m_cache->SetBasePath(CString::FromUtf8(other.path() + "/")), 1);
  EXPECT_EQ(m_cache->GetEntryCount(), 6);
  EXPECT_EQ(Output(u"template.x.y"), "other");
}

// The paths given to document() start from "xslt/", where the stylesheet lies: one "../" reaches
// the program folder, two lead out of it. The second stylesheet still compiles; it is the
// transformation that fails, hence "(failed)" and not "(null)".
TEST_F(XslTemplateCacheTest, StylesheetsReadOnlyInsideTheProgramFolder) {
  Write("data.xml", "<v>program</v>");
  Write("xslt/read_in.xsl",
        "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'><xsl:output method='text'/>"
        "<xsl:template match='/'><xsl:value-of select=\"document('../data.xml')/v\"/></xsl:template>"
        "</xsl:stylesheet>");
  Write("xslt/read_out.xsl",
        "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'><xsl:output method='text'/>"
        "<xsl:template match='/'><xsl:value-of select=\"document('../../outside.xml')/v\"/></xsl:template>"
        "</xsl:stylesheet>");
  EXPECT_EQ(Output(u"template.read.in"), "program");
  EXPECT_EQ(Output(u"template.read.out"), "(failed)");
}

TEST(XslTemplateCacheInstance, ReleaseMakesANewOne) {
  CXslTemplateCache* a = CXslTemplateCache::GetInstance();
  EXPECT_EQ(CXslTemplateCache::GetInstance(), a);
  // SetBasePath opens no files, so a folder that does not exist still registers the six names.
  a->SetBasePath(u"/nowhere");
  EXPECT_EQ(a->GetEntryCount(), 6);
  EXPECT_TRUE(CXslTemplateCache::ReleaseInstance());
  // With no instance left the call still returns true, as deleting null does nothing.
  EXPECT_TRUE(CXslTemplateCache::ReleaseInstance());
  // A new cache has no entries, not even the built-in ones, until SetBasePath is called.
  EXPECT_EQ(CXslTemplateCache::GetInstance()->GetEntryCount(), 0);
  CXslTemplateCache::ReleaseInstance();
}

// The empty subclass gives the threaded test a suite name of its own, by which it can be selected.
class XslTemplateCacheConcurrency : public XslTemplateCacheTest {};

TEST_F(XslTemplateCacheConcurrency, LookupsWhileUnloading) {
  Write("xslt/expr.xsl", Stylesheet("expr"));
  Write("xslt/a_b.xsl", Stylesheet("a_b"));
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    // Each reader alternates between a built-in and a derived name, 40 lookups in all, with its
    // own source document. The style pointer keeps the stylesheet alive when UnloadAll drops the
    // cache's copy before the transformation ends.
    readers.emplace_back([&] {
      CXmlDocumentPtr source = LoadXmlString(u"<r/>");
      for (int i = 0; i < 40; ++i) {
        const bool derived = i % 2 == 1;
        CXslStylesheetPtr style = m_cache->GetTemplate(derived ? u"template.a.b" : u"template.expr");
        std::string bytes;
        if (!style || !style->TransformToBytes(*source, &bytes) || bytes != (derived ? "a_b" : "expr")) ++wrong;
      }
    });
  }
  std::thread unloader([&] {
    while (!stop) {
      m_cache->UnloadAll();
      std::this_thread::yield();
    }
  });
  // The readers are joined before stop is set, so unloading goes on for as long as there are
  // lookups. Three threads may ask for template.a.b first at the same moment, yet the lock lets
  // one of them add it: 6 + 1 = 7.
  for (std::thread& t : readers) t.join();
  stop = true;
  unloader.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(m_cache->GetEntryCount(), 7);
}

}  // namespace
