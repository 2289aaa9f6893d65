/*
 * Keeps ledger changes in a text file, one entry per line. Each line is the entry's JSON, preceded
 * by 16 hex digits of a 64-bit FNV-1a hash of that JSON and a space. Append adds one line and
 * fsyncs it, and refuses once the file would pass its byte bound. Read returns every line whose
 * hash and JSON check out, and counts the rest as skipped. Replace swaps the whole file for a new
 * list through a temporary file and a rename, or deletes the file when the list is empty. After a
 * file is created, renamed or removed, its folder is fsynced so that change survives a crash too.
 */
#include "spool_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "ledger/run_record_json.h"
#include "platform/host_write.h"

namespace vk::ledger {
namespace {

using nlohmann::json;

std::uint64_t Fnv1a(const std::string& text) {
  std::uint64_t hash = 1469598103934665603ull;
  // The hash is taken over the raw bytes, so any altered or missing byte in the JSON changes the
  // 16-digit check.
  for (const unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

std::string Errno(const char* what, const std::string& path) {
  // This must be called straight after the failing call, before anything else can overwrite errno.
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

std::string FolderOf(const std::string& path) {
  // Examples: "spool.log" gives ".", "/spool" gives "/", and "/var/x/spool" gives "/var/x".
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A new or renamed file is only durable once its folder is.
void SyncFolder(const std::string& path) {
  // A failure to open or fsync the folder is ignored: the file's own data has already been fsynced
  // by the caller.
  const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    (void)::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

std::string EncodeSpoolLine(const SpoolEntry& entry) {
  json body;
  switch (entry.kind) {
    case SpoolEntry::Kind::kMarkWritten:
      body = {{"op", "written"}, {"serial", entry.serial}, {"runId", entry.runId}};
      break;
    case SpoolEntry::Kind::kRelease:
      body = {{"op", "released"}, {"serial", entry.serial}, {"runId", entry.runId}};
      break;
    case SpoolEntry::Kind::kAppendRun:
      body = {{"op", "run"}, {"record", RunRecordToJson(entry.record)}};
      break;
  }
  // The JSON is dumped with no indentation, and invalid UTF-8 is replaced instead of throwing, so
  // encoding cannot fail on bad text. The check covers exactly these bytes and not the line break.
  const std::string text = body.dump(-1, ' ', false, json::error_handler_t::replace);
  char check[17];
  // Sixteen lowercase, zero-padded hex digits plus the terminating NUL fill the 17-byte buffer.
  std::snprintf(check, sizeof check, "%016" PRIx64, Fnv1a(text));
  return std::string(check) + " " + text + "\n";
}

bool DecodeSpoolLine(const std::string& line, SpoolEntry& entry) {
  // `line` arrives without its line break. The shortest possible form is 16 hex digits, a space
  // and one byte of JSON, hence 18. The same per-line bound as Append applies.
  if (line.size() < 18 || line.size() > kMaxSpoolLineBytes || line[16] != ' ') return false;
  const std::string text = line.substr(17);
  char check[17];
  std::snprintf(check, sizeof check, "%016" PRIx64, Fnv1a(text));
  // The check is compared as text, so the hex digits must be lowercase, as EncodeSpoolLine writes
  // them.
  if (line.compare(0, 16, check) != 0) return false;
  // Parsing runs without exceptions. Malformed JSON yields a discarded value, which fails the
  // is_object test below.
  const json body = json::parse(text, nullptr, false);
  if (!body.is_object()) return false;
  const auto op = body.find("op");
  if (op == body.end() || !op->is_string()) return false;
  const std::string& kind = op->get_ref<const std::string&>();
  if (kind == "run") {
    const auto record = body.find("record");
    if (record == body.end()) return false;
    auto parsed = RunRecordFromJson(*record);
    if (!parsed) return false;
    entry = {SpoolEntry::Kind::kAppendRun, {}, {}, std::move(*parsed)};
    return true;
  }
  if (kind != "written" && kind != "released") return false;
  const auto serial = body.find("serial");
  const auto runId = body.find("runId");
  if (serial == body.end() || runId == body.end() || !serial->is_string() || !runId->is_string()) return false;
  // `entry` is assigned before the field lengths are checked, so it can be overwritten even when
  // false is returned.
  entry = {kind == "written" ? SpoolEntry::Kind::kMarkWritten : SpoolEntry::Kind::kRelease,
           serial->get<std::string>(), runId->get<std::string>(), {}};
  return entry.serial.size() <= kMaxFieldChars && entry.runId.size() <= kMaxFieldChars;
}

SpoolFile::SpoolFile(std::string path, std::size_t maxBytes) : path_(std::move(path)), maxBytes_(maxBytes) {}

bool SpoolFile::Append(const SpoolEntry& entry, std::string* why) const {
  const std::string line = EncodeSpoolLine(entry);
  // O_NOFOLLOW refuses a symbolic link at the path. A newly created file gets mode 0644.
  const int fd = ::open(path_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);  // read: the last byte
  if (fd < 0) {
    if (why) *why = Errno("cannot open the spool", path_);
    return false;
  }
  struct stat info {};
  // The size is taken before writing. It decides both the bound check and whether the file has
  // just been created.
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (!ok && why) *why = "the spool " + path_ + " is not a plain file";
  const auto size = static_cast<std::size_t>(ok ? info.st_size : 0);
  // The +1 leaves room for the line break that may be inserted below. Example: with maxBytes_ 100,
  // a 60-byte file and a 40-byte line, 60+40+1 = 101, which is over 100, so the append is refused.
  if (ok && (line.size() > kMaxSpoolLineBytes || size + line.size() + 1 > maxBytes_)) {
    ok = false;
    if (why) *why = "the spool " + path_ + " is full";
  }
  std::string text = line;
  if (ok && size > 0) {
    // A line torn by a kill ends before its break: start on a new line so
    // this one stays whole.
    char last = '\n';
    if (::pread(fd, &last, 1, static_cast<off_t>(size - 1)) == 1 && last != '\n') text.insert(text.begin(), '\n');
  }
  // Both the write and the fsync must succeed before true is returned. A write that stops partway
  // can leave part of a line, which Read later skips as torn or damaged.
  if (ok && !(vk::platform::WriteAll(fd, text.data(), text.size()) && ::fsync(fd) == 0)) {
    ok = false;
    if (why) *why = Errno("cannot write the spool", path_);
  }
  ::close(fd);
  // A size of 0 means the file may have just been created, so its directory entry is synced too.
  if (ok && size == 0) SyncFolder(path_);
  return ok;
}

SpoolContents SpoolFile::Read() const {
  SpoolContents contents;
  // O_NONBLOCK keeps the open from hanging if the path is a FIFO, which the S_ISREG check then
  // rejects. A missing file reads as an empty spool with no error.
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (errno != ENOENT) contents.error = Errno("cannot open the spool", path_);
    return contents;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    contents.error = "the spool " + path_ + " is not a plain file";
    return contents;
  }
  // At most maxBytes_ bytes are read, so memory stays bounded whatever the file's size.
  std::string data(std::min<std::size_t>(static_cast<std::size_t>(info.st_size), maxBytes_), '\0');
  std::size_t got = 0;
  while (got < data.size()) {
    const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    // End of file or a read error ends the loop, and whatever was read so far is kept.
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  data.resize(got);
  if (static_cast<std::size_t>(info.st_size) > got) ++contents.skipped;  // past the bound
  std::size_t start = 0;
  // Each piece that ends in a newline is decoded. The last piece without a break, left by a torn
  // append, counts as skipped, and so does any line that fails to decode. Empty pieces pass
  // uncounted. Example: "A\n\nB" yields A, ignores the empty piece, and skips B as torn.
  while (start < data.size()) {
    std::size_t end = data.find('\n', start);
    const bool whole = end != std::string::npos;
    if (!whole) end = data.size();
    if (end > start) {
      SpoolEntry entry;
      if (whole && DecodeSpoolLine(data.substr(start, end - start), entry)) contents.entries.push_back(std::move(entry));
      else ++contents.skipped;
    }
    start = end + 1;
  }
  return contents;
}

bool SpoolFile::Replace(const std::vector<SpoolEntry>& entries, std::string* why) const {
  if (entries.empty()) {
    // A spool that is already absent counts as removed.
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
      if (why) *why = Errno("cannot remove the spool", path_);
      return false;
    }
    SyncFolder(path_);
    return true;
  }
  // Writing to a sibling file and renaming it over the spool makes the swap atomic. A reader then
  // sees either the old list or the new one, never half of each.
  const std::string temporary = path_ + ".new";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    if (why) *why = Errno("cannot write", temporary);
    return false;
  }
  std::string text;
  for (const SpoolEntry& entry : entries) text += EncodeSpoolLine(entry);
  const bool written = vk::platform::WriteAll(fd, text.data(), text.size()) && ::fsync(fd) == 0;
  ::close(fd);
  // On any failure the temporary file is removed, and the old spool stays as it was.
  if (!written || ::rename(temporary.c_str(), path_.c_str()) != 0) {
    if (why) *why = Errno("cannot replace the spool", path_);
    ::unlink(temporary.c_str());
    return false;
  }
  SyncFolder(path_);
  return true;
}

}  // namespace vk::ledger
