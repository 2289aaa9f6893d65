#pragma once
// Data buffers for pass-through transfers. Adapters may refuse a buffer that
// does not meet their alignment (the request fails with error 87); none asks
// for more than a page, so every buffer the station hands them starts on one.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace vk::device {

inline constexpr std::size_t kTransferAlignment = 4096;

inline bool IsTransferAligned(const void* data) {
  return reinterpret_cast<std::uintptr_t>(data) % kTransferAlignment == 0;
}

// A zeroed heap buffer that starts on a page; empty when it cannot be had.
class TransferBuffer {
 public:
  explicit TransferBuffer(std::size_t size)
      : bytes_(static_cast<std::uint8_t*>(
            ::operator new(size ? size : 1, std::align_val_t{kTransferAlignment}, std::nothrow))),
        size_(bytes_ ? size : 0) {
    for (std::size_t i = 0; i < size_; ++i) bytes_.get()[i] = 0;
  }
  explicit operator bool() const { return bytes_ != nullptr; }
  std::uint8_t* data() const { return bytes_.get(); }
  std::size_t size() const { return size_; }

 private:
  struct Free {
    void operator()(std::uint8_t* p) const { ::operator delete(p, std::align_val_t{kTransferAlignment}); }
  };
  std::unique_ptr<std::uint8_t, Free> bytes_;
  std::size_t size_;
};

}  // namespace vk::device
