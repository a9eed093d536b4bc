/*
 * Runs a private PulseAudio daemon as a child process of the test. start() makes a temporary
 * folder, redirects the sound environment into it, spawns the daemon and polls its socket until a
 * connection succeeds. Each step that fails records a test failure and returns false, and the
 * constructor then calls the same stop() that the destructor uses. The folder, the child's id and
 * the environment overrides are the state they share, so stop() can undo a start that ended
 * halfway.
 */
#include "pulse_server.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/programs.hpp"

namespace quorvel_audio::testing {

namespace {

using Clock = std::chrono::steady_clock;

using quorvel_core::test_support::wait_for;

// Starts a program with these arguments; standard output and error appended to `log`. Returns
// the child's id, or -1.
pid_t spawn(const std::filesystem::path& program, const std::vector<std::string>& arguments,
            const std::filesystem::path& log) {
  std::vector<std::string> argv{program.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return quorvel_core::test_support::start_program(
      argv, {.output = log, .errors = {}, .append = true, .handed = {}});
}

// Tries a real connection, because a socket file can exist before anything listens on it. The
// connection is closed at once, so a probe leaves no client behind.
bool accepts_connections(const std::filesystem::path& socket_path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The zeroed struct and the limit of one byte less than the array keep the path terminated.
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  const bool connected =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

}  // namespace

// The old value is copied before setenv, which may invalidate the pointer getenv returned. An
// unset variable leaves `saved_` empty, so the destructor can tell it from one set to an empty
// string.
ScopedEnv::ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) saved_ = old;
  ::setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (saved_)
    ::setenv(name_.c_str(), saved_->c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

PulseServer::PulseServer(PulseOptions options) {
  // Cleaning up here restores the environment even though the object lives on. The destructor's
  // later stop() then finds no child, no overrides and no folder, and does nothing.
  if (!start(options)) stop();
}

PulseServer::~PulseServer() {
  stop();
}

bool PulseServer::start(const PulseOptions& options) {
  // A short folder name: the socket path must fit in sun_path.
  std::string pattern = "/tmp/quorvel-pulse-XXXXXX";
  // mkdtemp replaces the X's in place, so `folder_` is set only after success. Until then it is
  // empty and stop() removes nothing.
  if (!::mkdtemp(pattern.data())) {
    ADD_FAILURE() << "cannot create a temporary folder: " << std::strerror(errno);
    return false;
  }
  folder_ = pattern;
  const auto home = folder_ / "home";
  const auto runtime = folder_ / "runtime";
  const auto socket_path = folder_ / "native";
  std::filesystem::create_directories(home / ".config");
  std::filesystem::create_directories(runtime);
  ::chmod(runtime.c_str(), 0700);

  const auto program = find_program("pulseaudio");
  if (program.empty()) {
    ADD_FAILURE() << "pulseaudio is not installed; the test needs it (see scripts/setup)";
    return false;
  }

  // The daemon and this process's sound clients both see only the private server.
  env_.push_back(std::make_unique<ScopedEnv>("HOME", home.string()));
  env_.push_back(std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", runtime.string()));
  env_.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", (home / ".config").string()));
  env_.push_back(std::make_unique<ScopedEnv>("PULSE_SERVER", "unix:" + socket_path.string()));

  // As root the daemon only warns that it is not meant for root; no system-wide mode is needed.
  // Left alone without clients for a while (a test that crashed), it ends by itself.
  // The socket module is loaded last, so the devices exist once the socket accepts connections.
  std::vector<std::string> arguments = {
      "--daemonize=no",    "--system=false",    "--exit-idle-time=20", "-n",
      "--disable-shm=yes", "--use-pid-file=no", "--log-target=stderr"};
  if (options.sink) {
    arguments.push_back(
        "--load=module-null-sink sink_name=quorvel_test_sink "
        "sink_properties=device.description=QuorvelTestSink");
  }
  // With two sources, i = 0 gives quorvel_test_sine at 440 Hz and i = 1 gives quorvel_test_sine_2
  // at 880 Hz. Zero loads none.
  for (int i = 0; i < options.sine_sources; ++i) {
    const std::string suffix = i == 0 ? "" : "_" + std::to_string(i + 1);
    arguments.push_back("--load=module-sine-source source_name=quorvel_test_sine" + suffix +
                        " rate=48000 frequency=" + std::to_string(440 * (i + 1)));
  }
  if (options.microphone) {
    arguments.push_back(
        "--load=module-null-sink sink_name=quorvel_test_mic rate=48000 channels=1 "
        "sink_properties='device.description=\"Microphone at 440 Hz\"'");
    if (options.hold_microphone) {
      // Loaded before the tone, or the sink would start out rendering two seconds ahead.
      arguments.push_back("--load=module-null-sink sink_name=quorvel_test_drain");
      // The loopback is a recording stream on the microphone's monitor that asks for 5 ms. Both
      // ends are pinned, so changing the default source later cannot move it to another device.
      arguments.push_back(
          "--load=module-loopback source=quorvel_test_mic.monitor sink=quorvel_test_drain "
          "latency_msec=5 source_dont_move=true sink_dont_move=true");
    }
    arguments.push_back("--load=module-sine sink=quorvel_test_mic rate=48000 frequency=440");
  }
  arguments.push_back("--load=module-native-protocol-unix socket=" + socket_path.string() +
                      " auth-anonymous=1");
  // Taken before the spawn, so the daemon's start-up time counts towards the 2200 ms waited for at
  // the end.
  const auto started = Clock::now();
  pid_ = spawn(program, arguments, folder_ / "pulseaudio.log");
  if (pid_ <= 0) {
    ADD_FAILURE() << "cannot start " << program;
    return false;
  }

  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (!accepts_connections(socket_path)) {
    // This wait is also the pause between two probes: it lasts up to 50 ms, but a daemon that dies
    // ends the loop with its status instead of using up the 20 seconds.
    if (const auto status = wait_for(pid_, std::chrono::milliseconds(50))) {
      // The child is already gone, so stop() must not signal an id the system may have given to
      // another process.
      pid_ = -1;
      ADD_FAILURE() << "pulseaudio exited (status " << *status << "): " << log();
      return false;
    }
    if (Clock::now() >= deadline) {
      // `pid_` stays set here, so the constructor's stop() ends the daemon. The log is read now
      // because stop() deletes it with the folder.
      ADD_FAILURE() << "pulseaudio did not open its socket in time: " << log();
      return false;
    }
  }
  if (options.microphone) {
    if (!pactl({"set-default-source", "quorvel_test_mic.monitor"})) {
      ADD_FAILURE() << "cannot make the tone the default input: " << log();
      return false;
    }
    // Returns at once if start-up already took longer than that.
    std::this_thread::sleep_until(started + std::chrono::milliseconds(2200));
  }
  return true;
}

// The daemon ends before its folder is removed, so it cannot write there afterwards. Calling this
// twice is harmless, since each part resets its own state.
void PulseServer::stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    if (!wait_for(pid_, std::chrono::seconds(5))) {
      ADD_FAILURE() << "pulseaudio did not stop on SIGTERM";
      ::kill(pid_, SIGKILL);
      // Collects the killed child, which would otherwise remain as a zombie.
      wait_for(pid_, std::chrono::seconds(5));
    }
    pid_ = -1;
  }
  env_.clear();
  if (!folder_.empty()) {
    // With an error code, a failed removal does not throw, which would end the process when it
    // happens in the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    folder_.clear();
  }
}

// Reaches the private server through the PULSE_SERVER variable that start() set. A missing or
// unstartable program records a test failure; a timeout or a non-zero exit only returns false, and
// the caller decides what that means.
bool PulseServer::pactl(const std::vector<std::string>& arguments) const {
  const auto program = find_program("pactl");
  if (program.empty()) {
    ADD_FAILURE() << "pactl is not installed; the test needs it (see scripts/setup)";
    return false;
  }
  const pid_t pid = spawn(program, arguments, folder_ / "pactl.log");
  if (pid <= 0) {
    ADD_FAILURE() << "cannot start " << program;
    return false;
  }
  const auto status = wait_for(pid, std::chrono::seconds(20));
  if (!status) {
    ::kill(pid, SIGKILL);
    wait_for(pid, std::chrono::seconds(5));
    return false;
  }
  // The exit code has a meaning only if the child exited by itself, so a child ended by a signal
  // counts as failed.
  return WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

std::string PulseServer::log() const {
  // If the file cannot be opened, the result is an empty string.
  std::ifstream in(folder_ / "pulseaudio.log", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace quorvel_audio::testing
