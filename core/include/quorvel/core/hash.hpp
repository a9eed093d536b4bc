#pragma once

#include <string>
#include <string_view>

namespace quorvel_core {

// SHA-256 of the bytes, as 64 lowercase hexadecimal characters.
std::string hash(std::string_view text);

}  // namespace quorvel_core
