/*
 * Random bytes from an engine seeded by the caller, for repeatable runs, or else from the host's
 * random device.
 */
#include "sim/random_source.h"

namespace vk::sim {

namespace {

std::uint64_t HostSeed() {
  std::random_device device;
  return (std::uint64_t{device()} << 32) ^ device();
}

}  // namespace

RandomSource::RandomSource(std::optional<std::uint64_t> seed) : engine_(seed ? *seed : HostSeed()) {}

void RandomSource::Fill(std::span<std::uint8_t> out) {
  std::lock_guard lock(mutex_);
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Takes a new engine word every 8 bytes, low byte first; 10 bytes use two words, leaving the
    // second word's top six bytes unused.
    if (i % 8 == 0) word = engine_();
    out[i] = static_cast<std::uint8_t>(word >> (8 * (i % 8)));
  }
}

}  // namespace vk::sim
