/*
 * Turns a file operation into words for a user in two steps: the operation picks a text key, and
 * the interface texts are asked for that key. If there is no key or the text comes back empty, the
 * English name takes its place, so a missing text never leaves a gap in the message.
 */
#include "ui/platform/fs_operation_words.h"

namespace {

const char16_t* KeyOf(orvi::FsOperation operation) {
  using orvi::FsOperation;
  switch (operation) {
    case FsOperation::kOpen: return u"fs_open";
    case FsOperation::kCreateFile: return u"fs_create_file";
    case FsOperation::kRead: return u"fs_read";
    case FsOperation::kWrite: return u"fs_write";
    case FsOperation::kResize: return u"fs_resize";
    case FsOperation::kSync: return u"fs_sync";
    case FsOperation::kSetMode: return u"fs_set_mode";
    case FsOperation::kClose: return u"fs_close";
    case FsOperation::kRename: return u"fs_rename";
    case FsOperation::kDelete: return u"fs_delete";
    case FsOperation::kDeleteFolder: return u"fs_delete_folder";
    case FsOperation::kMakeFolder: return u"fs_make_folder";
    case FsOperation::kMakePrivateFolder: return u"fs_make_private_folder";
    case FsOperation::kList: return u"fs_list";
    case FsOperation::kSyncFolder: return u"fs_sync_folder";
  }
  // Reached only by a value outside the cases above; the caller takes null as having no key.
  return nullptr;
}

}  // namespace

orvi::FsOperationNames FsOperationWords(const CUiTexts& texts) {
  return [texts](orvi::FsOperation operation) {
    const char16_t* key = KeyOf(operation);
    const CString words = key ? texts.GetUiText(key) : CString();
    return words.IsEmpty() ? std::string(orvi::FsOperationName(operation)) : words.ToUtf8();
  };
}
