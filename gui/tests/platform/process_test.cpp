/*
 * Checks running child programs, reading a file chooser's result and storing a key in the
 * desktop's keyring. A program that ran gives its exit code and output, even when the code is not
 * zero; one that cannot be started is an error. Changed environment variables are put back before
 * the first ASSERT, since a failing one returns at once and would leave them to later tests.
 */
#include "quorvel/gui/platform/process.hpp"

#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/gui/platform/desktop.hpp"
#include "quorvel/gui/platform/key_store.hpp"

namespace quorvel_gui::platform {
namespace {

TEST(RunProgram, ReadsOutputWithoutAShellAndWithoutTheKey) {
  ::setenv("ELEVENLABS_API_KEY", "sk-secret", 1);
  ::setenv("QUORVEL_PROBE", "kept", 1);
  // After `-c` and its script, the next word becomes `$0`, so the second "sh" fills that place and
  // "a b; echo no" arrives as `$1`.
  auto ran = run_program({"sh", "-c",
                          "printf '%s|%s|%s' \"$ELEVENLABS_API_KEY\" "
                          "\"$QUORVEL_PROBE\" \"$1\"",
                          "sh", "a b; echo no"});
  ::unsetenv("ELEVENLABS_API_KEY");
  ::unsetenv("QUORVEL_PROBE");
  ASSERT_TRUE(ran) << ran.error().joined();
  EXPECT_EQ(ran->exit_code, 0);
  // The argument reaches the program as one word, never interpreted.
  EXPECT_EQ(ran->output, "|kept|a b; echo no");
}

TEST(RunProgram, ExitCodesAndMissingPrograms) {
  auto failed = run_program({"sh", "-c", "exit 3"});
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->exit_code, 3);
  EXPECT_FALSE(run_program({"quorvel-no-such-program"}));
  EXPECT_FALSE(run_program({}));
  EXPECT_FALSE(spawn_program({""}));
}

TEST(ChooserAnswer, PathCancelOrError) {
  struct Case {
    int exit_code;
    const char* output;
    bool ok;
    std::optional<std::string> path;
  };
  // Exit code 0 with a path is a choice, less its final newline; code 1 or an empty path is a
  // cancel, which succeeds without a value; 5 and -1 are errors.
  const std::vector<Case> cases{
      {0, "/home/ava/script.csv\n", true, "/home/ava/script.csv"},
      {0, "/home/ava/with space.csv", true, "/home/ava/with space.csv"},
      {1, "", true, std::nullopt},
      {0, "\n", true, std::nullopt},
      {5, "", false, std::nullopt},
      {-1, "", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    auto answer = chooser_answer(c.exit_code, c.output);
    ASSERT_EQ(static_cast<bool>(answer), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(answer->has_value(), c.path.has_value());
    if (c.path) {
      EXPECT_EQ(answer->value(), *c.path);
    }
  }
}

TEST(SecretKeyStore, WithoutASecretServiceNothingIsStoredAndTheUserIsTold) {
  // A session bus address that leads nowhere: no keyring can be reached.
  const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Copied because the pointer from getenv may no longer be valid once setenv changes the
  // variable.
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quorvel-bus", 1);
  SecretKeyStore keys;
  auto saved_key = keys.save("sk-test");
  auto read = keys.read();
  if (saved) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", saved->c_str(), 1);
  } else {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  ASSERT_FALSE(saved_key);
  // Searching backwards from position 0 can match only at the start, so this tests the message's
  // prefix.
  EXPECT_EQ(saved_key.error().text().rfind("The keyring is not available", 0), 0u);
  EXPECT_FALSE(read);
}

}  // namespace
}  // namespace quorvel_gui::platform
