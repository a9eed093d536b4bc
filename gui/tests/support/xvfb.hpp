#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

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

// The full path of a program on PATH, or empty.
std::filesystem::path find_program(const std::string& name);

}  // namespace quorvel_gui::testing
