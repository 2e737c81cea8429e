#include "ui/results/result_requests.h"

#include "ui/results/request_text.h"

namespace {

std::optional<CResultRequest> Finish(CRequestText& request, const CString& matchOptions, const char16_t* stylesheet) {
  const std::optional<CString> text = request.Pairs(matchOptions).Text();
  if (!text) return std::nullopt;
  return CResultRequest{*text, stylesheet};
}

}  // namespace

std::optional<CResultRequest> SearchResultsRequest(const CResultQuery& query) {
  const bool fulltext = !query.expr2.IsEmpty();
  CRequestText request;
  request.Raw(u"request", fulltext ? u"ZPM_FTR.ARTICLE_LIST" : u"ZPM_SEARCH.METADATA_LIST")
      .Number(u"language", query.codePage)
      .Number(u"start", query.start)
      .Number(u"number", 10)
      .Hex(u"expr", query.expr);
  if (fulltext) request.Hex(u"expr2", query.expr2);
  request.Number(u"classify_" + query.scheme, query.classId).Raw(u"version", query.version);
  return Finish(request, query.matchOptions, fulltext ? u"ftr_reader.xsl" : u"marc_reader.xsl");
}

std::optional<CResultRequest> TocRequest(const CString& doi, const CString& matchOptions) {
  CRequestText request;
  request.Raw(u"request", u"ZPM_TOC").Raw(u"doi", doi);
  return Finish(request, matchOptions, u"toc_reader.xsl");
}

std::optional<CResultRequest> MessagesRequest(int codePage, const CString& matchOptions) {
  CRequestText request;
  request.Raw(u"request", u"ZPM_MESSAGE.GET").Number(u"language", codePage);
  return Finish(request, matchOptions, u"message.xsl");
}
