// The interface language where the offline reader shows texts that are not its own, as a new
// user meets them at a start in Simplified or Traditional Chinese: the dates of the folder
// dialog and of Qt's own choice of the file to print to, the new-library question, the paging keys in the edit menu,
// the catalogue search's history label and the class names the server gives the result heading.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <map>
#include <memory>
#include <set>

#include "common/letter_hex.h"
#include "service/client/data_source.h"
#include "tests/end_to_end/reader_offline_fixture.h"
#include "tests/end_to_end/widget_answers.h"
#include "ui/jobs/ebook_file_dialog.h"
#include "ui/platform/qt_text.h"
#include "ui/results/html_pane.h"
#include "ui/results/result_pane.h"
#include "ui/results/result_requests.h"
#include "ui/results/search_result_view.h"
#include "ui/search/search_condition.h"
#include "ui/tree/library_node_kinds.h"
#include "ui/tree/library_tree_view.h"

namespace {

struct Language {
  const char* locale;  // of the environment the reader starts in
  int codePage;
};
constexpr Language kSimplified{"zh_CN.UTF-8", 936};
constexpr Language kTraditional{"zh_TW.UTF-8", 950};

bool HasLatinLetter(const QString& text) {
  for (const QChar c : text) {
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) return true;
  }
  return false;
}

// The menu bar's action of command, in any of its menus; null when it has none.
QAction* MenuAction(QMenuBar* bar, int command) {
  for (QAction* top : bar->actions()) {
    if (top->menu() == nullptr) continue;
    for (QAction* action : top->menu()->actions()) {
      if (action->data().toInt() == command) return action;
    }
  }
  return nullptr;
}

class InterfaceLanguageTest : public orvi::test::ReaderOfflineTest {
 protected:
  // Starts the reader in the environment's language of language, its window shown.
  CMainFrame* StartIn(const Language& language) {
    const orvi::test::ScopedVariable locale{"LC_ALL", language.locale};
    CMainFrame* frame = StartReaderShown();
    if (frame != nullptr) {
      EXPECT_EQ(m_app->GetCodePage(), language.codePage);
    }
    return frame;
  }

  // From the event loop, once a file dialog shows and lists awaited: the dates its list shows,
  // by path, into dates; then the dialog is closed.
  static void TakeFileDialogDates(const QString& awaited, std::map<QString, QString>* dates) {
    orvi::test::PollFromEventLoop([awaited, dates] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      auto* view = dialog ? dialog->findChild<QTreeView*>(QStringLiteral("treeView")) : nullptr;
      if (view == nullptr || !dialog->isVisible()) return false;
      std::map<QString, QString> listed;
      const QAbstractItemModel& model = *view->model();
      for (int row = 0; row < model.rowCount(view->rootIndex()); ++row) {
        const QString path = model.index(row, 0, view->rootIndex()).data(QFileSystemModel::FilePathRole).toString();
        listed[path] = model.index(row, 3, view->rootIndex()).data().toString();
      }
      if (listed[awaited].isEmpty()) return false;
      *dates = listed;
      dialog->reject();
      return true;
    });
  }

  // The e-book import from its menu item, the folder typed into its folder box and its browse
  // button clicked: the dates that the folder dialog lists, once it lists awaited in folder.
  std::map<QString, QString> FolderDialogDates(CMainFrame* frame, const QString& folder, const QString& awaited) {
    std::map<QString, QString> dates;
    QAction* load = MenuAction(frame->menuBar(), ID_LOAD_EBOOKS);
    if (load == nullptr) {
      ADD_FAILURE() << "no e-book import in the menus";
      return dates;
    }
    orvi::test::WhenModalShows([&](QWidget* modal) {
      auto* chooser = dynamic_cast<CEbookFileDialog*>(modal);
      ASSERT_NE(chooser, nullptr);
      chooser->FolderEdit()->setText(folder);
      TakeFileDialogDates(awaited, &dates);
      for (auto* button : chooser->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("...")) QTest::mouseClick(button, Qt::LeftButton);
      }
      chooser->reject();
    });
    load->trigger();
    return dates;
  }

  // The print dialog from its menu item (the result page at the start), printing to the file typed into its file box,
  // and Qt's own choice of that file from its browse button: the dates it lists, once it lists awaited.
  std::map<QString, QString> PrintToFileDialogDates(CMainFrame* frame, const QString& file, const QString& awaited) {
    std::map<QString, QString> dates;
    QAction* printPage = MenuAction(frame->menuBar(), ID_PRINT_PAGE);
    if (printPage == nullptr) {
      ADD_FAILURE() << "no print item in the menus";
      return dates;
    }
    orvi::test::WhenModalShows([&](QWidget* modal) {
      auto* print = qobject_cast<QPrintDialog*>(modal);
      ASSERT_NE(print, nullptr);
      auto* printers = print->findChild<QComboBox*>(QStringLiteral("printers"));
      auto* fileName = print->findChild<QLineEdit*>(QStringLiteral("filename"));
      auto* browse = print->findChild<QToolButton*>(QStringLiteral("fileBrowser"));
      if (printers == nullptr || fileName == nullptr || browse == nullptr) {
        print->reject();
        FAIL() << "the print dialog has no printer list, file box or browse button";
      }
      printers->setCurrentIndex(printers->count() - 1);  // the file printers come last
      fileName->setText(file);
      EXPECT_TRUE(browse->isEnabled());
      TakeFileDialogDates(awaited, &dates);
      QTest::mouseClick(browse, Qt::LeftButton);
      print->reject();
    });
    printPage->trigger();
    return dates;
  }
};

TEST_F(InterfaceLanguageTest, TheFileDialogsShowTheirDatesInTheInterfaceLanguage) {
  struct Case {
    Language language;
    const char* locale;
    const char* format;  // of a short date and time in that language
  };
  for (const Case& c : {Case{kSimplified, "zh_CN", "yyyy/M/d HH:mm"}, Case{kTraditional, "zh_TW", "yyyy/M/d APh:mm"}}) {
    SCOPED_TRACE(c.locale);
    CMainFrame* frame = StartIn(c.language);
    ASSERT_NE(frame, nullptr);
    const QString folder = QString::fromStdString(m_root.path());
    const QString package = folder + QStringLiteral("/package");
    const QLocale locale(QString::fromLatin1(c.locale));
    const QString expected = locale.toString(QFileInfo(package).lastModified(), c.format);
    for (const auto& [dialog, dates] :
         {std::pair{"folder", FolderDialogDates(frame, folder, package)},
          std::pair{"print to file", PrintToFileDialogDates(frame, folder + QStringLiteral("/page.pdf"), package)}}) {
      SCOPED_TRACE(dialog);
      ASSERT_EQ(dates.count(package), 1u);
      const QString shown = dates.at(package);
      EXPECT_EQ(shown.toStdString(), expected.toStdString());
      EXPECT_FALSE(HasLatinLetter(shown)) << shown.toStdString();
    }
    EXPECT_TRUE(m_messages.empty()) << m_messages[0].ToUtf8();
    ExitReader();
  }
}

// The library's question, shown by the start on an empty folder in the real message box.
TEST_F(InterfaceLanguageTest, TheNewLibraryQuestionIsInTheInterfaceLanguage) {
  struct Case {
    Language language;
    const char16_t* question;
  };
  const std::string folder = m_root.Join("empty/");
  std::filesystem::create_directories(folder);
  const orvi::test::ScopedVariable data{"ORVI_DATA_DIR", folder.c_str()};
  for (const Case& c : {Case{kSimplified, u"打不开数据库，是否建立新的空数据库?"},
                        Case{kTraditional, u"打不開資料庫，是否建立新的空資料庫?"}}) {
    SCOPED_TRACE(c.language.locale);
    const orvi::test::ScopedVariable locale{"LC_ALL", c.language.locale};
    // Every box of the start answered No as it shows, its text kept.
    std::vector<QString> boxes;
    const QObject during;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, &during, [&boxes] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      boxes.push_back(box->text());
      QAbstractButton* no = box->button(QMessageBox::No);
      QTest::mouseClick(no ? no : box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    answer.start(10);
    {
      const ScopedMessagePresenter realBoxes{MessagePresenter()};
      m_shell = std::make_unique<CReaderShell>();
      m_app = std::make_unique<COrviReaderApp>(StartMode::kOffline, m_shell.get());
      EXPECT_FALSE(m_app->InitInstance());
    }
    answer.stop();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0], ToQString(CString(c.question) + u"\n" + CString::FromUtf8(folder)));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    m_app.reset();
    m_shell.reset();
    orvi::test::ClearOfflineStart();
  }
}

// The paging keys' names beside their items of the edit menu, the label of a catalogue search in
// the search history, and the server's class names of no class and of a book in the result
// heading.
TEST_F(InterfaceLanguageTest, MenuKeysHistoryLabelsAndResultHeadingsAreInTheInterfaceLanguage) {
  struct Case {
    Language language;
    const char16_t* pageUp;
    const char16_t* pageDown;
    const char16_t* catalogueLabel;
    const char16_t* allBooks;
    const char16_t* book;
  };
  for (const Case& c :
       {Case{kSimplified, u"上翻页键", u"下翻页键", u"书目检索：[题名]:論語", u"全部图书", u"图书:論語"},
        Case{kTraditional, u"上翻頁鍵", u"下翻頁鍵", u"書目檢索：[題名]:論語", u"全部圖書", u"圖書:論語"}}) {
    SCOPED_TRACE(c.language.locale);
    CMainFrame* frame = StartIn(c.language);
    ASSERT_NE(frame, nullptr);
    for (const auto& [command, key] : {std::pair{ID_PREV_PAGE, c.pageUp}, std::pair{ID_NEXT_PAGE, c.pageDown}}) {
      QAction* item = MenuAction(frame->menuBar(), command);
      ASSERT_NE(item, nullptr) << command;
      // A menu item shows its shortcut's native text after its own text.
      EXPECT_FALSE(item->text().contains(u'\t'));
      EXPECT_EQ(item->shortcut().toString(QKeySequence::NativeText), ToQString(key));
    }

    // The search history of the per-user folder holds the searches of earlier starts.
    CDataTreeCtrl& tree = dynamic_cast<CLeftView2*>(frame->GetLeftView())->Tree();
    const auto searches = [&tree] {
      std::set<CString> labels;
      QTreeWidgetItem* root = tree.FindChildByKey(nullptr, CTreeItemKey::Number(NODE_FIXED, kSearchHistoryRoot));
      for (int i = 0; root != nullptr && i < root->childCount(); ++i) {
        labels.insert(CDataTreeCtrl::GetItemText(root->child(i)));
      }
      return labels;
    };
    const std::set<CString> before = searches();
    frame->App().GetSearchCondition().m_title = u"論語";
    orvi::test::WhenModalShows([](QWidget* dialog) { orvi::test::Click(dialog, QStringLiteral("1")); });
    ASSERT_TRUE(frame->Router().Dispatch(ID_BIBLIOGRAPHIC_SEARCH));
    std::vector<CString> added;
    for (const CString& label : searches()) {
      if (!before.contains(label)) added.push_back(label);
    }
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0], c.catalogueLabel);

    // The reader asks for no book's results; the server's page for one, as a peer may send it,
    // shown in the real pane.
    auto& view = dynamic_cast<CResultPane*>(frame->GetResultView())->View();
    CSearchCondition condition;
    condition.m_title = u"論語";
    CResultQuery query;
    query.codePage = c.language.codePage;
    query.classId = -1;
    query.expr = condition.BuildBibliographicExpression();
    query.scheme = u"NONE";  // no class
    const std::optional<CResultRequest> request = SearchResultsRequest(query);
    ASSERT_TRUE(request);
    const CString stylesheet = m_app->GetProgramFolder() + u"xslt/" + request->stylesheet;
    for (const auto& [extra, shown] :
         {std::pair{CString(), c.allBooks}, std::pair{u"book_doi~" + EncodeLetterHex(u"lunyu") + u"@", c.book}}) {
      CString html;
      ASSERT_EQ(CDataSource::RequestTransformed(request->text + extra, stylesheet, html), 0);
      view.SetResultHtml(html);
      const CString page = FromQString(view.Pane()->toPlainText());
      EXPECT_GE(page.Find(shown), 0) << page.ToUtf8();
    }
    EXPECT_TRUE(m_messages.empty()) << m_messages[0].ToUtf8();
    ExitReader();
  }
}

}  // namespace
