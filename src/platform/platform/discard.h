#pragma once
// Dropping a result on purpose: the call says why the result does not
// matter there, where a reader would otherwise wonder.
namespace vk::platform {

template <typename Result>
constexpr void Discard(const Result& /*result*/, const char* /*because*/) {}

}  // namespace vk::platform
