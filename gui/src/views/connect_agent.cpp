#include "quorvel/gui/views/connect_agent.hpp"

#include <cstdlib>
#include <string>

namespace quorvel_gui::view {

namespace {

using agents::AgentStatus;

struct Colours {
  ImU32 card, secondary, tertiary, accent, rule;
};

Colours colours() {
  // The sheet follows the window's style: a light window background means the light palette.
  const ImVec4 background = ImGui::GetStyleColorVec4(ImGuiCol_WindowBg);
  const bool light = background.x + background.y + background.z > 1.5f;
  if (light) {
    return {IM_COL32(0xF9, 0xF7, 0xF7, 255), IM_COL32(0x6E, 0x6A, 0x69, 255),
            IM_COL32(0x99, 0x94, 0x93, 255), IM_COL32(0x00, 0x68, 0xD8, 255),
            IM_COL32(0xE3, 0xDF, 0xDE, 255)};
  }
  return {IM_COL32(0x2E, 0x2B, 0x2B, 255), IM_COL32(0xB4, 0xAE, 0xAD, 255),
          IM_COL32(0x86, 0x80, 0x7F, 255), IM_COL32(0x68, 0xAF, 0xFF, 255),
          IM_COL32(0x40, 0x3C, 0x3C, 255)};
}

// Wrapped at the wrap position in force (the card's, or the window's edge outside it).
void text(ImFont* font, ImU32 colour, const std::string& value, bool wrap = true) {
  if (font) ImGui::PushFont(font);
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  if (!wrap) ImGui::PushTextWrapPos(-1.0f);
  ImGui::TextUnformatted(value.c_str(), value.c_str() + value.size());
  if (!wrap) ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  if (font) ImGui::PopFont();
}

// A chip: a small button that reads as chosen when `selected`.
void chip(Frame& frame, std::string_view command, std::string_view label, bool selected) {
  if (selected)
    ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
  button(frame, command, label);
  if (selected) ImGui::PopStyleColor();
}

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

std::string agent_folder_text(const std::filesystem::path& root, const char* home) {
  if (home && *home == '/') {
    const std::filesystem::path base(home);
    auto inside = std::mismatch(base.begin(), base.end(), root.begin(), root.end());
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
  const Colours palette = colours();
  ImGui::PushTextWrapPos(0.0f);
  const bool connected =
      agent.status == AgentStatus::ReadWrite || agent.status == AgentStatus::ReadOnly;

  // The card's background goes under its content once the content's size is known.
  constexpr float kPadding = 16.0f;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->ChannelsSplit(2);
  draw->ChannelsSetCurrent(1);
  const ImVec2 card_min = ImGui::GetCursorScreenPos();
  const float card_width = ImGui::GetContentRegionAvail().x;
  ImGui::SetCursorScreenPos(ImVec2(card_min.x + kPadding, card_min.y + kPadding));
  ImGui::BeginGroup();
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + card_width - 2 * kPadding);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 8));

  const char* title = agent.status == AgentStatus::ReadWrite  ? "Connected to Codex · Read & write"
                      : agent.status == AgentStatus::ReadOnly ? "Connected to Codex · Read only"
                                                              : "Connect to Codex";
  text(fonts.get(15, 600), ImGui::GetColorU32(ImGuiCol_Text), title);
  text(fonts.get(13), palette.secondary, status_text(agent.status));
  if (connected) {
    const uint8_t registered = agent.status == AgentStatus::ReadOnly ? 1 : 0;
    if (agent.access != registered) {
      button(frame, "codex:connect", "Update Access");
      ImGui::SameLine();
    }
    button(frame, "codex:disconnect", "Disconnect");
  } else if (agent.status == AgentStatus::NotConnected) {
    button(frame, "codex:connect", "Connect Codex");
  } else if (agent.status == AgentStatus::Failed) {
    button(frame, "codex:check", "Check Again");
  }

  ImGui::Spacing();
  text(fonts.get(13, 600), ImGui::GetColorU32(ImGuiCol_Text), studio.store.project.name, false);
  if (agent.status != AgentStatus::Checking) {
    ImGui::SameLine();
    chip(frame, "agent-access:review", "Read Only", agent.access == 1);
    ImGui::SameLine();
    chip(frame, "agent-access:edit", "Read & Write", agent.access == 0);
  }
  const std::string root = studio.store.root.string();
  text(fonts.get(12), palette.tertiary, agent_folder_text(studio.store.root, std::getenv("HOME")),
       false);
  frame.place("agent-folder");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", root.c_str());
  text(fonts.get(13), palette.secondary,
       agent.access == 1
           ? "Your agent can search the script, listen to audio and audit recordings. Changes and "
             "voice generation are disabled."
           : "Your agent can edit lines, generate speech, cut audio and export. ElevenLabs needs a "
             "separate key and billing confirmation.");
  ImGui::PopStyleVar();
  ImGui::PopTextWrapPos();
  ImGui::EndGroup();
  const float card_bottom = ImGui::GetItemRectMax().y + kPadding;
  draw->ChannelsSetCurrent(0);
  draw->AddRectFilled(card_min, ImVec2(card_min.x + card_width, card_bottom), palette.card, 8.0f);
  draw->ChannelsMerge();
  ImGui::SetCursorScreenPos(ImVec2(card_min.x, card_bottom));
  ImGui::Dummy(ImVec2(card_width, 4));

  text(fonts.get(13), palette.secondary, "Manual setup", false);
  ImGui::SameLine();
  button(frame, "copy-connection:codex", "Copy Command");
  ImGui::SameLine();
  button(frame, "copy-connection:json", "Copy MCP JSON");

  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddRectFilled(
      at, ImVec2(at.x + ImGui::GetContentRegionAvail().x, at.y + 1), palette.rule);
  ImGui::Dummy(ImVec2(0, 1));

  text(fonts.get(15, 600), ImGui::GetColorU32(ImGuiCol_Text), "Quorvel skill");
  text(fonts.get(13), palette.secondary,
       "Give your agent instructions for writing lines, filling gaps and checking takes. The "
       "skill also works with CSV files.");
  button(frame, "install-skill", "Install Skill");
  ImGui::SameLine();
  button(frame, "copy-agent-example",
         agent.access == 1 ? "Copy Audit Prompt" : "Copy Example Prompt");
  ImGui::PopTextWrapPos();
}

}  // namespace quorvel_gui::view
