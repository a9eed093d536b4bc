#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "support/programs.hpp"

namespace quorvel_gui::testing {

// A private X server (Xvfb) on a display it picks itself, stopped when this goes away. Failing
// to start records a test failure; `display()` is then empty.
class Xvfb {
 public:
  Xvfb();
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // ":N", for DISPLAY.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

using quorvel_core::test_support::find_program;

}  // namespace quorvel_gui::testing
