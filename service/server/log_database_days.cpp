/*
 * Names the log file of a day and picks the files of a range by comparing paths as text, so no
 * file is opened to learn its date.
 */
#include "service/server/log_database_days.h"

#include "common/date_time_text.h"
#include "common/file_list.h"
#include "service/library/log_database_folder.h"

CString MakeLogDatabaseName(int64_t time) {
  const CString folder = GetLogDatabaseFolder();
  return folder.IsEmpty() ? CString() : folder + u"log_" + DateToText(time) + u".mdb";
}

std::vector<CString> FindLogDatabasesOfRange(int64_t start, int64_t end) {
  const CString folder = GetLogDatabaseFolder();
  if (folder.IsEmpty()) return {};
  CFileList list;
  list.FindFiles(folder, u"*.mdb", 1);
  list.Sort();
  const CString first = MakeLogDatabaseName(start);
  const CString last = MakeLogDatabaseName(end);
  std::vector<CString> days;
  for (int i = 0; i < list.GetCount(); ++i) {
    CString path = list.GetAt(i);
    // Zero-padded dates sort as text in day order; "Log_2024-01-31.mdb" falls out because 'L' is
    // less than 'l'.
    if (path >= first && path <= last) days.push_back(std::move(path));
  }
  return days;
}
