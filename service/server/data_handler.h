// CDataHandler: the verbs whose answers are raw bytes, never wrapped in a stylesheet.
//
//   GET_TOTAL (37)       the chapter ids of the connection's GetTotal("expr" decoded) that the
//                        account's classes hold, each a little-endian int32, in list order;
//                        no match gives length 0.
//   GET_FILE (57)        the bytes of the file "doi" names inside the connection's program
//                        folder; status::kFileDeleted when the name is not a program file
//                        name (IsProgramFileName) or the file cannot be read.
//   RESOURCE (58)        no answer: -38.
//   DOCUMENT_MATCH (1055) the store's hit-list blob of chapter "doi" for the second
//                        expression.
//   DATA (1053)          the store's resource "doi" with the type the store gives; asked for
//                        with a token, only of a book of the account's classes (MayReadBook);
//                        without one, only a book's page and glyph pictures.
//                        Any other verb that reaches the handler is served as DATA.
// Every answer but DATA's is typed "data/app". DATA and DOCUMENT_MATCH answer 0 also when the
// store has nothing: an empty body (DATA then with an empty type). The body carries no
// terminator. The byte forms are in docs/formats/data_replies.md.
//
// Threads: Process runs under the store lock, on the thread serving the request.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/cstring.h"
#include "service/request/server_request.h"
#include "service/server/server_context.h"
#include "service/server/server_response.h"

class CDataHandler : public CServerResponse {
 public:
  // context must outlive the handler.
  CDataHandler(CServerContext& context, const CServerRequest& request) : CServerResponse(request), m_context(context) {}
  int Process() override;

 private:
  int AnswerTotal() REQUIRES(m_context.StoreLock());
  int AnswerFile();
  int AnswerMatches() REQUIRES(m_context.StoreLock());
  int AnswerData() REQUIRES(m_context.StoreLock());

  CServerContext& m_context;
};

// True when name may be read as a file of the program folder: not empty, no NUL, no ":",
// no leading separator and no ".." between separators ('\' and '/' both separate). The
// file layer has no real-path look-up, so the text alone keeps the read inside the folder.
// Pure; any thread.
bool IsProgramFileName(const CString& name);

// The handler of request, a new CDataHandler. Never null.
std::unique_ptr<CServerResponse> CreateDataHandler(CServerContext& context, const CServerRequest& request,
                                                   uint32_t clientAddress);

// Registers CreateDataHandler as the factory of RequestHandlerKind::kData. Call once when
// the request server starts, before requests are served; any thread.
void RegisterDataHandler();
