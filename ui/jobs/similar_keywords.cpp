#include "ui/jobs/similar_keywords.h"

#include "service/client/data_source.h"
#include "ui/jobs/job_channel.h"
#include "ui/jobs/job_messages.h"

unsigned SimilarKeywordsProc(CWorkItem& item, CDataSource& connection) {
  connection.GetTotal(item.m_jobText);
  item.m_notify->Send(kJobDone, CString(), 100);  // dropped when the dialog is closed already
  return 1;
}
