#pragma once
// Stand-ins for the signing library's ports: a library that offers the
// exports a test names, with a signing function whose result and calls the
// test controls and counts, and files held in memory.
#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "controller/signing_library.h"
#include "platform/files.h"
#include "platform/libraries.h"

namespace vk::controller::fakes {

// What the fake export answers, and how often it was called.
inline std::atomic<std::int32_t> signResult{0};
inline std::atomic<int> signCalls{0};

extern "C" inline std::int32_t FakeSign(std::uint8_t* buffer, std::int32_t, const char*, std::int32_t) {
  ++signCalls;
  if (signResult == 0) buffer[600] = 0x5A;  // a mark of its own, past the page
  return signResult;
}

class FakeLibraries : public platform::Libraries {
 public:
  explicit FakeLibraries(std::set<std::string> exports = {kSignExport}, bool loadable = true)
      : exports_(std::move(exports)), loads_(loadable) {}

  platform::LoadResult Load(std::string_view path) override {
    ++loads;
    lastPath = path;
    if (!loads_) return {nullptr, 126};
    ++open;
    return {&token_, 0};
  }
  void* FindExport(platform::LibraryHandle library, std::string_view name) override {
    ++lookups;
    if (library != &token_ || !exports_.count(std::string(name))) return nullptr;
    return reinterpret_cast<void*>(&FakeSign);
  }
  void Free(platform::LibraryHandle library) override {
    if (library == &token_) --open;
    ++frees;
  }

  int loads = 0, lookups = 0, frees = 0, open = 0;
  std::string lastPath;

 private:
  std::set<std::string> exports_;
  bool loads_;
  int token_ = 0;
};

class MemoryFiles : public platform::Files {
 public:
  bool Exists(std::string_view path) override { return files.count(std::string(path)) > 0; }
  std::uint32_t Delete(std::string_view) override { return 5; }
  std::uint32_t Write(std::string_view, std::span<const std::uint8_t>) override { return 5; }
  std::uint32_t ReplaceAtomically(std::string_view, std::span<const std::uint8_t>) override { return 5; }
  std::optional<std::vector<std::uint8_t>> Read(std::string_view path, std::size_t maxBytes) override {
    lastBound = maxBytes;
    if (unreadable) return std::nullopt;
    const auto it = files.find(std::string(path));
    if (it == files.end() || it->second.size() > maxBytes) return std::nullopt;
    return it->second;
  }
  void Put(const std::string& path, const std::string& text) { files[path].assign(text.begin(), text.end()); }

  std::map<std::string, std::vector<std::uint8_t>> files;
  bool unreadable = false;
  std::size_t lastBound = 0;  // the most the last read would take  // exists, but reading fails
};

}  // namespace vk::controller::fakes
