#pragma once
// UiTimer over a QTimer on the GUI thread. Station-time intervals become real
// time through the clock; an interval of 0 never fires.
#include <memory>

#include "platform/clock.h"
#include "platform/ui_loop.h"

namespace vk::gui {

std::unique_ptr<platform::UiTimer> MakeQtUiTimer(platform::Clock& clock);

}  // namespace vk::gui
