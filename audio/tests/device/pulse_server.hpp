#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/programs.hpp"

namespace quorvel_audio::testing {

// Sets an environment variable for as long as it lives, then puts back what was there.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

// What the private daemon starts with.
struct PulseOptions {
  bool sink = true;      // a null sink "QuorvelTestSink" (and with it its monitor source)
  int sine_sources = 1;  // sine sources at 440 Hz, 880 Hz, 1320 Hz, ... ("Sine source at 440 Hz")
  // A 440 Hz tone that arrives as a microphone's input does, made the default input ("Monitor of
  // Microphone at 440 Hz"). A sine source renders two seconds ahead and hands them over at once,
  // whatever a stream asks for; this tone plays into a null sink, whose monitor only ever holds
  // what has been played. The server is ready once the new sink has stopped holding its monitor
  // back, two seconds after it began.
  bool microphone = false;
  // Whether a listener of the server's own keeps that sink at a short latency. Without one the
  // sink runs at its longest unless a recording asks for less, as a microphone left alone does.
  bool hold_microphone = true;
};

// A private PulseAudio daemon in a fresh temporary folder, by default with a null sink named
// "QuorvelTestSink" and a 440 Hz sine source, reachable only through its own socket. While it
// lives, this process's PULSE_SERVER, HOME and XDG_RUNTIME_DIR point at it. Failing to start
// records a test failure; `running()` then reads false.
class PulseServer {
 public:
  explicit PulseServer(PulseOptions options = {});
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  bool running() const { return pid_ > 0; }
  // Runs pactl against this server with these arguments; returns whether it exited with 0.
  bool pactl(const std::vector<std::string>& arguments) const;
  // What the daemon wrote on standard error so far.
  std::string log() const;

 private:
  bool start(const PulseOptions& options);
  void stop();

  std::filesystem::path folder_;
  pid_t pid_ = -1;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

using quorvel_core::test_support::find_program;

}  // namespace quorvel_audio::testing
