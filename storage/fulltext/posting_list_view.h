// CPostingListView: one list's bytes as cursors read them, with skip points every few dozen
// bytes found by decoding the list once. Stored skip tables exist only for lists over 0x1FFFF
// bytes and hold a pair every 256 bytes; these finer points let a cursor that checks a
// candidate position jump next to it in any list. The store keeps the views of the lists it
// was asked for until the lists change, so a list is decoded once, not once per query.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "storage/fulltext/posting_store.h"

// A skip point falls due every this many bytes of a list.
constexpr int32_t LIST_VIEW_POINT_STRIDE = 32;

// Read-only once made: any thread may read it.
struct CPostingListView {
  std::vector<uint8_t> bytes;
  // Pairs as a skip table's, ascending: at the first varint boundary at or after each multiple
  // of LIST_VIEW_POINT_STRIDE, up to the first damage (a truncated or over-long varint, or a
  // position past 2^31 - 1).
  std::vector<CSkipPair> points;
};

// The view of bytes, which it takes over; never null. Any thread may call it.
std::shared_ptr<const CPostingListView> MakePostingListView(std::vector<uint8_t> bytes);
