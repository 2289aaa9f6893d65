/*
 * Tests HostLibraries, which turns platform library names into host shared-object paths and loads
 * them. The mapping test checks pure string rewriting against a fixed base folder. The load tests
 * use the adder library the build places under VK_TEST_PROGRAM_FOLDER. Each successful Load is
 * paired with Free. FindExport yields null for a missing symbol or a null library.
 */
#include "platform/host_libraries.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/errors.h"

namespace vk::platform {
namespace {

// Laid out by the build: <folder>/CommonDLL/libAdder.so.
const std::string kProgramFolder = VK_TEST_PROGRAM_FOLDER;

TEST(HostLibraries, MapsPlatformNamesToHostFiles) {
  struct Case {
    const char* platform;
    std::string host;
  };
  // The cases show the rules. Backslashes become slashes. A final component ending in ".dll", in
  // any case, becomes lib<name>.so. ".dll" anywhere else, or followed by more text, is kept. A
  // leading separator makes the path absolute, so the base folder is skipped. A name that is only
  // ".dll" is kept as it is.
  const Case cases[] = {
      {"CommonDLL\\RsaSigner.dll", "/opt/station/CommonDLL/libRsaSigner.so"},
      {"Codec.DLL", "/opt/station/libCodec.so"},
      {"Tools\\Probe.dll.bak", "/opt/station/Tools/Probe.dll.bak"},
      {"Old.dll\\Notes.txt", "/opt/station/Old.dll/Notes.txt"},
      {"\\usr\\lib\\Helper.dll", "/usr/lib/libHelper.so"},
      {"/usr/lib/libz.so.1", "/usr/lib/libz.so.1"},
      {".dll", "/opt/station/.dll"},
  };
  // The base folder ends in a slash, yet the expected paths show no doubled separator.
  HostLibraries libraries("/opt/station/");
  for (const auto& c : cases) EXPECT_EQ(libraries.HostFileFor(c.platform), c.host) << c.platform;
  EXPECT_FALSE(libraries.HostFileFor("").has_value());
  // Even with an empty base folder the result is a relative path beginning with "./".
  EXPECT_EQ(HostLibraries("").HostFileFor("Codec.dll"), "./libCodec.so") << "never a bare name for the loader to search";
}

TEST(HostLibraries, LoadsFindsAndFreesAnExport) {
  HostLibraries libraries(kProgramFolder);
  const LoadResult loaded = libraries.Load("CommonDLL\\Adder.dll");
  ASSERT_NE(loaded.library, nullptr);
  EXPECT_EQ(loaded.error, err::kSuccess);

  using AddFunction = int (*)(int, int);
  // The export's address is cast to a function pointer whose signature matches vk_test_add in the
  // test library.
  auto add = reinterpret_cast<AddFunction>(libraries.FindExport(loaded.library, "vk_test_add"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);
  EXPECT_EQ(libraries.FindExport(loaded.library, "vk_test_missing"), nullptr);
  EXPECT_EQ(libraries.FindExport(nullptr, "vk_test_add"), nullptr);
  libraries.Free(loaded.library);
}

TEST(HostLibraries, AbsolutePlatformPathLoadsToo) {
  HostLibraries libraries("/nonexistent");
  // The absolute host prefix is joined with backslash separators. With the base folder set to
  // "/nonexistent", the load can succeed only if an absolute name ignores the base.
  std::string absolute = kProgramFolder + "\\CommonDLL\\Adder.dll";
  const LoadResult loaded = libraries.Load(absolute);
  ASSERT_NE(loaded.library, nullptr);
  libraries.Free(loaded.library);
}

TEST(HostLibraries, UnloadableLibraryIsModuleNotFound) {
  const auto folder = std::filesystem::temp_directory_path() / "vk_libraries_broken";
  std::filesystem::create_directories(folder);
  // The host file name is right, but the contents are not a shared object.
  std::ofstream(folder / "libBroken.so") << "not a library";

  HostLibraries libraries(folder.string());
  // A missing file, a missing subfolder, an unloadable file and an empty name all end the same
  // way: a null library and kModNotFound.
  for (const char* name : {"Missing.dll", "NoFolder\\Adder.dll", "Broken.dll", ""}) {
    const LoadResult result = libraries.Load(name);
    EXPECT_EQ(result.library, nullptr) << name;
    EXPECT_EQ(result.error, err::kModNotFound) << name;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vk::platform
