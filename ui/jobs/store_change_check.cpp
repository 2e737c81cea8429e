/*
 * Asks the connection before a change starts; a refusal is shown first, and only then does the
 * caller get false.
 */
#include "ui/jobs/store_change_check.h"

#include "service/client/data_source.h"
#include "ui/platform/message_sink.h"
#include "ui/platform/shown_error_text.h"

bool StoreMayChange(CDataSource& connection, const CUiTexts& texts) {
  const int refused = connection.CheckStoreWritable();
  if (refused == 0) return true;
  AfxMessageBox(GetShownErrorText(texts, refused) + u"：" + connection.GetDataFolder(), MB_OK | MB_ICONERROR);
  return false;
}
