/*
 * Draws the sheet that connects a project to Codex, and shortens the project folder for display.
 * render_connect_agent builds one node tree from the agent's status and access, top to bottom, and
 * draws it at the end. The status decides the heading, the explanation and the connection buttons,
 * while the access value decides the selected chip and the wording about what the agent may do.
 * The two can differ: status describes the existing connection, access the choice made in the
 * sheet.
 */
#include "quorvel/gui/views/connect_agent.hpp"

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <string>

#include "quorvel/gui/model/display.hpp"
#include "quorvel/gui/model/settings.hpp"
#include "quorvel/gui/views/kit.hpp"
#include "quorvel/gui/views/palette.hpp"

namespace quorvel_gui::view {

namespace {

using agents::AgentStatus;

// Both connected states share one text, since the heading already tells them apart. The switch has
// no default, which lets a compiler warn when a new status is added without a text; the empty
// string covers values outside the enum.
const char* status_text(AgentStatus status) {
  switch (status) {
    case AgentStatus::ReadWrite:
    case AgentStatus::ReadOnly:
      return "Reopen Codex after a change. The connection stays on this project when you switch "
             "projects here.";
    case AgentStatus::NotConnected:
      return "Adds this project to your Codex settings. All Codex chats with this connection can "
             "use the access you choose.";
    case AgentStatus::NoCodex:
      return "Use Copy Command in Terminal with the Codex CLI, or copy the JSON for another MCP "
             "client.";
    case AgentStatus::Checking:
      return "Checking the connection…";
    case AgentStatus::Custom:
      return "This connection has custom settings. Manage it in Codex to keep your changes.";
    case AgentStatus::Failed:
      return "Couldn’t check Codex. Use the command in Terminal or try again.";
  }
  return "";
}

}  // namespace

// Replaces a leading home folder with ~ and returns other paths in full. A home that is null,
// empty or relative is ignored, so the result of getenv can be passed straight in.
std::string agent_folder_text(const std::filesystem::path& root, const char* home) {
  if (home && *home == '/') {
    const std::filesystem::path base(home);
    // Compares whole path components, not characters. With home /home/u, the root /home/u/vo/game
    // becomes ~/vo/game, while /home/u2/vo stays as it is because u and u2 differ.
    auto inside = std::mismatch(base.begin(), base.end(), root.begin(), root.end());
    // Home must be used up and something must remain of the root. A project in the home folder
    // itself therefore shows its full path, not a bare ~/.
    if (inside.first == base.end() && inside.second != root.end()) {
      std::filesystem::path rest;
      for (auto part = inside.second; part != root.end(); ++part) rest /= *part;
      return "~/" + rest.string();
    }
  }
  return root.string();
}

void render_connect_agent(const Studio& studio, const Fonts& fonts, Frame& frame) {
  const auto& agent = studio.agent;
  const Kit kit{fonts, palette(dark_theme(studio)), frame};
  const Palette& colours = kit.palette;
  // A connection with custom settings does not count as connected here, so it gets neither Update
  // Access nor Disconnect.
  const bool connected =
      agent.status == AgentStatus::ReadWrite || agent.status == AgentStatus::ReadOnly;

  Node sheet = column(12);
  Node& card =
      sheet.add(column(8)).padding(16, 16).rounded(8).fill(colours.pick(0x2E2B2B, 0xF9F7F7));
  card.add(bold_text(kit,
                     agent.status == AgentStatus::ReadWrite  ? "Connected to Codex · Read & write"
                     : agent.status == AgentStatus::ReadOnly ? "Connected to Codex · Read only"
                                                             : "Connect to Codex",
                     15));
  card.add(text(kit, status_text(agent.status), 13, 400, colours.secondary()).wrapped());
  Node controls = row(8);
  if (connected) {
    // Access is 1 for read only and 0 for read and write. The status is translated to the same
    // numbers so that Update Access appears just when the choice differs: a read-only connection
    // with access 0 compares 0 with 1 and shows it.
    const uint8_t registered = agent.status == AgentStatus::ReadOnly ? 1 : 0;
    if (agent.access != registered)
      controls.add(primary_button(kit, "codex:connect", "Update Access"));
    controls.add(pill_button(kit, "codex:disconnect", "Disconnect"));
  } else if (agent.status == AgentStatus::NotConnected) {
    controls.add(primary_button(kit, "codex:connect", "Connect Codex"));
  } else if (agent.status == AgentStatus::Failed) {
    controls.add(pill_button(kit, "codex:check", "Check Again"));
  }
  // Checking, NoCodex and Custom produce no buttons. Leaving the empty row out also avoids its
  // margin and the card's extra gap.
  if (!controls.children.empty()) card.add(std::move(controls)).margin_top(4);

  Node& project = card.add(column(12));
  Node& heading = project.add(row(8));
  heading.add(icon(kit, "folder", 18, colours.pick(0x68AFFF, 0x0068D8)));
  heading.add(bold_text(kit, studio.store.project.name)).truncated();
  heading.add(spacer());
  // The access chips are held back until the check has finished.
  if (agent.status != AgentStatus::Checking) {
    Node& access = heading.add(row(0));
    access.add(chip(kit, "agent-access:review", "Read Only", agent.access == 1));
    access.add(chip(kit, "agent-access:edit", "Read & Write", agent.access == 0));
  }
  // The folder in short form, the full path as its tooltip.
  ImFont* small = fonts.get(12);
  const std::string folder = agent_folder_text(studio.store.root, std::getenv("HOME"));
  // Measured with the font and size used for drawing, so the node is exactly as wide as the text
  // unless the sheet is narrower.
  const float folder_width = small->CalcTextSizeA(12, FLT_MAX, 0, folder.c_str()).x;
  // The callback refers to kit, frame and studio, which is fine because draw runs before this
  // function returns. The folder string and its colour are copied in.
  project
      .add(custom(folder_width, 15,
                  [&, small, folder, colour = colours.tertiary()](ImDrawList& list, ImVec2 min,
                                                                  ImVec2 max) {
                    // max_width can make the node narrower than the text; the clip rectangle then
                    // cuts off the end of the path.
                    const ImVec4 clip(min.x, min.y, max.x, max.y);
                    list.AddText(
                        small, 12, min,
                        IM_COL32(colour >> 16 & 0xFF, colour >> 8 & 0xFF, colour & 0xFF, 255),
                        folder.c_str(), nullptr, 0, &clip);
                    frame.place("agent-folder", min, max);
                    frame.drew(folder, "agent-folder", min, max);
                    if (ImGui::IsMouseHoveringRect(min, max)) {
                      tooltip(kit, studio.store.root.string(), "agent-folder");
                    }
                  }))
      .max_width(ImGui::GetContentRegionAvail().x);
  project.add(text(kit,
                   agent.access == 1
                       ? "Your agent can search the script, listen to audio and audit recordings. "
                         "Changes and voice generation are disabled."
                       : "Your agent can edit lines, generate speech, cut audio and export. "
                         "ElevenLabs needs a separate key and billing confirmation.",
                   13, 400, colours.secondary())
                  .wrapped());

  Node& manual = sheet.add(row(8));
  manual.add(text(kit, "Manual setup", 13, 400, colours.secondary()));
  manual.add(spacer());
  manual.add(pill_button(kit, "copy-connection:codex", "Copy Command"));
  manual.add(pill_button(kit, "copy-connection:json", "Copy MCP JSON"));

  // A rule one pixel high that separates the connection part from the skill part.
  sheet.add(custom(
      0, 1, [rule = colours.pick(0x403C3C, 0xE3DFDE)](ImDrawList& list, ImVec2 min, ImVec2 max) {
        list.AddRectFilled(min, max,
                           IM_COL32(rule >> 16 & 0xFF, rule >> 8 & 0xFF, rule & 0xFF, 255));
      }));

  sheet.add(bold_text(kit, "Quorvel skill", 15));
  sheet.add(text(kit,
                 "Give your agent instructions for writing lines, filling gaps and checking takes. "
                 "The skill also works with CSV files.",
                 13, 400, colours.secondary())
                .wrapped());
  Node& skill = sheet.add(row(8));
  skill.add(pill_button(kit, "install-skill", "Install Skill"));
  // The command is the same for both labels; the label follows the chosen access.
  skill.add(pill_button(kit, "copy-agent-example",
                        agent.access == 1 ? "Copy Audit Prompt" : "Copy Example Prompt"));

  draw(kit, sheet, ImGui::GetContentRegionAvail().x);
}

}  // namespace quorvel_gui::view
