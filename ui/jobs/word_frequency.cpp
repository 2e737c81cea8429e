/*
 * Counts characters over a list of books and saves the result. WordFrequencyProc takes the books
 * in turn: the table of contents gives chapter ids, each chapter is requested, and its text nodes
 * feed one CCharacterCounts shared by the whole run. The totals become text in the work item,
 * which SaveWordFrequency can write to a file. BuildBookListRequest and DoisOfBookList serve the
 * step of finding a class's books.
 */
#include "ui/jobs/word_frequency.h"

#include <algorithm>
#include <chrono>

#include "common/code_points.h"
#include "common/file_util.h"
#include "common/xml_access.h"
#include "service/client/data_source.h"
#include "ui/jobs/elapsed_text.h"
#include "ui/jobs/job_channel.h"
#include "ui/jobs/job_messages.h"
#include "ui/jobs/progress_text.h"
#include "ui/platform/message_sink.h"
#include "ui/search/request_text.h"

namespace {

// Exclusive bound and also the table's size: 196,608 counters are allocated for each
// CCharacterCounts, so a code point can index its counter directly.
constexpr int32_t kCountedEnd = 0x30000;

// The range test also guards the index in AddText, so widening it means enlarging the table.
bool IsCounted(int32_t c) { return c > 0 && c < kCountedEnd && c != 9 && c != 10 && c != 13; }

}  // namespace

int BuildBookListRequest(CString* request, const CString& token, const CString& expression, const CString& scheme,
                         int classId) {
  // The expression goes in encoded, so an "@" or "~" inside it cannot end its pair; the token and
  // scheme go in raw, and the builder refuses values that would add pairs.
  return BuildRequestText(request, u"user~%s@request~ZPM_SEARCH.DOI_LIST@template~XML@expr~%s@classify_%s~%d@",
                          RawValue{token}, HexValue{expression}, RawValue{scheme}, classId);
}

std::optional<std::vector<CString>> DoisOfBookList(const CString& reply) {
  const CXmlDocumentPtr list = LoadXmlString(reply.view());
  if (!list) return std::nullopt;
  std::vector<CString> dois;
  for (const CXmlNode& book : list->SelectNodes(u"//book")) {
    CString doi;
    // A book without the attribute still adds an empty DOI, which the worker later lists as
    // incomplete.
    book.GetAttribute(u"doi", &doi);
    dois.push_back(doi);
  }
  return dois;
}

CCharacterCounts::CCharacterCounts() : m_counts(kCountedEnd, 0) {}

void CCharacterCounts::AddText(const CString& text) {
  for (const int32_t c : TextToCodePoints(text)) {
    if (IsCounted(c)) ++m_counts[static_cast<size_t>(c)];
  }
}

CString CCharacterCounts::ToText() const {
  CString text;
  for (int32_t c = 1; c < kCountedEnd; ++c) {
    const int count = m_counts[static_cast<size_t>(c)];
    if (count == 0) continue;
    CString line;
    line.Format(u"%s\t%d\r\n", CodePointsToText({c}), count);
    text += line;
  }
  return text;
}

std::vector<CString> ChapterIdsOfToc(const CString& tocXml) {
  std::vector<CString> ids;
  const CXmlDocumentPtr toc = LoadXmlString(tocXml.view());
  if (!toc) return ids;
  for (const CXmlNode& chapter : toc->SelectNodes(u"//toc//chapter")) {
    CString id;
    chapter.GetAttribute(u"id", &id);
    // Entries may point to places inside one chapter: "c12#p3" and "c12#p7" both become "c12",
    // which is kept once. Without the cut and the repeat check its characters would be counted
    // twice.
    if (const int hash = id.Find(u'#'); hash >= 0) id = id.Left(hash);
    if (!id.IsEmpty() && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  return ids;
}

bool ForEachChapterText(const CString& doi, const std::vector<CString>& chapters, const CString& textVersion,
                        const std::function<void(const CString& text)>& onText) {
  CString request;
  for (const CString& chapter : chapters) {
    CString contentType;
    CString reply;
    if (BuildRequestText(&request, u"request~ZPM_DOCUMENT@template~XML@doi~%s/%s@expr2~@version~%s@", RawValue{doi},
                         RawValue{chapter}, RawValue{textVersion}) != 0 ||
        CDataSource::SendUserRequest(request, contentType, reply) != 0) {
      return false;
    }
    const CXmlDocumentPtr page = reply.IsEmpty() ? nullptr : LoadXmlString(reply.view());
    // An empty or unparsable reply adds no text but does not end the loop; only a request that
    // cannot be built or sent makes the result false.
    if (!page) continue;
    for (const CXmlNode& text : page->SelectNodes(u"//text()")) onText(text.GetText());
  }
  return true;
}

bool FetchChapterIds(const CString& doi, std::vector<CString>* chapters) {
  CString request;
  CString toc;
  // A DOI holding a location separator would ask about another book or chapter.
  if (!IsSafeDoi(doi) ||
      BuildRequestText(&request, u"request~ZPM_DOCUMENT@template~XML@doi~%s/__TOC@", RawValue{doi}) != 0 ||
      CDataSource::Request(request, toc) != 0) {
    return false;
  }
  *chapters = ChapterIdsOfToc(toc);
  return true;
}

bool CountBookCharacters(const CString& doi, const CString& textVersion, CCharacterCounts& counts) {
  std::vector<CString> chapters;
  // Texts go straight into the shared counts, so a failure at the second chapter leaves the first
  // one counted. A table of contents without chapters succeeds and adds nothing.
  return FetchChapterIds(doi, &chapters) &&
         ForEachChapterText(doi, chapters, textVersion, [&counts](const CString& text) { counts.AddText(text); });
}

unsigned WordFrequencyProc(CWorkItem& item, const CString& textVersion, const CString& cancelledText,
                           std::vector<CString>& incomplete) {
  const auto start = std::chrono::steady_clock::now();
  CCharacterCounts counts;
  const int count = static_cast<int>(item.m_itemTexts.size());
  for (int i = 0; i < count; ++i) {
    // Looked at only between books, so a stop lets the current book finish. The break still leads
    // to the output below, which then holds the counts so far.
    if (item.m_cancelRequested) {
      item.m_notify->Send(kJobStatus, MakeStatusLine(u"", cancelledText), 100);
      break;
    }
    // A failed book is noted and the run goes on. A DOI listed twice is fetched and counted twice.
    if (!CountBookCharacters(item.m_itemTexts[i], textVersion, counts)) incomplete.push_back(item.m_itemTexts[i]);
    item.m_notify->Send(kJobStatus, MakeStatusLine(u"", u"正在统计数据"), UnitPosition(i, count));
  }
  // Stored before the done message is sent, so that the text is ready when the dialog handles that
  // message.
  item.m_jobText = counts.ToText();
  item.m_notify->Send(kJobDone, NeedTimeText(start), 100);
  return 1;
}

bool SaveWordFrequency(const CString& path, const CString& text, const std::vector<CString>& incomplete) {
  // An empty path counts as a failed write without touching the file system.
  if (path.IsEmpty() || WriteUnicodeTextFile(path, text.view()) != 1) {
    AfxMessageBox(u"字频信息无法保存到：" + path, MB_OK | MB_ICONERROR);
    return false;
  }
  CString done = u"统计完毕!";
  if (!incomplete.empty()) {
    done += u"\r\n未能完整统计的书：";
    // The separator goes before every book but the first, giving "lunyu、mengzi" for two.
    for (size_t i = 0; i < incomplete.size(); ++i) done += (i == 0 ? u"" : u"、") + incomplete[i];
  }
  AfxMessageBox(done, MB_OK | MB_ICONINFORMATION);
  return true;
}
