#pragma once
// The machine's source of random bytes (the drives' challenge nonces). A
// scenario seed makes a run repeat exactly; without one the host seeds it.
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <span>

namespace vk::sim {

class RandomSource {
 public:
  explicit RandomSource(std::optional<std::uint64_t> seed = std::nullopt);
  RandomSource(const RandomSource&) = delete;
  RandomSource& operator=(const RandomSource&) = delete;

  void Fill(std::span<std::uint8_t> out);

 private:
  std::mutex mutex_;
  std::mt19937_64 engine_;
};

}  // namespace vk::sim
