// Test fixtures of page-table replies: a writer of well-formed replies and the damaged forms
// that the reader must refuse whole.
#pragma once

#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "ui/doc/page_table.h"

namespace doc_test {

struct PageRecord {
  std::u16string pageId;
  std::u16string chapter;
  int32_t start = 0;
};

struct PageReply {
  std::vector<BYTE> bytes;
  std::vector<size_t> offsetFields;  // where each record's three text offsets are
};

// A reply with the records, each text3 "t" + page id, the texts in record order.
inline PageReply WritePageReply(const std::vector<PageRecord>& records) {
  PageReply reply;
  std::vector<BYTE>& out = reply.bytes;
  orvi::AppendLE32(&out, kPageTableMagic);
  orvi::AppendLE32(&out, static_cast<uint32_t>(records.size()));
  orvi::AppendLE32(&out, 0);
  std::vector<BYTE> area;
  auto addText = [&area](const std::u16string& text) {
    const auto offset = static_cast<uint32_t>(area.size());
    for (char16_t unit : text + u'\0') {
      area.push_back(static_cast<BYTE>(unit & 0xFF));
      area.push_back(static_cast<BYTE>(unit >> 8));
    }
    return offset;
  };
  for (const PageRecord& record : records) {
    reply.offsetFields.push_back(out.size());
    orvi::AppendLE32(&out, addText(record.pageId));
    orvi::AppendLE32(&out, addText(record.chapter));
    orvi::AppendLE32(&out, addText(u"t" + record.pageId));
    orvi::AppendLE32(&out, static_cast<uint32_t>(record.start));
  }
  out.insert(out.end(), area.begin(), area.end());
  return reply;
}

struct DamagedReply {
  const char* name;
  std::vector<BYTE> bytes;
};

// Damaged forms of a reply of two records, each of which must be refused.
inline std::vector<DamagedReply> DamagedPageReplies() {
  const PageReply good = WritePageReply({{u"p1", u"c1", 0}, {u"p2", u"c1", 100}});
  auto with = [&good](size_t at, uint32_t value) {
    std::vector<BYTE> bytes = good.bytes;
    orvi::StoreLE32(bytes.data() + at, value);
    return bytes;
  };
  const size_t areaStart = 12 + 16 * 2;
  const uint32_t areaLength = static_cast<uint32_t>(good.bytes.size() - areaStart);
  std::vector<BYTE> unterminated = good.bytes;
  unterminated.resize(unterminated.size() - 2);  // the last text loses its zero unit
  return {
      {"header cut short", std::vector<BYTE>(good.bytes.begin(), good.bytes.begin() + 8)},
      {"wrong magic", with(0, 0x11112224)},
      {"negative count", with(4, 0xFFFFFFFF)},
      {"count beyond the length", with(4, static_cast<uint32_t>(good.bytes.size() / 16))},
      {"count near the int limit", with(4, 0x10000000)},
      {"odd offset", with(good.offsetFields[1] + 4, 1)},
      {"offset at the area's end", with(good.offsetFields[0], areaLength)},
      {"offset far outside", with(good.offsetFields[1] + 8, 0xFFFFFFF0)},
      {"no terminator", unterminated},
  };
}

}  // namespace doc_test
