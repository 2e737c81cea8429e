/*
 * Keeps bookmarks and emendations in an XML document and mirrors each change onto the sheets of
 * one attached page. Load supplies the document and ApplyToPage sets the page and location key
 * that most later calls depend on, so those two come first. A change to the current article passes
 * through BeginChange, updates both document and sheet, and ends in EndChange, which notifies the
 * page and saves. Deletions by location key skip BeginChange because they also work with no page
 * attached. The dirty flag stays set until the next Load, so a save that failed is tried again by
 * the next one.
 */
#include "page/marker_store.h"

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "common/date_time_text.h"
#include "common/error_log.h"
#include "common/file_util.h"
#include "common/number_text.h"
#include "common/status_codes.h"
#include "common/xml_access.h"
#include "page/page_observer.h"

namespace {

// The maxid here is the next id to hand out, so the first entry of an empty store gets id 1.
constexpr char16_t kNewMarkersFile[] = u"<markers maxid='1'></markers>";

// Returned by reference so that GetInstance can fill the pointer and ReleaseInstance can empty it
// again.
std::unique_ptr<CMarkerStore>& Instance() {
  static std::unique_ptr<CMarkerStore> instance;
  return instance;
}

// The element children of parent with that name (any name when null), in document order.
std::vector<CXmlNode> ChildElements(const CXmlNode& parent, const char16_t* name) {
  // The matches are collected before the caller sees them, so a caller may remove them from parent
  // while looping. Callers pass FindArticle's result unchecked, so a null parent has to give an
  // empty list.
  std::vector<CXmlNode> elements;
  for (const CXmlNode& child : parent.GetChildNodes()) {
    if (child.GetType() == XmlNodeType::kElement && (!name || child.GetName() == name)) elements.push_back(child);
  }
  return elements;
}

// Ids are compared as text in the form IntToText writes. With duplicate ids the first in document
// order wins; without a match the null node comes back.
CXmlNode FirstWithId(const std::vector<CXmlNode>& entries, int32_t id) {
  const CString idText = IntToText(id);
  for (const CXmlNode& entry : entries) {
    if (entry.GetAttribute(u"id") == idText) return entry;
  }
  return CXmlNode();
}

// A new element of that name appended to parent.
CXmlNode AppendElement(const CXmlNode& parent, const char16_t* name) {
  if (!parent) return CXmlNode();
  return parent.AppendChild(parent.GetOwnerDocument()->CreateElement(name));
}

// Attributes are set in list order.
void SetAttributes(const CXmlNode& element, std::initializer_list<std::pair<const char16_t*, CString>> values) {
  for (const auto& [name, value] : values) element.SetAttribute(name, value);
}

}  // namespace

CMarkerStore* CMarkerStore::GetInstance() {
  if (!Instance()) Instance() = std::make_unique<CMarkerStore>();
  return Instance().get();
}

// Saves before destroying, which gives a change whose own save failed a last try. Without an
// instance nothing is created just to be saved.
void CMarkerStore::ReleaseInstance() {
  if (Instance()) Instance()->Save();
  Instance().reset();
}

int CMarkerStore::Load(const CString& path) {
  m_path = path;
  m_asidePath.Empty();
  m_saveRefused = false;
  m_dirty = false;
  m_document = LoadXmlFile(path);
  if (m_document) return 1;
  m_document = LoadXmlString(kNewMarkersFile);
  // A null document means either a missing or an unreadable file, and this check tells them apart:
  // only an existing file has old entries to protect.
  if (!FileExists(path)) return 1;
  // The old entries are in there: never write over them. Once they are aside, the empty store
  // is written back, so that the exit sends a whole file and not the missing one.
  m_asidePath = SetFileAside(path);
  // Exactly one of the two flags ends up true. If the file was moved, the empty store is due to be
  // written; if not, writing is refused until another Load.
  m_saveRefused = m_asidePath.IsEmpty();
  m_dirty = !m_saveRefused;
  return status::kXmlDamaged;
}

bool CMarkerStore::Save() {
  // Tested before the refusal, so a store that may not write but has no changes still reports
  // success.
  if (!m_document || !m_dirty) return true;
  if (m_saveRefused) return false;
  orvi::FsStatus failure;
  if (WriteUnicodeTextFile(m_path, m_document->GetXml().view(), 1, &failure) == 1) return true;
  CErrorLog::GetInstance()->Fatal(u"the markers %s were not saved: %s", m_path, failure.Text());
  return false;
}

CXmlNode CMarkerStore::FindArticle(const CString& locationKey, bool create) {
  if (!m_document) return CXmlNode();
  // The key is bound as a variable and is not pasted into the query, so a key such as x' or '1'='1
  // is compared as plain text and matches only an article with that very id.
  CXmlNode article = m_document->SelectSingleNode(u"//article[@id = $key]", {{u"key", locationKey}});
  if (article || !create) return article;
  article = m_document->CreateElement(u"article");
  SetAttributes(article, {{u"id", locationKey}, {u"title", m_page ? m_page->GetTitle() : CString()}});
  return m_document->GetDocumentElement().AppendChild(article);
}

// Hands out the stored number and stores its successor: maxid 4 returns 4 and leaves 5, and an
// absent maxid returns 0 and leaves 1. At 2147483647 adding one would overflow, so the callers get
// -1 and refuse the add.
int32_t CMarkerStore::NextId() {
  if (!m_document) return 0;
  const CXmlNode root = m_document->GetDocumentElement();
  const int32_t id = GetXmlAttrInt(root, u"maxid");
  if (id == std::numeric_limits<int32_t>::max()) return -1;
  root.SetAttribute(u"maxid", IntToText(id + 1));
  return id;
}

int CMarkerStore::ApplyToPage(CMarkerPage* page, const CString& locationKey) {
  // Kept even when 0 is returned below: a page without an article still needs its key, because the
  // first add creates the article under it.
  m_page = page;
  m_locationKey = locationKey;
  if (!m_page || !m_document) return 0;
  const CXmlNode article = FindArticle(locationKey, false);
  if (!article) return 0;
  // Entries whose sheet is not on this page are skipped but stay in the document. Applying neither
  // marks the store changed nor notifies the page.
  for (const CXmlNode& marker : ChildElements(article, u"marker")) {
    if (CMarkerSheet* sheet = m_page->FindSheetByPageNo(marker.GetAttribute(u"page"))) {
      const auto [x, y] = TextToPair(marker.GetAttribute(u"pos"));
      sheet->AddMarker(x, y, IntToText(GetXmlAttrInt(marker, u"id")), marker.GetText(),
                       TextToDateTime(marker.GetAttribute(u"time")), false);
    }
  }
  for (const CXmlNode& emendation : ChildElements(article, u"emendation")) {
    if (CMarkerSheet* sheet = m_page->FindSheetByPageNo(emendation.GetAttribute(u"page"))) {
      sheet->SetEmendation(GetXmlAttrInt(emendation, u"row"), GetXmlAttrInt(emendation, u"pos"),
                           emendation.GetAttribute(u"source"), emendation.GetAttribute(u"target"));
    }
  }
  return 1;
}

void CMarkerStore::DetachPage(const CMarkerPage* page) {
  // The comparison keeps a late call for an earlier page from detaching the one now shown. The
  // location key stays, so document lookups such as FindMarker still work.
  if (page && page == m_page) m_page = nullptr;
}

bool CMarkerStore::BeginChange() {
  if (!m_page || !m_document) return false;
  m_dirty = true;
  return true;
}

// The result of Save is not passed on: a change returns 1 even if writing failed. The failure is
// logged, and the dirty flag makes the next change or the release write again.
void CMarkerStore::EndChange() {
  if (m_page) m_page->Notify(kEventActionDone);
  // Written at once, so that a killed reader keeps what the user confirmed.
  Save();
}

int CMarkerStore::AddMarker(const CString& pageNo, int32_t x, int32_t y, const CString& note, int64_t time) {
  if (!BeginChange()) return 0;
  int result = 1;
  // The sheet is looked up before an id is taken or an article created, so an unknown page number
  // uses up no id and leaves no empty article behind.
  if (CMarkerSheet* sheet = m_page->FindSheetByPageNo(pageNo)) {
    const int32_t id = NextId();
    // Zero is a valid id, given when the file had no maxid; only a negative one means that the ids
    // have run out.
    if (id >= 0) {
      const CXmlNode marker = AppendElement(FindArticle(m_locationKey, true), u"marker");
      SetAttributes(marker, {{u"pos", PairToText(x, y)}, {u"page", pageNo}, {u"time", DateTimeToText(time)}});
      marker.SetText(note);
      marker.SetAttribute(u"id", IntToText(id));
      sheet->AddMarker(x, y, IntToText(id), note, time, true);
    } else {
      result = 0;
    }
  }
  EndChange();
  return result;
}

int CMarkerStore::SetMarkerNote(const CString& pageNo, int32_t id, const CString& note) {
  if (!BeginChange()) return 0;
  if (CMarkerSheet* sheet = m_page->FindSheetByPageNo(pageNo)) sheet->SetMarkerContent(IntToText(id), note);
  // Sheet and document are updated independently, and either may lack the bookmark. The page
  // number must match too: id 1 on page 1 is not touched by a call for page 2.
  if (const CXmlNode marker = FindMarker(pageNo, id)) marker.SetText(note);
  EndChange();
  return 1;
}

int CMarkerStore::AddEmendation(const CString& pageNo, int32_t row, int32_t position, const CString& source,
                                const CString& target, int64_t time) {
  if (!BeginChange()) return 0;
  int result = 1;
  if (CMarkerSheet* sheet = m_page->FindSheetByPageNo(pageNo)) {
    const int32_t id = NextId();
    if (id >= 0) {
      const CXmlNode article = FindArticle(m_locationKey, true);
      // One entry per glyph and kind: the new one takes the place of the old.
      for (const CXmlNode& old : FindEmendations(pageNo, row, position, EmendationKindOf(target))) {
        article.RemoveChild(old);
      }
      const CXmlNode emendation = AppendElement(article, u"emendation");
      SetAttributes(emendation, {{u"pos", IntToText(position)},
                                 {u"page", pageNo},
                                 {u"row", IntToText(row)},
                                 {u"source", source},
                                 {u"target", target},
                                 {u"time", DateTimeToText(time)},
                                 {u"id", IntToText(id)}});
      sheet->SetEmendation(row, position, source, target);
    } else {
      result = 0;
    }
  }
  EndChange();
  return result;
}

int CMarkerStore::DeleteEmendation(const CString& pageNo, int32_t row, int32_t position) {
  if (!BeginChange()) return 0;
  const std::vector<CXmlNode> entries = EmendationsToDelete(pageNo, row, position);
  if (!entries.empty()) {
    // Duplicates go together; if one were left, the next ApplyToPage would show it again.
    for (const CXmlNode& entry : entries) entry.GetParent().RemoveChild(entry);
    if (CMarkerSheet* sheet = m_page->FindSheetByPageNo(pageNo)) {
      // The entries all share one kind, so the first speaks for them. The vector still holds the
      // nodes after their removal, so target can be read here.
      sheet->ClearEmendation(row, position, EmendationKindOf(entries.front().GetAttribute(u"target")));
    }
  }
  EndChange();
  return 1;
}

CXmlNode CMarkerStore::FindMarker(const CString& pageNo, int32_t id) {
  const CString idText = IntToText(id);
  for (const CXmlNode& marker : ChildElements(FindArticle(m_locationKey, false), u"marker")) {
    if (marker.GetAttribute(u"id") == idText && marker.GetAttribute(u"page") == pageNo) return marker;
  }
  return CXmlNode();
}

std::vector<CXmlNode> CMarkerStore::FindEmendations(const CString& pageNo, int32_t row, int32_t position,
                                                    EmendationKind kind) {
  std::vector<CXmlNode> found;
  const CString rowText = IntToText(row), positionText = IntToText(position);
  for (const CXmlNode& entry : ChildElements(FindArticle(m_locationKey, false), u"emendation")) {
    // Row and position are compared as text, so they must be stored the way IntToText writes them.
    if (entry.GetAttribute(u"pos") == positionText && entry.GetAttribute(u"row") == rowText &&
        entry.GetAttribute(u"page") == pageNo && EmendationKindOf(entry.GetAttribute(u"target")) == kind) {
      found.push_back(entry);
    }
  }
  return found;
}

std::vector<CXmlNode> CMarkerStore::EmendationsToDelete(const CString& pageNo, int32_t row, int32_t position) {
  // The order in which a glyph gives up its emendations: the replacement, then the mark.
  std::vector<CXmlNode> entries = FindEmendations(pageNo, row, position, EmendationKind::kReplacement);
  if (entries.empty()) entries = FindEmendations(pageNo, row, position, EmendationKind::kReadingMark);
  return entries;
}

CXmlNode CMarkerStore::FindEmendation(const CString& pageNo, int32_t row, int32_t position) {
  if (!m_page) return CXmlNode();
  const std::vector<CXmlNode> entries = EmendationsToDelete(pageNo, row, position);
  return entries.empty() ? CXmlNode() : entries.front();
}

// Needs a page: both callers check m_page first. It changes only the sheet, so DeleteArticle can
// run it while walking the article's children.
void CMarkerStore::RemoveFromPage(const CXmlNode& entry) {
  CMarkerSheet* sheet = m_page->FindSheetByPageNo(entry.GetAttribute(u"page"));
  if (!sheet) return;
  if (entry.GetName() == u"marker") {
    // Passing the id through a number gives the same text that ApplyToPage handed to the sheet,
    // which is what the sheet finds the marker by.
    sheet->RemoveMarker(IntToText(GetXmlAttrInt(entry, u"id")));
  } else if (entry.GetName() == u"emendation") {
    sheet->ClearEmendation(GetXmlAttrInt(entry, u"row"), GetXmlAttrInt(entry, u"pos"),
                           EmendationKindOf(entry.GetAttribute(u"target")));
  }
}

int CMarkerStore::DeleteMarkerById(const CString& locationKey, int32_t id) {
  if (!m_document) return 0;
  m_dirty = true;
  const CXmlNode article = FindArticle(locationKey, false);
  // Markers and emendations draw ids from one counter, so the search takes elements of either
  // name.
  const CXmlNode entry = FirstWithId(ChildElements(article, nullptr), id);
  if (!entry) return 0;
  const bool onScreen = m_page && locationKey == m_locationKey;
  if (onScreen) RemoveFromPage(entry);
  article.RemoveChild(entry);
  EndChange();
  return 1;
}

void CMarkerStore::DeleteArticle(const CString& locationKey) {
  if (!m_document) return;
  m_dirty = true;
  const CXmlNode article = FindArticle(locationKey, false);
  if (!article) return;
  // The key is compared as well, since another article may have entries with the same page numbers
  // and glyph positions as the page shown.
  if (m_page && locationKey == m_locationKey) {
    for (const CXmlNode& child : article.GetChildNodes()) RemoveFromPage(child);
  }
  article.GetParent().RemoveChild(article);
  EndChange();
}

CString CMarkerStore::GetPageNoAt(int32_t x, int32_t y, bool useA) {
  if (!m_page) return CString();
  const std::vector<CString> pageNos = m_page->GetSheetPageNosAt(x, y, useA);
  // Overlapping sheets make the point ambiguous: with one spanning x 400 to 800 and another 300 to
  // 500, x = 450 lies in both and gives the empty text.
  return pageNos.size() == 1 ? pageNos.front() : CString();
}

POINT CMarkerStore::ViewToPagePoint(int32_t x, int32_t y, const CPageView& view) const {
  if (!m_page || !m_document) return POINT{x, y};
  return m_page->ViewToPage(x, y, view);
}

CSelectionInfo CMarkerStore::GetSelectionInfo() {
  CSelectionInfo info;
  if (!m_page || !m_document) return info;
  const std::vector<CMarkerSelectionItem> items = m_page->GetSelection();
  // Only the last item decides whether this is a glyph selection. The items must arrive in reading
  // order, because the first and last become the start and end, and the texts are joined without
  // separators.
  if (items.empty() || !items.back().isGlyph) return info;
  info.startPage = items.front().pageNo;
  info.startRow = items.front().rowNo;
  info.startPosition = items.front().position;
  info.endPage = items.back().pageNo;
  info.endRow = items.back().rowNo;
  info.endPosition = items.back().position;
  for (const CMarkerSelectionItem& item : items) info.text += item.text;
  return info;
}

int CMarkerStore::ShowEmendation(int32_t id, bool useA) {
  if (!m_page || !m_document) return 0;
  const CXmlNode article = FindArticle(m_locationKey, false);
  if (const CXmlNode marker = FirstWithId(ChildElements(article, u"marker"), id)) {
    const auto [x, y] = TextToPair(marker.GetAttribute(u"pos"));
    // Selection goes by the stored point and not by id, so other markers at that point may be
    // selected along with it.
    m_page->SelectMarkersAt(x, y, useA);
    return 1;
  }
  if (const CXmlNode emendation = FirstWithId(ChildElements(article, u"emendation"), id)) {
    if (CMarkerSheet* sheet = m_page->FindSheetByPageNo(emendation.GetAttribute(u"page"))) {
      sheet->SelectGlyph(GetXmlAttrInt(emendation, u"row"), GetXmlAttrInt(emendation, u"pos"));
    }
    return 1;
  }
  return 0;
}
