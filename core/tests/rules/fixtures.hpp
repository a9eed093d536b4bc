#pragma once

#include <string>
#include <vector>

#include "quorvel/core/records.hpp"

// Small records built in code, so each test states only what it is about.
namespace quorvel_core::testing {

inline Take take(std::string id, std::string line_id, bool trashed = false) {
  Take made;
  made.id = id;
  made.file = (trashed ? "trash/" : "takes/") + line_id + "/" + id + "_20240101T000000000Z.wav";
  made.trashed = trashed;
  return made;
}

inline Line line(std::string id, std::string text) {
  Line made;
  made.id = std::move(id);
  made.text = std::move(text);
  return made;
}

// Heard words one second apart at 48000 Hz.
inline transcript::Transcript heard(const std::vector<std::string>& texts) {
  transcript::Transcript made;
  made.engine = "test";
  made.locale = "en-US";
  uint64_t at = 0;
  for (const std::string& text : texts) {
    made.words.push_back({std::nullopt, text, at, at + 24000});
    at += 48000;
  }
  return made;
}

}  // namespace quorvel_core::testing
