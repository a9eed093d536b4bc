/*
 * Checks running a program to its end while collecting its exit code and both output streams. Each
 * test fills a CapturedRun, passes it to run_captured() and inspects the result. A non-zero exit
 * code still counts as a successful run; an error means that the program could not start or ran
 * out of time.
 */
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "quorvel/core/spawn.hpp"
#include "temp_folder.hpp"

namespace quorvel_core {
namespace {

using namespace std::chrono_literals;

TEST(RunCaptured, GivesTheProgramExactlyItsEnvironmentFolderAndNoInput) {
  testing::TempFolder folder;
  ::setenv("QUORVEL_PROBE", "leaked", 1);
  CapturedRun run;
  // The last "sh" becomes $0 of the script. sort fixes the order of the variables, and cat would
  // wait for input if ours were passed on.
  run.argv = {"/bin/sh", "-c", "pwd; env | sort; cat; echo oops >&2; exit 4", "sh"};
  run.environment = std::vector<std::string>{"A=1", "B=two words"};
  run.directory = folder.path();
  auto ran = run_captured(run);
  ::unsetenv("QUORVEL_PROBE");
  ASSERT_TRUE(ran) << ran.error().joined();
  EXPECT_EQ(ran->exit_code, 4);
  // sh adds PWD itself; nothing of ours comes through, and the closed input reads as empty.
  EXPECT_EQ(ran->output,
            folder.path().string() + "\nA=1\nB=two words\nPWD=" + folder.path().string() + "\n");
  EXPECT_EQ(ran->error, "oops\n");
}

TEST(RunCaptured, BoundsOutputAndEndsTheWholeGroupAtItsTimeOut) {
  CapturedRun chatter;
  chatter.argv = {"/bin/sh", "-c", "head -c 100000 /dev/zero"};
  chatter.output_limit = 1000;
  auto chatty = run_captured(chatter);
  ASSERT_TRUE(chatty) << chatty.error().joined();
  // Output past the limit must still be drained: with the pipe closed early, head would be ended
  // by SIGPIPE and not exit with 0.
  EXPECT_EQ(chatty->exit_code, 0);
  EXPECT_EQ(chatty->output.size(), 1000u);

  // The grandchild holds the pipe open; the time-out must end it too, not wait for it.
  const auto start = std::chrono::steady_clock::now();
  CapturedRun sleeper;
  sleeper.argv = {"/bin/sh", "-c", "sleep 30 & sleep 30"};
  sleeper.timeout = 300ms;
  auto stuck = run_captured(sleeper);
  // Five seconds leaves room for a slow machine yet stays far below the 30 that waiting for the
  // sleeps would take.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  ASSERT_FALSE(stuck);
  EXPECT_EQ(stuck.error().text(), "/bin/sh did not finish in time");

  CapturedRun nothing;
  nothing.argv = {"/nonexistent/program"};
  auto missing = run_captured(nothing);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().text().starts_with("Cannot start /nonexistent/program"));
}

}  // namespace
}  // namespace quorvel_core
