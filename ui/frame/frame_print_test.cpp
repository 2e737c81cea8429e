#include <QApplication>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTimer>
#include <filesystem>

#include "common/error_text.h"
#include "common/status_codes.h"
#include "tests/support/command_output.h"
#include "ui/frame/frame_test_fixture.h"
#include "ui/platform/command_ids.h"
#include "ui/platform/fake_data_source.h"
#include "ui/views/view_test_fixture.h"

namespace {

constexpr char16_t kPrintRequest[] = u"request~ZPM_PAGE@template~XML@doi~D1/c1:p1@";

class FramePrintTest : public FrameTest {
 protected:
  // A frame whose document shows page p1 of D1/c1, its print dialog answering with accept on a
  // printer that set-up prepared.
  std::unique_ptr<CMainFrame> FrameWithPage() {
    // The screen's request is the printed one: its reply comes first in the same script.
    m_fake.Script().ScriptReply(kPrintRequest, CFakeReply::Text(u"<page/>"));
    m_app.connection = CDataSource::GetInstance(0);
    auto frame = MakeFrame();
    EXPECT_EQ(frame->GetReaderDoc()->OpenLocation(u"论语", u"D1/c1:p1", ScrollRequest::kKeep, MatchOperation::kFirst),
              0);
    frame->SetPrintDialog([this](QPrinter* printer) {
      ++dialogsShown;
      if (setUpPrinter) setUpPrinter(printer);
      return accept;
    });
    messages.clear();
    m_requestsBefore = PageRequestsSent();
    return frame;
  }
  void PrintToPdf(QPrinter* printer) const {
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(m_pdf));
  }
  size_t PageRequestsSent() {
    size_t count = 0;
    for (const CString& request : m_fake.Script().Requests()) count += request.Find(kPrintRequest) >= 0 ? 1 : 0;
    return count;
  }
  size_t PrintRequestsSent() { return PageRequestsSent() - m_requestsBefore; }

  ScopedFakeConnection m_fake;
  std::string m_pdf = ScratchPath("page.pdf");
  std::function<void(QPrinter*)> setUpPrinter = [this](QPrinter* printer) { PrintToPdf(printer); };
  bool accept = true;
  int dialogsShown = 0;
  size_t m_requestsBefore = 0;
};

TEST_F(FramePrintTest, PrintsTheShownPageToAPdfAndLeavesTheDocumentAsItWas) {
  auto frame = FrameWithPage();
  m_fake.Script().ScriptReply(kPrintRequest, CFakeReply::Text(view_test::kTwoRowPageXml));
  const CDocumentPage* shown = frame->GetReaderDoc()->GetPage();
  EXPECT_TRUE(frame->Router().Dispatch(ID_PRINT_PAGE));
  EXPECT_EQ(PrintRequestsSent(), 1u);
  EXPECT_TRUE(messages.empty()) << messages.front().ToUtf8();
  EXPECT_EQ(orvi::test::PdfPageCount(m_pdf), 1);
  EXPECT_EQ(frame->GetReaderDoc()->GetPage(), shown);
  EXPECT_TRUE(frame->GetReaderDoc()->HasPage());
  EXPECT_EQ(frame->GetReaderDoc()->GetCurrentPage(), u"p1");
}

// Every way the command ends without printing: the message it shows (none for a cancel, a
// failed request shows its status) and whether the dialog was reached.
TEST_F(FramePrintTest, FailuresShowTheirMessageAndPrintNothing) {
  const struct {
    const char* name;
    CFakeReply reply;
    bool accept;
    bool removedQueue;
    CString message;
    int dialogs;
  } cases[] = {
      {"not a page", CFakeReply::Text(u"<page>"), true, false, GetErrorText(status::kSystemException), 1},
      {"cancel", CFakeReply::Text(view_test::kTwoRowPageXml), false, false, CString(), 1},
      {"removed queue", CFakeReply::Text(view_test::kTwoRowPageXml), true, true, u"請確認您選擇的打印機是否可用！", 1},
      {"request failed", CFakeReply::Failure(status::kNoConnection), true, false, GetErrorText(status::kNoConnection),
       0},
      {"empty reply", CFakeReply::Text(u""), true, false, CString(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto frame = FrameWithPage();
    m_fake.Script().ScriptReply(kPrintRequest, c.reply);
    accept = c.accept;
    dialogsShown = 0;
    if (c.removedQueue) {
      setUpPrinter = [](QPrinter* printer) {
        printer->setOutputFormat(QPrinter::NativeFormat);
        printer->setPrinterName(QStringLiteral("orvi-removed-queue"));
      };
    }
    EXPECT_TRUE(frame->Router().Dispatch(ID_PRINT_PAGE));
    EXPECT_EQ(messages, c.message.IsEmpty() ? std::vector<CString>{} : std::vector<CString>{c.message});
    EXPECT_EQ(dialogsShown, c.dialogs);
    EXPECT_EQ(orvi::test::PdfPageCount(m_pdf), -1);
    EXPECT_TRUE(frame->GetReaderDoc()->HasPage());
    setUpPrinter = [this](QPrinter* printer) { PrintToPdf(printer); };
  }
}

TEST_F(FramePrintTest, ATestAccountIsRefusedAndTheResultTabPrintsItsOwnPage) {
  m_app.testAccount = true;
  auto frame = FrameWithPage();
  EXPECT_FALSE(frame->Router().Dispatch(ID_PRINT_PAGE));  // grey for a test account
  frame->OnPrintPage();
  EXPECT_EQ(messages, std::vector<CString>{u"测试用户不能打印"});
  EXPECT_EQ(PrintRequestsSent(), 0u);
  EXPECT_EQ(dialogsShown, 0);

  for (const int command : {ID_FILE_PRINT, ID_FILE_PRINT_DIRECT, ID_FILE_PRINT_PREVIEW}) {
    EXPECT_FALSE(frame->Router().Dispatch(command));
  }
  frame->OnPrintPage(PrintChoice::kDefaultPrinter);
  EXPECT_EQ(messages, (std::vector<CString>{u"测试用户不能打印", u"测试用户不能打印"}));
  EXPECT_EQ(PrintRequestsSent(), 0u);

  // Without a page, the result tab still hands the command to the result view, once the
  // printer is chosen and usable.
  m_app.testAccount = false;
  auto empty = MakeFrame();
  empty->SetPrintDialog([this](QPrinter* printer) {
    ++dialogsShown;
    setUpPrinter(printer);
    return true;
  });
  empty->GetTabView()->SetActiveIndex(0);
  EXPECT_TRUE(empty->Router().Dispatch(ID_PRINT_PAGE));
  EXPECT_EQ(calls, CallLog{"PrintPage"});
  EXPECT_EQ(dialogsShown, 1);
  setUpPrinter = [](QPrinter* printer) { printer->setPrinterName(QStringLiteral("orvi-removed-queue")); };
  calls.clear();
  messages.clear();
  EXPECT_TRUE(empty->Router().Dispatch(ID_PRINT_PAGE));
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(messages, std::vector<CString>{u"請確認您選擇的打印機是否可用！"});
  // On a reading tab without a page it does nothing.
  empty->GetTabView()->SetActiveIndex(1);
  calls.clear();
  EXPECT_TRUE(empty->Router().Dispatch(ID_PRINT_PAGE));
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(orvi::test::PdfPageCount(m_pdf), -1);
}

// The views' print commands print the page as 32881 does: through the dialog, straight to the
// default printer, or into the preview; the screen's page stays.
TEST_F(FramePrintTest, TheViewsPrintDirectPrintAndPreviewPrintTheSamePage) {
  const struct {
    int command;
    int dialogs;
    int pdfPages;  // -1: no file
  } cases[] = {{ID_FILE_PRINT, 1, 1}, {ID_FILE_PRINT_DIRECT, 0, 1}, {ID_FILE_PRINT_PREVIEW, 0, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    std::filesystem::remove(m_pdf);
    auto frame = FrameWithPage();
    frame->SetDefaultPrinter([this](QPrinter* printer) { PrintToPdf(printer); });
    m_fake.Script().ScriptReply(kPrintRequest, CFakeReply::Text(view_test::kTwoRowPageXml));
    const CDocumentPage* shown = frame->GetReaderDoc()->GetPage();
    dialogsShown = 0;
    int previewPages = -1;
    if (c.command == ID_FILE_PRINT_PREVIEW) {
      QTimer::singleShot(0, [&previewPages] {
        QWidget* preview = QApplication::activeModalWidget();
        ASSERT_NE(preview, nullptr);
        previewPages = preview->findChild<QPrintPreviewWidget*>()->pageCount();
        preview->close();
      });
    }
    EXPECT_TRUE(frame->Router().Dispatch(c.command));
    EXPECT_EQ(PrintRequestsSent(), 1u);
    EXPECT_EQ(dialogsShown, c.dialogs);
    EXPECT_EQ(orvi::test::PdfPageCount(m_pdf), c.pdfPages);
    EXPECT_EQ(previewPages, c.command == ID_FILE_PRINT_PREVIEW ? 1 : -1);
    EXPECT_TRUE(messages.empty()) << messages.front().ToUtf8();
    EXPECT_EQ(frame->GetReaderDoc()->GetPage(), shown);
    EXPECT_EQ(frame->GetReaderDoc()->GetCurrentPage(), u"p1");
  }
}

}  // namespace
