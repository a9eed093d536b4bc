/*
 * Pins how the studio connects an agent to a project: the shell command or JSON it hands out,
 * where it finds the command-line helper, how it installs the skill text, and which results it
 * accepts. The first three tests call the functions directly, two of them on temporary folders.
 * The last drives a studio on a fake executor, so an operation stays pending until the test runs
 * the queue. In that gap the test hands in results itself and sees them matched against the
 * generation counter and the project root.
 */
#include "quorvel/gui/model/agent_connection.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "quorvel/core/hash.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "studio_fixture.hpp"

namespace quorvel_gui::testing {
namespace {

using agents::AgentStatus;

TEST(AgentText, QuotesEveryWordAndKeepsTheRawPathInTheConfiguration) {
  EXPECT_EQ(agents::shell_quote(""), "''");
  // Single quotes stop the shell from expanding $HOME. A quote inside the text closes the string,
  // adds an escaped quote and opens the string again, so it's becomes 'it'\''s'.
  EXPECT_EQ(agents::shell_quote("it's a $HOME"), "'it'\\''s a $HOME'");
  const fs::path project = "/home/u/My \"Show\" 'Pilot'";
  const std::string name = agents::agent_server_name(project.string());
  // One folder always maps to the same name.
  EXPECT_EQ(name, "quorvel-" + quorvel_core::hash(project.string()).substr(0, 8));
  EXPECT_EQ(name, agents::agent_server_name(project.string()));
  EXPECT_NE(name, agents::agent_server_name("/home/u/other"));

  auto command = agents::agent_connection_text("/opt/q/quorvel", project, true, true);
  ASSERT_TRUE(command) << command.error().joined();
  EXPECT_EQ(*command, "codex mcp add " + name +
                          " -- '/opt/q/quorvel' '--project' '/home/u/My \"Show\" '\\''Pilot'\\''' "
                          "'mcp' '--read-only'");
  auto config = agents::agent_connection_text("/opt/q/quorvel", project, false, false);
  ASSERT_TRUE(config) << config.error().joined();
  EXPECT_EQ(*config, "{\n  \"mcpServers\": {\n    \"" + name +
                         "\": {\n      \"command\": \"/opt/q/quorvel\",\n      \"args\": [\n"
                         "        \"--project\",\n        \"/home/u/My \\\"Show\\\" 'Pilot'\",\n"
                         "        \"mcp\"\n      ]\n    }\n  }\n}");

  // The byte 0xff cannot occur in UTF-8. Both output forms refuse it, and the error tells which of
  // the two paths holds it.
  EXPECT_EQ(agents::agent_connection_text("/opt/\xff", project, false, true).error().text(),
            agents::kUtf8App);
  EXPECT_EQ(agents::agent_connection_text("/opt/q", "/p/\xff", false, false).error().text(),
            agents::kUtf8Project);
}

TEST(AgentHelper, FoundBesideTheProgramOrInTheBuildTree) {
  TempFolder folder;
  fs::create_directories(folder.path() / "gui");
  fs::create_directories(folder.path() / "cli");
  EXPECT_EQ(agents::locate_cli_helper(folder.path() / "gui" / "quorvel-studio").error().text(),
            agents::kNoHelper);
  write_file(folder.path() / "cli" / "quorvel", "#!/bin/sh\n");
  EXPECT_EQ(*agents::locate_cli_helper(folder.path() / "gui" / "quorvel-studio"),
            folder.path() / "cli" / "quorvel");
  // cli/quorvel still exists here, so this shows the order of the search: a helper beside the
  // program wins over the one in the build tree.
  write_file(folder.path() / "gui" / "quorvel", "#!/bin/sh\n");
  EXPECT_EQ(*agents::locate_cli_helper(folder.path() / "gui" / "quorvel-studio"),
            folder.path() / "gui" / "quorvel");
  // A bare program name has no folder part to search from, which is a different error from finding
  // no helper.
  EXPECT_EQ(agents::locate_cli_helper("quorvel-studio").error().text(), agents::kNoApp);
}

TEST(AgentSkill, CreatesKeepsAndNeverOverwritesAnotherText) {
  TempFolder home;
  const fs::path skill = home.path() / ".agents/skills/quorvel/SKILL.md";
  ASSERT_TRUE(agents::install_agent_skill(home.path()));
  EXPECT_EQ(read_file(skill), agents::agent_skill_text());
  EXPECT_TRUE(agents::agent_skill_text().starts_with("---\nname: quorvel\n"));

  // The current text is left as it is: same inode, nothing rewritten.
  struct stat before {
  }, after{};
  ::stat(skill.c_str(), &before);
  ASSERT_TRUE(agents::install_agent_skill(home.path()));
  ::stat(skill.c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino);

  // Any differing text is the user's and must survive byte for byte, even when it is not valid
  // UTF-8.
  for (const std::string& edited : {std::string("my own notes\n"), std::string("bad \xff\xfe")}) {
    write_file(skill, edited);
    EXPECT_FALSE(agents::install_agent_skill(home.path()));
    EXPECT_EQ(read_file(skill), edited);
  }
  write_file(skill, "my own notes\n");
  EXPECT_EQ(agents::install_agent_skill(home.path()).error().text(),
            "An existing skill differs. Review " + skill.string());
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(skill.parent_path())) ++entries;
  EXPECT_EQ(entries, 1u) << "no temporary file left";
}

using AgentStudio = StudioFixture;

TEST_F(AgentStudio, AResultAppliesOnlyToTheNewestOperationOnTheSameProject) {
  script.save();
  auto studio = open();
  studio->agent.setup = [] {
    agents::CodexSetup setup;
    setup.home = "/nonexistent-home";
    return setup;  // no client anywhere
  };
  // Only "check" runs with the sheet closed.
  run_agent_connection(*studio, "connect");
  EXPECT_EQ(machine.executor.background_count(), 0u);
  run_agent_connection(*studio, "check");
  run_agent_connection(*studio, "check");
  EXPECT_EQ(studio->agent.status, AgentStatus::Checking);
  EXPECT_EQ(studio->agent.generation, 2u);

  // The generation is now 2, so a result stamped 1 belongs to the first check, which the second
  // one replaced.
  apply_agent_result(*studio, "check", studio->store.root, 1, AgentStatus::ReadOnly);
  EXPECT_EQ(studio->agent.status, AgentStatus::Checking) << "an older operation's result";
  apply_agent_result(*studio, "check", "/elsewhere", 2, AgentStatus::ReadOnly);
  EXPECT_EQ(studio->agent.status, AgentStatus::Checking) << "another project's result";
  // Generation and root decide whether a result counts; the action name only picks the message.
  // That is why "connect" is accepted here although the pending operation was a check.
  apply_agent_result(*studio, "connect", studio->store.root, 2, AgentStatus::ReadOnly);
  EXPECT_EQ(studio->agent.status, AgentStatus::ReadOnly);
  EXPECT_EQ(studio->agent.access, 1);
  EXPECT_EQ(studio->status, agents::kConnected);

  apply_agent_result(*studio, "disconnect", studio->store.root, 2, AgentStatus::NotConnected);
  EXPECT_EQ(studio->status, agents::kDisconnected);
  // A failed check changes the agent's status but leaves the earlier message in the status line.
  apply_agent_result(*studio, "check", studio->store.root, 2, quorvel_core::fail("codex: boom"));
  EXPECT_EQ(studio->agent.status, AgentStatus::Failed);
  EXPECT_EQ(studio->status, agents::kDisconnected) << "the error text is not shown";

  // Opening the sheet checks; with no client anywhere the sheet sends the user to manual setup.
  studio->run_command("Connect Agent");
  // The command only queues the check; its outcome arrives when the executor runs.
  EXPECT_EQ(studio->agent.status, AgentStatus::Checking);
  machine.executor.run_all();
  EXPECT_EQ(studio->agent.status, AgentStatus::NoCodex);
}

}  // namespace
}  // namespace quorvel_gui::testing
