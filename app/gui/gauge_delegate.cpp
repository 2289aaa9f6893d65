// The station's headers before Qt's: Qt defines "slots" as a macro.
#include "console/device_list.h"
#include "gauge_delegate.h"
#include "device_list_model.h"

#include <QPainter>

#include <algorithm>

namespace vk::gui {

// Black, and any value outside the three named enumerators, falls through to black.
QColor GaugeColour(console::GaugeColour colour) {
  switch (colour) {
    case console::GaugeColour::Blue:
      return QColor(0, 0, 255);
    case console::GaugeColour::Red:
      return QColor(255, 0, 0);
    case console::GaugeColour::Black:
      break;
  }
  return QColor(0, 0, 0);
}

void GaugeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyledItemDelegate::paint(painter, option, index);
  if (index.column() != DeviceListModel::kProgressColumn) return;
  // Clamped so that a bad model value neither overfills the bar nor draws backwards.
  const int position = std::clamp(index.data(DeviceListModel::kGaugePositionRole).toInt(), 0, 100);
  const auto colour = static_cast<console::GaugeColour>(index.data(DeviceListModel::kGaugeColourRole).toInt());
  // The gauge's own width and the row's height less two; never wider than
  // the cell.
  QRect bar(option.rect.left(), option.rect.top(), std::min(console::kGaugeWidth, option.rect.width()),
            option.rect.height() - 2);
  // A cell this small leaves no inner area once the one-pixel border is drawn, so nothing is
  // painted.
  if (bar.width() <= 2 || bar.height() <= 2) return;
  painter->save();
  painter->setPen(QColor(160, 160, 160));
  painter->setBrush(QColor(240, 240, 240));
  painter->drawRect(bar.adjusted(0, 0, -1, -1));
  const QRect inner = bar.adjusted(1, 1, -1, -1);
  // Integer division rounds down: an inner width of 98 at position 37 fills 98 * 37 / 100 = 36
  // pixels.
  const int filled = inner.width() * position / 100;
  if (filled > 0) painter->fillRect(QRect(inner.left(), inner.top(), filled, inner.height()), GaugeColour(colour));
  painter->restore();
}

}  // namespace vk::gui
