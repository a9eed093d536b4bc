#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "spawn.hpp"
#include "support/project_fixture.hpp"

namespace quorvel_cli::mcp {
namespace {

using namespace quorvel_core::test_support;

// Starts the server, hands it all of `input` and reads nothing for a while: the main thread then
// stalls writing into the full output pipe while the reader goes on queueing requests and
// applying cancellations, as it does behind a long request.
testing::Ran serve_stalled(const std::string& project, const std::string& input) {
  testing::Ran ran;
  testing::Pipe in, out;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.read_end(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out.write_end(), STDOUT_FILENO);
  std::vector<std::string> argv_text{QUORVEL_TOOL, "--project", project, "mcp"};
  std::vector<char*> argv;
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, QUORVEL_TOOL, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << QUORVEL_TOOL;
    return ran;
  }
  in.close_read();
  out.close_write();
  for (size_t written = 0; written < input.size();) {
    const ssize_t n = ::write(in.write_end(), input.data() + written, input.size() - written);
    if (n <= 0) {
      ADD_FAILURE() << "cannot write the input";
      break;
    }
    written += static_cast<size_t>(n);
  }
  in.close_write();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  char buffer[65536];
  for (ssize_t n; (n = ::read(out.read_end(), buffer, sizeof buffer)) > 0;)
    ran.out.append(buffer, static_cast<size_t>(n));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return ran;
}

std::string ping(const std::string& id) {
  return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"ping"})" + "\n";
}

std::string cancel(const std::string& id) {
  return R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":)" + id +
         "}}\n";
}

TEST(Cancellation, QueuedRequestsVanish) {
  Demo demo;
  demo.save();
  // Replies large enough to fill the output pipe, fewer than the channel holds.
  std::string input;
  const int filler = 200;
  for (int i = 0; i < filler; ++i)
    input += R"({"jsonrpc":"2.0","id":)" + std::to_string(1000 + i) + R"(,"method":"initialize"})" +
             "\n";
  input += ping("\"gone\"") + cancel("\"gone\"");
  // The number 1 and the text "1" are different requests.
  input += ping("\"1\"") + cancel("1");
  // With one id twice, the cancellation reaches only the later request.
  input += ping("\"twice\"") + R"({"jsonrpc":"2.0","id":"twice","method":"tools/list"})" + "\n" +
           cancel("\"twice\"");
  input += cancel("\"never sent\"") + ping("\"last\"");

  const testing::Ran ran = serve_stalled(demo.path(), input);
  EXPECT_EQ(ran.code, 0);
  std::vector<std::string> got;
  for (size_t at = 0, end; (end = ran.out.find('\n', at)) != std::string::npos; at = end + 1)
    got.push_back(ran.out.substr(at, end - at));
  std::string tail;
  for (size_t i = got.size() > 5 ? got.size() - 5 : 0; i < got.size(); ++i)
    tail += got[i].substr(0, 60) + "\n";
  ASSERT_EQ(got.size(), static_cast<size_t>(filler + 3)) << tail;
  EXPECT_EQ(got[filler], R"({"jsonrpc":"2.0","id":"1","result":{}})");
  EXPECT_EQ(got[filler + 1], R"({"jsonrpc":"2.0","id":"twice","result":{}})");
  EXPECT_EQ(got[filler + 2], R"({"jsonrpc":"2.0","id":"last","result":{}})");
}

}  // namespace
}  // namespace quorvel_cli::mcp
