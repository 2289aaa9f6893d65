#pragma once
// What a view shows of the main window's controls, as plain state: the
// presenter changes it, a window or the command line shows it.
#include <string>
#include <vector>

namespace vk::console {

struct EditControl {
  std::string text;
  int maxLength = 0;  // 0: no limit
  bool visible = true;
  bool enabled = true;
};

struct CheckBoxControl {
  bool checked = false;
  bool visible = true;
  bool enabled = true;
};

struct ComboControl {
  std::vector<std::string> items;
  int itemIndex = -1;
  bool visible = true;
  bool enabled = true;
};

struct LabelControl {
  std::string caption;
  bool visible = true;
  bool enabled = true;
};

struct PanelControl {
  int left = 0;
  int top = 0;
  int width = 0;
  bool visible = true;
};

struct TimerControl {
  unsigned interval = 1000;  // milliseconds
  bool enabled = false;
  int tag = 0;
};

}  // namespace vk::console
