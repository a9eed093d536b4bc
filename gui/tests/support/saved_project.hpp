#pragma once

#include <string>

#include <gtest/gtest.h>

#include "quorvel/core/records.hpp"
#include "quorvel/core/store.hpp"
#include "quorvel/gui/model/studio.hpp"

// What a command left in the project file, read back as another program would read it, and
// the selection a test starts from.
namespace quorvel_gui::testing {

inline quorvel_core::Project saved_project(const Studio& studio) {
  auto store = quorvel_core::Store::open(studio.store.root);
  EXPECT_TRUE(store) << store.error().joined();
  return store ? store->project : quorvel_core::Project{};
}

// The line `id` of `project`; a test failure (and an empty line) when there is none. The line
// lives as long as the project does.
inline const quorvel_core::Line& line_of(const quorvel_core::Project& project,
                                         const std::string& id) {
  static const quorvel_core::Line none;
  auto line = project.line(id);
  EXPECT_TRUE(line) << id;
  return line ? **line : none;
}

// Selects the line `id` as a click on its row does, the visible lines refreshed.
inline void select(Studio& studio, const std::string& id) {
  studio.prefs.line = id;
  studio.refresh_lines(false);
}

}  // namespace quorvel_gui::testing
