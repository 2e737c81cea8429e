#include "ui/results/result_shell.h"

#include <QtGlobal>
#include <filesystem>
#include <system_error>

#include "common/file_util.h"

namespace {

constexpr char16_t kBuiltInShell[] =
    u"<html><head><meta charset=\"utf-8\"></head><body><div id=\"DispResult\"></div></body></html>";

std::filesystem::path FsPath(const CString& path) { return std::filesystem::path(path.str()); }

// Copies the program's shell over the user's when it is newer; a failure keeps the user's copy.
void RefreshUserShell(const CString& userShell, const CString& programShell) {
  std::error_code error;
  const auto programTime = std::filesystem::last_write_time(FsPath(programShell), error);
  if (error) return;
  const auto userTime = std::filesystem::last_write_time(FsPath(userShell), error);
  if (!error && userTime >= programTime) return;
  std::filesystem::create_directories(FsPath(userShell).parent_path(), error);
  std::filesystem::copy_file(FsPath(programShell), FsPath(userShell), std::filesystem::copy_options::overwrite_existing,
                             error);
  if (error) qWarning("result view: the shell could not be copied: %s", error.message().c_str());
}

}  // namespace

CResultShell CResultShell::FromText(const CString& text) {
  // The element's start tag ends at the first ">" after the id; its content, empty in the
  // shell, ends where the next end tag begins.
  const int id = text.Find(u"DispResult");
  const int open = id < 0 ? -1 : text.Find(u'>', id);
  const int close = open < 0 ? -1 : text.Find(u"</", open);
  CResultShell shell;
  if (close < 0) {
    qWarning("result view: the shell has no element \"DispResult\"; the built-in one serves");
    shell = FromText(kBuiltInShell);
    shell.m_builtIn = true;
    return shell;
  }
  shell.m_head = text.Left(open + 1);
  shell.m_tail = text.Mid(close);
  return shell;
}

CResultShell CResultShell::Load(const CString& htmlFolder, const CString& programFolder) {
  const CString userShell = htmlFolder + u"blank.htm";
  RefreshUserShell(userShell, programFolder + u"data/html/blank.htm");
  return FromText(ReadUnicodeTextFile(userShell));
}
