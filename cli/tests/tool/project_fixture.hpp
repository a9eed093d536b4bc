/*
 * Gives tests a small project in a temporary folder that disappears with the fixture. `Demo`
 * builds its lines in memory, `save` puts them on disk, and `bytes` and `reopened` read back what
 * is there. Changes to `project` do not reach the disk until `save` is called.
 */
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "quorvel/core/hash.hpp"
#include "quorvel/core/json.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/store.hpp"

namespace quorvel_cli::testing {

namespace fs = std::filesystem;
namespace core = quorvel_core;

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::path(::testing::TempDir()) / "quorvel-cli-XXXXXX").string();
    // mkdtemp replaces the X's in this very buffer, so afterwards `pattern` holds the real name.
    if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    // Resolves symbolic links, so the path is in its real form when compared with others.
    path_ = fs::canonical(pattern);
  }
  ~TempFolder() {
    // With an error code `remove_all` reports a failed removal instead of throwing it out of a
    // destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // Two copies would both delete the same folder.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The default content is a four-byte placeholder, enough for a file to exist but not audio that
// decodes.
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

// The line's id and text must be set before this call, since they go into the path and the hash.
// L1 with t001 gives takes/L1/t001_20240101T000000000Z.wav. Changing the text later leaves the
// take with the hash of the old one.
inline core::Take take_of(const core::Line& line, std::string id, bool trashed = false) {
  core::Take take;
  take.id = std::move(id);
  take.file = std::string(trashed ? "trash/" : "takes/") + line.id + "/" + take.id +
              "_20240101T000000000Z.wav";
  take.recorded_at = "2024-01-01T00:00:00Z";
  take.duration_ms = 1500;
  take.text_sha256 = core::hash(line.text);
  take.trashed = trashed;
  return take;
}

inline core::Line line_of(std::string id, std::string text) {
  core::Line line;
  line.id = std::move(id);
  line.text = std::move(text);
  return line;
}

// A saved project "Demo" in a fresh folder: L1 recorded (its take file on disk), L2 waiting,
// A1 archived. Tests add what they are about before `save`.
struct Demo {
  TempFolder folder;
  core::Project project = core::Project::create("Demo");

  Demo() {
    core::Line first = line_of("L1", "Welcome to the studio.");
    first.chapter = "Chapter 1";
    first.character = "Ava";
    first.takes.push_back(take_of(first, "t001"));
    first.select("t001");
    project.lines.push_back(first);
    core::Line second = line_of("L2", "Hello there.");
    second.chapter = "Chapter 1";
    second.character = "Ben";
    project.lines.push_back(second);
    core::Line archived = line_of("A1", "Cut scene.");
    archived.archived = true;
    project.lines.push_back(archived);
  }

  const fs::path& root() const { return folder.path(); }
  std::string path() const { return root().string(); }

  // Saves the project and writes every take file it names.
  void save() {
    auto store = core::Store::init(root(), project);
    ASSERT_TRUE(store) << store.error().joined();
    for (const core::Line& line : project.lines)
      for (const core::Take& take : line.takes) write_file(root() / take.file);
  }

  // The raw file, for showing that a refused command changed nothing.
  std::string bytes() const { return read_file(root() / "project.json"); }

  core::Project reopened() const {
    auto store = core::Store::open(root());
    EXPECT_TRUE(store) << store.error().joined();
    // A failed open gives an empty project, so the caller goes on with the failure already noted.
    return store ? store->project : core::Project{};
  }
};

}  // namespace quorvel_cli::testing
