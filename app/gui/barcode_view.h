#pragma once
// TFM_BarCode in Qt: the barcode serial-number dialog over its presenter,
// shown modally until the presenter closes it.
#include "console/barcode_dialog.h"

class QWidget;

namespace vk::gui {

// Starts a showing (FormShow), then shows the dialog over `parent` (may be
// null) and returns once the operator has closed it; the entry is read from
// the presenter afterwards.
void ShowBarCodeDialog(console::TFM_BarCode& dialog, QWidget* parent);

}  // namespace vk::gui
