/*
 * Presents the device list presenter to Qt views as a fixed table of kRows by kColumns. Each cell
 * is read from the presenter when asked for, and the model keeps no data of its own. Column 0
 * holds the row caption, and column c holds cells[c - 1]. The Progress column gives no text but
 * exposes its gauge through two custom roles. RowChanged is how changes in the presenter reach the
 * attached views.
 */
#include "device_list_model.h"

#include <QApplication>
#include <QPalette>

namespace vk::gui {

DeviceListModel::DeviceListModel(console::DeviceList& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list) {}

// The table is flat: a valid parent has no children, so no tree is ever built.
int DeviceListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : console::kRows; }

int DeviceListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : console::kColumns;
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const {
  const int row = index.row();
  const int column = index.column();
  if (!index.isValid() || row < 0 || row >= console::kRows || column < 0 || column >= console::kColumns) {
    return {};
  }
  const console::ListRow& item = list_.Row(row);
  switch (role) {
    case Qt::DisplayRole:
      if (column == 0) return QString::fromStdString(item.caption);
      if (column == kProgressColumn) return {};  // the gauge covers it
      // Sub-item columns are shifted by one: column 3 reads cells[2].
      return QString::fromStdString(item.cells[static_cast<std::size_t>(column - 1)]);
    case kGaugePositionRole:
      return item.gauge.position;
    case kGaugeColourRole:
      return static_cast<int>(item.gauge.colour);
    case Qt::BackgroundRole:
    case Qt::ForegroundRole:
      // Column 0 is the item itself, drawn as the list draws it; the
      // sub-items follow the list's colour rule.
      if (column == 0 || list_.CellUsesDefaultColours(row, column)) return {};
      // Any other cell takes the application palette's window colours, not the base colours a
      // table uses by default.
      return QApplication::palette().color(role == Qt::BackgroundRole ? QPalette::Window : QPalette::WindowText);
    default:
      return {};
  }
}

QVariant DeviceListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= console::kColumns) {
    return {};
  }
  return QString::fromLatin1(console::kListColumns[static_cast<std::size_t>(section)].caption);
}

Qt::ItemFlags DeviceListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void DeviceListModel::RowChanged(int row) {
  if (row < 0 || row >= console::kRows) return;
  // The whole row is reported as changed, from column 0 to the last, so the gauge and every cell
  // are repainted.
  emit dataChanged(index(row, 0), index(row, console::kColumns - 1));
}

}  // namespace vk::gui
