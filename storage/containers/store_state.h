// StoreState: where a file-backed store (CPagedFile, CContainerFile, CFlatContainerFile,
// CFolderStore) stands between its opens. Each store's header lists which of its calls move
// it from which state to which.
#pragma once

enum class StoreState {
  kClosed,    // nothing open; every operation fails without touching anything
  kReadOnly,  // open for reading; nothing is ever written
  kWritable,  // open for reading and writing; no write has failed
  kFailed,    // was writable until a write failed: reads go on, nothing more is written
};

// True in every state but kClosed.
constexpr bool IsOpenState(StoreState state) { return state != StoreState::kClosed; }
