#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <utility>

// The guided tour: a practice project, the steps that move on as the user does each one, and
// the marker that spares later starts the welcome.
namespace quorvel_gui {

inline constexpr uint8_t kTourSteps = 12;
inline constexpr uint8_t kTourFinished = 11;

// The guided tour while it runs (the Studio holds it as an optional value).
struct Tour {
  uint8_t step = 0;                 // 0 to 11; 11 is finished
  std::filesystem::path return_to;  // the project open when the guide started
  bool skill_installed = false;     // "install-skill" succeeded during the guide

  Tour() = default;
  explicit Tour(uint8_t at, std::filesystem::path earlier = {}, bool skill = false)
      : step(at), return_to(std::move(earlier)), skill_installed(skill) {}

  // Moves on when `done` is the current step; any other step changes nothing.
  void advance(int done) {
    if (done == step && step < kTourFinished) ++step;
  }
};

namespace guide {

inline constexpr const char* kPracticeFolder = "Practice";
inline constexpr const char* kPracticeScript = "First Light.csv";
inline constexpr const char* kMarker = "guided-v1";
inline constexpr std::string_view kExamplePrompt =
    "Use $quorvel to write a six-line scene at a foggy pier for Mara and Elias. Save it as "
    "pier.csv.";

// The practice script's text for the audiobook workspace or the others.
std::string_view practice_script(bool audiobook);

}  // namespace guide

}  // namespace quorvel_gui
