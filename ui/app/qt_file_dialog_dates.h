// The dates of Qt's widget file dialogs in the interface language. Qt's file system model
// formats its "Date Modified" column with the system locale, which Qt reads once from the
// environment; every file dialog that shows (the reader's own, and those Qt opens itself, such
// as the print dialog's choice of a file) gets a model in front that formats that column with
// the interface language's locale. User-interface thread.
#pragma once

#include <QIdentityProxyModel>
#include <QLocale>

// The locale of an interface code page: zh_CN for 936, zh_TW for 950, ja_JP for 932; the
// system's for any other.
QLocale QtLocaleOfCodePage(int codePage);

// A QFileSystemModel as it is, but for the modification dates (column 3), formatted with a
// locale's short date and time. Any other source model passes through unchanged.
class CLocaleDatesModel : public QIdentityProxyModel {
 public:
  // Formats with locale, for good; owned by parent. The source is set with setSourceModel.
  CLocaleDatesModel(const QLocale& locale, QObject* parent);

  QVariant data(const QModelIndex& index, int role) const override;

 private:
  const QLocale m_locale;
  const QString m_format;
};

// Makes every widget file dialog shown from now on show its dates for codePage, in place of
// what an earlier call set. Nothing without an application object. A dialog of the desktop
// (not Qt's widgets) shows the desktop's own dates.
void InstallQtFileDialogDates(int codePage);
