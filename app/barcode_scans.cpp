#include "barcode_scans.h"

#include <cstdio>
#include <fstream>
#include <iostream>

namespace vk::app {
namespace {

// One line of scans, kept to `kMaxScanLine` characters (a longer one still
// reaches the dialog as over-long, and is refused there). Reading stops for
// good once `budget` bytes are used, so a source with no end (a device, an
// endless pipe) cannot hold the station or fill its memory.
constexpr std::size_t kMaxScanLine = 256;
constexpr std::size_t kMaxScanBytes = 1 << 20;

bool ReadScanLine(std::istream& in, std::string& line, std::size_t& budget) {
  line.clear();
  bool any = false;
  for (int c; budget > 0 && (c = in.get()) != std::char_traits<char>::eof();) {
    --budget;
    any = true;
    if (c == '\n') return true;
    if (line.size() <= kMaxScanLine) line += static_cast<char>(c);
  }
  return any && budget > 0;
}

}  // namespace

void ScanBarCodes(console::TFM_BarCode& dialog, const std::string& source) {
  dialog.FormShow();
  std::ifstream file;
  std::istream* in = nullptr;
  if (source == "-") {
    in = &std::cin;
  } else if (!source.empty()) {
    file.open(source);
    if (file) in = &file;
    else std::fprintf(stderr, "vkstation: cannot read barcodes from %s\n", source.c_str());
  }
  std::string line;
  std::size_t budget = kMaxScanBytes;
  while (in && dialog.IsOpen() && ReadScanLine(*in, line, budget)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The scanner types the serial (each key released) and ends with Enter.
    dialog.SetBarcodeInput(line);
    if (!line.empty()) dialog.EDT_BarcodeInputKeyUp(static_cast<unsigned char>(line.back()));
    dialog.EDT_BarcodeInputKeyUp(console::TFM_BarCode::kEnterKey);
    if (dialog.NextRow() >= console::TFM_BarCode::kAllRowsFilled) break;
  }
  if (in && dialog.IsOpen()) dialog.BTN_OKClick();
  if (dialog.IsOpen()) dialog.CloseOther();
}

}  // namespace vk::app
