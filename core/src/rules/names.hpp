#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Small text helpers shared by the line, project and episode rules.
namespace quorvel_core::rules {

// The full Unicode lower-case mapping, used to compare take files regardless of letter case.
// Malformed bytes are kept as they are, so different files stay different.
std::string lower(std::string_view text);

// ASCII letters lowered, every other byte kept; ids are ASCII.
std::string ascii_lower(std::string_view text);

// A prefix and a number zero-padded to at least three digits: ("t", 7) gives "t007".
std::string numbered(std::string_view prefix, uint64_t number);

}  // namespace quorvel_core::rules
