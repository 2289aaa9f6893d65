#pragma once
// LV_DeviceArray2: the station's 16-row device list as the operator sees it,
// a read-only grid with whole-row selection over the device list presenter,
// each row's gauge painted in its Progress cell.
#include "console/device_list.h"

#include <QTableView>

namespace vk::gui {

class DeviceListModel;

// Tahoma where the machine has it, else DejaVu Sans; 13 pixels high.
QFont ListFont();

class DeviceListView final : public QTableView {
 public:
  DeviceListView(console::DeviceList& list, QWidget* parent);

  // A row's cells or gauge changed.
  void RowChanged(int row);
  // Column widths from the presenter (a width of 0 hides the column).
  void RefreshColumns();
  DeviceListModel& Model() { return *model_; }

 private:
  console::DeviceList& list_;
  DeviceListModel* model_;
};

}  // namespace vk::gui
