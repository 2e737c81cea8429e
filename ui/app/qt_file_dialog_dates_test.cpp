// The file dialog's dates in a locale of their own: a file system model's modification dates in
// the short date and time of zh_CN, zh_TW (its day period as Qt's AM/PM, not a letter B) and
// ja_JP, every other column and role as the source gives it.
#include "ui/app/qt_file_dialog_dates.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QFile>
#include <QFileSystemModel>
#include <QTest>
#include <fstream>

#include "platform/gui/gui_application.h"
#include "tests/support/test_paths.h"

namespace {

TEST(QtFileDialogDatesTest, FormatsTheModificationDatesInTheLocaleAndPassesTheRestThrough) {
  EnsureGuiApplication();
  struct Case {
    int codePage;
    const char* morning;
    const char* afternoon;
  };
  const Case cases[] = {
      {936, "2024/3/4 09:05", "2024/3/4 21:30"},
      {950, "2024/3/4 上午9:05", "2024/3/4 下午9:30"},
      {932, "2024/03/04 9:05", "2024/03/04 21:30"},
  };
  orvi::test::TempFolder folder;
  const QString morning = QString::fromStdString(folder.Join("morning.txt"));
  const QString afternoon = QString::fromStdString(folder.Join("afternoon.txt"));
  for (const QString& path : {morning, afternoon}) std::ofstream(path.toStdString()) << "x";
  for (const auto& [path, time] : {std::pair{morning, QTime(9, 5)}, std::pair{afternoon, QTime(21, 30)}}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2024, 3, 4), time), QFileDevice::FileModificationTime));
  }
  QFileSystemModel files;
  const QModelIndex root = files.setRootPath(QString::fromStdString(folder.path()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return files.rowCount(root) == 2; }));

  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    CLocaleDatesModel dates(QtLocaleOfCodePage(c.codePage), nullptr);
    dates.setSourceModel(&files);
    const QAbstractItemModelTester tester(&dates, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QModelIndex shownRoot = dates.mapFromSource(root);
    for (const auto& [path, shown] : {std::pair{morning, c.morning}, std::pair{afternoon, c.afternoon}}) {
      const QModelIndex date = dates.mapFromSource(files.index(path, 3));
      ASSERT_TRUE(date.isValid());
      EXPECT_EQ(date.parent(), shownRoot);
      EXPECT_EQ(date.data().toString().toStdString(), shown);
      EXPECT_EQ(date.siblingAtColumn(0).data(), files.index(path, 0).data());
      EXPECT_EQ(date.data(Qt::TextAlignmentRole), files.index(path, 3).data(Qt::TextAlignmentRole));
    }
  }
}

}  // namespace
