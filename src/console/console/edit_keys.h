#pragma once
// The keys the edits' key filters treat apart from the characters they let
// through, as a view hands them over.
namespace vk::console {

inline constexpr char kKeyBackspace = '\b';
inline constexpr char kKeyEnter = '\r';

}  // namespace vk::console
