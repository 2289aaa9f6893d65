// vk-keygen: makes the unlock key pair the signing library and the drives
// use. Writes DIR/private.pem (PKCS#8, readable by its owner only) and
// DIR/public.pem (SubjectPublicKeyInfo).
#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/host_write.h"

namespace {

// The signed data has room for signatures of up to 1022 bytes.
constexpr int kMinBits = 1024;
// 8176 bits is 1022 bytes, the largest signature the signed data holds.
constexpr int kMaxBits = 8176;
constexpr int kDefaultBits = 2048;

// Filled by ParseArguments; an empty folder means none was named.
struct Options {
  std::string folder;
  int bits = kDefaultBits;
  bool force = false;
};

// Deleters so that the BIO and the key are freed on every return path of PemText and Run.
struct FreeBio {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct FreeKey {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

void Usage(std::FILE* out) {
  std::fprintf(out,
               "usage: vk-keygen DIR [--bits N] [--force]\n"
               "  writes DIR/private.pem and DIR/public.pem, an RSA key pair for the unlock\n"
               "  --bits N  key size, %d..%d (default %d)\n"
               "  --force   replace an existing private.pem\n",
               kMinBits, kMaxBits, kDefaultBits);
}

// Accepts one to five decimal digits and nothing else, so the value cannot overflow int and signs
// or spaces are refused. Leading zeros pass, e.g. "02048" gives 2048. On refusal, bits is left
// unchanged.
bool ParseBits(std::string_view text, int& bits) {
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < kMinBits || value > kMaxBits) return false;
  bits = value;
  return true;
}

// 0: parsed; 1: refused; 2: help asked.
int ParseArguments(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Help wins only if it is reached before a refused argument, since parsing stops at the first
    // error.
    if (arg == "--help" || arg == "-h") return 2;
    if (arg == "--force") {
      options.force = true;
    } else if (arg == "--bits") {
      // The value is always taken from the next argument, even if it looks like an option;
      // "--bits" as the last argument is refused.
      if (i + 1 >= argc || !ParseBits(argv[++i], options.bits)) {
        std::fprintf(stderr, "vk-keygen: --bits takes a number from %d to %d\n", kMinBits, kMaxBits);
        return 1;
      }
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr, "vk-keygen: unknown option %s\n", argv[i]);
      return 1;
    } else if (options.folder.empty()) {
      options.folder = arg;
    } else {
      std::fprintf(stderr, "vk-keygen: one folder only\n");
      return 1;
    }
  }
  if (options.folder.empty()) {
    std::fprintf(stderr, "vk-keygen: no folder given\n");
    return 1;
  }
  return 0;
}

// The PEM text `write` puts into a memory BIO.
template <typename Write>
std::string PemText(Write write) {
  // write must return 1, the PEM writers' success value. Any failure or empty output yields an
  // empty string, which Run treats as an encoding failure.
  std::unique_ptr<BIO, FreeBio> bio(BIO_new(BIO_s_mem()));
  if (!bio || write(bio.get()) != 1) return {};
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

// Creates (or with `replace`, truncates) `path` with `mode` and writes `text`.
bool WriteFile(const std::string& path, const std::string& text, mode_t mode, bool replace) {
  // Without replace, O_EXCL makes open fail on an existing file, so a file created between Run's
  // exists check and this call is still not overwritten.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL);
  const int fd = ::open(path.c_str(), flags, mode);
  if (fd < 0) {
    std::fprintf(stderr, "vk-keygen: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  // A file that existed keeps its old mode through open: set it.
  bool ok = ::fchmod(fd, mode) == 0 && vk::platform::WriteAll(fd, text.data(), text.size());
  // A failed close also counts as a failed write.
  if (::close(fd) != 0) ok = false;
  if (!ok) std::fprintf(stderr, "vk-keygen: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
  return ok;
}

int Run(const Options& options) {
  std::error_code ec;
  // create_directories succeeds when the folder already exists, so only a real failure stops here.
  std::filesystem::create_directories(options.folder, ec);
  if (ec) {
    std::fprintf(stderr, "vk-keygen: cannot create folder %s: %s\n", options.folder.c_str(), ec.message().c_str());
    return 1;
  }
  const std::string privatePath = (std::filesystem::path(options.folder) / "private.pem").string();
  const std::string publicPath = (std::filesystem::path(options.folder) / "public.pem").string();
  // If exists itself fails it answers false; the O_EXCL open in WriteFile then still refuses an
  // existing private.pem.
  if (!options.force && std::filesystem::exists(privatePath, ec)) {
    std::fprintf(stderr, "vk-keygen: %s exists; --force replaces it\n", privatePath.c_str());
    return 1;
  }

  std::unique_ptr<EVP_PKEY, FreeKey> key(EVP_RSA_gen(static_cast<unsigned int>(options.bits)));
  if (!key) {
    std::fprintf(stderr, "vk-keygen: key generation failed\n");
    return 1;
  }
  // PEM_write_bio_PrivateKey writes PKCS#8 ("BEGIN PRIVATE KEY").
  const std::string privateText = PemText([&](BIO* bio) {
    return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  const std::string publicText = PemText([&](BIO* bio) { return PEM_write_bio_PUBKEY(bio, key.get()); });
  // Both encodings are made before either file is written, so an encoding failure leaves the
  // folder untouched.
  if (privateText.empty() || publicText.empty()) {
    std::fprintf(stderr, "vk-keygen: cannot encode the key\n");
    return 1;
  }
  // The private key is written first, and only it obeys --force; public.pem is always replaced. If
  // writing public.pem then fails, private.pem stays behind, and a rerun needs --force.
  if (!WriteFile(privatePath, privateText, 0600, options.force)) return 1;
  if (!WriteFile(publicPath, publicText, 0644, true)) return 1;
  // On success the two paths go to stdout, private first.
  std::printf("%s\n%s\n", privatePath.c_str(), publicPath.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  // A result of 2 prints usage to stdout and exits 0; a result of 1 prints it to stderr and exits
  // 1.
  switch (ParseArguments(argc, argv, options)) {
    case 0: break;
    case 2: Usage(stdout); return 0;
    default: Usage(stderr); return 1;
  }
  return Run(options);
}
