#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "quorvel/cli/entry.hpp"

int main(int argc, char** argv) {
  // A closed pipe (quorvel list | head) ends the output quietly instead of killing the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv, argv + argc);
  return quorvel_cli::run_tool(args, std::cin, std::cout, std::cerr);
}
