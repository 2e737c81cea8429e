/*
 * Picks the picture of a library tree item while it is being painted. The model index leads to the
 * item, the keys of the item and its parent lead to a place in the strip, and the icon at that
 * place goes into the style option that Qt draws from. The places are indexes into the images
 * given to the constructor, so their order there matters.
 */
#include "ui/tree/tree_item_images.h"

#include "ui/tree/data_tree_ctrl.h"
#include "ui/tree/library_node_kinds.h"

namespace {

constexpr int kBookImage = 0;
constexpr int kClosedPageImage = 2;
constexpr int kFolderImage = 3;
constexpr int kMarkedPageImage = 4;
constexpr int kClassImage = 5;
constexpr int kHistoryImage = 7;
constexpr int kChapterImage = 14;

}  // namespace

CTreeItemImages::CTreeItemImages(CDataTreeCtrl* tree, std::vector<QPixmap> images)
    : QStyledItemDelegate(tree), m_tree(tree) {
  m_images.reserve(images.size());
  for (const QPixmap& image : images) m_images.push_back({QIcon(image), image.size()});
}

int CTreeItemImages::ImageOf(const CTreeItemKey& key, const CTreeItemKey& parentKey, bool selected) {
  switch (key.kind) {
    case NODE_FIXED: return key.number == kMarkerRoot ? kFolderImage : kHistoryImage;
    // A placeholder has no image of its own kind, so its parent's kind decides, and under a marker
    // article the selection does too.
    case NODE_PLACEHOLDER:
      if (parentKey.kind == NODE_CLASS) return kClassImage;
      if (parentKey.kind == NODE_MARKER_ARTICLE) return selected ? kFolderImage : kClosedPageImage;
      return kBookImage;
    case NODE_CLASS: return kClassImage;
    case NODE_BOOK:
    case NODE_MARKER_ITEM: return kBookImage;
    case NODE_MARKER_FOLDER: return kFolderImage;
    case NODE_MARKER_ARTICLE: return kMarkedPageImage;
    case NODE_CHAPTER:
    case NODE_SEARCH_ITEM:
    case NODE_READING_ITEM: return kChapterImage;
    default: return -1;
  }
}

void CTreeItemImages::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  const QTreeWidgetItem* item = m_tree->ItemOfIndex(index);
  if (!item) return;
  const bool selected = option->state & QStyle::State_Selected;
  const int image = ImageOf(CDataTreeCtrl::GetItemKey(item), CDataTreeCtrl::GetItemKey(item->parent()), selected);
  // Without a place in the strip the option stays as the base class filled it; a strip of 10
  // images, for instance, has no place 14 for chapters.
  if (image < 0 || image >= static_cast<int>(m_images.size())) return;
  const CImage& chosen = m_images[static_cast<size_t>(image)];
  option->icon = chosen.icon;
  // Qt draws the icon only when this feature is set.
  option->features |= QStyleOptionViewItem::HasDecoration;
  option->decorationSize = chosen.size;
}
