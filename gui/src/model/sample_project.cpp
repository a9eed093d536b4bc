/*
 * Creates the sample project on disk the first time it is asked for and opens the existing one
 * after that. The lines come from a fixed table, and a row's position there decides its id,
 * chapter and scene.
 */
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <string>

#include "quorvel/core/json.hpp"
#include "quorvel/gui/model/startup.hpp"

namespace quorvel_gui {

namespace {

struct SampleRow {
  const char* character;
  const char* text;
  const char* direction;
};

// The order matters: inserting or moving a row changes the ids of the rows after it and can shift
// them into another scene.
constexpr std::array<SampleRow, 12> kRows{{
    {"Mara", "You said the lighthouse went dark years ago.", "Quietly, watching the horizon."},
    {"Elias", "It did. So tell me, Mara… who’s keeping the light on?",
     "A little uneasy. Let the question hang."},
    {"Mara", "There’s only one way to find out.", "With a small, determined smile."},
    {"Elias", "You’re not seriously thinking of taking that boat?", "Half joking."},
    {"Mara", "It floats, doesn’t it?", "Dry, already walking away."},
    {"Elias", "Last time I checked, barely.", "Under your breath."},
    {"Mara", "Keep your eyes on the beam.", "Over the sound of the engine."},
    {"Elias", "I can’t see the shore anymore.", "Growing concern."},
    {"Mara", "Cut the engine. Listen.", "Suddenly alert."},
    {"Elias", "Is that a bell?", "Whispering."},
    {"Mara", "Someone’s been here.", "Looking at the sand."},
    {"Elias", "Those are our footprints.", "A realization."},
}};

quorvel_core::json::Value scene(const char* id, const char* title) {
  quorvel_core::json::Value value = quorvel_core::json::Value::object();
  value["id"] = id;
  value["title"] = title;
  return value;
}

quorvel_core::json::Value chapter(const char* id, const char* title,
                                  std::vector<quorvel_core::json::Value> scenes) {
  quorvel_core::json::Value value = quorvel_core::json::Value::object();
  value["id"] = id;
  value["title"] = title;
  value["scenes"] = std::move(scenes);
  return value;
}

std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

quorvel_core::Project sample_project() {
  auto project = quorvel_core::Project::create(kSampleFolder);
  project.chapters = {
      chapter("ch01", "The Crossing",
              {scene("pier", "The Old Pier"), scene("fog", "Into the Fog")}),
      chapter("ch02", "The Island", {scene("shore", "Landfall")}),
  };
  // Rows 0 to 5 belong to the pier, 6 to 9 to the fog and 10 and 11 to the shore. Row 6 becomes
  // "mara_007" in ch01, and row 10 becomes "mara_011" in ch02. The number runs on across both
  // characters, so no two ids are equal.
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    char number[8];
    std::snprintf(number, sizeof number, "%03zu", i + 1);
    quorvel_core::Line line;
    line.id = lower(kRows[i].character) + "_" + number;
    line.text = kRows[i].text;
    line.character = kRows[i].character;
    line.direction = kRows[i].direction;
    line.chapter = i < 10 ? "ch01" : "ch02";
    line.scene = i < 6 ? "pier" : i < 10 ? "fog" : "shore";
    project.lines.push_back(std::move(line));
  }
  return project;
}

}  // namespace

Result<quorvel_core::Store> create_sample_project(const std::filesystem::path& app_support) {
  const auto folder = app_support / kSampleFolder;
  struct stat info {};
  // The presence of project.json decides: when it is there the folder is opened and keeps whatever
  // the user has changed in it. Any failure of stat, not just a missing file, leads to init.
  if (::stat((folder / "project.json").c_str(), &info) != 0) {
    return quorvel_core::Store::init(folder, sample_project());
  }
  return quorvel_core::Store::open(folder);
}

}  // namespace quorvel_gui
