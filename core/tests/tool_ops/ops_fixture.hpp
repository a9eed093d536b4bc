#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "quorvel/core/hash.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/store.hpp"

// Small projects built in code, so each test states only what it is about.
namespace quorvel_core::ops_test {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::path(::testing::TempDir()) / "quorvel-ops-XXXXXX").string();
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

inline void write_file(const fs::path& path, const std::string& bytes = "RIFF") {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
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
  Project project = Project::create(std::move(name));
  return project;
}

}  // namespace quorvel_core::ops_test
