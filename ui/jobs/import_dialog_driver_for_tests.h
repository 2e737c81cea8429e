// Test support of the e-book import command: a driver that acts in its dialogs as each one shows.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTimer>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "ui/jobs/ebook_file_dialog.h"
#include "ui/jobs/progress_dialog.h"
#include "ui/jobs/result_dialog.h"
#include "ui/platform/qt_text.h"

// The report's rows: the file's path to its text.
using Rows = std::map<CString, CString>;

// Acts in the job's dialogs as each one shows: the chooser takes the folder, the names and the
// overwrite choice, the progress dialog's texts are kept and one action runs when a text first
// holds the trigger (the worker waits while its message is handled, so the action falls between
// two of its steps), and the report's rows are read as the list shows them. On the GUI thread.
class CDialogDriver : public QObject {
 public:
  CDialogDriver() { qApp->installEventFilter(this); }
  ~CDialogDriver() override { qApp->removeEventFilter(this); }

  QString folder = QStringLiteral("/upload");
  std::vector<QString> names;
  bool overwrite = false;
  QString trigger;
  std::function<void(CProgressDialog&)> action;
  std::vector<CString> shown;
  Rows report;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    if (auto* chooser = dynamic_cast<CEbookFileDialog*>(watched)) {
      QTimer::singleShot(0, chooser, [this, chooser] { Choose(*chooser); });
    } else if (auto* progress = dynamic_cast<CProgressDialog*>(watched)) {
      Watch(*progress);
    } else if (auto* result = dynamic_cast<CResultDialog*>(watched)) {
      QTimer::singleShot(0, result, [this, result] { Read(*result); });
    }
    return false;
  }

 private:
  void Choose(CEbookFileDialog& chooser) {
    chooser.FolderEdit()->setText(folder);
    for (const QString& name : names) {
      const QList<QListWidgetItem*> found = chooser.FileList()->findItems(name, Qt::MatchExactly);
      EXPECT_EQ(found.size(), 1) << name.toStdString();
      for (QListWidgetItem* item : found) item->setSelected(true);
    }
    chooser.OverwriteBox()->setChecked(overwrite);
    chooser.accept();
  }
  void Watch(CProgressDialog& progress) {
    auto* text = progress.findChild<QPlainTextEdit*>(QString::number(CProgressDialog::kText));
    connect(text, &QPlainTextEdit::textChanged, this, [this, text, &progress] {
      shown.push_back(FromQString(text->toPlainText()));
      if (action && !trigger.isEmpty() && text->toPlainText().contains(trigger)) std::exchange(action, {})(progress);
    });
  }
  void Read(CResultDialog& result) {
    const QTableWidget& list = *result.m_list;
    EXPECT_EQ(list.columnCount(), 2);
    for (int row = 0; row < list.rowCount(); ++row) {
      report[FromQString(list.item(row, 0)->text())] = FromQString(list.item(row, 1)->text());
    }
    result.accept();
  }
};
