#pragma once
// Paints each row's progress gauge over the Progress cell of LV_DeviceArray2
// (0..100, in the row's gauge colour); other cells are drawn as usual.
#include "console/device_list.h"

#include <QColor>
#include <QStyledItemDelegate>

namespace vk::gui {

QColor GaugeColour(console::GaugeColour colour);

class GaugeDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace vk::gui
