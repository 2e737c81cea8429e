// The ZPM_IPADDRESS verb of the administration handler: the IPv4 ranges of a client.
#pragma once

#include "service/server/server_context.h"

class CAdminCaller;
class CServerRequest;
class CServerResponse;

// Answers the IPADDRESS request into response; the client is "client_id". By sub-verb:
//  ADD: the range checks (the sub-unit name "sub", decoded and trimmed of blanks: not empty,
//    30 characters at most, a valid name text; "startAddress" and "endAddress" exact dotted
//    addresses, the end not below the start), then the range is added;
//  MODIFY: the same checks, then the range "startAddressOld".."endAddressOld" is replaced by
//    the new one in one change, or, on any failure, kept;
//  DELETE: the address checks, then the range is removed;
//  GET_LIST: "<data>" + the result element + the client's ranges + "</data>"; the empty text
//    when there is no such client.
// ADD, MODIFY and DELETE need a caller who may manage the client, GET_LIST one who may read
// it; any other caller gets the refusal and nothing changes. Any other sub-verb gets no
// body. Under the store lock.
void AnswerIpAddressRequest(CServerContext& context, const CAdminCaller& caller, CServerRequest& request,
                            CServerResponse& response) REQUIRES(context.StoreLock());
