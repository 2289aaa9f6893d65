#pragma once
// PL_Tester: a drawing of the PCIe tester board the station drives, shown
// while the station's slot control is ready.
#include <QWidget>

namespace vk::gui {

class TesterPicture final : public QWidget {
 public:
  explicit TesterPicture(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vk::gui
