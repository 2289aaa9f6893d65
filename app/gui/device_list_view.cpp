/*
 * A QTableView over the device list. It owns its model and a GaugeDelegate, fixes row heights, and
 * takes column widths from the presenter. RowChanged forwards to the model. RefreshColumns
 * reapplies the presenter's widths and hides any column whose width is zero or less, then shows it
 * again once its width is positive.
 */
#include "device_list_view.h"

#include "device_list_model.h"
#include "gauge_delegate.h"

#include <QFontDatabase>
#include <QHeaderView>

namespace vk::gui {

QFont ListFont() {
  // Tahoma is used when it is installed, else DejaVu Sans. The pixel size is fixed at 13, so row
  // height does not follow the font's point scaling.
  QFont font(QFontDatabase::hasFamily(QStringLiteral("Tahoma")) ? QStringLiteral("Tahoma")
                                                                 : QStringLiteral("DejaVu Sans"));
  font.setPixelSize(13);
  return font;
}

DeviceListView::DeviceListView(console::DeviceList& list, QWidget* parent)
    : QTableView(parent), list_(list), model_(new DeviceListModel(list, this)) {
  setObjectName(QStringLiteral("LV_DeviceArray2"));
  setModel(model_);
  setItemDelegate(new GaugeDelegate(this));
  setFont(ListFont());
  setShowGrid(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  setTextElideMode(Qt::ElideNone);  // cells clip, as the list always did
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Rows are the font's line height plus 3 pixels, and fixed, so every row is the same height.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 3);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // A minimum of 0 lets a column be narrower than Qt's default minimum section size, down to any
  // positive width the presenter gives.
  horizontalHeader()->setMinimumSectionSize(0);
  RefreshColumns();
}

void DeviceListView::RowChanged(int row) { model_->RowChanged(row); }

void DeviceListView::RefreshColumns() {
  for (int column = 0; column < console::kColumns; ++column) {
    const int width = list_.ColumnWidth(column);
    if (width <= 0) {
      // A column is hidden or shown only when its state differs, so repeated calls do not redo the
      // layout.
      if (!isColumnHidden(column)) hideColumn(column);
      continue;
    }
    if (isColumnHidden(column)) showColumn(column);
    if (columnWidth(column) != width) setColumnWidth(column, width);
  }
}

}  // namespace vk::gui
