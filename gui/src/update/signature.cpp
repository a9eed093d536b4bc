/*
 * Checks a file against a detached Ed25519 signature and a public key given in hex.
 * `verify_signature` settles the key and the signature's length before it opens the file, then
 * maps the whole file and passes it to libsodium in one piece. An empty file is still checked, as
 * a message of length 0.
 */
#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>

#include "quorvel/core/fd.hpp"
#include "quorvel/gui/update/install.hpp"

namespace quorvel_gui::update {

using quorvel_core::fail;
using quorvel_core::fail_os;
using quorvel_core::Status;

namespace {

// A read-only mapping of a whole file, unmapped when it goes.
class Mapping {
 public:
  Mapping(void* data, size_t size) : data_(data), size_(size) {}
  ~Mapping() {
    if (data_ != MAP_FAILED && size_ > 0) ::munmap(data_, size_);
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  const unsigned char* bytes() const { return static_cast<const unsigned char*>(data_); }

 private:
  void* data_;
  size_t size_;
};

}  // namespace

Status verify_signature(const fs::path& file, std::string_view signature,
                        std::string_view public_key) {
  // sodium_init returns 1 when it has already run, so calling it for each check is fine.
  if (sodium_init() < 0) return fail("The signature checker could not start");
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
  size_t key_length = 0;
  // The key has 32 bytes, so the text must be exactly 64 hex digits; another length or a character
  // that is not hex is refused.
  if (public_key.size() != 2 * key.size() ||
      sodium_hex2bin(key.data(), key.size(), public_key.data(), public_key.size(), nullptr,
                     &key_length, nullptr) != 0 ||
      key_length != key.size()) {
    return fail("This build has no key to check updates with");
  }
  // The signature is 64 raw bytes, not text: one trailing newline makes 65 and is refused.
  if (signature.size() != crypto_sign_BYTES) return fail("The signature is not an Ed25519 one");

  quorvel_core::UniqueFd in(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!in) return fail_os("Cannot read " + file.string(), errno);
  struct stat info {};
  if (::fstat(in.get(), &info) != 0) return fail_os("Cannot read " + file.string(), errno);
  const auto size = static_cast<size_t>(info.st_size);
  // mmap rejects a length of 0, so an empty file is not mapped, and `nothing` below supplies a
  // valid pointer to go with the zero length.
  void* data = size > 0 ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, in.get(), 0) : nullptr;
  if (data == MAP_FAILED) return fail_os("Cannot read " + file.string(), errno);
  Mapping mapping(data, size);
  static const unsigned char nothing = 0;
  const unsigned char* message = size > 0 ? mapping.bytes() : &nothing;
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()), message,
                                  size, key.data()) != 0) {
    return fail("The signature does not match the download");
  }
  return {};
}

}  // namespace quorvel_gui::update
