/*
 * Maps a segment's header flags to a back end, then makes or opens the postings store there.
 * Creating and opening both go through PostingBackEndOf, so a change to the flag rule belongs
 * there alone.
 */
#include "storage/fulltext/posting_store_factory.h"

#include "storage/fulltext/container_posting_store.h"
#include "storage/fulltext/file_posting_store.h"
#include "storage/fulltext/folder_posting_store.h"
#include "storage/fulltext/full_text_index_header.h"

PostingBackEnd PostingBackEndOf(uint32_t flags) {
  // The file flag is tested first, so it wins when both are set: 0x5000 gives kFile. With neither
  // bit, the answer is kContainer, whatever other bits are set.
  if (flags & FULLTEXT_POSTINGS_IN_FILE) return PostingBackEnd::kFile;
  if (flags & FULLTEXT_POSTINGS_IN_FOLDER) return PostingBackEnd::kFolder;
  return PostingBackEnd::kContainer;
}

namespace {

// A closed store of the back end.
std::unique_ptr<CPostingStore> NewPostingStore(PostingBackEnd backEnd) {
  switch (backEnd) {
    case PostingBackEnd::kContainer: return std::make_unique<CContainerPostingStore>();
    case PostingBackEnd::kFolder: return std::make_unique<CFolderPostingStore>();
    case PostingBackEnd::kFile: return std::make_unique<CFilePostingStore>();
  }
  return nullptr;
}

}  // namespace

int CreatePostingStore(uint32_t flags, CItemStore* store, int itemId, const CString& segmentPath) {
  switch (PostingBackEndOf(flags)) {
    // Only this case uses store and itemId; the other two use segmentPath alone.
    case PostingBackEnd::kContainer: return CreateContainerPostingStore(store, itemId);
    case PostingBackEnd::kFolder: return CreateFolderPostingStore(segmentPath);
    case PostingBackEnd::kFile: return CreateFilePostingStore(segmentPath);
  }
  return 0;
}

std::unique_ptr<CPostingStore> OpenPostingStore(uint32_t flags, CItemStore* store, CTermSource* source, int itemId,
                                                const CString& segmentPath) {
  std::unique_ptr<CPostingStore> postings = NewPostingStore(PostingBackEndOf(flags));
  // A failed Open destroys the new store on return, so callers never receive a closed one.
  if (!postings || !postings->Open(store, source, itemId, segmentPath)) return nullptr;
  return postings;
}
