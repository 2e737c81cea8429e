/*
 * Turns a book held in memory into the named byte entries of a package, and helps to build such a
 * book. MakePackageEntries checks the record and the names before it adds the first entry, so a
 * refused book yields none. SetTableOfContents and SplitImagePackage change the book they are
 * given, so they have to run before MakePackageEntries for its entries to show the result.
 */
#include "tools/book_package/book_package.h"

#include <string>
#include <unordered_set>

#include "common/status_codes.h"
#include "common/xml_access.h"
#include "common/xml_escape.h"
#include "platform/byte_order.h"
#include "storage/containers/item_store.h"

namespace {

constexpr char16_t kMetadataEntry[] = u"metadata";
constexpr char16_t kManifestEntry[] = u"manifest";

// The element with its text escaped; nothing for an empty text.
void AppendElement(std::u16string* out, std::u16string_view open, std::u16string_view close, const CString& text) {
  if (text.IsEmpty()) return;
  *out += open;
  *out += EscapeXmlText(text).view();
  *out += close;
}

// The text of "<manifest>": one item per chapter.
CString MakeManifestXml(const std::vector<CBookChapter>& chapters) {
  std::u16string out = u"<manifest>";
  for (const CBookChapter& chapter : chapters) {
    // A chapter without a title, such as the table of contents made below, still gets an empty
    // title attribute.
    out += u"<item id=\"" + EscapeXmlAttribute(chapter.entryName).str() + u"\" media-type=\"" +
           EscapeXmlAttribute(chapter.mediaType).str() + u"\" title=\"" + EscapeXmlAttribute(chapter.title).str() +
           u"\" />";
  }
  out += u"</manifest>";
  return CString(std::move(out));
}

// Parses the record instead of searching its text, so a DOI with escaped characters is compared by
// its value. Text that does not parse, or has no such element, counts as not carrying the DOI.
bool MetadataCarriesDoi(const CString& metadataXml, const CString& doi) {
  CXmlDocumentPtr document = LoadXmlString(metadataXml.view());
  if (!document) return false;
  const CXmlNode metadata = document->SelectSingleNode(u"//book/metadata");
  return metadata && metadata.GetAttribute(u"DOI") == doi;
}

// Names are looked up with ASCII case folded, so two names that fold alike collide.
bool AddName(std::unordered_set<std::u16string>* names, const CString& name) {
  // False stands for an unusable name as well as for one already taken; callers treat both alike.
  if (name.IsEmpty() || name.GetLength() > MAX_ITEM_NAME_LENGTH) return false;
  // A copy is folded, so the entry keeps its own spelling: "Ch1" and "CH1" both become "ch1", and
  // the second insert fails.
  CString folded = name;
  return names->insert(folded.MakeLower().str()).second;
}

}  // namespace

CString MakeBookMetadataXml(const CBookMetadata& metadata) {
  std::u16string out = u"<book><metadata DOI=\"" + EscapeXmlAttribute(metadata.doi).str() + u"\">";
  // The title element is written even when empty, unlike the optional ones after it.
  out += u"<title>" + EscapeXmlText(metadata.title).str() + u"</title>";
  AppendElement(&out, u"<creator>", u"</creator>", metadata.creator);
  AppendElement(&out, u"<subject type=\"PMWT\">", u"</subject>", metadata.classPath);
  AppendElement(&out, u"<PXZD>", u"</PXZD>", metadata.sortKey);
  out += u"</metadata></book>";
  return CString(std::move(out));
}

void SetTableOfContents(CBookPackage* book) {
  // The old table goes first; two chapters of this name would make MakePackageEntries refuse the
  // book.
  std::erase_if(book->chapters, [](const CBookChapter& chapter) { return chapter.entryName == kTocEntryName; });
  std::u16string toc = u"<toc>";
  for (const CBookChapter& chapter : book->chapters) {
    // Only chapters present now are listed, so call this again after adding, renaming or
    // reordering documents.
    if (chapter.mediaType != kMediaDocument) continue;
    toc += u"<chapter id=\"" + EscapeXmlAttribute(chapter.entryName).str() + u"\" title=\"" +
           EscapeXmlAttribute(chapter.title).str() + u"\"/>";
  }
  toc += u"</toc>";
  book->chapters.push_back({kTocEntryName, kMediaToc, CString(), CString(std::move(toc))});
}

CString MakeChapterMarkup(const CString& title, const std::vector<CString>& paragraphs, std::vector<int>* textStarts) {
  std::u16string out = u"<section><title>";
  // assign also drops what the caller's vector held. Offsets count UTF-16 units of the escaped
  // markup: the title's text starts at 16, and after a one-letter title the first paragraph's text
  // starts at 16 + 1 + 8 + 17 = 42.
  if (textStarts) textStarts->assign(1, static_cast<int>(out.size()));
  out += EscapeXmlText(title).str() + u"</title>";
  for (const CString& paragraph : paragraphs) {
    out += u"<p><sb type='B'/>";
    if (textStarts) textStarts->push_back(static_cast<int>(out.size()));
    out += EscapeXmlText(paragraph).str() + u"</p>";
  }
  out += u"</section>";
  return CString(std::move(out));
}

CBookPackage SplitImagePackage(CBookPackage* book) {
  CBookPackage images;
  // DOI and record are copied, not moved: both packages need them to pass the check in
  // MakePackageEntries.
  images.doi = book->doi;
  images.metadataXml = book->metadataXml;
  images.packageType = kPackageTypeImage;
  std::vector<CBookResource> kept;
  for (CBookResource& resource : book->resources) {
    // The prefix is seven characters long and matches in either case.
    const bool glyph = resource.name.Left(7).CompareNoCase(u"__GAIJI") == 0;
    (glyph || resource.name.Find(u':') >= 0 ? kept : images.resources).push_back(std::move(resource));
  }
  // The loop has moved every resource out, so the old list is replaced whole; both lists keep the
  // original order.
  book->resources = std::move(kept);
  return images;
}

std::vector<uint8_t> TextEntryBytes(const CString& text) {
  // Two bytes for the mark and two per UTF-16 unit: "AB" gives FF FE 41 00 42 00, and an empty
  // text just the mark.
  std::vector<uint8_t> bytes(2 + 2 * static_cast<size_t>(text.GetLength()));
  bytes[0] = 0xFF;
  bytes[1] = 0xFE;
  orvi::StoreUtf16LE(bytes.data() + 2, text.view());
  return bytes;
}

std::vector<uint8_t> MakePartTable(const std::vector<CResourcePart>& parts) {
  std::vector<uint8_t> bytes;
  orvi::AppendLE32(&bytes, static_cast<uint32_t>(parts.size()));
  // The first part starts right after the table. Two parts of 5 and 3 bytes get the offsets 4 + 24
  // = 28 and 33, and the entry is 36 bytes long.
  size_t offset = 4 + 12 * parts.size();
  for (const CResourcePart& part : parts) {
    orvi::AppendLE32(&bytes, part.id);
    orvi::AppendLE32(&bytes, static_cast<uint32_t>(offset));
    orvi::AppendLE32(&bytes, static_cast<uint32_t>(part.bytes.size()));
    offset += part.bytes.size();
  }
  // The bytes must follow in the order of the loop above, which computed their offsets.
  for (const CResourcePart& part : parts) bytes.insert(bytes.end(), part.bytes.begin(), part.bytes.end());
  return bytes;
}

CString ChapterDoi(const CBookPackage& book, const CBookChapter& chapter) {
  return CString(book.doi.str() + u"/" + chapter.entryName.str());
}

int MakePackageEntries(const CBookPackage& book, std::vector<CPackageEntry>* entries) {
  entries->clear();
  if (book.doi.IsEmpty() || !MetadataCarriesDoi(book.metadataXml, book.doi)) return status::kBadParameter;
  std::unordered_set<std::u16string> names;
  // The package's own entry names are claimed first, so a chapter or resource called "Manifest" is
  // refused. The type name is claimed only when that entry will be written.
  if (!book.packageType.IsEmpty()) AddName(&names, kPackageTypeEntry);
  AddName(&names, kMetadataEntry);
  AddName(&names, kManifestEntry);
  for (const CBookChapter& chapter : book.chapters) {
    if (chapter.mediaType.IsEmpty() || !AddName(&names, chapter.entryName)) return status::kBadParameter;
  }
  // Resources share one set of names with the chapters, so a resource cannot repeat a chapter's
  // name either.
  for (const CBookResource& resource : book.resources) {
    if (!AddName(&names, resource.name)) return status::kBadParameter;
  }

  // Nothing from here on returns an error, so entries is filled completely once the checks have
  // passed.
  if (!book.packageType.IsEmpty()) entries->push_back({kPackageTypeEntry, TextEntryBytes(book.packageType)});
  entries->push_back({kMetadataEntry, TextEntryBytes(book.metadataXml)});
  entries->push_back({kManifestEntry, TextEntryBytes(MakeManifestXml(book.chapters))});
  for (const CBookChapter& chapter : book.chapters) {
    entries->push_back({chapter.entryName, TextEntryBytes(chapter.markup)});
  }
  for (const CBookResource& resource : book.resources) entries->push_back({resource.name, resource.bytes});
  return status::kOk;
}
