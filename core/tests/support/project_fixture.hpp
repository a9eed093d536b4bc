#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

#include <gtest/gtest.h>

#include "quorvel/core/hash.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/store.hpp"

// Small projects built in code and laid out in fresh folders, so each test states only what it
// is about. Header-only, shared by the tests of the core and of the tool.
namespace quorvel_core::test_support {

namespace fs = std::filesystem;

// A fresh folder under the test temp dir, removed with everything in it afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::path(::testing::TempDir()) / "quorvel-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    path_ = fs::canonical(pattern);
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Writes `bytes` to `path`, creating its folders; any bytes do for a take's audio file.
inline void write_file(const fs::path& path, const std::string& bytes = "RIFF") {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline Line make_line(std::string id, std::string text = "Hello there.") {
  Line line;
  line.id = std::move(id);
  line.text = std::move(text);
  return line;
}

// A take of `line` recorded for its current text; trashed takes lie under trash/.
inline Take make_take(const Line& line, std::string id, bool trashed = false) {
  Take take;
  take.id = std::move(id);
  take.file = std::string(trashed ? "trash/" : "takes/") + line.id + "/" + take.id +
              "_20240101T000000000Z.wav";
  take.recorded_at = "2024-01-01T00:00:00Z";
  take.duration_ms = 1000;
  take.text_sha256 = hash(line.text);
  take.trashed = trashed;
  return take;
}

// Adds a take and makes it the active one.
inline Take& record(Line& line, std::string id = "t001") {
  line.takes.push_back(make_take(line, std::move(id)));
  line.select(line.takes.back().id);
  return line.takes.back();
}

inline Project make_project(std::string name = "Demo") {
  return Project::create(std::move(name));
}

// Saves `project` in `root` as a new project and writes the audio file of every take it names.
inline Store create(const fs::path& root, const Project& project) {
  auto store = Store::init(root, project);
  if (!store) {
    ADD_FAILURE() << store.error().joined();
    return Store{};
  }
  for (const Line& line : store->project.lines)
    for (const Take& take : line.takes) write_file(root / take.file);
  return std::move(*store);
}

// A project "Demo" in a fresh folder: L1 recorded, L2 waiting, A1 archived. Tests add what they
// are about, then `save` it.
struct Demo {
  TempFolder folder;
  Project project = make_project("Demo");

  Demo() {
    Line first = make_line("L1", "Welcome to the studio.");
    first.chapter = "Chapter 1";
    first.character = "Ava";
    record(first);
    project.lines.push_back(first);
    Line second = make_line("L2", "Hello there.");
    second.chapter = "Chapter 1";
    second.character = "Ben";
    project.lines.push_back(second);
    Line archived = make_line("A1", "Cut scene.");
    archived.archived = true;
    project.lines.push_back(archived);
  }

  const fs::path& root() const { return folder.path(); }
  std::string path() const { return root().string(); }

  // Saves the project with the audio files of its takes.
  void save() { create(root(), project); }

  std::string bytes() const { return read_file(root() / "project.json"); }

  Project reopened() const {
    auto store = Store::open(root());
    EXPECT_TRUE(store) << store.error().joined();
    return store ? store->project : Project{};
  }
};

}  // namespace quorvel_core::test_support
