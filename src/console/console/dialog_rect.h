#pragma once
// A window's place on the screen, and the centring rule the dialogs share.
namespace vk::console {

struct DialogRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// A window of `width` x `height` centred over `outer`; halves are rounded
// toward zero, so a window wider than its owner may start left of it.
inline DialogRect CentredOver(const DialogRect& outer, int width, int height) {
  return {outer.left + (outer.width - width) / 2, outer.top + (outer.height - height) / 2, width, height};
}

}  // namespace vk::console
