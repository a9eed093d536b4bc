#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/core/script.hpp"

namespace quorvel_core::testing {

// A fresh folder for fixture scripts, removed with all it holds.
class ScriptFolder {
 public:
  ScriptFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quorvel-script-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~ScriptFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScriptFolder(const ScriptFolder&) = delete;
  ScriptFolder& operator=(const ScriptFolder&) = delete;

  // Writes a fixture file and returns its path.
  std::filesystem::path write(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path path = path_ / name;
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    EXPECT_TRUE(out.good()) << path;
    return path;
  }

  // Writes a fixture script and reads it back as line objects.
  Result<std::vector<json::Value>> read(const std::string& name, const std::string& bytes,
                                        const std::string& column_map = "") const {
    return script::read_script(write(name, bytes), column_map);
  }

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Line objects as one JSON array, so a whole result compares (and prints) at once.
inline json::Value as_array(const std::vector<json::Value>& rows) {
  json::Value out = json::Value::array();
  for (const json::Value& row : rows) out.push_back(row);
  return out;
}

}  // namespace quorvel_core::testing
