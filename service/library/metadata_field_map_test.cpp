/*
 * Tests the field map by walking small XML texts and checking the indexes its names get, the class
 * and sort text it picks, and what one walk leaves for the next. Most tests make a map of their
 * own. The last one works on the process's map and releases it before and after, so its expected
 * indexes do not depend on what ran earlier.
 */
#include "service/library/metadata_field_map.h"

#include <gtest/gtest.h>

#include "common/xml_access.h"

namespace {

// The document element of the text (the node keeps its document alive).
CXmlNode Metadata(const char16_t* xml) {
  const CXmlDocumentPtr document = LoadXmlString(xml);
  // A failed load is reported without stopping; the null node returned then walks as an element
  // without children.
  EXPECT_NE(document, nullptr) << CString(xml);
  return document ? document->GetDocumentElement() : CXmlNode();
}

TEST(MetadataFieldMapTest, FieldIndexesAreStableAcrossWalks) {
  CMetadataFieldMap map;
  EXPECT_EQ(map.FindOrAddField(u"subject"), CMetadataFieldMap::kSubjectField);
  EXPECT_EQ(map.FindOrAddField(u"PXZD"), CMetadataFieldMap::kSortField);

  // "title" is new and gets 2, "PXZD" keeps its built-in 1, and "creator" gets 3.
  map.GetClassValue(Metadata(u"<metadata><title>論語</title><PXZD>a</PXZD><creator/></metadata>"));
  // Fatal on a mismatch, because the next lines index into the list.
  ASSERT_EQ(map.GetFields().size(), 3u);
  EXPECT_EQ(map.GetFields()[0].fieldIndex, 2);
  EXPECT_EQ(map.GetFields()[1].fieldIndex, CMetadataFieldMap::kSortField);
  EXPECT_EQ(map.GetFields()[2].fieldIndex, 3);

  // Only "date" is new and gets 4; the other two keep their indexes although their order has
  // changed.
  map.GetClassValue(Metadata(u"<metadata><date/><creator/><title/></metadata>"));
  ASSERT_EQ(map.GetFields().size(), 3u);
  EXPECT_EQ(map.GetFields()[0].fieldIndex, 4);
  EXPECT_EQ(map.GetFields()[1].fieldIndex, 3);
  EXPECT_EQ(map.GetFields()[2].fieldIndex, 2);
  // Indexes 0 to 4 are taken by now, so a new spelling gets 5.
  EXPECT_EQ(map.FindOrAddField(u"Title"), 5);  // names compare exactly
  EXPECT_EQ(map.FindOrAddField(u"title"), 2);
}

TEST(MetadataFieldMapTest, TheFieldListStopsGrowingWhenFull) {
  CMetadataFieldMap map;
  // Starts at 2 because two names are built in. The 4094 names f2 to f4095 then fill the list to
  // exactly 4096.
  for (int i = 2; i < CMetadataFieldMap::kMostFields; ++i) {
    ASSERT_EQ(map.FindOrAddField(FormatText(u"f%d", i)), i);
  }
  EXPECT_EQ(map.FindOrAddField(u"one more"), CMetadataFieldMap::kUnlistedField);
  // A full list refuses new names only; those it holds keep their index.
  EXPECT_EQ(map.FindOrAddField(u"f7"), 7);
  // A book still gets its class and sort text.
  EXPECT_EQ(map.GetClassValue(Metadata(u"<m><new/><subject type='PMWT'>經部</subject><PXZD>a</PXZD></m>")), u"經部");
  EXPECT_EQ(map.GetSortText(), u"a");
  // The element is still recorded as a field, just without an index of its own.
  EXPECT_EQ(map.GetFields()[0].fieldIndex, CMetadataFieldMap::kUnlistedField);
}

TEST(MetadataFieldMapTest, ClassValueAndSortText) {
  struct Case {
    const char* what;
    const char16_t* xml;
    const char16_t* classValue;
    const char16_t* sortText;
  };
  const Case cases[] = {
      {"the first PMWT subject wins", u"<m><subject type='PMWT'>經部</subject><subject type='PMWT'>史部</subject></m>",
       u"經部", u""},
      {"other types and a missing type are passed over",
       u"<m><subject>子部</subject><subject type='pmwt'>集部</subject><subject type='PMWT'>史部</subject></m>", u"史部",
       u""},
      {"no subject", u"<m><title>詩經</title></m>", u"", u""},
      {"the first PXZD wins, even empty", u"<m><PXZD/><PXZD>b</PXZD></m>", u"", u""},
      {"PXZD", u"<m><PXZD>0012</PXZD><PXZD>0013</PXZD></m>", u"", u"0012"},
      {"runs of blanks become one",
       u"<m><subject type='PMWT'>經部  儒家   論語     注</subject><PXZD> a  b </PXZD></m>", u"經部 儒家 論語 注",
       u" a b "},
      {"markup characters come back full-width", u"<m><subject type='PMWT'>&quot;&amp;&apos;&lt;&gt;</subject></m>",
       u"\u201D\uFF06\u2019\u3008\u3009", u""},
      {"the text below nested elements counts", u"<m><subject type='PMWT'>經<b>部</b></subject></m>", u"經部", u""},
      {"comments, text and instructions are skipped",
       u"<m>text<!-- <subject type='PMWT'>x</subject> --><?pi x?>\r\n <subject type='PMWT'>經部</subject> tail</m>",
       u"經部", u""},
  };
  // One map serves every case, so a value left from the case before would show: "no subject"
  // follows a case that returned a class.
  CMetadataFieldMap map;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(map.GetClassValue(Metadata(c.xml)), CString(c.classValue));
    EXPECT_EQ(map.GetSortText(), CString(c.sortText));
  }
  // Only elements were walked in the last case.
  ASSERT_EQ(map.GetFields().size(), 1u);
  EXPECT_EQ(map.GetFields()[0].type, CString(u"PMWT"));
}

TEST(MetadataFieldMapTest, EachWalkReplacesTheLast) {
  CMetadataFieldMap map;
  EXPECT_EQ(map.GetClassValue(Metadata(u"<m><subject type='PMWT'>經部</subject><PXZD>1</PXZD></m>")), CString(u"經部"));
  // This element has neither a subject nor a sort field, so both values of the walk before must
  // go.
  EXPECT_EQ(map.GetClassValue(Metadata(u"<m><title>詩經</title></m>")), CString());
  EXPECT_EQ(map.GetSortText(), CString());
  ASSERT_EQ(map.GetFields().size(), 1u);
  EXPECT_EQ(map.GetFields()[0].name, CString(u"title"));
  EXPECT_EQ(map.GetFields()[0].type, CString());  // read for subjects only

  // A null node counts as a walk too: it drops the title recorded just before.
  EXPECT_EQ(map.GetClassValue(CXmlNode()), CString());
  EXPECT_TRUE(map.GetFields().empty());
}

TEST(MetadataFieldMapTest, OneProcessMapUntilReleased) {
  // Starts from a fresh map whether or not one exists already.
  CMetadataFieldMap::ReleaseInstance();
  CMetadataFieldMap* map = CMetadataFieldMap::GetInstance();
  EXPECT_EQ(CMetadataFieldMap::GetInstance(), map);
  EXPECT_EQ(map->FindOrAddField(u"title"), 2);
  EXPECT_TRUE(CMetadataFieldMap::ReleaseInstance());
  // Index 2 again proves the map is new; the old one, which had given 2 to "title", would answer
  // 3.
  EXPECT_EQ(CMetadataFieldMap::GetInstance()->FindOrAddField(u"creator"), 2);
  CMetadataFieldMap::ReleaseInstance();
}

}  // namespace
