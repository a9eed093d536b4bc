/*
 * Draws the agent connection view in a headless ImGui window and checks which element ids a frame
 * holds for a given status and chosen access. The view test writes both values straight into the
 * studio, builds a frame and looks the ids up in it; clicks are judged by the command ids they
 * return. A plain test without a window covers how a folder is shortened against the home folder.
 */
#include "quorvel/gui/views/connect_agent.hpp"

#include <gtest/gtest.h>

#include "screen_fixture.hpp"

namespace quorvel_gui::testing {
namespace {

using agents::AgentStatus;

struct ConnectAgentView : ScreenTest {
  Headless::View view() {
    return [this](view::Frame& frame) {
      ImGui::Begin("sheet");
      view::render_connect_agent(*studio, ui.fonts(), frame);
      ImGui::End();
    };
  }
  // Builds a new frame on each call, so a state written just before it already counts.
  bool shown(std::string_view id) { return ui.frame(view()).find(id) != nullptr; }
};

TEST_F(ConnectAgentView, EachStatusOffersItsOwnControls) {
  struct Case {
    AgentStatus status;
    uint8_t access;
    std::vector<std::string> present, absent;
  };
  const std::vector<Case> cases{
      {AgentStatus::NotConnected,
       0,
       {"codex:connect", "agent-access:review"},
       {"codex:disconnect"}},
      {AgentStatus::ReadWrite, 0, {"codex:disconnect"}, {"codex:connect", "codex:check"}},
      // A chosen access that differs from the registered one offers "Update Access".
      {AgentStatus::ReadWrite, 1, {"codex:connect", "codex:disconnect"}, {}},
      {AgentStatus::Failed, 0, {"codex:check"}, {"codex:connect"}},
      {AgentStatus::Checking,
       0,
       {"copy-connection:codex"},
       {"agent-access:review", "codex:connect"}},
      {AgentStatus::NoCodex, 0, {"copy-connection:json", "install-skill"}, {"codex:connect"}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(static_cast<int>(row.status));
    // The rows share one studio, so both fields are set each round; one left out would carry over
    // from the row before.
    studio->agent.status = row.status;
    studio->agent.access = row.access;
    for (const auto& id : row.present) EXPECT_TRUE(shown(id)) << id;
    for (const auto& id : row.absent) EXPECT_FALSE(shown(id)) << id;
  }
  // The table ends on NoCodex, which does not offer codex:connect, so the status goes back before
  // the clicks.
  studio->agent.status = AgentStatus::NotConnected;
  ui.frame(view());
  EXPECT_EQ(ui.click(view(), "codex:connect"), std::vector<std::string>{"codex:connect"});
  EXPECT_EQ(ui.click(view(), "agent-access:review"),
            std::vector<std::string>{"agent-access:review"});
}

TEST(AgentFolderText, ShortensTheHomeFolderOnly) {
  EXPECT_EQ(view::agent_folder_text("/home/ann/Shows/Pilot", "/home/ann"), "~/Shows/Pilot");
  // A shared beginning is not enough: /home/annie starts with the characters of /home/ann but is
  // another folder.
  EXPECT_EQ(view::agent_folder_text("/home/annie/Pilot", "/home/ann"), "/home/annie/Pilot");
  EXPECT_EQ(view::agent_folder_text("/home/ann", "/home/ann"), "/home/ann");
  EXPECT_EQ(view::agent_folder_text("/srv/Pilot", nullptr), "/srv/Pilot");
}

}  // namespace
}  // namespace quorvel_gui::testing
