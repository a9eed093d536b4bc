/*
 * Drives the ElevenLabs settings sheet through its commands and checks the key lookup behind it.
 * Whether the feature is ready depends on a switch file in the support folder, the
 * ELEVENLABS_API_KEY variable and a fake keyring. Keyring work runs as jobs on a manual executor,
 * so a test can look at the state between the command and its answer by delaying run_all. Commands
 * give their answer through the sheet name, the current job, the status and key_stored.
 */
#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

#include "quorvel/gui/model/elevenlabs.hpp"
#include "studio_fixture.hpp"

namespace quorvel_gui {
namespace {

using namespace elevenlabs;
using testing::read_file;
using testing::StudioFixture;

// The environment belongs to the whole process, so the destructor clears both variables, including
// the API key that some tests set, or it would reach later tests. The support folder is a base
// class member and so exists before this constructor uses its path.
struct ElevenLabsTest : StudioFixture {
  ElevenLabsTest() { ::setenv("QUORVEL_APP_SUPPORT", support_folder.path().c_str(), 1); }
  ~ElevenLabsTest() override {
    ::unsetenv("QUORVEL_APP_SUPPORT");
    ::unsetenv("ELEVENLABS_API_KEY");
  }

  // Returns a studio with the settings sheet showing and no job left over. The startup lookup is
  // drained first, so that a later "eleven:open" starts one whose progress the test controls. The
  // sheet name matters because opening is ignored from an unrelated place.
  std::shared_ptr<Studio> settings() {
    script.save();
    auto studio = open();
    machine.executor.run_all();  // a lookup started with the window
    studio->sheet = "Session";
    return studio;
  }
  std::string switch_file() const { return read_file(support_folder.path() / "elevenlabs"); }
};

TEST_F(ElevenLabsTest, ReadyFollowsTheSwitchTheEnvironmentAndTheKeyring) {
  // Turns the check into text, with an empty string for ready.
  const auto ready = [](const ElevenLabsState& state) {
    auto checked = state.ready();
    return checked ? std::string() : checked.error().text();
  };
  // A new state is made after each change to the file or environment, so every check starts from
  // what they hold at that moment.
  ElevenLabsState state = settings_new(support_folder.path());
  EXPECT_EQ(ready(state), "Turn on ElevenLabs in Settings or choose another voice.");
  ::setenv("ELEVENLABS_API_KEY", "sk_from_env", 1);
  state = settings_new(support_folder.path());
  EXPECT_EQ(ready(state), "");  // no switch saved: the environment's key turns it on

  testing::write_file(support_folder.path() / "elevenlabs", "on");
  ::unsetenv("ELEVENLABS_API_KEY");
  state = settings_new(support_folder.path());
  EXPECT_EQ(ready(state), "");  // the keyring is not asked yet
  // Before a lookup has answered, a switched-on state counts as ready; a definite "no key" is what
  // withdraws it.
  state.key_stored = kNoKey;
  EXPECT_EQ(ready(state), "Add your ElevenLabs API key in Settings.");
}

TEST_F(ElevenLabsTest, TurningOnAndSavingAKey) {
  auto studio = settings();
  ASSERT_TRUE(studio->handle_command("eleven:open"));
  EXPECT_EQ(studio->sheet, "ElevenLabs");
  EXPECT_EQ(studio->elevenlabs.job, kLookup);
  EXPECT_FALSE(studio->elevenlabs.key_input);  // off: nothing to type yet
  // Only "general" and "close" act while the lookup runs.
  ASSERT_TRUE(studio->handle_command("eleven:toggle"));
  EXPECT_FALSE(std::filesystem::exists(support_folder.path() / "elevenlabs"));
  machine.executor.run_all();
  EXPECT_EQ(studio->elevenlabs.key_stored, kNoKey);

  // The command that was ignored during the lookup now acts. As the lookup found no key, turning
  // on also opens the input and gives it focus.
  ASSERT_TRUE(studio->handle_command("eleven:toggle"));
  EXPECT_EQ(switch_file(), "on");
  ASSERT_TRUE(studio->elevenlabs.key_input);
  EXPECT_TRUE(studio->elevenlabs.key_input->focus);

  // A key with a space inside is refused at once: the error is there before any job has run, and
  // the keyring stays empty.
  studio->elevenlabs.key_input->assign("bad key");
  ASSERT_TRUE(studio->handle_command("submit"));
  ASSERT_TRUE(studio->elevenlabs.status);
  EXPECT_TRUE(studio->elevenlabs.status->error);
  EXPECT_FALSE(machine.keys.key);

  // Surrounding blanks and the newline, as a paste may bring, are trimmed before the key is
  // stored.
  studio->elevenlabs.key_input->assign("  sk_test_123\n");
  ASSERT_TRUE(studio->handle_command("submit"));
  EXPECT_EQ(studio->elevenlabs.job, kSave);
  ASSERT_TRUE(studio->handle_command("escape"));  // ignored while the key is being saved
  EXPECT_EQ(studio->sheet, "ElevenLabs");
  machine.executor.run_all();
  EXPECT_EQ(machine.keys.key, "sk_test_123");
  EXPECT_EQ(studio->elevenlabs.status, (Outcome{"API key saved on this computer.", false}));
  EXPECT_EQ(studio->elevenlabs.key_stored, kStored);
  EXPECT_FALSE(studio->elevenlabs.key_input);

  ASSERT_TRUE(studio->handle_command("eleven:general"));
  EXPECT_EQ(studio->sheet, "Session");
}

TEST_F(ElevenLabsTest, TheFirstSaveTurnsTheSwitchOn) {
  ::setenv("ELEVENLABS_API_KEY", "sk_from_env", 1);
  auto studio = settings();
  ASSERT_TRUE(studio->handle_command("eleven:open"));
  EXPECT_FALSE(studio->elevenlabs.key_input);  // the environment's key serves
  machine.executor.run_all();
  // Editing opens the input even though the environment already supplies a key, so a stored one
  // can be added.
  ASSERT_TRUE(studio->handle_command("eleven:edit"));
  studio->elevenlabs.key_input->assign("sk_mine");
  ASSERT_TRUE(studio->handle_command("eleven:save"));
  machine.executor.run_all();
  // No switch file existed until now; saving a key writes it, so the feature no longer depends on
  // the variable to be on.
  EXPECT_EQ(switch_file(), "on");
  EXPECT_EQ(studio->elevenlabs.status, (Outcome{"API key saved on this computer.", false}));
}

// Removal takes two commands: "eleven:forget" sets confirm_remove, and without it "eleven:remove"
// does nothing.
TEST_F(ElevenLabsTest, ForgetThenRemove) {
  machine.keys.key = "sk_old";
  testing::write_file(support_folder.path() / "elevenlabs", "on");
  auto studio = settings();
  ASSERT_TRUE(studio->handle_command("eleven:open"));
  machine.executor.run_all();
  EXPECT_EQ(studio->elevenlabs.key_stored, kStored);

  ASSERT_TRUE(studio->handle_command("eleven:remove"));  // not confirmed: nothing
  EXPECT_EQ(machine.keys.key, "sk_old");
  ASSERT_TRUE(studio->handle_command("eleven:forget"));
  EXPECT_TRUE(studio->elevenlabs.confirm_remove);
  ASSERT_TRUE(studio->handle_command("eleven:remove"));
  // The switch is off before the keyring job has run, so the feature stops being on without
  // waiting for the removal.
  EXPECT_EQ(switch_file(), "off");
  machine.executor.run_all();
  EXPECT_FALSE(machine.keys.key);
  EXPECT_EQ(studio->elevenlabs.key_stored, kNoKey);
  EXPECT_EQ(studio->elevenlabs.status, (Outcome{"API key removed from the keyring.", false}));

  ASSERT_TRUE(studio->handle_command("eleven:close"));
  EXPECT_EQ(studio->sheet, "");
}

TEST_F(ElevenLabsTest, LateAnswersAndKeyringFailures) {
  machine.keys.key = "sk_old";
  auto studio = settings();
  ASSERT_TRUE(studio->handle_command("eleven:open"));
  ASSERT_TRUE(studio->handle_command("eleven:close"));  // a reset before the answer came
  machine.executor.run_all();
  // The keyring does hold a key, but closing reset the state, so the answer to the old lookup is
  // dropped and must not be written into the new state.
  EXPECT_EQ(studio->elevenlabs.key_stored, kUnknown);

  machine.keys.unavailable = true;
  // Closing cleared the sheet name, and opening needs it again.
  studio->sheet = "Session";
  ASSERT_TRUE(studio->handle_command("eleven:open"));
  machine.executor.run_all();
  ASSERT_TRUE(studio->elevenlabs.status);
  EXPECT_EQ(studio->elevenlabs.status->text,
            "Couldn’t access the ElevenLabs key in the keyring. Check that your login keyring is "
            "unlocked.");
  // A failed lookup must also end the job, because the sheet ignores most commands while one is
  // running.
  EXPECT_EQ(studio->elevenlabs.job, kIdle);

  // Outside Settings or an idle voice sheet there is nothing to open from.
  studio->sheet.clear();
  ASSERT_TRUE(studio->handle_command("eleven:open"));
  EXPECT_EQ(studio->sheet, "");
}

TEST_F(ElevenLabsTest, AStoredKeyThatIsNotTextNeverFallsBackToTheEnvironment) {
  ::setenv("ELEVENLABS_API_KEY", "sk_from_env", 1);
  testing::FakeKeyStore keys;
  // The bytes 0xff and 0xfe can't occur in UTF-8, so this key is present but unreadable. That is
  // an error, while a missing key lets the variable serve.
  keys.key = std::string("sk_\xff\xfe");
  auto resolved = resolve_key(keys);
  ASSERT_FALSE(resolved);
  EXPECT_EQ(resolved.error().text(), "Replace the unreadable ElevenLabs key in Settings");

  keys.key.reset();
  resolved = resolve_key(keys);
  ASSERT_TRUE(resolved) << resolved.error().joined();
  EXPECT_EQ(resolved->text(), "sk_from_env");

  testing::write_file(support_folder.path() / "elevenlabs", "off");
  // A switch saved as off wins over the variable, which is still set here.
  EXPECT_FALSE(resolve_key(keys));
}

TEST_F(ElevenLabsTest, ASecretIsWipedWhereItLay) {
  // At 43 characters the key is too long for the small-string buffer of the common standard
  // libraries, so its text lies in a heap block. Address and size are noted first because the
  // string is empty after the wipe.
  std::string key = "sk_a_rather_long_key_that_lives_on_the_heap";
  const char* buffer = key.data();
  const std::size_t size = key.size();
  wipe_text(key);
  EXPECT_EQ(key, "");
  EXPECT_EQ(std::string(buffer, size), std::string(size, '\0'));
}

}  // namespace
}  // namespace quorvel_gui
