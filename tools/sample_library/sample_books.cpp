/*
 * Turns one JSON file of the poetry package into a finished book package. ReadSampleBook loads and
 * parses the file, lets the reader chosen by the sample's form collect titled chapters, then has
 * them paged and a table of contents set. The three form readers differ only in how they walk the
 * JSON; they share the tolerant member helpers and hand each candidate to AddChapter, which
 * decides whether it counts. Malformed pieces are skipped one by one, so a file fails as a whole
 * only when it is unreadable, is not JSON or yields no chapter.
 */
#include "tools/sample_library/sample_books.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "common/path_text.h"
#include "common/status_codes.h"
#include "platform/file_system.h"
#include "tools/book_package/book_pages.h"
#include "tools/book_package/column_breaks.h"

namespace {

using Json = nlohmann::json;

// A string member of an object as text; empty when the member is missing or not a string.
CString MemberText(const Json& object, const char* name) {
  if (!object.is_object()) return CString();
  const auto found = object.find(name);
  return found != object.end() && found->is_string() ? CString::FromUtf8(found->get<std::string>()) : CString();
}

// True for empty text as well, so MemberLines drops empty strings before it asks.
bool IsClosingMarksOnly(const CString& text) {
  return std::all_of(text.view().begin(), text.view().end(), IsClosingMark);
}

// The strings of an array member, blank ones left out; empty when it is not an array. A
// string of closing marks alone, such as the ")" that ends a note the package split over
// three strings, stays with the string before it: no column may begin with it.
std::vector<CString> MemberLines(const Json& object, const char* name) {
  std::vector<CString> lines;
  if (!object.is_object()) return lines;
  const auto found = object.find(name);
  if (found == object.end() || !found->is_array()) return lines;
  for (const Json& line : *found) {
    if (!line.is_string()) continue;
    CString text = CString::FromUtf8(line.get<std::string>());
    text.Trim();
    if (text.IsEmpty()) continue;
    // The strings "一作：環" and ")" become the one line "一作：環)". With no line before it, a string of
    // closing marks is kept as a line of its own.
    if (!lines.empty() && IsClosingMarksOnly(text)) {
      lines.back() += text;
    } else {
      lines.push_back(text);
    }
  }
  return lines;
}

// An entry without a title or without any line is dropped silently, and the rest of the file is
// still read.
void AddChapter(std::vector<CChapterText>* chapters, const CString& title, std::vector<CString> paragraphs) {
  if (title.IsEmpty() || paragraphs.empty()) return;
  chapters->push_back({title, std::move(paragraphs)});
}

void ReadSections(const Json& root, std::vector<CChapterText>* chapters) {
  if (!root.is_array()) return;
  for (const Json& section : root) {
    AddChapter(chapters, MemberText(section, "chapter"), MemberLines(section, "paragraphs"));
  }
}

void ReadSongs(const Json& root, std::vector<CChapterText>* chapters) {
  if (!root.is_array()) return;
  for (const Json& poem : root) AddChapter(chapters, MemberText(poem, "title"), MemberLines(poem, "content"));
}

void ReadTangPoems(const Json& root, std::vector<CChapterText>* chapters) {
  // The contains test must come before root["content"]: on a const object, operator[] requires the
  // key to exist.
  if (!root.is_object() || !root.contains("content") || !root["content"].is_array()) return;
  for (const Json& kind : root["content"]) {
    if (!kind.is_object() || !kind.contains("content") || !kind["content"].is_array()) continue;
    for (const Json& poem : kind["content"]) {
      std::vector<CString> lines = MemberLines(poem, "paragraphs");
      const CString author = MemberText(poem, "author");
      // The author is added only to a poem that has lines; otherwise the name alone would get an
      // empty poem past AddChapter's check.
      if (!author.IsEmpty() && !lines.empty()) lines.insert(lines.begin(), author);
      AddChapter(chapters, MemberText(poem, "chapter"), lines);
    }
  }
}

}  // namespace

const std::vector<CSampleBook>& SampleBooks() {
  static const std::vector<CSampleBook> books = {
      {u"lunyu", u"論語", u"孔子弟子及再傳弟子", u"經部/四書類", u"dist/lunyu/lunyu.json", SampleForm::kSections},
      {u"shijing", u"詩經", u"", u"經部/詩類", u"dist/shijing/shijing.json", SampleForm::kSongs},
      {u"tangshi300", u"唐詩三百首", u"蘅塘退士", u"集部/總集類", u"dist/mengxue/tangshisanbaishou.json",
       SampleForm::kTangPoems},
  };
  return books;
}

int ReadSampleBook(const CString& packageFolder, const CSampleBook& sample, CBookPackage* book, CString* problem) {
  const CString path = packageFolder + sample.file;
  std::vector<uint8_t> bytes;
  if (!orvi::ReadWholeFile(orvi::GetFileSystem(), ToFsPath(path), &bytes)) {
    *problem = path + u": cannot be read";
    return status::kFileNotFound;
  }
  // With exceptions turned off, bad JSON gives a discarded value, which is neither array nor
  // object, so the readers below add nothing and the check after them reports it.
  const Json root = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
  // Built apart from *book, which is assigned only at the end, so a failed read leaves the
  // caller's book untouched.
  CBookPackage read;
  read.doi = sample.doi;
  read.metadataXml = MakeBookMetadataXml({sample.doi, sample.title, sample.creator, sample.classPath, sample.doi});
  std::vector<CChapterText> chapters;
  switch (sample.form) {
    case SampleForm::kSections: ReadSections(root, &chapters); break;
    case SampleForm::kSongs: ReadSongs(root, &chapters); break;
    case SampleForm::kTangPoems: ReadTangPoems(root, &chapters); break;
  }
  if (root.is_discarded() || chapters.empty()) {
    *problem = path + u": not the JSON of " + sample.title + u", or no chapter in it";
    return status::kBadParameter;
  }
  AddPagedChapters(&read, chapters);
  SetTableOfContents(&read);
  *book = std::move(read);
  return status::kOk;
}
