#include "ui/app/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>
#include <iterator>
#include <vector>

#include "ui/platform/qt_text.h"
#include "ui/platform/ui_text.h"

namespace {

// Owned by the application object, so they go with it.
QPointer<QTranslator>& Installed() {
  static QPointer<QTranslator> translator;
  return translator;
}
QPointer<QTranslator>& InstalledSupplement() {
  static QPointer<QTranslator> translator;
  return translator;
}

// Qt's texts that its translations leave in English, with the keys of their interface texts.
struct CMissingQtText {
  const char* context;
  const char* source;
  const char16_t* key;
};
constexpr CMissingQtText kMissingQtTexts[] = {
    {"QShortcut", "PgUp", u"qt_key_PgUp"},
    {"QShortcut", "PgDown", u"qt_key_PgDown"},
    {"QAbstractFileIconProvider", "Folder", u"qt_file_type_Folder"},
};

// Answers the texts of kMissingQtTexts in one code page, and nothing else.
class CMissingQtTextTranslator : public QTranslator {
 public:
  CMissingQtTextTranslator(const CUiTexts& texts, QObject* parent) : QTranslator(parent) {
    for (const CMissingQtText& text : kMissingQtTexts) {
      m_texts.push_back(ToQString(texts.GetUiText(text.key)));
    }
  }
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char*, int) const override {
    for (size_t i = 0; i < std::size(kMissingQtTexts); ++i) {
      if (qstrcmp(context, kMissingQtTexts[i].context) == 0 && qstrcmp(source, kMissingQtTexts[i].source) == 0) {
        return m_texts[i];
      }
    }
    return QString();
  }

 private:
  std::vector<QString> m_texts;
};

}  // namespace

const char* QtTranslationLanguage(int codePage) {
  switch (codePage) {
    case 936: return "zh_CN";
    case 950: return "zh_TW";
    case 932: return "ja";
    default: return nullptr;
  }
}

bool InstallQtTranslation(int codePage, const CUiTexts& texts) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  delete Installed().data();  // their destructors take them off the application
  delete InstalledSupplement().data();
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
  // Installed last, so asked first.
  auto* supplement = new CMissingQtTextTranslator(texts, app);
  QCoreApplication::installTranslator(supplement);
  InstalledSupplement() = supplement;
  return true;
}
