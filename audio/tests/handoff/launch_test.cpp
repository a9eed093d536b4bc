#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "handoff_fixtures.hpp"
#include "quorvel/audio/handoff.hpp"

namespace quorvel_audio::handoff_testing {
namespace {

// A folder whose name a shell would take apart: spaces, quotes, substitutions, separators.
constexpr const char* kAwkwardName = "ed it 'q' \"d\" $(touch pwned) `touch pwned2`; & | *";

// A stub editor: writes one argument per line, its environment and where its standard output
// goes into files beside itself, then replaces the last argument with "edited.wav" from the same
// folder when there is one, and exits with the status in "status" (0 without the file).
constexpr const char* kStubEditor = R"SH(#!/bin/sh
here=$(dirname "$0")
for arg in "$@"; do printf '%s\n' "$arg"; done > "$here/argv.txt"
env > "$here/env.txt"
out=$(readlink /proc/$$/fd/1)
printf '%s\n' "$out" > "$here/stdout.txt"
echo "noise on standard output"
for arg in "$@"; do last=$arg; done
if [ -f "$here/edited.wav" ]; then cp "$here/edited.wav" "$last"; fi
if [ -f "$here/status" ]; then exit "$(cat "$here/status")"; fi
exit 0
)SH";

class StubEditor {
 public:
  explicit StubEditor(const std::string& name = "editor")
      : folder_(temp_folder("quorvel-stub") / kAwkwardName) {
    fs::create_directories(folder_);
    program_ = folder_ / name;
    write_text(program_, kStubEditor);
    fs::permissions(program_, fs::perms::owner_all);
  }
  ~StubEditor() {
    std::error_code ignored;
    fs::remove_all(folder_.parent_path(), ignored);
  }
  StubEditor(const StubEditor&) = delete;
  StubEditor& operator=(const StubEditor&) = delete;

  const fs::path& folder() const { return folder_; }
  const fs::path& program() const { return program_; }
  std::vector<std::string> argv() const {
    std::vector<std::string> lines;
    std::istringstream in(read_text(folder_ / "argv.txt").value_or(""));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  fs::path folder_;
  fs::path program_;
};

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(HandoffLaunch, EditorSavesComeBackAsATake) {
  HandoffProject project;
  StubEditor editor;
  ScopedEnv secret("ELEVENLABS_API_KEY", "sk-secret");
  ScopedEnv marker("QUORVEL_STUB_MARK", "kept");
  auto handoff = Handoff::prepare(project.store, "L");
  ASSERT_TRUE(handoff) << handoff.error().joined();
  // The working copy itself lives under the awkward name too.
  const fs::path working = editor.folder() / "working copy $(x).wav";
  fs::copy_file(project / handoff->path, working);
  const Clip edited = ramp(20000, 9);
  write_wav(editor.folder() / "edited.wav", edited);

  auto child = open_in_editor({editor.program().string(), "--new-window"}, project / handoff->path);
  ASSERT_TRUE(child) << child.error().joined();
  EXPECT_GT(child->pid(), 0);
  ASSERT_TRUE(child->wait());
  EXPECT_EQ(editor.argv(),
            (std::vector<std::string>{"--new-window", (project / handoff->path).string()}));

  const std::string env = read_text(editor.folder() / "env.txt").value_or("");
  EXPECT_EQ(env.find("ELEVENLABS_API_KEY"), std::string::npos);
  EXPECT_NE(env.find("QUORVEL_STUB_MARK=kept"), std::string::npos);
  EXPECT_EQ(read_text(editor.folder() / "stdout.txt"), "/dev/null\n");

  {
    auto first = Handoff::poll(*handoff, project.store);
    ASSERT_TRUE(first) << first.error().joined();
    EXPECT_FALSE(first->has_value());
    auto second = Handoff::poll(*handoff, project.store);
    ASSERT_TRUE(second) << second.error().joined();
    ASSERT_TRUE(second->has_value());
    EXPECT_EQ(**second, (HandoffImport{"t002", true}));
  }
  const auto& line = project.line("L");
  auto stored = Clip::read(project / line.takes.back().file);
  ASSERT_TRUE(stored) << stored.error().joined();
  EXPECT_EQ(stored->samples, edited.samples);

  // A path with shell text in it reaches the editor as one argument and runs nothing.
  auto again = launch({editor.program().string()}, working);
  ASSERT_TRUE(again) << again.error().joined();
  ASSERT_TRUE(again->wait());
  EXPECT_EQ(editor.argv(), (std::vector<std::string>{working.string()}));
  for (const char* planted : {"pwned", "pwned2"}) {
    EXPECT_FALSE(fs::exists(editor.folder() / planted));
    EXPECT_FALSE(fs::exists(editor.folder().parent_path() / planted));
    EXPECT_FALSE(fs::exists(fs::current_path() / planted));
  }
}

// Whether `pid` is gone altogether: ended and reaped, not a zombie waiting to be.
bool reaped_within(pid_t pid, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// A program still running when its handle is dropped or replaced is reaped once it ends, and
// dropping it does not wait for it.
TEST(HandoffLaunch, DroppedAndReplacedChildrenAreReaped) {
  const std::vector<std::string> brief = {"sh", "-c", "sleep 0.3"};
  pid_t dropped = -1;
  const auto start = std::chrono::steady_clock::now();
  {
    auto child = launch(brief, "ignored");
    ASSERT_TRUE(child) << child.error().joined();
    dropped = child->pid();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));

  auto first = launch(brief, "ignored");
  ASSERT_TRUE(first) << first.error().joined();
  const pid_t replaced = first->pid();
  auto second = launch({"true"}, "ignored");
  ASSERT_TRUE(second) << second.error().joined();
  *first = std::move(*second);

  EXPECT_TRUE(reaped_within(dropped, std::chrono::seconds(5)));
  EXPECT_TRUE(reaped_within(replaced, std::chrono::seconds(5)));
  EXPECT_TRUE(first->wait());
}

TEST(HandoffLaunch, WithoutAnEditorTheDesktopOpenerIsUsed) {
  StubEditor opener("xdg-open");
  const std::string path = ::getenv("PATH") ? ::getenv("PATH") : "/usr/bin:/bin";
  ScopedEnv search("PATH", opener.folder().string() + ":" + path);
  const fs::path file = opener.folder() / "take one.wav";
  auto child = open_in_editor({}, file);
  ASSERT_TRUE(child) << child.error().joined();
  ASSERT_TRUE(child->wait());
  EXPECT_EQ(opener.argv(), (std::vector<std::string>{file.string()}));
}

TEST(HandoffLaunch, MissingOrFailingEditors) {
  StubEditor editor;
  const fs::path file = editor.folder() / "take.wav";

  struct Refusal {
    std::vector<std::string> command;
    std::string message;
  };
  const std::vector<Refusal> refusals = {
      {{}, "No external editor is set"},
      {{""}, "No external editor is set"},
      {{(editor.folder() / "missing").string()},
       "Could not start " + (editor.folder() / "missing").string()},
      {{"quorvel-no-such-editor"}, "Could not start quorvel-no-such-editor"},
      {{editor.folder().string()}, "Could not start " + editor.folder().string()},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.message);
    auto child = launch(refusal.command, file);
    ASSERT_FALSE(child);
    EXPECT_EQ(child.error().text(), refusal.message);
  }

  // A program that starts and then fails reports how it ended.
  write_text(editor.folder() / "status", "3");
  auto failing = launch({editor.program().string()}, file);
  ASSERT_TRUE(failing) << failing.error().joined();
  auto ended = failing->wait();
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().text(), editor.program().string() + " failed with exit status 3");

  // The same seen through polling the child from a loop.
  auto polled = launch({editor.program().string()}, file);
  ASSERT_TRUE(polled);
  Result<bool> state = false;
  for (int tick = 0; tick < 500 && state && !*state; ++tick) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    state = polled->finished();
  }
  ASSERT_FALSE(state);
  EXPECT_EQ(state.error().text(), editor.program().string() + " failed with exit status 3");

  auto killed = launch({"/bin/sh", "-c", "kill -9 $$"}, file);
  ASSERT_TRUE(killed) << killed.error().joined();
  auto stopped = killed->wait();
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().text(), "/bin/sh was stopped by signal 9");

  write_text(editor.folder() / "status", "0");
  auto fine = launch({editor.program().string()}, file);
  ASSERT_TRUE(fine);
  ASSERT_TRUE(fine->wait());
  // Once reaped, the child reads as finished.
  auto after = fine->finished();
  ASSERT_TRUE(after);
  EXPECT_TRUE(*after);
}

}  // namespace
}  // namespace quorvel_audio::handoff_testing
