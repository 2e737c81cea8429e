// E-book files for the import tests: a well-formed book of one chapter, and an e-book store made
// by hand for the files the package writer refuses to make (no version, a record that is not
// XML, a bad DOI).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "common/status_codes.h"
#include "common/xml_access.h"
#include "storage/containers/item_store.h"
#include "tools/book_package/book_package.h"
#include "tools/book_package/package_writers.h"
#include "tools/book_package/zip_archive_writer.h"

// A book of one chapter holding the text, in the class "經部".
inline CBookPackage EbookOf(const CString& doi, const CString& text = u"學而時習之") {
  CBookPackage book;
  book.doi = doi;
  book.metadataXml = MakeBookMetadataXml({doi, u"書" + doi, u"佚名", u"經部", doi});
  book.chapters = {{u"c1", kMediaDocument, u"第一", MakeChapterMarkup(u"第一", {text})}};
  return book;
}

inline void WriteEbook(const CBookPackage& book, const CString& path) {
  ASSERT_EQ(WriteBookPackage(book, PackageFormat::kEbook, path), status::kOk) << path.ToUtf8();
}

// An e-book store of the type, with the version item or not, whose zipped record is the text.
inline void WriteRawEbook(const CString& path, const CString& type, bool version, const CString& record) {
  ASSERT_TRUE(CreateItemStoreFile(STORE_KIND_SEGMENTED, path));
  std::unique_ptr<CItemStore> store = NewItemStore(STORE_KIND_SEGMENTED);
  ASSERT_EQ(store->Open(path, OPEN_READWRITE), 1);
  auto put = [&store](const CString& name, const std::vector<uint8_t>& bytes) {
    std::unique_ptr<CStream> item = store->OpenItem(store->AddNamedItem(name, 1));
    ASSERT_TRUE(item);
    ASSERT_EQ(item->Write(bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
  };
  put(kPackageTypeEntry, TextEntryBytes(type));
  if (version) put(kEbookVersionEntry, TextEntryBytes(kEbookVersionText));
  put(u"metadata", MakeSingleEntryZip("metadata", TextEntryBytes(record)));
  ASSERT_EQ(store->Close(), 1);
}

// The rows of a job's log of report rows, by their first field: the file's path.
inline std::map<CString, CString> ReportRows(const CString& log) {
  std::map<CString, CString> rows;
  const CXmlDocumentPtr table = LoadXmlString((u"<table>" + log + u"</table>").view());
  EXPECT_TRUE(table) << log.ToUtf8();
  if (!table) return rows;
  for (const CXmlNode& row : table->SelectNodes(u"//row")) {
    const std::vector<CXmlNode> fields = row.SelectNodes(u"field");
    EXPECT_EQ(fields.size(), 2u);
    if (fields.size() == 2) rows[fields[0].GetText()] = fields[1].GetText();
  }
  return rows;
}
