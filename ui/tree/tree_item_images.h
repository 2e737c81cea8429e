// CTreeItemImages: paints each library tree item's image, chosen from the tree's strip by the
// item's kind (and its parent's) at the time it is drawn, so no item carries an image of its own
// and items inserted any way show the right one. User-interface thread only.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <vector>

#include "ui/tree/tree_item_key.h"

class CDataTreeCtrl;

class CTreeItemImages : public QStyledItemDelegate {
 public:
  CTreeItemImages(CDataTreeCtrl* tree, std::vector<QPixmap> images);

  // The place in the strip of an item's image; -1 for none.
  static int ImageOf(const CTreeItemKey& key, const CTreeItemKey& parentKey, bool selected);

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  // An icon and its size per place in the strip, made once rather than at every item's paint.
  struct CImage {
    QIcon icon;
    QSize size;
  };
  CDataTreeCtrl* m_tree;
  std::vector<CImage> m_images;
};
