#pragma once
// The fuzzer's bytes read as a stream of choices: a harness takes what it
// needs, and an exhausted input answers zeros and empty texts, so every input
// (the empty one too) is a complete case.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vk::fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}

  bool Empty() const { return bytes_.empty(); }
  std::uint8_t Byte() {
    if (bytes_.empty()) return 0;
    const std::uint8_t b = bytes_.front();
    bytes_ = bytes_.subspan(1);
    return b;
  }
  std::uint16_t Le16() {
    const std::uint16_t low = Byte();
    return static_cast<std::uint16_t>(low | (Byte() << 8));
  }
  bool Bit() { return (Byte() & 1) != 0; }
  // One of `count` choices (count > 0).
  std::size_t Choice(std::size_t count) { return Byte() % count; }
  // Up to `length` bytes, fewer when the input runs out.
  std::span<const std::uint8_t> Take(std::size_t length) {
    const auto taken = bytes_.first(std::min(length, bytes_.size()));
    bytes_ = bytes_.subspan(taken.size());
    return taken;
  }
  // A text whose length is the next byte.
  std::string ShortText() { return Text(Byte()); }
  std::string Text(std::size_t length) {
    const auto taken = Take(length);
    return std::string(taken.begin(), taken.end());
  }
  // Everything left.
  std::string_view Rest() {
    const std::string_view rest(reinterpret_cast<const char*>(bytes_.data()), bytes_.size());
    bytes_ = {};
    return rest;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace vk::fuzz
