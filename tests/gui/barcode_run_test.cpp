// A run with barcode input on, through the window: "Start MP" opens the
// barcode dialog, a scanner types one serial per drive (Enter after each,
// once twice), "OK" starts the run, and each drive gets its serial.
#include "main_window_fixture.h"

#include "../station/station_builder.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fstream>

namespace vk::gui::testing {
namespace {

std::string SerialOfRecord(const std::array<std::uint8_t, 1024>& record) {
  std::string serial(record.begin() + 24, record.begin() + 44);
  while (!serial.empty() && serial.back() == ' ') serial.pop_back();
  return serial;
}

TEST_F(MainWindowTest, BarCodeScansStartTheRunWithThoseSerials) {
  // Three drives on their own ports.
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string stationFile = folder.filePath("three.json").toStdString();
  std::ofstream(stationFile) << vk::testing::Station({vk::testing::kSystemDisk, vk::testing::NvmeDisk(1, 2),
                                                      vk::testing::NvmeDisk(2, 3), vk::testing::NvmeDisk(3, 4)});
  Start("[SYSTEM]\r\nInitTime=3600\r\nShowBarCode=1\r\nShowDonotPoweroff=1\r\n[MP2]\r\nEnableBarCode=1\r\n"
        "EnableDonotPoweroff=1\r\n",
        false, stationFile);
  ASSERT_EQ(Station().Run().AttachedCount(), 3);

  // The scanner, once the dialog is up.
  bool scanned = false;
  QTimer scanner;
  QObject::connect(&scanner, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (scanned || !dialog || dialog->objectName() != "TFM_BarCode") return;
    scanned = true;
    auto* edit = dialog->findChild<QLineEdit*>("EDT_BarcodeInput");
    ASSERT_NE(edit, nullptr);
    for (const char* serial : {"SCAN0001", "SCAN0002", "SCAN0003"}) {
      QTest::keyClicks(edit, serial);
      QTest::keyClick(edit, Qt::Key_Return);
      if (std::string(serial) == "SCAN0002") QTest::keyClick(edit, Qt::Key_Return);  // a double Enter
    }
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
      if (button->text() == "OK") QTest::mouseClick(button, Qt::LeftButton);
    }
  });
  scanner.start(10);

  QTest::mouseClick(Find<QPushButton>("BTN_Start"), Qt::LeftButton);
  scanner.stop();
  ASSERT_TRUE(scanned) << "the barcode dialog never opened";
  ASSERT_TRUE(Station().Run().RunActive()) << "the entry did not start the run";
  ASSERT_TRUE(ServeUntil([this] { return !Station().Run().RunActive(); }));

  for (int disk = 1; disk <= 3; ++disk) {
    SCOPED_TRACE(disk);
    const auto record = machine_->LastLsInfoRecord(disk);
    ASSERT_TRUE(record);
    EXPECT_EQ(SerialOfRecord(*record), "SCAN000" + std::to_string(disk));
    EXPECT_EQ(Station().List().Row(disk - 1).cells[console::kStatus], "Success");
  }
}

}  // namespace
}  // namespace vk::gui::testing
