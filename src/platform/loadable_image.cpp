/*
 * Checks a shared library file before the dynamic loader gets it. IsLoadableImage opens it without
 * blocking and requires a non-empty regular file. It reads the ELF header with ReadAt and checks
 * it with HeaderFits against this build's class, byte order and machine. It then reads the program
 * header table and checks with SegmentsFit that every segment's file bytes lie inside the file.
 */
#include "platform/loadable_image.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace vk::platform {
namespace {

using Header = ElfW(Ehdr);
using Segment = ElfW(Phdr);

#if __SIZEOF_POINTER__ == 8
// The file must match this build's word size and byte order, or the loader could not use it
// anyway.
constexpr unsigned char kOwnClass = ELFCLASS64;
#else
constexpr unsigned char kOwnClass = ELFCLASS32;
#endif
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kOwnByteOrder = ELFDATA2LSB;
#else
constexpr unsigned char kOwnByteOrder = ELFDATA2MSB;
#endif

#if defined(__x86_64__)
constexpr int kOwnMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr int kOwnMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr int kOwnMachine = EM_386;
#elif defined(__arm__)
constexpr int kOwnMachine = EM_ARM;
#else
constexpr int kOwnMachine = -1;  // not checked; the loader refuses a foreign one itself
#endif

// Real libraries carry about a dozen segments; far more is no library.
constexpr std::size_t kMostSegments = 128;

// `length` bytes at `offset` lie inside a file of `size` bytes (no overflow).
bool Inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  // Compares length with the room left after offset instead of adding offset + length, which could
  // wrap; for example, offset 100, length 50 and size 120 fail because 50 > 20.
  return offset <= size && length <= size - offset;
}

bool HeaderFits(const Header& h, std::uint64_t fileSize) {
  if (std::memcmp(h.e_ident, ELFMAG, SELFMAG) != 0) return false;
  if (h.e_ident[EI_CLASS] != kOwnClass || h.e_ident[EI_DATA] != kOwnByteOrder || h.e_ident[EI_VERSION] != EV_CURRENT)
    return false;
  if (h.e_type != ET_DYN || h.e_version != EV_CURRENT) return false;
  if (kOwnMachine >= 0 && h.e_machine != kOwnMachine) return false;
  // Fixed header and entry sizes let the bytes be read straight into the ElfW structs.
  if (h.e_ehsize != sizeof(Header) || h.e_phentsize != sizeof(Segment)) return false;
  // The cap bounds the table read: 128 entries of 56 bytes is 7168 bytes on a 64-bit build.
  if (h.e_phnum == 0 || h.e_phnum > kMostSegments) return false;
  return Inside(h.e_phoff, std::uint64_t{h.e_phnum} * sizeof(Segment), fileSize);
}

bool SegmentsFit(std::span<const Segment> segments, std::uint64_t fileSize) {
  bool loadable = false;
  for (const Segment& s : segments) {
    if (s.p_type == PT_LOAD) {
      loadable = true;
      if (s.p_filesz > s.p_memsz) return false;
    }
    // Every segment with file bytes, loaded or not, must lie inside the file, so the loader never
    // maps past its end.
    if (s.p_filesz != 0 && !Inside(s.p_offset, s.p_filesz, fileSize)) return false;
  }
  // A file with no PT_LOAD segment has nothing to map and is refused.
  return loadable;
}

bool ReadAt(int fd, void* out, std::size_t length, std::uint64_t offset) {
  auto* to = static_cast<std::uint8_t*>(out);
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(fd, to + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 means the file ended before `length` bytes, so a short file fails.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool IsLoadableImage(const std::string& path) {
  // Non-blocking, so a FIFO put in the library's place cannot hold the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  bool fits = false;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    const auto size = static_cast<std::uint64_t>(info.st_size);
    Header h;
    // The header is read only when the file holds at least a whole header.
    if (size >= sizeof h && ReadAt(fd, &h, sizeof h, 0) && HeaderFits(h, size)) {
      std::vector<Segment> segments(h.e_phnum);
      fits = ReadAt(fd, segments.data(), segments.size() * sizeof(Segment), h.e_phoff) && SegmentsFit(segments, size);
    }
  }
  ::close(fd);
  // The descriptor is closed on every path before returning.
  return fits;
}

}  // namespace vk::platform
