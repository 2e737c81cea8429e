// The one place that picks a full-text segment's postings back end from its header flags, and
// creates or opens the store there: postings in one file when 0x1000 is set, in a folder when
// 0x4000 is, otherwise inside the segment's container. Creation and opening follow the same
// rule, so a store is always looked for where it was made.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/cstring.h"
#include "storage/containers/item_store.h"
#include "storage/fulltext/posting_store.h"
#include "storage/fulltext/term_source.h"

enum class PostingBackEnd {
  kContainer,
  kFolder,
  kFile,
};

// The back end the flags name. Any thread.
PostingBackEnd PostingBackEndOf(uint32_t flags);

// Makes an empty postings store for the flags: in the container item itemId of store, or at
// segmentPath (the segment's path, "….idx": the file back end writes that file, the folder
// back end a folder of that path without its extension). 1 on success; 0 on failure. Any thread
// that may use the item store.
int CreatePostingStore(uint32_t flags, CItemStore* store, int itemId, const CString& segmentPath);

// Opens the postings store the flags name, made by CreatePostingStore with the same arguments,
// with source as its term source (see CPostingStore::Open). The store, owned by the caller, or
// null when it does not open. Any thread that may use the item store.
std::unique_ptr<CPostingStore> OpenPostingStore(uint32_t flags, CItemStore* store, CTermSource* source, int itemId,
                                                const CString& segmentPath);
