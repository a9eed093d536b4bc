/*
 * Carries out the two settings commands: switching between studios and saving the appearance. A
 * switch saves or restores the script selection around the podcast studio, sets the view
 * preferences for the new studio and rebuilds the line list. The appearance is written to disk
 * first and then taken over in memory.
 */
#include <array>
#include <string>

#include "quorvel/core/paths.hpp"
#include "quorvel/gui/model/commands.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/settings.hpp"
#include "quorvel/gui/model/startup.hpp"
#include "quorvel/gui/model/studio.hpp"

// The settings panel's commands: the studio switch and the appearance.
namespace quorvel_gui {

using modes::Workspace;
using quorvel_core::fail;
using quorvel_core::Status;

namespace settings {

namespace {

struct StudioName {
  Workspace workspace;
  const char* command;
};

constexpr std::array<StudioName, 3> kStudios{{
    {Workspace::Dialogue, "workspace:dialogue"},
    {Workspace::Audiobook, "workspace:audiobook"},
    {Workspace::Podcast, "workspace:podcast"},
}};

constexpr float kDefaultPrompterFont = 36.0f;
constexpr float kBookPrompterFont = 27.0f;

}  // namespace

std::optional<Workspace> studio_named(std::string_view name) {
  // Only a whole name counts: a command id is typed by a button, and a part of a name (or none)
  // choosing a studio would hide a mistake.
  for (const auto& studio : kStudios) {
    // The prefix "workspace:" is ten characters long, so "workspace:podcast" is compared as
    // "podcast". A command with another prefix length in kStudios would break this.
    if (!name.empty() && std::string_view(studio.command).substr(10) == name) {
      return studio.workspace;
    }
  }
  return std::nullopt;
}

const char* studio_command(Workspace workspace) {
  for (const auto& studio : kStudios) {
    if (studio.workspace == workspace) return studio.command;
  }
  return kStudios[0].command;
}

void switch_workspace(Studio& studio, Workspace workspace) {
  studio.stop_playback();
  Prefs& prefs = studio.prefs;
  const bool was_podcast = prefs.mode == Workspace::Podcast;
  const bool to_podcast = workspace == Workspace::Podcast;
  // The script line is remembered on the way into the podcast studio and put back on the way out.
  // Going between dialogue and audiobook keeps the current line.
  if (to_podcast && !was_podcast) prefs.last_script_line = prefs.line;
  if (was_podcast && !to_podcast) prefs.line = prefs.last_script_line;
  prefs.mode = workspace;
  prefs.prompter = workspace == Workspace::Audiobook;
  prefs.navigator_hidden = workspace != Workspace::Audiobook;
  // Only the exact default is replaced: 36 becomes 27, while a size such as 30 is kept.
  if (workspace == Workspace::Audiobook && prefs.font == kDefaultPrompterFont) {
    prefs.font = kBookPrompterFont;
  }
  studio.query.clear();
  studio.clear_search_field();
  studio.filters.clear();
  studio.chosen.clear();
  if (studio.sheet != kWelcomeSheet) studio.sheet.clear();
  studio.refresh_lines(false);
  studio.reveal_selected_line();
}

Status save_appearance(Studio& studio, std::string_view text) {
  if (studio.app_support.empty()) return fail(kNoAppSupport);
  // If the write fails, the appearance in use stays the same, so it matches what is stored.
  if (auto written = quorvel_core::atomic(studio.app_support / "appearance", text); !written) {
    return written;
  }
  studio.appearance = parse_appearance(text);
  return {};
}

}  // namespace settings

bool dark_theme(const Studio& studio) {
  return dark_appearance(studio.appearance, studio.desktop_dark);
}

Status settings_command(Studio& studio, std::string_view name, std::string_view argument) {
  if (name == "workspace") {
    const auto workspace = settings::studio_named(argument);
    if (!workspace) return fail(kChooseStudio);
    settings::switch_workspace(studio, *workspace);
    return {};
  }
  if (name == "appearance") return settings::save_appearance(studio, argument);
  return unknown_command(name);
}

}  // namespace quorvel_gui
