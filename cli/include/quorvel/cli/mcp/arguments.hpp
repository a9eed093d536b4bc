#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quorvel/core/error.hpp"
#include "quorvel/core/json.hpp"

// How tool operations read their arguments; a missing arguments object reads as empty.
namespace quorvel_cli::mcp::args {

// The member `name`, or null when it is absent (or `arguments` is no object).
const quorvel_core::json::Value* find(const quorvel_core::json::Value& arguments,
                                      std::string_view name);

// A text that must be given: missing, not a string or only white space fails with
// "Provide {name}". The text is returned as given.
quorvel_core::Result<std::string> required_text(const quorvel_core::json::Value& arguments,
                                                std::string_view name);

// A string member as given; anything else counts as absent.
std::optional<std::string> text(const quorvel_core::json::Value& arguments, std::string_view name);

// A count or position: only a non-negative whole JSON number is taken.
std::optional<uint64_t> count(const quorvel_core::json::Value& arguments, std::string_view name);

// A boolean member; anything else counts as absent.
std::optional<bool> boolean(const quorvel_core::json::Value& arguments, std::string_view name);
// True only when given as true.
bool is_true(const quorvel_core::json::Value& arguments, std::string_view name);

// A tool's page size: its default, its bounds and the refusal when `limit` is outside them.
struct PageSize {
  uint64_t fallback;
  uint64_t most;
  const char* message;
};

inline constexpr PageSize kLinePage{100, 500, "Use 1 to 500 lines per page"};
inline constexpr PageSize kMatchPage{50, 250, "Choose 1 to 250 matches per page"};
inline constexpr PageSize kAuditPage{100, 500, "Choose 1 to 500 lines per page"};
inline constexpr PageSize kTurnPage{100, 500, "Choose 1 to 500 turns per page"};
inline constexpr PageSize kWordPage{100, 500, "Choose 1 to 500 words per page"};

// `limit`, from 1 to the page's most.
quorvel_core::Result<uint64_t> limit(const quorvel_core::json::Value& arguments,
                                     const PageSize& page);
// `offset`, 0 when absent.
uint64_t offset(const quorvel_core::json::Value& arguments);
// "next_offset": null once `next` reaches `total`.
quorvel_core::json::Value next_offset(uint64_t next, uint64_t total);

}  // namespace quorvel_cli::mcp::args
