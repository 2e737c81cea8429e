#include "ui/app/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace {

// Owned by the application object, so it goes with it.
QPointer<QTranslator>& Installed() {
  static QPointer<QTranslator> translator;
  return translator;
}

}  // namespace

const char* QtTranslationLanguage(int codePage) {
  switch (codePage) {
    case 936: return "zh_CN";
    case 950: return "zh_TW";
    case 932: return "ja";
    default: return nullptr;
  }
}

bool InstallQtTranslation(int codePage) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  delete Installed().data();  // its destructor takes it off the application
  const char* language = QtTranslationLanguage(codePage);
  if (!language) return false;
  auto* translator = new QTranslator(app);
  if (!translator->load(QStringLiteral("qtbase_") + QLatin1String(language),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  Installed() = translator;
  return true;
}
