#include "ui/app/qt_file_dialog_dates.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QPointer>

#include "ui/app/qt_translations.h"

namespace {

constexpr int kDateColumn = 3;  // QFileSystemModel's "Date Modified"

// The locale's short date and time format, with CLDR's flexible day period "B" (zh_TW has it),
// which Qt's formatter does not know and would show as a Latin letter, taken as Qt's AM/PM.
QString ShortDateTimeFormat(const QLocale& locale) {
  const QString cldr = locale.dateTimeFormat(QLocale::ShortFormat);
  QString format;
  bool quoted = false;
  for (const QChar c : cldr) {
    if (c == u'\'') quoted = !quoted;
    format += !quoted && c == u'B' ? QStringLiteral("AP") : QString(c);
  }
  return format;
}

// Gives every file dialog that shows the dates of one locale.
class CFileDialogDates : public QObject {
 public:
  CFileDialogDates(const QLocale& locale, QObject* parent) : QObject(parent), m_locale(locale) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    auto* dialog = qobject_cast<QFileDialog*>(watched);
    // One shown before has its dates already; a proxy of another kind is left alone.
    if (dialog == nullptr || dialog->proxyModel() != nullptr) return false;
    auto* dates = new CLocaleDatesModel(m_locale, dialog);
    dialog->setProxyModel(dates);
    if (dialog->proxyModel() != dates) delete dates;  // a dialog of the desktop takes none
    return false;
  }

 private:
  QLocale m_locale;
};

QPointer<CFileDialogDates>& Installed() {
  static QPointer<CFileDialogDates> filter;
  return filter;
}

}  // namespace

QLocale QtLocaleOfCodePage(int codePage) {
  const char* language = QtTranslationLanguage(codePage);
  return language ? QLocale(QLatin1String(language)) : QLocale::system();
}

CLocaleDatesModel::CLocaleDatesModel(const QLocale& locale, QObject* parent)
    : QIdentityProxyModel(parent), m_locale(locale), m_format(ShortDateTimeFormat(locale)) {}

QVariant CLocaleDatesModel::data(const QModelIndex& index, int role) const {
  const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
  if (files == nullptr || role != Qt::DisplayRole || index.column() != kDateColumn) {
    return QIdentityProxyModel::data(index, role);
  }
  const QDateTime modified = files->lastModified(mapToSource(index));
  return modified.isValid() ? m_locale.toString(modified, m_format) : QString();
}

void InstallQtFileDialogDates(int codePage) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  delete Installed().data();  // its destructor takes it off the application
  auto* filter = new CFileDialogDates(QtLocaleOfCodePage(codePage), app);
  app->installEventFilter(filter);
  Installed() = filter;
}
