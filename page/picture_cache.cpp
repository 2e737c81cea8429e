/*
 * Looks a picture up by its full name, and on a miss requests it, decodes it within the bytes the
 * page has left and recolours it. GetImage owns the bookkeeping: it keeps the result and counts
 * its bytes, while LoadImage only fetches, decodes and records refusals. A failed load leaves
 * nothing behind, so the next paint tries again, unless the name was refused for its size.
 */
#include "page/picture_cache.h"

#include <algorithm>

#include "common/error_log.h"
#include "common/status_codes.h"
#include "page/display_settings.h"
#include "page/picture_reply.h"
#include "service/client/data_source.h"
#include "service/client/request_builder.h"

CString PictureRequest(const CString& name) { return u"request~ZPM_DATA@template~XML@" + RequestPair(u"doi", name); }

// Sets the fields only: pictures kept, names refused and bytes counted stay as they are, so it
// belongs before the first GetImage. The connection and settings must outlive the cache.
bool CPageImageCache::Init(CDataSource* connection, const CString& prefix, bool plain, const CDisplaySettings* settings,
                           int64_t maxBytes) {
  m_maxBytes = maxBytes;
  m_connection = connection;
  m_prefix = prefix;
  m_plain = plain;
  m_settings = settings;
  return true;
}

bool CPageImageCache::SetZoom(double zoom) {
  m_zoom = zoom;
  return true;
}

// The result holds a "/" in either case, so a second pass changes nothing: "p1" becomes "book/p1",
// which then stays. GetImage relies on this, as LoadImage applies the rule again.
CString CPageImageCache::RequestName(const CString& name) const {
  if (name.Find(u'/') >= 0) return name;
  return m_prefix + u'/' + name;
}

CPageImage* CPageImageCache::GetImage(const CString& name) {
  const CString requestName = RequestName(name);
  for (const std::unique_ptr<CPageImage>& picture : m_pictures) {
    if (picture->GetName() == requestName) return picture.get();
  }
  if (IsRefused(requestName)) return nullptr;
  auto picture = std::make_unique<CPageImage>(requestName, m_zoom, m_plain);
  CString discText;
  std::unique_ptr<CImage> bitmap = LoadImage(requestName, discText);
  if (bitmap) {
    // Counted before the move, which leaves bitmap null.
    m_pictureBytes += bitmap->GetByteCount();
    picture->SetBitmap(std::move(bitmap));
    picture->ApplyColourMode(Settings());
  } else if (!discText.IsEmpty()) {
    picture->SetDiscText(discText);
  } else {
    return nullptr;
  }
  m_pictures.push_back(std::move(picture));
  return m_pictures.back().get();
}

std::unique_ptr<CImage> CPageImageCache::LoadImage(const CString& name, CString& discText) {
  if (m_connection == nullptr) return nullptr;
  int kind = 0;
  int length = 0;
  CString contentType;
  std::unique_ptr<BYTE[]> buffer;
  const CString requestName = RequestName(name);
  // Pictures are served without a session, so the request carries no user token.
  if (m_connection->SendRequest(PictureRequest(requestName), kind, contentType, length, buffer) != 0) {
    return nullptr;
  }
  if (!buffer || length <= 0) return nullptr;
  auto image = std::make_unique<CImage>();
  // With a bound of 8,699,940 bytes and two scans of 4,349,920 kept, 100 are left, so a third scan
  // is refused.
  const int64_t left = m_maxBytes - m_pictureBytes;
  int64_t decoded = 0;
  // A disc reply also takes this branch: its status is kOk but its image is null. Its decoded size
  // stays 0, so it is not recorded as refused.
  if (ReadPictureReply(buffer.get(), static_cast<size_t>(length), image.get(), &discText, left, &decoded) !=
          status::kOk ||
      image->IsNull()) {
    // Over what the page leaves, though within what one picture may take: final for this page.
    if (decoded > left && decoded <= kMaxPictureBytes) {
      m_refused.push_back(requestName);
      CErrorLog::GetInstance()->Fatal(
          u"the picture %s was not shown: it takes %I64d bytes decoded, and the page's "
          u"pictures may take %I64d together, of which %I64d are used",
          requestName, decoded, m_maxBytes, m_pictureBytes);
    }
    return nullptr;
  }
  return image;
}

bool CPageImageCache::IsRefused(const CString& requestName) const {
  return std::find(m_refused.begin(), m_refused.end(), requestName) != m_refused.end();
}

bool CPageImageCache::RefreshColours() {
  // Pointers GetImage gave out for these pictures dangle afterwards. The byte count needs no
  // change, because pictures without a bitmap were never added to it.
  std::erase_if(m_pictures, [](const std::unique_ptr<CPageImage>& picture) { return !picture->GetBitmap(); });
  for (const std::unique_ptr<CPageImage>& picture : m_pictures) picture->ApplyColourMode(Settings());
  return true;
}

const CDisplaySettings& CPageImageCache::Settings() const {
  return m_settings ? *m_settings : *CDisplaySettings::GetInstance();
}
