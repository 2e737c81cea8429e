// CIpRange: one IPv4 address range of a client or of the blacklist.
#pragma once

#include <cstdint>

#include "platform/cstring.h"

class CIpRange {
 public:
  CString m_sub;         // the sub-unit of the client that the range belongs to
  uint32_t m_start = 0;  // first address, most significant byte first
  uint32_t m_end = 0;    // last address

  // True when start <= address <= end.
  bool Contains(uint32_t address) const { return m_start <= address && address <= m_end; }

  // "<ip sub='%s' start='%s' end='%s' />", the sub-unit escaped, the addresses dotted.
  CString ToXml() const;

  // The range of two dotted texts, each exactly as IpToText writes an address, with
  // start <= end. False, *range untouched, for anything else: a range is refused, never
  // read wider than written. Any thread.
  static bool FromTexts(const CString& sub, const CString& start, const CString& end, CIpRange* range);
};
