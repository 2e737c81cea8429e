// The word frequency worker: every character of the chosen books' chapters counted through
// the connection, and the counts written as "character\tcount\r\n" lines in code-point order.
// Worker thread, but for the pure parts (any thread).
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/cstring.h"
#include "ui/jobs/work_item.h"

// The request for the DOIs of the books that the catalogue expression finds in class classId
// (0: the whole library), led by the session's own user pair. 0, or status::kBadParameter when
// the token or the scheme would add request pairs.
int BuildBookListRequest(CString* request, const CString& token, const CString& expression, const CString& scheme,
                         int classId);

// The "doi" of every "//book" of a book list reply, in document order; nullopt when the reply
// is not XML.
std::optional<std::vector<CString>> DoisOfBookList(const CString& reply);

// One counter per code point below U+30000; the code points from there on, NUL, tab, line
// feed and carriage return are not counted.
class CCharacterCounts {
 public:
  CCharacterCounts();
  void AddText(const CString& text);
  // The lines of the counted characters in ascending code-point order, a supplementary one as
  // its surrogate pair: "%s\t%d\r\n" each.
  CString ToText() const;

 private:
  std::vector<int> m_counts;
};

// The chapter ids of a table of contents, each cut at its first "#", without empty ones or
// repeats, in document order; none when the text is not XML.
std::vector<CString> ChapterIdsOfToc(const CString& tocXml);

// The chapter ids of the book's table of contents, through the connection; false when it could
// not be fetched.
bool FetchChapterIds(const CString& doi, std::vector<CString>* chapters);
// Hands each text node of the book's chapters (ids as ChapterIdsOfToc gives them) to onText,
// chapter by chapter as the requests fetch them. True when every chapter was fetched; false at
// the first that could not be (the texts before it handed on).
bool ForEachChapterText(const CString& doi, const std::vector<CString>& chapters, const CString& textVersion,
                        const std::function<void(const CString& text)>& onText);
// Adds the characters of the book's chapters to counts. True when every chapter was counted;
// false when the DOI may not enter a request, or the table of contents or a chapter could not
// be fetched (the chapters before it stay counted).
bool CountBookCharacters(const CString& doi, const CString& textVersion, CCharacterCounts& counts);

// The worker: counts the books of item.m_itemTexts until the cancel flag is set, puts the
// output text (also the counts so far after a stop) into item.m_jobText and the DOIs of the
// books not counted whole into incomplete.
unsigned WordFrequencyProc(CWorkItem& item, const CString& textVersion, const CString& cancelledText,
                           std::vector<CString>& incomplete);

// Writes the output text to path as UTF-16LE with its byte-order mark and tells the user:
// "统计完毕!", followed by the books not counted whole when there are any, or the write's
// failure. True when the file was written.
bool SaveWordFrequency(const CString& path, const CString& text, const std::vector<CString>& incomplete);
