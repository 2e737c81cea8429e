#include "ui/app/profile_setup.h"

#include <unistd.h>

#include <cstdlib>

#include "common/file_util.h"
#include "common/folders.h"
#include "common/path_pieces.h"
#include "common/path_text.h"
#include "common/private_file.h"
#include "common/xml_access.h"
#include "platform/atomic_write.h"
#include "platform/file_system.h"
#include "platform/paths.h"

namespace {

// Copies an XML template as the settings writer writes it, so that every settings file of the
// per-user folder has one form (UTF-16LE, byte-order mark, declaration without encoding).
bool CopySettingsTemplate(const CString& from, const CString& to, bool ownerOnly) {
  // A private file left open by an older version is narrowed, its content kept.
  if (FileExists(to)) return !ownerOnly || IsPrivateFile(to) || MakeFilePrivate(to);
  const CXmlDocumentPtr doc = LoadXmlFile(from);
  if (!doc) return false;
  const CString text = doc->GetXml();
  return ownerOnly ? WritePrivateTextFile(to, text.view()) : WriteUnicodeTextFile(to, text.view()) == 1;
}

bool CopyHtmlFolder(const CString& programFolder, const CString& profileFolder) {
  const CString target = profileFolder + u"html/";
  if (FileExists(target + u"blank.htm")) return true;
  if (!CreateFolderPath(target)) return false;
  const CString source = programFolder + u"data/html/";
  return !FileExists(source) || CopyFolder(source, target, Existing::Keep) == 1;
}

}  // namespace

void RemoveLeftoversOfKilledSaves(const CString& folder) {
  orvi::RemoveLeftTemporaries(orvi::GetFileSystem(), ToFsPath(folder));
}

bool SetUpProfileFolder(const CString& programFolder, const CString& profileFolder) {
  if (!CreateFolderPath(profileFolder)) return false;
  RemoveLeftoversOfKilledSaves(profileFolder);
  RemoveLeftoversOfKilledSaves(profileFolder + u"html/");
  const bool config = CopySettingsTemplate(programFolder + u"config.xml", profileFolder + u"config.xml", true);
  const bool context = CopySettingsTemplate(programFolder + u"etc/context.xml", profileFolder + u"context.xml", false);
  const bool html = CopyHtmlFolder(programFolder, profileFolder);
  return config && context && html;
}

CString ResolveDataFolder(const CString& programFolder, const CString& profileFolder) {
  const char* configured = std::getenv("ORVI_DATA_DIR");
  // The folder of the start, whatever folder later code runs in: folder helpers refuse relative paths.
  if (configured && *configured) return AddBackslash(orvi::AbsolutePath(CString::FromUtf8(configured)));
  const CString programData = programFolder + u"data/";
  if (access(ToFsPath(programData).c_str(), W_OK) == 0) return programData;
  const CString userData = profileFolder + u"data/";
  if (FileExists(userData)) return userData;
  // Copied beside it and renamed, so that a copy cut short is never taken for the store.
  const CString staging = profileFolder + u"data.copying/";
  if (CopyFolder(programData, staging, Existing::Replace) != 1) return CString();
  return RenameFile(profileFolder + u"data.copying", profileFolder + u"data") ? userData : CString();
}
