// The signing library the project builds, set up from a program folder on
// disk: found by the folder's full path, and refused, not loaded, when the
// file is cut short or is no library file at all.
#include <gtest/gtest.h>
#include <link.h>
#include <sys/stat.h>

#include <cstring>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "controller/signing_library.h"
#include "platform/host_libraries.h"
#include "signing_fakes.h"

namespace vk::controller {
namespace {

namespace fs = std::filesystem;

const fs::path kBuiltLibrary = fs::path(VK_SIGNER_FOLDER) / "libRsaSigner.so";

std::vector<char> BuiltLibrary() {
  std::ifstream in(kBuiltLibrary, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ElfW(Ehdr) HeaderOf(const std::vector<char>& image) {
  ElfW(Ehdr) header;
  std::memcpy(&header, image.data(), sizeof header);
  return header;
}

ElfW(Phdr) SegmentOf(const std::vector<char>& image, int index) {
  ElfW(Phdr) segment;
  std::memcpy(&segment, image.data() + HeaderOf(image).e_phoff + index * sizeof segment, sizeof segment);
  return segment;
}

// Where the file content of the image's segments ends (section tables may follow).
std::size_t SegmentsEnd(const std::vector<char>& image) {
  std::size_t end = 0;
  for (int i = 0; i < HeaderOf(image).e_phnum; ++i) {
    const auto s = SegmentOf(image, i);
    end = std::max<std::size_t>(end, s.p_offset + s.p_filesz);
  }
  return end;
}

// A program folder of its own, with CommonDLL and a key file.
class ProgramFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() /
             ("vk_signing_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder / "CommonDLL");
    files.Put(Folder() + kSigningKeyPath, "-----BEGIN PRIVATE KEY-----\nabc\n-----END PRIVATE KEY-----\n");
  }
  void TearDown() override { fs::remove_all(folder); }
  std::string Folder() const { return folder.string() + "/"; }
  fs::path LibraryFile() const { return folder / "CommonDLL" / "libRsaSigner.so"; }
  void PutLibrary(const std::vector<char>& bytes) {
    fs::remove(LibraryFile());
    std::ofstream(LibraryFile(), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // Sets up the library as start-up does; the loader's own folder is elsewhere.
  bool SetUpFrom(const std::string& hostFolder, std::string* error = nullptr) {
    platform::HostLibraries libraries(hostFolder);
    SigningLibrary signing(libraries, files, Folder());
    const bool loaded = signing.LoadSigningLibrary();
    if (error) *error = signing.LastSigningError();
    return loaded;
  }

  fs::path folder;
  fakes::MemoryFiles files;
};

TEST_F(ProgramFolder, LibraryIsTakenFromTheProgramFolderItself) {
  const auto whole = BuiltLibrary();
  ASSERT_GT(whole.size(), 8192u) << kBuiltLibrary;
  PutLibrary(whole);
  std::string error;
  EXPECT_TRUE(SetUpFrom("/nonexistent", &error)) << error;
  // Nothing in the folder: the loader's folder or search path does not stand in.
  fs::remove(LibraryFile());
  EXPECT_FALSE(SetUpFrom(VK_SIGNER_FOLDER "/..", &error));
  EXPECT_EQ(error, kOpenLibraryFail);
}

TEST_F(ProgramFolder, CutOrForeignLibraryIsRefusedBeforeLoading) {
  const auto whole = BuiltLibrary();
  ASSERT_GT(whole.size(), 8192u) << kBuiltLibrary;
  const std::size_t end = SegmentsEnd(whole);
  ASSERT_GT(end, 8192u);
  // Every cut lands inside a segment the loader maps.
  const std::size_t sizes[] = {0, 1, 63, 64, 1024, 2048, 3000, 4096, 6000, 8192, end / 2, end - 1};
  for (const std::size_t size : sizes) {
    SCOPED_TRACE(size);
    PutLibrary(std::vector<char>(whole.begin(), whole.begin() + static_cast<long>(size)));
    std::string error;
    EXPECT_FALSE(SetUpFrom("/nonexistent", &error));
    EXPECT_EQ(error, kOpenLibraryFail);
  }

  // Whole files whose headers point past their end.
  auto farTable = whole;
  auto header = HeaderOf(whole);
  header.e_phoff += whole.size();
  std::memcpy(farTable.data(), &header, sizeof header);
  PutLibrary(farTable);
  EXPECT_FALSE(SetUpFrom("/nonexistent")) << "segment table past the end";

  for (int i = 0; i < HeaderOf(whole).e_phnum; ++i) {
    auto segment = SegmentOf(whole, i);
    if (segment.p_type != PT_LOAD) continue;
    auto longSegment = whole;
    segment.p_filesz += whole.size();
    segment.p_memsz += whole.size();
    std::memcpy(longSegment.data() + HeaderOf(whole).e_phoff + i * sizeof segment, &segment, sizeof segment);
    PutLibrary(longSegment);
    EXPECT_FALSE(SetUpFrom("/nonexistent")) << "loadable segment " << i << " past the end";
  }

  fs::remove(LibraryFile());
  fs::create_directory(LibraryFile());
  EXPECT_FALSE(SetUpFrom("/nonexistent")) << "a folder";
  fs::remove(LibraryFile());
  ASSERT_EQ(::mkfifo(LibraryFile().c_str(), 0600), 0);
  EXPECT_FALSE(SetUpFrom("/nonexistent")) << "a FIFO is refused, not waited on";

  PutLibrary(whole);
  EXPECT_TRUE(SetUpFrom("/nonexistent")) << "the whole file still loads";
}

}  // namespace
}  // namespace vk::controller
