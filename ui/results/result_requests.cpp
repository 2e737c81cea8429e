/*
 * Builds the text of each server request from a fixed template and pairs it with the stylesheet
 * that renders the reply. BuildRequestText fills in the values, expressions as HexValue and names
 * as RawValue, and reports a status. Finish turns any status but kOk into no request at all, so a
 * caller never gets a half-built text; otherwise it appends the match options behind the
 * template's last "@".
 */
#include "ui/results/result_requests.h"

#include "ui/search/request_text.h"

namespace {

// The request with the match options behind it, or none when BuildRequestText refused a value.
std::optional<CResultRequest> Finish(int status, const CString& request, const CString& matchOptions,
                                     const char16_t* stylesheet) {
  if (status != status::kOk) return std::nullopt;
  return CResultRequest{request + matchOptions, stylesheet};
}

}  // namespace

std::optional<CResultRequest> SearchResultsRequest(const CResultQuery& query) {
  CString request;
  int status = status::kOk;
  if (!query.expr2.IsEmpty()) {
    // The "number~10" here and in the catalogue template has to equal kResultPageSize, the step by
    // which NavigateResultStart moves the start; otherwise paging would skip or repeat records.
    status = BuildRequestText(&request,
                              u"request~ZPM_FTR.ARTICLE_LIST@language~%d@start~%d@number~10@expr~%s@expr2~%s@"
                              u"classify_%s~%d@version~%s@",
                              query.codePage, query.start, HexValue{query.expr}, HexValue{query.expr2},
                              RawValue{query.scheme}, query.classId, RawValue{query.version});
    return Finish(status, request, query.matchOptions, u"ftr_reader.xsl");
  }
  status = BuildRequestText(&request,
                            u"request~ZPM_SEARCH.METADATA_LIST@language~%d@start~%d@number~10@expr~%s@"
                            u"classify_%s~%d@version~%s@",
                            query.codePage, query.start, HexValue{query.expr}, RawValue{query.scheme}, query.classId,
                            RawValue{query.version});
  return Finish(status, request, query.matchOptions, u"marc_reader.xsl");
}

std::optional<CResultRequest> TocRequest(const CString& doi, const CString& matchOptions) {
  CString request;
  const int status = BuildRequestText(&request, u"request~ZPM_TOC@doi~%s@", RawValue{doi});
  return Finish(status, request, matchOptions, u"toc_reader.xsl");
}

std::optional<CResultRequest> MessagesRequest(int codePage, const CString& matchOptions) {
  CString request;
  const int status = BuildRequestText(&request, u"request~ZPM_MESSAGE.GET@language~%d@", codePage);
  return Finish(status, request, matchOptions, u"message.xsl");
}
