// SHA-256 of bytes and of files (OpenSSL's libcrypto), as lowercase hex.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace quelbin {

std::string Sha256OfBytes(std::string_view bytes);

// Hashes the whole file at `path` into `hex`; the message names the file.
Status Sha256OfFile(const std::filesystem::path& path, std::string& hex);

}  // namespace quelbin
