// CClientRecord: one client of rights.xml, an institution with its address ranges.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "service/server/ip_range.h"

class CClientRecord {
 public:
  int m_id = 0;
  CString m_name;
  CString m_startTime;  // "YYYY-MM-DD hh:mm:ss", first moment of validity; empty for none
  CString m_endTime;    // "YYYY-MM-DD", validity ends at the start of that day; empty for none
  int m_maxUser = 0;    // sessions of ordinary-group accounts allowed at once
  int m_access = 0;     // access kind 1 to 4
  int m_maxImageNumber = 0;
  int m_useImageNumber = 0;
  CString m_classify;  // the client's classification selection
  std::vector<CIpRange> m_ranges;

  // True when some range holds the address.
  bool ContainsAddress(uint32_t address) const;

  // "<ips>" + every range's ToXml in order + "</ips>".
  CString IpRangesXml() const;
  // "<client id='%d' name='%s' startTime='%s' endTime='%s' maxUser='%d' access='%d'
  // index='%d' maxImageNumber='%d' useImageNumber='%d' classify='%s'>%s</client>" with
  // position as index and the ranges as content; texts escaped.
  CString ToXml(int position) const;
};
