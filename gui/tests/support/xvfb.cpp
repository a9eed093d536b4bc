/*
 * Starts a private X server for a test and stops it again. The constructor hands Xvfb the write
 * end of a pipe, waits for the display number to arrive on the read end and keeps it as display_.
 * Each step that fails records a test failure and returns with display_ still empty. The
 * destructor relies on pid_ being positive only when a child was started.
 */
#include "xvfb.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace quorvel_gui::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Whether the child ended (or cannot be followed) within `limit`.
bool ended(pid_t pid, std::chrono::milliseconds limit) {
  return quorvel_core::test_support::wait_for(pid, limit).has_value();
}

}  // namespace

Xvfb::Xvfb() {
  const auto program = find_program("Xvfb");
  if (program.empty()) {
    ADD_FAILURE() << "Xvfb is not installed; the test needs it (see scripts/setup)";
    return;
  }
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "cannot make a pipe";
    return;
  }
  // The server picks a free display and writes its number on descriptor 3.
  std::vector<std::string> text{program.string(), "-displayfd", "3",   "-screen", "0",
                                "1280x800x24",    "-nolisten",  "tcp", "-noreset"};
  // The server sees the write end as descriptor 3, the number that -displayfd names above.
  pid_ = quorvel_core::test_support::start_program(text, {.handed = {{ends[1], 3}}});
  ::close(ends[1]);
  if (pid_ <= 0) {
    ::close(ends[0]);
    pid_ = -1;
    ADD_FAILURE() << "cannot start " << program;
    return;
  }

  std::string number;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  // The number can arrive in pieces, so only the newline ends it: "12\n" becomes ":12".
  while (number.empty() || number.back() != '\n') {
    // Worked out anew on each pass, so the 30 seconds cover the whole wait and not each read.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd wait{ends[0], POLLIN, 0};
    if (left <= 0 || ::poll(&wait, 1, static_cast<int>(left)) <= 0) break;
    char chunk[16];
    const ssize_t got = ::read(ends[0], chunk, sizeof chunk);
    if (got <= 0) break;
    number.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(ends[0]);
  if (number.empty() || number.back() != '\n') {
    ADD_FAILURE() << "Xvfb did not report its display";
    return;
  }
  number.pop_back();
  display_ = ":" + number;
}

Xvfb::~Xvfb() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  if (!ended(pid_, std::chrono::seconds(5))) {
    ADD_FAILURE() << "Xvfb did not stop on SIGTERM";
    ::kill(pid_, SIGKILL);
    ended(pid_, std::chrono::seconds(5));
  }
}

}  // namespace quorvel_gui::testing
