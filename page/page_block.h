// The blocks of a sheet, one per "block" element of the page XML: text blocks of horizontal
// ("htext") or vertical ("vtext") rows, tables and pictures. User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "page/page_element.h"
#include "platform/xml_document.h"
#include "storage/fulltext/hit_list.h"

class CPageBlock : public CElementContainer {
 public:
  // "type" stores the block kind; every other name is ignored. Returns 1.
  int32_t SetAttribute(const CString& name, const CString& value) override;
  // "type" and "direction" give those texts, other names as the base.
  CString GetAttribute(const CString& name) const override;
  int32_t Accept(CElementVisitor& visitor) override;
  ElementType GetType() const override { return kElementBlock; }
  // Kind 2 stacks the children top to bottom at dx; the block is 20 wider than the widest.
  bool Arrange(ArrangeKind kind, int32_t dx, int32_t dy, int32_t mode) override;

  const CString& GetDirection() const { return m_direction; }
  void SetDirection(const CString& direction) { m_direction = direction; }
  // False when "ignoreline" is 1: neither the block's frame nor its row lines are drawn.
  bool GetDrawFrame() const { return m_drawFrame; }
  void SetDrawFrame(bool drawFrame) { m_drawFrame = drawFrame; }

 protected:
  explicit CPageBlock(const char16_t* type) : m_type(type) {}

 private:
  bool m_drawFrame = true;
  CString m_type;
  CString m_direction;
};

class CTextBlock : public CPageBlock {
 public:
  // Nothing in the picture-block pass; in the frame pass the outline and the rows' separator
  // lines unless "ignoreline" is 1; the rows draw every other pass.
  int32_t Draw(CDC* dc, const RECT& clip, int32_t pass, int32_t flags) override;
  // The rows' texts; with the direction "↓" reversed character by character.
  CString GetText(bool selectedOnly) const override;
  int32_t Accept(CElementVisitor& visitor) override;

 protected:
  using CPageBlock::CPageBlock;
};

class CHTextBlock : public CTextBlock {
 public:
  CHTextBlock() : CTextBlock(u"htext") {}
  int32_t Accept(CElementVisitor& visitor) override;
};

class CVTextBlock : public CTextBlock {
 public:
  CVTextBlock() : CTextBlock(u"vtext") {}
  int32_t Accept(CElementVisitor& visitor) override;
};

class CTableBlock : public CPageBlock {
 public:
  CTableBlock() : CPageBlock(u"table") {}
  // Draws nothing.
  int32_t Draw(CDC* dc, const RECT& clip, int32_t pass, int32_t flags) override;
  int32_t Accept(CElementVisitor& visitor) override;
};

class CImageBlock : public CPageBlock {
 public:
  explicit CImageBlock(const CString& pictureName) : CPageBlock(u"image"), m_pictureName(pictureName) {}
  // The picture, in the picture-block pass only, unless a single emended character covers the
  // block (more than half of it each way): the reader has put text in place of the picture.
  // 0 in other passes and when the picture cannot be loaded.
  int32_t Draw(CDC* dc, const RECT& clip, int32_t pass, int32_t flags) override;
  int32_t Accept(CElementVisitor& visitor) override;
  // Kind 2 puts rectangle B's top-left corner at (dx, dy), keeping its size.
  bool Arrange(ArrangeKind kind, int32_t dx, int32_t dy, int32_t mode) override;

  const CString& GetPictureName() const { return m_pictureName; }

 private:
  CString m_pictureName;
};

// The block of a "block" node, or null when its "type" is none of "image", "table", "vtext" and
// "htext". hits go to the rows' segments.
std::unique_ptr<CPageBlock> CreatePageBlock(const CXmlNode& node, const CHitList& hits);
