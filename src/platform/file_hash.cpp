// SHA-256 helpers: see file_hash.h.
#include "platform/file_hash.h"

#include <openssl/evp.h>

#include "platform/text_file.h"

namespace quelbin {

// Hashes the whole view in one EVP_Digest call, then writes each digest byte as two lowercase hex
// characters, high nibble first, so SHA-256's 32 bytes give 64 characters; for example, byte 0xA3
// becomes "a3".
std::string Sha256OfBytes(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xF];
  }
  return hex;
}

Status Sha256OfFile(const std::filesystem::path& path, std::string& hex) {
  MappedFile file;
  if (Status opened = file.open(path); !opened.ok()) return opened;
  // Faulting the pages in before hashing saves a fault per page; a failed open returns its message
  // unchanged and leaves `hex` as it was.
  file.populate();
  hex = Sha256OfBytes(file.bytes());
  return Status::Ok();
}

}  // namespace quelbin
