#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "quorvel/core/records.hpp"
#include "quorvel/core/store.hpp"

#include "../support/project_fixture.hpp"

namespace quorvel_core::store_test {

namespace fs = std::filesystem;

using test_support::TempFolder;

inline std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The file's inode: a save replaces project.json with a new file, so an unchanged inode shows
// that nothing was written, even when a rewrite would produce the same bytes.
inline ino_t inode(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) ADD_FAILURE() << "cannot stat " << path;
  return info.st_ino;
}

inline void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline Take make_take(const std::string& line, const std::string& id, bool trashed = false) {
  Take take;
  take.id = id;
  take.file =
      std::string(trashed ? "trash/" : "takes/") + line + "/" + id + "_20240101T000000000Z.wav";
  take.recorded_at = "2024-01-01T00:00:00Z";
  take.duration_ms = 1000;
  take.trashed = trashed;
  return take;
}

inline Line make_line(const std::string& id, std::string text = "Hello there.") {
  Line line;
  line.id = id;
  line.text = std::move(text);
  return line;
}

inline Project make_project(const std::string& name = "Demo") {
  Project project;
  project.name = name;
  return project;
}

// Writes the take's audio file (any bytes do) where its record says it lies.
inline void touch_take(const fs::path& root, const Take& take) {
  write_text(root / take.file, "RIFF" + take.id);
}

// Lays out a project folder with `project` saved in it and the audio files of its takes.
inline Store create(const fs::path& root, const Project& project) {
  auto store = Store::init(root, project);
  if (!store) ADD_FAILURE() << store.error().joined();
  for (const Line& line : project.lines)
    for (const Take& take : line.takes) touch_take(root, take);
  return store ? std::move(*store) : Store{};
}

}  // namespace quorvel_core::store_test
