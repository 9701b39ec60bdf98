#pragma once

#include <filesystem>
#include <string>

namespace qinghe::server {

// The server secret kept in `dataDir`/secret: read when present, otherwise generated (32 random
// bytes, written as hex, readable only by the owner). Throws std::runtime_error on I/O failure.
std::string loadOrCreateSecret(const std::filesystem::path& dataDir);

}  // namespace qinghe::server
