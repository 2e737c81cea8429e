#include "storage/fulltext/exact_position_reader.h"

void CExactPositionReader::Reset(CPositionSource* source, int32_t none) {
  m_source = source;
  m_none = none;
  m_readCount = 0;
  m_nextSlot = 0;
}

int32_t CExactPositionReader::NextAfter(int32_t p) {
  if (!m_source) return m_none;
  // The start of the list suits every p; a kept state suits a p at or after its position.
  CReadState from;
  for (int i = 0; i < m_readCount; ++i) {
    const Read& read = m_reads[i];
    if (read.after <= p && p < read.state.position) return read.state.position;
    if (read.state.position <= p && read.state.position > from.position) from = read.state;
  }
  m_source->NextWithSkip(&from, p);
  m_reads[m_nextSlot] = {p, from};
  m_nextSlot = (m_nextSlot + 1) % kKeptReads;
  if (m_readCount < kKeptReads) ++m_readCount;
  return from.position;
}
