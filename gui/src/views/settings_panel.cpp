/*
 * Builds the sheet as trees of nodes and draws them, tab strip first and then one column with the
 * workspace switch, the options and the links. The builders only read the studio; a control
 * changes nothing itself but carries a command string. Switch positions, marked segments and the
 * set of option rows are all worked out again from the studio on every call. The functions in the
 * settings namespace return a node or append to a parent, and the two render functions do the
 * drawing.
 */
#include <cstdio>
#include <string>

#include "quorvel/gui/model/settings.hpp"
#include "quorvel/gui/views/palette.hpp"
#include "quorvel/gui/views/settings.hpp"
#include "settings_pieces.hpp"

// The "Session" sheet: the tab strip and the "General" panel.
namespace quorvel_gui::view {

namespace settings {

namespace {

using modes::Workspace;

// One of a row of equal buttons (a tab, a studio): the chosen one raised on the selection
// background with its icon in the accent colour.
struct Segment {
  const char* command;
  const char* icon;
  const char* label;
  // Tabs use a height of 31 with a 15 icon, studios 32 with 16.
  float height;
  float icon_size;
};

Node segment(const Kit& kit, const Colours& shade, const Segment& look, bool on) {
  Node item = button(kit, look.command);
  item.grow().height(look.height);
  if (on) item.fill(shade.selection).shadowed();
  item.add(icon(kit, look.icon, look.icon_size, on ? shade.accent : shade.tertiary));
  item.add(text(kit, look.label, 13, 500, on ? shade.text : shade.secondary));
  return item;
}

// A switch that runs `command`: a pill with its knob right and the accent fill while on.
Node switch_control(const Kit& kit, const Colours& colours, std::string_view command, bool on) {
  Node control = button(kit, command);
  control.size_to(36, 20).rounded(10);
  const uint32_t track = on ? colours.accent : colours.divider;
  // The track colour and state are captured by value because the drawing runs later, with the
  // final rectangle, when the references passed to this function may be gone.
  control.add(custom(36, 20, [track, on](ImDrawList& list, ImVec2 min, ImVec2 max) {
    list.AddRectFilled(min, max, rgb(track), 10);
    // The knob's centre sits 10 from its end and its radius is 8, which leaves a margin of 2
    // inside the 20 high pill. For a switch spanning x 100 to 136 the centre is at 126 when on and
    // 110 when off.
    const float x = on ? max.x - 10 : min.x + 10;
    list.AddCircleFilled({x, (min.y + max.y) / 2}, 8, rgb(0xFFFFFF));
  }));
  return control;
}

Node switch_row(const Kit& kit, const Colours& colours, std::string_view label,
                std::string_view command, bool on) {
  Node line = row(8);
  line.height(42);
  line.add(text(kit, label, 13, 400, colours.text)).truncated().grow();
  line.add(switch_control(kit, colours, command, on));
  return line;
}

Node text_size_row(const Kit& kit, const Colours& colours, float size) {
  Node line = row(4);
  line.height(42);
  line.add(text(kit, "Script text size", 13, 400, colours.text));
  line.add(spacer());
  line.add(icon_button(kit, "smaller", "a-arrow-down"));
  char shown[32];
  // Shown without decimals and rounded, so 17.6 reads as 18 although the preference keeps its
  // fraction.
  std::snprintf(shown, sizeof shown, "%.0f", static_cast<double>(size));
  line.add(text(kit, shown, 13, 400, colours.secondary)).width(24).centered_text();
  line.add(icon_button(kit, "larger", "a-arrow-up"));
  return line;
}

// Offers one chip for each count from 1 to 7 and marks the one equal to the preference; a value
// outside that range leaves them all unmarked.
Node context_row(const Kit& kit, const Colours& colours, std::size_t context) {
  Node line = row(2);
  line.height(42);
  line.add(text(kit, "Context lines", 13, 400, colours.text));
  line.add(spacer());
  for (std::size_t count = 1; count <= 7; ++count) {
    line.add(
        chip(kit, "context:" + std::to_string(count), std::to_string(count), count == context));
  }
  return line;
}

// Rows are collected first and joined afterwards, so the conditions need not care which row comes
// before. Podcast gets only the transcription switch and Audiobook gets three rows. Dialogue also
// has three, a fourth with the prompter on, and a fifth for the context count when surrounding
// lines are shown.
Node options_box(const Kit& kit, const Colours& colours, const Studio& studio) {
  const Prefs& prefs = studio.prefs;
  std::vector<Node> rows;
  rows.push_back(switch_row(kit, colours, "Transcribe new takes on this computer", "toggle-speech",
                            prefs.transcribe));
  if (prefs.mode != Workspace::Podcast) {
    const char* advance = prefs.mode == Workspace::Audiobook
                              ? "Advance to the next passage after recording"
                              : "Advance to the next line after recording";
    rows.push_back(switch_row(kit, colours, advance, "auto-toggle", prefs.auto_advance));
    // The prompter and the script list have separate sizes; the row shows the one for the view in
    // use, with the same two commands in either case.
    rows.push_back(text_size_row(kit, colours, prefs.prompter ? prefs.font : prefs.script_size));
    if (prefs.prompter && prefs.mode == Workspace::Dialogue) {
      // The switch is worded as the opposite of the preference: it is on while focus_line is
      // false, which is also when a context count has meaning.
      rows.push_back(
          switch_row(kit, colours, "Show surrounding lines", "expand", !prefs.focus_line));
      if (!prefs.focus_line) rows.push_back(context_row(kit, colours, prefs.context));
    }
  }
  Node box = panel_box(colours);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // A rule goes before each row but the first, so five rows get four rules and a single row gets
    // none.
    if (i > 0) box.add(rule(colours.divider));
    box.add(std::move(rows[i]));
  }
  return box;
}

Node links_box(const Kit& kit, const Colours& colours) {
  struct Link {
    const char* icon;
    const char* label;
    const char* command;
  };
  // The command is kept apart from the label because the two can differ, as in the last entry.
  static constexpr Link kLinks[] = {{"settings-2", "Audio Setup", "Audio Setup"},
                                    {"headphones", "Review", "Review"},
                                    {"plug-zap", "Connect Agent", "Connect Agent"},
                                    {"keyboard", "Keyboard Shortcuts", "Shortcuts"}};
  Node box = panel_box(colours);
  bool first = true;
  for (const auto& link : kLinks) {
    if (!first) box.add(rule(colours.divider));
    first = false;
    Node line = button(kit, link.command);
    line.gap(12).height(39).padding(4, 0);
    line.center_main_ = false;
    line.add(icon(kit, link.icon, 16, colours.accent));
    line.add(text(kit, link.label, 13, 400, colours.text));
    line.add(spacer());
    line.add(icon(kit, "chevron-right", 14, colours.tertiary));
    box.add(std::move(line));
  }
  return box;
}

}  // namespace

void sidebar(const Kit& kit, Node& parent, const Studio& studio) {
  const Colours shade = colours(kit.palette);
  struct Tab {
    const char* sheet;
    const char* icon;
    const char* label;
    const char* command;
  };
  // The sheet name is compared with studio.sheet to find the open tab and is never displayed: the
  // "Session" sheet is labelled "General". If another sheet is open, neither tab is marked.
  static constexpr Tab kTabs[] = {
      {"Session", "sliders-horizontal", "General", "eleven:general"},
      {"ElevenLabs", "audio-lines", "ElevenLabs", "eleven:open"},
  };
  Node strip = row(4);
  strip.width(262).padding(3, 3).rounded(8).fill(shade.panel);
  for (const auto& tab : kTabs) {
    strip.add(
        segment(kit, shade, {tab.command, tab.icon, tab.label, 31, 15}, studio.sheet == tab.sheet));
  }
  parent.add(std::move(strip));
}

// Buttons follow the caller's order, not the order of the table, which only supplies icon and
// label. A workspace without an entry in the table would get no button, so a new one needs a row
// there too.
void studio_switch(const Kit& kit, Node& parent, const std::array<Workspace, 3>& order,
                   const Studio& studio) {
  struct Choice {
    Workspace workspace;
    const char* icon;
    const char* label;
  };
  static constexpr Choice kChoices[] = {
      {Workspace::Dialogue, "messages-square", "Dialogue"},
      {Workspace::Audiobook, "book-open", "Audiobook"},
      {Workspace::Podcast, "radio", "Podcast"},
  };
  const Colours shade = colours(kit.palette);
  Node buttons = row(2);
  buttons.grow();
  for (const Workspace workspace : order) {
    for (const auto& choice : kChoices) {
      if (choice.workspace != workspace) continue;
      buttons.add(segment(
          kit, shade,
          {quorvel_gui::settings::studio_command(workspace), choice.icon, choice.label, 32, 16},
          studio.prefs.mode == workspace));
    }
  }
  parent.add(std::move(buttons));
}

}  // namespace settings

// Usable without the panel below it, so it builds its own kit. The dummy leaves a gap before
// whatever is drawn next.
void render_settings_tabs(const Studio& studio, const Fonts& fonts, Frame& frame) {
  const Kit kit{fonts, palette(dark_theme(studio)), frame};
  Node strip = row(0);
  settings::sidebar(kit, strip, studio);
  draw(kit, strip);
  ImGui::Dummy({0, 8});
}

void render_settings(const Studio& studio, const Fonts& fonts, Frame& frame) {
  const Kit kit{fonts, palette(dark_theme(studio)), frame};
  const settings::Colours shade = settings::colours(kit.palette);
  // Must come before the panel is drawn, since both are placed at the current ImGui cursor and the
  // strip belongs on top.
  render_settings_tabs(studio, fonts, frame);

  Node panel = column(16);
  Node& heading = panel.add(row(8));
  heading.add(text(kit, "Studio", 13, 600, shade.text));
  heading.add(spacer());
  // The heading and its holder are references into the panel's tree; both are filled completely
  // before the panel gets its next child and are not used after that.
  Node& holder = heading.add(row(0));
  holder.width(376).padding(3, 3).rounded(8).fill(shade.panel);
  settings::studio_switch(
      kit, holder,
      {modes::Workspace::Dialogue, modes::Workspace::Audiobook, modes::Workspace::Podcast}, studio);
  panel.add(settings::options_box(kit, shade, studio));
  panel.add(settings::links_box(kit, shade));
  draw(kit, panel, ImGui::GetContentRegionAvail().x);
}

}  // namespace quorvel_gui::view
