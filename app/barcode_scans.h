#pragma once
// The barcode dialog as a scanner fills it on the command line.
#include <string>

#include "console/barcode_dialog.h"

namespace vk::app {

// One serial per line of `source` (a file, or "-" for standard input), each
// ended with Enter, then "OK". Without scans the dialog is closed unfinished.
void ScanBarCodes(console::TFM_BarCode& dialog, const std::string& source);

}  // namespace vk::app
