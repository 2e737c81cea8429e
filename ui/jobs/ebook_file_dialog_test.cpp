// The choice of e-book files: the folder's ".okb" files listed sorted with case ignored, and
// OK refused without a selection.
#include "ui/jobs/ebook_file_dialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>

#include "tests/support/fault_file_system.h"
#include "ui/jobs/import_ebooks.h"
#include "ui/jobs/job_test_fixture.h"
#include "ui/jobs/ui_texts_in_fault_fs.h"
#include "ui/platform/qt_text.h"
#include "ui/platform/ui_text.h"

namespace {

class EbookFileDialogTest : public JobTest {
 protected:
  // Three entries must stay out of the list: sub.okb is a folder, d.txt has another ending, and
  // okb has no dot. The other three differ in the case of their ending and must all be listed.
  void SetUp() override {
    m_texts = UiTextsInFaultFs(m_fs);
    m_fs.PutFolder("/books/sub.okb");
    for (const char* name : {"/books/b.okb", "/books/A.OKB", "/books/c.Okb", "/books/d.txt", "/books/okb"}) {
      m_fs.PutFile(name, "x");
    }
    m_fs.PutFolder("/empty");
  }
  static std::vector<CString> Listed(const CEbookFileDialog& dialog) {
    std::vector<CString> names;
    for (int row = 0; row < dialog.FileList()->count(); ++row) {
      names.push_back(FromQString(dialog.FileList()->item(row)->text()));
    }
    return names;
  }
  orvi::test::FaultFileSystem m_fs;
  // Declared after m_fs, so it is destroyed first and does not outlive the file system it refers
  // to.
  orvi::ScopedFileSystem m_scope{m_fs};
  CUiTexts m_texts{u"", 936};
};

TEST_F(EbookFileDialogTest, ListsTheFolderSortedWithCaseIgnoredAndGivesTheSelectedPaths) {
  CEbookFileDialog dialog(m_texts);
  dialog.FolderEdit()->setText(QStringLiteral("/books"));
  EXPECT_EQ(Listed(dialog), (std::vector<CString>{u"A.OKB", u"b.okb", u"c.Okb"}));
  // Row 2 is selected before row 0, yet the paths are expected as A.OKB and then c.Okb, in list
  // order.
  dialog.FileList()->item(2)->setSelected(true);
  dialog.FileList()->item(0)->setSelected(true);
  dialog.OverwriteBox()->setChecked(true);
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.m_paths, (std::vector<CString>{u"/books/A.OKB", u"/books/c.Okb"}));
  EXPECT_TRUE(dialog.m_overwrite);
  EXPECT_TRUE(m_shown.empty());
}

TEST_F(EbookFileDialogTest, AnEmptyOrMissingFolderListsNothingAndOkAsksForAChoice) {
  CEbookFileDialog dialog(m_texts);
  // Fills the list first, so that the empty lists below show that the old names were removed.
  dialog.FolderEdit()->setText(QStringLiteral("/books"));
  for (const char* folder : {"/empty", "/missing"}) {
    dialog.FolderEdit()->setText(QString::fromUtf8(folder));
    EXPECT_TRUE(Listed(dialog).empty()) << folder;
  }
  // Nothing can be selected in an empty list, so OK shows one message, leaves the result
  // unaccepted and fills no paths.
  dialog.accept();
  ASSERT_EQ(m_shown.size(), 1u);
  EXPECT_EQ(m_shown[0].text, u"请选择要加入的电子书");
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(dialog.m_paths.empty());
}

}  // namespace
