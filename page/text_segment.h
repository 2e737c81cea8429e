// A segment: a run of text inside a row that shares one layout box from the page XML, body text
// ("B") or a note (any other kind). Its children are the glyphs (and emphasis marks) that the
// character layout creates; it keeps the match runs that layout finds and registers them with the
// root when the page is finished. User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "page/page_element.h"
#include "page/page_root.h"
#include "platform/xml_document.h"
#include "storage/fulltext/hit_list.h"

class CTextSegment : public CElementContainer {
 public:
  // "type", "char_pos", "image_pos" and "page" give those texts; other names as the base.
  CString GetAttribute(const CString& name) const override;
  // The children's texts; a note is bracketed by "〖" and "〗", and a note that contributes
  // nothing leaves no brackets.
  CString GetText(bool selectedOnly) const override;
  int32_t Accept(CElementVisitor& visitor) override;
  int32_t GetType() const override { return kElementSegment; }
  // Kind 2 flows the children left to right standing on the baseline dy; kind 3 registers the
  // match runs with the root (the children get no kind-3 call).
  bool Arrange(int32_t kind, int32_t dx, int32_t dy, int32_t mode) override;

  const CString& GetKind() const { return m_kind; }
  bool IsNote() const { return m_kind != u"B"; }
  int32_t GetMaxHeight() const { return m_maxHeight; }
  // Source position of the first character; -1 while unknown.
  int32_t GetStartPosition() const { return m_startPosition; }
  void SetStartPosition(int32_t position) { m_startPosition = position; }
  const std::vector<CMatchEntry>& GetMatchEntries() const { return m_matches; }
  // A run of count children from the first one.
  void AddMatchEntry(CPageElement* first, int32_t count) { m_matches.push_back(CMatchEntry{first, count}); }

 private:
  friend std::unique_ptr<CTextSegment> CreateTextSegment(bool, const CXmlNode&, int32_t*, const CHitList&);

  std::vector<CMatchEntry> m_matches;
  CString m_pictureExtent;      // "image_pos"
  CString m_pictureBoundaries;  // "char_pos"
  CString m_pageMark;           // "page"
  CString m_kind;               // "type"
  int32_t m_maxHeight = 0;
  int32_t m_startPosition = -1;
};

// The segment of a "segment" node with its rectangles and attributes. The character layout of
// its content (glyphs, notes, marks, match runs from the hits, the running source position) is
// the segment layout's and plugs in here; until then the segment has no children and
// *runningPosition stays as it was.
std::unique_ptr<CTextSegment> CreateTextSegment(bool horizontal, const CXmlNode& node, int32_t* runningPosition,
                                                const CHitList& hits);
