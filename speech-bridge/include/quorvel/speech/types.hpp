#pragma once

#include <optional>
#include <string>
#include <vector>

namespace QuorvelSpeech {

// One recognised word: trimmed, never empty text; start 0 or more and end after it, in seconds
// from the beginning of the file; the recogniser's confidence when it gave a finite one; other
// readings of the same stretch of audio, one per distinct spelling.
struct Word {
  std::string text;
  double start = 0;
  double end = 0;
  std::optional<double> confidence;
  std::vector<std::string> alternatives;
};

// What a caller asks for. Without a path the call only checks that recognition is ready.
struct Request {
  std::optional<std::string> path;
  std::string locale;
  std::vector<std::string> hints;
  bool install = false;
};

// What the bridge answers; absent values are left out when encoded.
struct Response {
  std::string status;  // "ready", "needs_model", "unavailable" or "error"
  std::optional<std::string> locale;
  std::vector<Word> words;
  std::optional<std::string> message;

  static Response ready(std::string locale, std::vector<Word> words = {});
  static Response needs_model(std::string locale);
  static Response unavailable();
  static Response error(std::string message);
};

inline constexpr const char* kUnavailableMessage =
    "On-device speech is unavailable for this computer or language.";

}  // namespace QuorvelSpeech
