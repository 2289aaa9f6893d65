#pragma once
// How start-up sets up the signing library the unlock uses: a call that
// returns true, or false with the library's failure text for the operator.
#include <functional>
#include <string>

namespace vk::console {

using SigningLoader = std::function<bool(std::string& failureText)>;

inline constexpr char kSigningLibraryMissing[] = "Signing library not available";

// Until the unlock brings the real loader, start-up fails the set-up; tests
// pass a loader of their own.
SigningLoader UnavailableSigningLibrary();

}  // namespace vk::console
