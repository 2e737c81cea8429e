/*
 * Keeps the record of a running compaction as a small XML file in the store folder. Writing and
 * reading share one table of step names, so both sides agree on the spelling. Reading checks the
 * form of each move before it reports success, because the paths are later joined to the store
 * folder and used to move or delete files.
 */
#include "service/local/compaction_journal.h"

#include <string_view>

#include "common/file_util.h"
#include "common/path_text.h"
#include "common/xml_access.h"
#include "common/xml_escape.h"
#include "platform/file_system.h"

namespace {

struct StepName {
  CompactionStep step;
  const char16_t* name;
};
// kNone has no entry, so a journal written with it gets an empty step, which the reader refuses;
// "no compaction" is expressed by having no file.
constexpr StepName kStepNames[] = {
    {CompactionStep::kGather, u"gather"}, {CompactionStep::kClear, u"clear"}, {CompactionStep::kImport, u"import"}};

// A file or folder name that stays in its folder: not empty, no separator, not "." or "..".
bool IsPlainName(std::u16string_view name) {
  // Both separators are refused, so neither "a/b" nor "a\b" can lead into another folder.
  return !name.empty() && name != u"." && name != u".." && name.find_first_of(u"/\\") == std::u16string_view::npos;
}

// True when path is prefix followed by a plain name.
bool IsNameIn(std::u16string_view path, std::u16string_view prefix) {
  return path.starts_with(prefix) && IsPlainName(path.substr(prefix.size()));
}

// The places a gathering moves from and to (CompactionMove).
bool IsGatheringMove(const CompactionMove& move) {
  constexpr std::u16string_view kStorage = u"storage/";
  constexpr std::u16string_view kPackage = u"/package/";
  const std::u16string_view from = move.from.view();
  bool fromStore = IsNameIn(from, u"package/");
  if (!fromStore && from.starts_with(kStorage)) {
    const std::u16string_view rest = from.substr(kStorage.size());
    // For "storage/dbBook1/package/a.pkg" rest is "dbBook1/package/a.pkg" and end is 7: "dbBook1"
    // must be a plain name, and "/package/a.pkg", slash included, must be kPackage and a plain
    // name.
    const size_t end = rest.find(u'/');
    fromStore = end != std::u16string_view::npos && IsPlainName(rest.substr(0, end)) &&
                IsNameIn(rest.substr(end), kPackage);
  }
  return fromStore && IsNameIn(move.to.view(), u"construct/");
}

CString JournalPath(const CString& dataFolder) { return dataFolder + kCompactionJournalFile; }

}  // namespace

bool ReadCompactionJournal(const CString& dataFolder, CompactionJournal* journal) {
  *journal = {};
  const CString path = JournalPath(dataFolder);
  if (!FileExists(path)) return true;
  const CXmlDocumentPtr document = LoadXmlFile(path);
  if (!document) return false;
  const CXmlNode root = document->GetDocumentElement();
  if (root.GetName() != u"compaction") return false;
  const CString step = root.GetAttribute(u"step");
  for (const StepName& known : kStepNames) {
    if (step == known.name) journal->step = known.step;
  }
  // An unknown or absent step leaves kNone from the reset above. A missing file gives kNone too,
  // but has already returned true.
  if (journal->step == CompactionStep::kNone) return false;
  for (const CXmlNode& move : root.SelectNodes(u"move")) {
    journal->moves.push_back({move.GetAttribute(u"from"), move.GetAttribute(u"to")});
    // The refused move is already in the list, so the moves may be used only after a result of
    // true.
    if (!IsGatheringMove(journal->moves.back())) return false;
  }
  return true;
}

bool WriteCompactionJournal(const CString& dataFolder, const CompactionJournal& journal) {
  CString text = u"<?xml version=\"1.0\"?>\r\n<compaction step=\"";
  for (const StepName& known : kStepNames) {
    if (known.step == journal.step) text += known.name;
  }
  text += u"\">\r\n";
  for (const CompactionMove& move : journal.moves) {
    text += u"<move from=\"" + EscapeXmlAttribute(move.from.view()) + u"\" to=\"" + EscapeXmlAttribute(move.to.view()) +
            u"\"/>\r\n";
  }
  text += u"</compaction>\r\n";
  return WriteUnicodeTextFile(JournalPath(dataFolder), text.view(), 1) == 1;
}

bool RemoveCompactionJournal(const CString& dataFolder) {
  orvi::FileSystem& fs = orvi::GetFileSystem();
  const CString path = JournalPath(dataFolder);
  if (!FileExists(path)) return true;
  // Without the folder sync a crash could bring the deleted journal back, and the next open would
  // act on it again.
  return fs.Delete(ToFsPath(path)).ok() && fs.SyncFolder(ToFsPath(dataFolder)).ok();
}
