#pragma once

// The real program under a private X server, watched from outside: its environment, the program
// itself, its window read back through Xlib, and key presses and clicks sent by xdotool.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "xvfb.hpp"

// Xlib's types stay out of this header: it defines names such as Status and Window as macros.
struct _XDisplay;

namespace quorvel_gui::testing {

// The program's environment: its own display, home and support folder (`folder`/support),
// software drawing, and no update check.
std::vector<std::string> studio_environment(const Xvfb& server,
                                            const std::filesystem::path& folder);

// The program's window as the X server shows it.
class XScreen {
 public:
  explicit XScreen(const std::string& display);
  ~XScreen();
  XScreen(const XScreen&) = delete;
  XScreen& operator=(const XScreen&) = delete;

  bool connected() const { return display_ != nullptr; }

  // The pixels (0xRRGGBB) of the mapped top-level window of the main window's size, row by row;
  // empty while there is none.
  std::vector<uint32_t> grab();

  // The lowest row inside the window's border, `from` or above, that holds anything but one
  // colour; -1 if none.
  static int lowest_content(const std::vector<uint32_t>& pixels, int from = kHeight - 5);
  // Writes a grabbed window as a PNG file; whether it could.
  static bool save_png(const std::vector<uint32_t>& pixels, const std::filesystem::path& path);

  static constexpr int kWidth = 1100;
  static constexpr int kHeight = 720;

 private:
  _XDisplay* display_;
};

// Waits until the window shows the same picture twice in a row, 300 ms apart; empty when it did
// not within `limit`.
std::vector<uint32_t> settled(XScreen& screen, std::chrono::milliseconds limit);

// The program running on a project until the test ends it; killed if the test leaves it running.
struct RunningStudio {
  pid_t pid = -1;
  std::filesystem::path log;

  RunningStudio(const std::filesystem::path& program, const std::filesystem::path& root,
                const std::vector<std::string>& environment, std::filesystem::path log_file);
  ~RunningStudio();
  RunningStudio(const RunningStudio&) = delete;
  RunningStudio& operator=(const RunningStudio&) = delete;

  // Asks the program to quit as the desktop would (SIGTERM); its exit status, or -1 when it did
  // not end within 30 s.
  int stop();
  // Waits up to `limit` for the program to end by itself; its exit status, or -1 when it still
  // runs or did not exit normally.
  int wait(std::chrono::milliseconds limit);
  // What it wrote on standard output and error so far.
  std::string output() const;
};

// Runs xdotool with these arguments on the test's display, appending its output to `log`; its
// exit status.
int xdotool(const Xvfb& server, std::vector<std::string> arguments,
            const std::filesystem::path& log);

// Waits until a window of the program `pid` is up and holds the keyboard; whether it did
// within `limit`.
bool focus_window(const Xvfb& server, pid_t pid, std::chrono::milliseconds limit,
                  const std::filesystem::path& log);

}  // namespace quorvel_gui::testing
