// The ZPM_LIB verb of the administration handler: the book databases of the local store.
#pragma once

#include "service/server/server_context.h"

class CAdminCaller;
class CServerRequest;
class CServerResponse;

// Answers the LIB request into response, by sub-verb:
//  GET_LIST: the database list ("<database>" + an item per database + "</database>");
//  GET: whether "database_id" names a database (1 to the highest id);
//  CLEAR: empties database "lib_id" by creating it again, answering the creation's result;
//  ADD: creates the next database (49 at most, never the first) and rewrites dbinfo.xml
//    with it; a failed rewrite is answered as a failure, the list read again and the new
//    database's files deleted;
//  RECONSTRUCT: the connection's package scan of "lib_id", answering its result.
// CLEAR, ADD and RECONSTRUCT need a system administrator; any other caller gets the
// refusal and nothing changes. Any other sub-verb gets no body. Under the store lock.
void AnswerLibRequest(CServerContext& context, const CAdminCaller& caller, CServerRequest& request,
                      CServerResponse& response) REQUIRES(context.StoreLock());
