// The help texts of the built tool, for the tool and every subcommand.

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "spawn.hpp"

namespace quorvel_cli::testing {
namespace {

const std::vector<std::string> subcommands = {
    "mcp",    "init",     "import",  "add-line", "edit-line", "rename-id",     "list",
    "status", "validate", "devices", "line",     "take",      "export-script", "export"};

// The help's column where descriptions start.
constexpr size_t kColumn = 30;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The entries of the sections "Options:", "Positionals:" and "Subcommands:" that have no
// description, neither after their name nor on the line below.
std::vector<std::string> undescribed(const std::string& help) {
  const std::vector<std::string> lines = lines_of(help);
  std::vector<std::string> out;
  bool listing = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line == "Options:" || line == "Positionals:" || line == "Subcommands:") {
      listing = true;
      continue;
    }
    if (line.empty() || line[0] != ' ') {
      listing = false;
      continue;
    }
    // An entry starts two spaces in; its description follows at the column.
    if (!listing || line.size() < 3 || line[2] == ' ') continue;
    const bool beside = line.size() > kColumn && line[kColumn - 1] == ' ' && line[kColumn] != ' ';
    const bool below = i + 1 < lines.size() && lines[i + 1].size() > kColumn &&
                       lines[i + 1].find_first_not_of(' ') == kColumn;
    if (!beside && !below) out.push_back(line);
  }
  return out;
}

TEST(Help, TheToolDescribesEverySubcommandAndOption) {
  const Ran ran = run_tool({"--help"});
  ASSERT_EQ(ran.code, 0) << ran.err;
  // The program is named as it was run, not by its package name.
  EXPECT_EQ(lines_of(ran.out).at(1), "Usage: quorvel [OPTIONS] SUBCOMMAND");
  for (const std::string& name : subcommands)
    EXPECT_NE(ran.out.find("\n  " + name + " "), std::string::npos) << name;
  EXPECT_EQ(undescribed(ran.out), std::vector<std::string>{}) << ran.out;
}

TEST(Help, EverySubcommandDescribesItselfAndEachArgument) {
  for (const std::string& name : subcommands) {
    SCOPED_TRACE(name);
    const Ran ran = run_tool({name, "--help"});
    ASSERT_EQ(ran.code, 0) << ran.err;
    const std::vector<std::string> lines = lines_of(ran.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_FALSE(lines[0].empty());  // the subcommand's own description
    EXPECT_TRUE(lines[1].starts_with("Usage: quorvel " + name + " ")) << lines[1];
    EXPECT_EQ(undescribed(ran.out), std::vector<std::string>{}) << ran.out;
  }
}

TEST(Help, ChoicesAreNamedWhereTheyAreAsked) {
  struct Case {
    std::vector<std::string> args;
    std::string text;
  };
  const Case cases[] = {
      {{"export", "--help"}, "game-wav, game-mp3 or wav-master"},
      {{"list", "--help"}, "unrecorded, recorded, approved or needs_rerecord"},
      {{"edit-line", "--help"}, "unrecorded, recorded, approved or needs_rerecord"},
      {{"take", "--help"}, "import LINE FILE"},
      {{"help", "import"}, "such as line_{03}"},
  };
  for (const Case& c : cases) {
    const Ran ran = run_tool(c.args);
    EXPECT_EQ(ran.code, 0) << c.args[0];
    EXPECT_NE(ran.out.find(c.text), std::string::npos) << c.args[0] << "\n" << ran.out;
  }
  // A usage failure names the program as run too.
  const Ran wrong = run_tool({"export", "--bitrate", "fast"});
  EXPECT_EQ(wrong.code, 2);
  EXPECT_NE(wrong.err.find("\nUsage: quorvel export "), std::string::npos) << wrong.err;
}

}  // namespace
}  // namespace quorvel_cli::testing
