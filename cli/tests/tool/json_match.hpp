#pragma once

#include <string>

#include <gtest/gtest.h>

#include "quorvel/core/json.hpp"

namespace quorvel_cli::testing {

// The JSON in `text`; a test failure and null when it is not JSON.
inline quorvel_core::json::Value parsed(const std::string& text) {
  auto value = quorvel_core::json::parse(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : quorvel_core::json::Value();
}

// Whether `actual` holds everything `expected` states: objects may have further keys, arrays
// must have the same length, every other value must be equal.
inline bool holds(const quorvel_core::json::Value& actual,
                  const quorvel_core::json::Value& expected) {
  if (expected.is_object()) {
    if (!actual.is_object()) return false;
    for (const auto& item : expected.items()) {
      const auto found = actual.find(item.key());
      if (found == actual.end() || !holds(*found, item.value())) return false;
    }
    return true;
  }
  if (expected.is_array()) {
    if (!actual.is_array() || actual.size() != expected.size()) return false;
    for (size_t i = 0; i < expected.size(); ++i)
      if (!holds(actual[i], expected[i])) return false;
    return true;
  }
  return actual == expected;
}

}  // namespace quorvel_cli::testing
