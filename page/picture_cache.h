// CPageImageCache: the pictures of one page, owned by its root. A picture is fetched from the
// library service by name on first use, decoded in memory and kept until the page is replaced;
// a name that fails to load is asked for again on the next use. A picture kept on a disc is
// kept without a bitmap (its prompt is drawn from its disc text) until RefreshColours drops it.
// The decoded pictures of a page together take at most its byte bound: a picture beyond it is
// refused before it is decoded, said once in the error log, and not asked for again.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "page/page_image.h"
#include "platform/cstring.h"

class CDataSource;
class CDisplaySettings;

// The bytes the decoded pictures of one page may take together: two colour pictures of CImage's
// largest, or some sixty 600-dpi 1-bit A4 scans.
constexpr int64_t kMaxPagePictureBytes = int64_t{256} << 20;

// The token-less request of a picture: "request~ZPM_DATA@template~XML@doi~<name>@", the name
// escaped so that it stays one value whatever it holds.
CString PictureRequest(const CString& name);

class CPageImageCache {
 public:
  CPageImageCache() = default;
  CPageImageCache(const CPageImageCache&) = delete;
  CPageImageCache& operator=(const CPageImageCache&) = delete;

  // connection (not owned, may be null: nothing loads) sends the requests; prefix, the book's
  // DOI, goes before names without "/"; plain (printing) colours 1-bit pictures black on
  // white. settings give the colour mode and colours (not owned); null means the process-wide
  // settings. maxBytes bounds the page's decoded pictures together. Always true.
  bool Init(CDataSource* connection, const CString& prefix, bool plain, const CDisplaySettings* settings = nullptr,
            int64_t maxBytes = kMaxPagePictureBytes);
  // The zoom handed to pictures made from now on. Always true.
  bool SetZoom(double zoom);
  double GetZoom() const { return m_zoom; }

  // The name as requested: prefix + "/" + name when it holds no "/", else as it is.
  CString RequestName(const CString& name) const;
  // The picture of the name (after the prefix rule): the one kept, or a newly loaded one
  // (recoloured), or a bitmap-less one for a disc reply; null when it cannot be loaded or was
  // refused for the page's byte bound.
  CPageImage* GetImage(const CString& name);
  // Requests and decodes the picture of the name (after the prefix rule). Null when the
  // request fails or the reply holds no picture; a disc reply's text then goes to discText.
  // A picture over what the page's bound leaves is refused: null, the name then remembered.
  std::unique_ptr<CImage> LoadImage(const CString& name, CString& discText);
  // What the decoded pictures kept take together.
  int64_t GetPictureBytes() const { return m_pictureBytes; }
  // Recolours every picture again (after the display settings changed) and drops the pictures
  // kept on a disc, so the next use asks for them again. Always true.
  bool RefreshColours();

 private:
  const CDisplaySettings& Settings() const;

  bool IsRefused(const CString& requestName) const;

  std::vector<std::unique_ptr<CPageImage>> m_pictures;  // in loading order
  std::vector<CString> m_refused;                       // names over the page's byte bound
  int64_t m_maxBytes = kMaxPagePictureBytes;
  int64_t m_pictureBytes = 0;
  CString m_prefix;
  CDataSource* m_connection = nullptr;
  double m_zoom = 1.0;
  bool m_plain = false;
  const CDisplaySettings* m_settings = nullptr;
};
