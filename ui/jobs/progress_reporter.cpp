/*
 * Picks the text form by message number, then hands the line on with the same number and position.
 */
#include "ui/jobs/progress_reporter.h"

#include "ui/jobs/job_channel.h"
#include "ui/jobs/job_messages.h"
#include "ui/jobs/progress_text.h"

void CProgressReporter::SendRow(int message, const CString& text, int position) const {
  const CString line = message == kJobStatus ? MakeStatusLine(m_name, text) : MakeReportRow(m_name, text);
  m_channel->Send(message, line, position);
}
