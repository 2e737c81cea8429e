/*
 * Turns a plain text file into a book package. ParseBookText goes through the lines once: the
 * first line that is not blank is the title, then come "@name value" fields, and from the first
 * "#" heading on everything belongs to chapters. Only after the last line are the required field,
 * the DOI's characters and the presence of a chapter checked, and only then is the book built.
 * LoadBookTextFile puts reading and UTF-8 decoding in front of it.
 */
#include "tools/book_package/book_text.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/byte_block.h"
#include "common/file_util.h"
#include "common/status_codes.h"
#include "platform/utf.h"

namespace {

// Each field that "@name value" sets, and whether it must be there.
struct CFieldRule {
  const char16_t* name;
  bool required;
};
constexpr CFieldRule kFields[] = {
    {u"doi", true}, {u"creator", false}, {u"class", false}, {u"sort", false}, {u"type", false}};

// Units a DOI may not hold: chapter DOIs, document references and resource names are split
// at them.
constexpr std::u16string_view kDoiSeparators = u"/:#";

// A chapter while it is gathered; paragraph lines go to the last one in the list.
struct CChapterText {
  CString title;
  std::vector<CString> paragraphs;
};

int Refuse(CBookTextError* error, int line, std::u16string_view message) {
  error->line = line;
  error->message = CString(message);
  return status::kBadParameter;
}

bool IsKnownField(const CString& name) {
  for (const CFieldRule& rule : kFields) {
    if (name == rule.name) return true;
  }
  return false;
}

// The lines of the text, CR before LF dropped.
std::vector<CString> SplitLines(std::u16string_view text) {
  std::vector<CString> lines;
  size_t start = 0;
  // Runs while start equals the size too, so an empty text gives one empty line and "a\n" gives
  // "a" and an empty one. After the last line start is size + 1, which ends the loop.
  while (start <= text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string_view::npos) end = text.size();
    std::u16string_view line = text.substr(start, end - start);
    if (line.ends_with(u'\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace

int ParseBookText(std::u16string_view text, CBookPackage* book, CBookTextError* error) {
  // Left in place, the byte order mark would become part of the title.
  if (text.starts_with(u'\uFEFF')) text.remove_prefix(1);
  CString title;
  std::map<std::u16string, CString> fields;
  std::vector<CChapterText> chapters;
  const std::vector<CString> lines = SplitLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    // Counts from 1 and includes blank lines, so it matches what an editor shows.
    const int number = static_cast<int>(i) + 1;
    CString line = lines[i];
    line.Trim();
    if (line.IsEmpty()) continue;
    // Comes before the other tests, so the first line with text is the title even if it begins
    // with "#" or "@".
    if (title.IsEmpty()) {
      title = line;
      continue;
    }
    if (line.StartsWith(u"#")) {
      CString heading(line.view().substr(1));
      heading.Trim();
      if (heading.IsEmpty()) return Refuse(error, number, u"a chapter heading needs a title");
      chapters.push_back({heading, {}});
      continue;
    }
    // Past the first heading a line beginning with "@" is an ordinary paragraph; fields can only
    // stand before the chapters.
    if (!chapters.empty()) {
      chapters.back().paragraphs.push_back(line);
      continue;
    }
    if (!line.StartsWith(u"@")) return Refuse(error, number, u"text before the first chapter heading");
    const std::u16string_view body = line.view().substr(1);
    // For "@doi lunyu" the blank is at 3, so the name is "doi" and the value is "lunyu" once
    // trimmed. With no blank the whole body is the name and the empty value is refused below.
    const size_t blank = body.find_first_of(CString::kWhiteSpace);
    const CString name(body.substr(0, blank));
    CString value(blank == std::u16string_view::npos ? std::u16string_view() : body.substr(blank));
    value.Trim();
    if (!IsKnownField(name)) return Refuse(error, number, u"unknown field @" + name.str());
    if (fields.contains(name.str())) return Refuse(error, number, u"field @" + name.str() + u" given twice");
    if (value.IsEmpty()) return Refuse(error, number, u"field @" + name.str() + u" has no value");
    fields[name.str()] = value;
  }

  if (title.IsEmpty()) return Refuse(error, 0, u"no title line");
  for (const CFieldRule& rule : kFields) {
    if (rule.required && !fields.contains(rule.name)) {
      return Refuse(error, 0, u"missing field @" + std::u16string(rule.name));
    }
  }
  // The loop above has made sure that the field is there.
  const CString doi = fields[u"doi"];
  if (doi.FindOneOf(kDoiSeparators) >= 0 || doi.FindOneOf(CString::kWhiteSpace) >= 0) {
    return Refuse(error, 0, u"the DOI may not hold '/', ':', '#' or blanks");
  }
  if (chapters.empty()) return Refuse(error, 0, u"no chapter");

  // Built apart and moved into *book at the very end, so a refused text leaves the caller's book
  // as it was.
  CBookPackage result;
  result.doi = doi;
  // Optional fields that were not given come out of the map as empty strings.
  result.metadataXml = MakeBookMetadataXml({doi, title, fields[u"creator"], fields[u"class"], fields[u"sort"]});
  result.packageType = fields[u"type"];
  for (size_t k = 0; k < chapters.size(); ++k) {
    result.chapters.push_back({FormatText(u"c%d", static_cast<int>(k + 1)), kMediaDocument, chapters[k].title,
                               MakeChapterMarkup(chapters[k].title, chapters[k].paragraphs)});
  }
  *book = std::move(result);
  return status::kOk;
}

int LoadBookTextFile(const CString& path, CBookPackage* book, CBookTextError* error) {
  const std::unique_ptr<CByteBlock> block = ReadFileBlock(path);
  if (!block) {
    error->line = 0;
    error->message = u"cannot read " + path.str();
    return status::kFileNotFound;
  }
  std::string_view bytes(reinterpret_cast<const char*>(block->data.get()), static_cast<size_t>(block->length));
  // Removed as bytes, before decoding.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return ParseBookText(orvi::Utf8ToUtf16(bytes), book, error);
}
