// Packs pictures into the program's picture container, a kind-2 store of named items:
//   orvi_make_picture_store <container> <item name>=<picture file> ...
// Every picture is decoded and stored as a BMP file, so the items hold what their names say.
// The container is built beside its final name and renamed over it only when whole.
#include <QBuffer>
#include <QImage>
#include <cstdio>
#include <string>

#include "common/file_util.h"
#include "common/path_text.h"
#include "platform/file_system.h"
#include "storage/containers/item_store.h"
#include "storage/containers/stream.h"

namespace {

CString FromUtf8(const std::string& text) { return CString(QString::fromStdString(text).toStdU16String()); }

bool AddPicture(CItemStore& store, const std::string& name, const std::string& file) {
  QImage picture(QString::fromStdString(file));
  if (picture.isNull()) {
    std::fprintf(stderr, "not a picture: %s\n", file.c_str());
    return false;
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "BMP")) return false;
  const int id = store.AddNamedItem(FromUtf8(name), 1);
  std::unique_ptr<CStream> item = id < 0 ? nullptr : store.OpenItem(id);
  return item && item->Write(bytes.constData(), static_cast<int>(bytes.size())) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <container> <item name>=<picture file> ...\n", argv[0]);
    return 2;
  }
  const CString target = FromUtf8(argv[1]);
  const CString building = target + u".new";
  std::unique_ptr<CItemStore> store = NewItemStore(STORE_KIND_SEGMENTED);
  if (!CreateItemStoreFile(STORE_KIND_SEGMENTED, building) || store->Open(building, OPEN_READWRITE) != 1) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }
  for (int i = 2; i < argc; ++i) {
    const std::string pair = argv[i];
    const size_t equals = pair.find('=');
    if (equals == std::string::npos || equals == 0 ||
        !AddPicture(*store, pair.substr(0, equals), pair.substr(equals + 1))) {
      std::fprintf(stderr, "cannot add %s\n", argv[i]);
      store->Close();
      ForceDeleteFile(building);
      return 1;
    }
  }
  if (store->Close() != 1 || !orvi::GetFileSystem().Rename(ToFsPath(building), ToFsPath(target), true)) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    ForceDeleteFile(building);
    return 1;
  }
  return 0;
}
