// What the dialog tests share: a widget application, a scratch program folder whose picture
// container the test fills with plain white pictures, the shipped interface texts, and every
// message box recorded instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "platform/gui/gui_application.h"
#include "storage/containers/item_store.h"
#include "tests/support/test_paths.h"
#include "ui/dialogs/program_pictures.h"
#include "ui/platform/message_sink.h"
#include "ui/platform/qt_text.h"
#include "ui/platform/ui_text.h"

// Only "localhost" resolves, so no test asks a name server.
inline std::vector<CString> LoopbackResolver(const CString& host) {
  return host == u"localhost" ? std::vector<CString>{u"127.0.0.1"} : std::vector<CString>();
}

class DialogTest : public ::testing::Test {
 protected:
  DialogTest();

  // The scratch program folder, ending in a separator.
  CString ProgramFolder() const;
  // The interface texts of the source tree, code page 936.
  CUiTexts Texts() const;
  // Writes the container with one white picture of the size per item name.
  void WritePictures(const std::vector<std::pair<CString, QSize>>& pictures) const;
  // The three pictures at their shipped sizes.
  void WriteAllPictures() const;

  std::vector<CString> m_messages;

 private:
  orvi::test::TempFolder m_folder;
  std::unique_ptr<ScopedMessagePresenter> m_presenter;
};

inline DialogTest::DialogTest() {
  EnsureGuiApplication();
  m_presenter = std::make_unique<ScopedMessagePresenter>([this](const CString& text, UINT) {
    m_messages.push_back(text);
    return IDOK;
  });
}

inline CString DialogTest::ProgramFolder() const { return FromQString(QString::fromStdString(m_folder.path() + "/")); }

inline CUiTexts DialogTest::Texts() const {
  return CUiTexts(FromQString(QString::fromStdString(orvi::test::SourceDir() + "/")), 936);
}

inline void DialogTest::WritePictures(const std::vector<std::pair<CString, QSize>>& pictures) const {
  const CString path = ProgramFolder() + kPictureContainer;
  ASSERT_TRUE(CreateItemStoreFile(STORE_KIND_SEGMENTED, path));
  std::unique_ptr<CItemStore> store = NewItemStore(STORE_KIND_SEGMENTED);
  ASSERT_EQ(store->Open(path, OPEN_READWRITE), 1);
  for (const auto& [name, size] : pictures) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "BMP"));
    std::unique_ptr<CStream> item = store->OpenItem(store->AddNamedItem(name, 1));
    ASSERT_TRUE(item);
    ASSERT_EQ(item->Write(bytes.constData(), static_cast<int>(bytes.size())), bytes.size());
  }
  ASSERT_EQ(store->Close(), 1);
}

inline void DialogTest::WriteAllPictures() const {
  WritePictures(
      {{kLoginPicture, QSize(450, 370)}, {kSplashPicture, QSize(420, 320)}, {kAboutPicture, QSize(420, 320)}});
}

// The bounding box of the pixels in area that differ from white; empty when there are none.
inline QRect InkBounds(const QImage& image, const QRect& area) {
  QRect bounds;
  const QRect inside = area.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) bounds |= QRect(x, y, 1, 1);
    }
  }
  return bounds;
}
