/*
 * Gives a signing loader that always fails, setting the failure text to kSigningLibraryMissing.
 */
#include "console/signing_loader.h"

namespace vk::console {

SigningLoader UnavailableSigningLibrary() {
  return [](std::string& failureText) {
    failureText = kSigningLibraryMissing;
    return false;
  };
}

}  // namespace vk::console
