// Reading and writing an item of a container whole: the full-text segment's tables and the container
// postings store's header go into items this way.
#pragma once

#include <cstdint>
#include <vector>

#include "storage/containers/item_store.h"

// Reads the item whole into *bytes (ReadWholeStream). True on success; false when the store is
// null, the item does not open, is larger than MAX_WHOLE_ITEM_SIZE or cannot be read whole
// (*bytes then unspecified). Any thread that may use the store.
bool ReadWholeItem(CItemStore* store, int id, std::vector<uint8_t>* bytes);

// Makes the item exactly bytes long and writes them. True on success; false when the item
// does not open or a write fails (its bytes then unknown). Any thread that may use the store.
bool WriteWholeItem(CItemStore* store, int id, const std::vector<uint8_t>& bytes);

// A new item holding the bytes: its id; -1 when it cannot be added or written (it is then
// deleted again). Any thread that may use the store.
int AddWholeItem(CItemStore* store, const std::vector<uint8_t>& bytes);
