#include "ui/history/history_list.h"

#include <climits>
#include <cstddef>
#include <utility>

#include "common/error_log.h"
#include "common/file_util.h"
#include "common/letter_hex.h"
#include "common/xml_access.h"
#include "common/xml_escape.h"
#include "platform/fs_status.h"
#include "platform/utf.h"

namespace {

// The reading history opens a location so that the page of its first hit shows.
constexpr ScrollRequest kReopenScrollRequest = ScrollRequest::kPlaceFromHistory;
constexpr MatchOperation kReopenHitChoice = MatchOperation::kFirst;

constexpr int kNodeTextCharacters = 50;

std::unique_ptr<CHistoryList>& Instance(int which) {
  static std::unique_ptr<CHistoryList> lists[2];
  return lists[which];
}

// A title as an attribute value that reads back unchanged: what XML cannot hold at all is
// dropped, TAB, CR and LF become character references so that attribute normalisation keeps them.
CString AttributeText(const CString& text) { return EscapeXmlAttribute(RemoveNonXmlUnits(text)); }

// A location title from the library tree is the class path, "//" and the book and chapter; the
// list shows the part after the first "//", unless the title starts with it, and the page read.
CString ShortenedTitle(HistoryType type, const CString& title, int pageNumber) {
  if (type != HISTORY_LOCATION) return title;
  const int cut = title.Find(u"//");
  const CString shortened = cut > 0 ? title.Mid(cut + 2) : title;
  return pageNumber > 0 ? FormatText(u"%s 第%d页", shortened, pageNumber) : shortened;
}

}  // namespace

CString CHistoryItem::ToXml() const {
  return FormatText(u"<item id='%d' type='%d' title='%s' classify='%s' condition='%s' />", id, static_cast<int>(type),
                    AttributeText(title), AttributeText(classify), EncodeLetterHex(condition));
}

CHistoryList::CHistoryList(int which) : m_which(which) {}

CHistoryList* CHistoryList::GetInstance(int which) {
  if (which != kSearchHistory && which != kReadingHistory) return nullptr;
  std::unique_ptr<CHistoryList>& list = Instance(which);
  if (!list) list = std::make_unique<CHistoryList>(which);
  return list.get();
}

void CHistoryList::ReleaseInstances() {
  Instance(kSearchHistory).reset();
  Instance(kReadingHistory).reset();
}

void CHistoryList::RaiseNextId(int id) {
  // A damaged file's INT_MAX would make the counter overflow; it stays at the top instead.
  if (id >= s_nextId) s_nextId = id == INT_MAX ? INT_MAX : id + 1;
}

bool CHistoryList::Load(const CString& path) {
  m_items.clear();
  m_path = path;
  m_notice = HistoryLoadNotice::kNone;
  m_asidePath.Empty();
  // A file over the bound is not parsed at all: reading and keeping it is what must not happen.
  const CXmlDocumentPtr document = GetFileLength(path) <= kMaxHistoryFileBytes ? LoadXmlFile(path) : nullptr;
  if (!document || document->GetDocumentElement().GetName() != u"items") {
    // The user's histories may be in there: never write over them.
    if (FileExists(path)) SetAside();
    return true;
  }
  for (const CXmlNode& element : document->SelectNodes(u"//item")) {
    CHistoryItem item;
    item.id = GetXmlAttrInt(element, u"id");
    item.type = static_cast<HistoryType>(GetXmlAttrInt(element, u"type"));  // kept whatever it is
    item.title = element.GetAttribute(u"title");
    item.classify = element.GetAttribute(u"classify");
    item.condition = DecodeLetterHex(element.GetAttribute(u"condition"));
    RaiseNextId(item.id);
    m_items.push_back(std::move(item));
  }
  if (TrimToBounds()) {
    m_notice = HistoryLoadNotice::kCut;
    // Written cut at once, so that the next start does not cut and say so again.
    Save();
  }
  return true;
}

void CHistoryList::SetAside() {
  m_asidePath = SetFileAside(m_path);
  m_notice = m_asidePath.IsEmpty() ? HistoryLoadNotice::kNotMoved : HistoryLoadNotice::kSetAside;
}

bool CHistoryList::TrimToBounds() {
  // The file holds the byte-order mark, "<items>", the elements and "</items>", 2 bytes a unit.
  int64_t bytes = 2 + 2 * 15;
  size_t first = m_items.size();
  while (first > 0 && m_items.size() - first < static_cast<size_t>(kMaxHistoryItems)) {
    bytes += 2 * int64_t{m_items[first - 1].ToXml().GetLength()};
    if (bytes > kMaxHistoryFileBytes) break;
    --first;
  }
  if (first == 0) return false;
  m_items.erase(m_items.begin(), m_items.begin() + static_cast<std::ptrdiff_t>(first));
  return true;
}

CString CHistoryList::ToXml() const {
  CString xml = u"<items>";
  for (const CHistoryItem& item : m_items) xml += item.ToXml();
  xml += u"</items>";
  return xml;
}

bool CHistoryList::Save() const {
  if (m_path.IsEmpty() || m_notice == HistoryLoadNotice::kNotMoved) return false;
  orvi::FsStatus failure;
  if (WriteUnicodeTextFile(m_path, ToXml().view(), 1, &failure) == 1) return true;
  CErrorLog::GetInstance()->Fatal(u"the history %s was not saved: %s", m_path, failure.Text());
  return false;
}

int CHistoryList::Add(HistoryType type, const CString& condition, const CString& title, int pageNumber) {
  CHistoryItem item{0, type, ShortenedTitle(type, title, pageNumber), title, condition};
  for (const CHistoryItem& old : m_items) {
    if (old.type == item.type && old.condition == item.condition && old.title == item.title) return 1;
  }
  item.id = s_nextId;
  RaiseNextId(item.id);
  m_items.push_back(std::move(item));
  if (type == HISTORY_LOCATION && GetCount() > kMaxReadingItems) m_items.erase(m_items.begin());
  TrimToBounds();
  return Save() ? 1 : 0;
}

bool CHistoryList::Clear() {
  m_items.clear();
  return Save();
}

int CHistoryList::SelectItem(int id, CHistoryFrame* frame) const {
  if (!frame) return 1;
  for (const CHistoryItem& item : m_items) {
    if (item.id != id) continue;
    if (m_which == kSearchHistory) {
      frame->ShowSearchAgain(item.condition);
      frame->ActivateTab(0);
    } else {
      if (CHistoryDocument* document = frame->GetReaderDoc()) {
        document->OpenLocation(item.classify, item.condition, kReopenScrollRequest, kReopenHitChoice);
      }
      frame->PostReapplyView();
    }
  }
  return 1;
}

int CHistoryList::FindByCondition(const CString& text) const {
  for (int i = 0; i < GetCount(); ++i) {
    if (m_items[i].condition == text) return i;
  }
  return -1;
}

CString CHistoryList::GetItemTitle(int index) const { return InRange(index) ? m_items[index].title : CString(); }

int CHistoryList::GetItemId(int index) const { return InRange(index) ? m_items[index].id : -1; }

std::vector<const CHistoryList*> LoadHistories(const CString& userFolder) {
  std::vector<const CHistoryList*> noticed;
  using ListFile = std::pair<int, const char16_t*>;
  for (const auto& [which, file] :
       {ListFile{kReadingHistory, kReadingHistoryFile}, ListFile{kSearchHistory, kSearchHistoryFile}}) {
    CHistoryList* list = CHistoryList::GetInstance(which);
    list->Load(userFolder + file);
    if (list->GetLoadNotice() != HistoryLoadNotice::kNone) noticed.push_back(list);
  }
  return noticed;
}

const char16_t* HistoryNoticeTextKey(HistoryLoadNotice notice) {
  switch (notice) {
    case HistoryLoadNotice::kSetAside: return u"history_set_aside";
    case HistoryLoadNotice::kNotMoved: return u"history_not_moved";
    case HistoryLoadNotice::kCut: return u"history_cut";
    case HistoryLoadNotice::kNone: break;
  }
  return nullptr;
}

const CString& HistoryNoticeFile(const CHistoryList& list) {
  return list.GetLoadNotice() == HistoryLoadNotice::kSetAside ? list.GetAsidePath() : list.GetPath();
}

CString HistoryNodeText(const CString& title) {
  const std::u16string_view text = title.view();
  size_t end = 0;
  for (int characters = 0; end < text.size() && characters < kNodeTextCharacters; ++characters) {
    const bool pair = orvi::IsHighSurrogateUnit(text[end]) && end + 1 < text.size() &&
                      orvi::IsLowSurrogateUnit(text[end + 1]);
    end += pair ? 2 : 1;
  }
  return end < text.size() ? CString(text.substr(0, end)) + u"..." : title;
}
