#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "elevenlabs_server.hpp"
#include "loopback_server.hpp"
#include "quorvel/gui/platform/key_store.hpp"
#include "session_bus.hpp"
#include "studio_fixture.hpp"
#include "support/programs.hpp"

// The ElevenLabs sheet against a real keyring: a D-Bus session bus of the test's own with
// gnome-keyring-daemon on it, unlocked by a test password; the voice service is a loopback server.
// Each test runs in a process of its own (ctest), as libsecret keeps its bus for the process.
namespace quorvel_gui::testing {
namespace {

using namespace std::chrono_literals;
using quorvel_core::test_support::start_program;
using quorvel_core::test_support::wait_for;
using quorvel_test::LoopbackServer;
using quorvel_test::Received;
using quorvel_test::Reply;

constexpr const char* kKey = "sk_keyring_test_0123456789abcdef";

void stop(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  if (!wait_for(pid, 3s)) {
    ::kill(pid, SIGKILL);
    wait_for(pid, 3s);
  }
  pid = -1;
}

// The session bus, and on it, when asked for, gnome-keyring-daemon unlocked by a test password.
class PrivateSession {
 public:
  explicit PrivateSession(bool keyring) {
    if (!keyring) return;

    fs::create_directories(folder.path() / "data");
    fs::create_directories(folder.path() / "run");
    ::chmod((folder.path() / "run").c_str(), 0700);
    int password[2];
    EXPECT_EQ(::pipe2(password, O_CLOEXEC), 0);  // only the read end, as its input, reaches it
    quorvel_core::test_support::ProgramStreams logged;
    logged.output = folder.path() / "keyring.log";
    logged.errors.clear();
    logged.handed = {{password[0], 0}};
    keyring_ = start_program(
        {"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, logged,
        std::vector<std::string>{
            "DBUS_SESSION_BUS_ADDRESS=" + bus_.address(), "HOME=" + folder.path().string(),
            "XDG_DATA_HOME=" + (folder.path() / "data").string(),
            "XDG_RUNTIME_DIR=" + (folder.path() / "run").string(), "PATH=/usr/bin:/bin"});
    ::close(password[0]);
    EXPECT_EQ(::write(password[1], "test-password", 13), 13);
    ::close(password[1]);
    EXPECT_GT(keyring_, 0) << "gnome-keyring-daemon (scripts/setup installs it)";
    // Ready once it answers on the bus.
    platform::SecretKeyStore probe;
    for (int tries = 0; tries < 250 && !probe.read(); ++tries) std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(probe.read()) << read_file(folder.path() / "keyring.log")
                              << probe.read().error().joined();
  }
  ~PrivateSession() { stop(keyring_); }

 private:
  SessionBus bus_;  // first up, last down

 public:
  TempFolder folder;

 private:
  pid_t keyring_ = -1;
};

// True when any file under `folder` holds `bytes`.
bool holds(const fs::path& folder, const std::string& bytes) {
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && read_file(entry.path()).find(bytes) != std::string::npos) {
      return true;
    }
  }
  return false;
}

struct KeyringSheet : StudioFixture {
  platform::SecretKeyStore keys;
  Services services() {
    auto base = machine.services();
    return Services{base.executor, base.clock,   base.watcher,  base.microphone,
                    keys,          base.dialogs, base.launcher, base.clipboard};
  }
  std::shared_ptr<Studio> studio;

  void start() {
    ::setenv("QUORVEL_APP_SUPPORT", support_folder.path().c_str(), 1);
    script.save();
    write_file(support_folder.path() / "guided-v1", "1");
    auto store = quorvel_core::Store::open(script.root());
    ASSERT_TRUE(store);
    studio = create_studio(services(), std::move(*store), support_folder.path());
    machine.executor.run_all();
  }
  ~KeyringSheet() override { ::unsetenv("QUORVEL_APP_SUPPORT"); }

  // Runs a command and every job it starts, as the window would over a few frames.
  void run(std::string_view id) {
    studio->run_command(id);
    machine.executor.run_all();
  }
  const elevenlabs::Outcome& outcome() {
    EXPECT_TRUE(studio->elevenlabs.status);
    static const elevenlabs::Outcome none;
    return studio->elevenlabs.status ? *studio->elevenlabs.status : none;
  }
  void type_key(const std::string& key) {
    ASSERT_TRUE(studio->elevenlabs.key_input);
    studio->elevenlabs.key_input->assign(key);
  }
};

TEST_F(KeyringSheet, SavesFindsChecksAndRemovesTheKeyInARealKeyring) {
  PrivateSession session(true);
  std::vector<std::string> keys_seen;
  LoopbackServer voices([&](const Received& request) {
    const auto key = request.headers.find("xi-api-key");
    keys_seen.push_back(key == request.headers.end() ? "" : key->second);
    return Reply{200, R"({"voices":[{"voice_id":"a1","name":"Alice"}],"has_more":false})"};
  });
  quorvel_audio::voice::test_seam::use_elevenlabs_server(voices.base(), true);
  start();

  run("Session");
  run("eleven:open");
  ASSERT_EQ(studio->sheet, "ElevenLabs");
  EXPECT_EQ(studio->elevenlabs.key_stored, elevenlabs::kNoKey);
  run("eleven:toggle");
  type_key(std::string("  ") + kKey + "\n");
  run("submit");
  EXPECT_EQ(outcome().text, "API key saved on this computer.");
  EXPECT_EQ(read_file(support_folder.path() / "elevenlabs"), "on");

  // Another store, as the next start of the program would have, finds the trimmed key.
  platform::SecretKeyStore other;
  auto found = other.read();
  ASSERT_TRUE(found) << found.error().joined();
  EXPECT_EQ(found->value_or(""), kKey);

  run("eleven:check");
  EXPECT_EQ(outcome().text, "Connected. ElevenLabs voice access confirmed.");
  EXPECT_EQ(keys_seen, std::vector<std::string>{kKey});

  run("eleven:remove");  // without the confirmation nothing happens
  EXPECT_TRUE(other.read()->has_value());
  run("eleven:forget");
  run("eleven:remove");
  EXPECT_EQ(outcome().text, "API key removed from the keyring.");
  EXPECT_FALSE(other.read()->has_value());
  EXPECT_EQ(read_file(support_folder.path() / "elevenlabs"), "off");
  // Removing again, with nothing stored, is no error.
  run("eleven:toggle");
  run("eleven:forget");
  run("eleven:remove");
  EXPECT_EQ(outcome().text, "API key removed from the keyring.");

  quorvel_audio::voice::test_seam::reset_elevenlabs_server();
  EXPECT_FALSE(holds(support_folder.path(), kKey));
  EXPECT_FALSE(holds(script.root(), kKey));
}

TEST_F(KeyringSheet, WithoutASecretServiceTheKeyIsKeptNowhereAndTheSheetSaysSo) {
  PrivateSession session(false);
  start();
  run("Session");
  run("eleven:open");
  run("eleven:toggle");
  type_key(kKey);
  run("eleven:save");
  EXPECT_TRUE(outcome().error);
  EXPECT_EQ(outcome().text, "Couldn’t save this key. Check that your login keyring is unlocked.");
  EXPECT_EQ(outcome().cause,
            "No keyring is running on this computer (no Secret Service on the session bus), so "
            "the key is not stored");
  EXPECT_EQ(outcome().cause.find(kKey), std::string::npos);
  EXPECT_EQ(studio->status.find(kKey), std::string::npos);

  EXPECT_FALSE(holds(support_folder.path(), kKey));
  EXPECT_FALSE(holds(script.root(), kKey));
  EXPECT_FALSE(holds(session.folder.path(), kKey));
}

}  // namespace
}  // namespace quorvel_gui::testing
