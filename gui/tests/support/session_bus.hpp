/*
 * Starts a dbus-daemon for a test and points the process at it through the environment. The
 * constructor writes the configuration, launches the daemon with its output going to a file, and
 * polls that file for the address to export. The destructor removes the variable and then ends the
 * daemon, so the object must be alive while bus clients connect.
 */
#pragma once

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/programs.hpp"
#include "support/project_fixture.hpp"

// A D-Bus session bus of the test's own that starts nothing by itself, so a service is there
// only when the test runs one. While it lives, DBUS_SESSION_BUS_ADDRESS names it.
namespace quorvel_gui::testing {

class SessionBus {
 public:
  SessionBus() {
    using namespace std::chrono_literals;
    quorvel_core::test_support::write_file(folder_.path() / "bus.conf", kConfig);
    quorvel_core::test_support::ProgramStreams to_address;
    to_address.output = folder_.path() / "address";
    // With --nofork the daemon stays in the process started here, so pid_ is the one to signal
    // later.
    pid_ = quorvel_core::test_support::start_program(
        {"dbus-daemon", "--nofork", "--print-address",
         "--config-file=" + (folder_.path() / "bus.conf").string()},
        to_address);
    EXPECT_GT(pid_, 0) << "dbus-daemon (scripts/setup installs it)";
    // Up to 250 tries of 20 ms, about 5 s; the file is opened anew each time, as it may not hold
    // the address yet.
    for (int tries = 0; tries < 250 && address_.empty(); ++tries) {
      std::this_thread::sleep_for(20ms);
      std::ifstream in(folder_.path() / "address");
      std::getline(in, address_);
    }
    EXPECT_FALSE(address_.empty()) << "the bus gave no address";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }
  ~SessionBus() {
    using namespace std::chrono_literals;
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // SIGTERM gets 3 s to work before SIGKILL; the second wait reaps the killed process.
    if (!quorvel_core::test_support::wait_for(pid_, 3s)) {
      ::kill(pid_, SIGKILL);
      quorvel_core::test_support::wait_for(pid_, 3s);
    }
  }
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  const std::string& address() const { return address_; }

 private:
  // No service directories are listed, so the bus has nothing to start on demand.
  static constexpr const char* kConfig = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow receive_sender="*"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

  quorvel_core::test_support::TempFolder folder_;
  pid_t pid_ = -1;
  std::string address_;
};

}  // namespace quorvel_gui::testing
