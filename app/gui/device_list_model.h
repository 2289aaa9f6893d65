#pragma once
// LV_DeviceArray2's rows as a Qt table model read straight from the device
// list presenter: 16 rows, 13 columns, the colour rule, and each row's gauge
// for the Progress cell's delegate. The presenter tells when a row changed.
#include "console/device_list.h"

#include <QAbstractTableModel>

namespace vk::gui {

class DeviceListModel final : public QAbstractTableModel {
 public:
  // The gauge of a row, for the Progress column: position 0..100 and colour.
  static constexpr int kGaugePositionRole = Qt::UserRole + 1;
  static constexpr int kGaugeColourRole = Qt::UserRole + 2;  // a console::GaugeColour
  static constexpr int kProgressColumn = console::kProgress + 1;

  DeviceListModel(console::DeviceList& list, QObject* parent);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  void RowChanged(int row);

 private:
  console::DeviceList& list_;
};

}  // namespace vk::gui
