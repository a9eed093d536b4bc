/*
 * Draws one frame of the main window: a top bar, an optional tour card, a navigator on the left, a
 * stage beside it and sometimes a transcript below the stage. render_main_window takes strips off
 * the body rectangle from top to bottom and left to right, then hands the remaining pieces their
 * own areas. draw_stage picks the view from the preferences, and for the track view the helpers
 * build Node trees from the Studio that draw_at then places. Menu requests gathered on the way are
 * passed on after the ImGui window has ended, followed by the sheet, banner and path field.
 */
#include "quorvel/gui/views/main_window.hpp"

#include <algorithm>
#include <string>

#include "quorvel/gui/model/display.hpp"
#include "quorvel/gui/model/settings.hpp"
#include "quorvel/gui/views/elevenlabs_sheet.hpp"
#include "quorvel/gui/views/export_progress.hpp"
#include "quorvel/gui/views/kit.hpp"
#include "quorvel/gui/views/listeners.hpp"
#include "quorvel/gui/views/navigator.hpp"
#include "quorvel/gui/views/palette.hpp"
#include "quorvel/gui/views/path_field.hpp"
#include "quorvel/gui/views/podcast.hpp"
#include "quorvel/gui/views/prompter.hpp"
#include "quorvel/gui/views/reader.hpp"
#include "quorvel/gui/views/script_list.hpp"
#include "quorvel/gui/views/sheets.hpp"
#include "quorvel/gui/views/tour_card.hpp"
#include "quorvel/gui/views/track_rows.hpp"
#include "quorvel/gui/views/transcript_pane.hpp"
#include "quorvel/gui/views/window_pieces.hpp"

namespace quorvel_gui::view {

namespace {

using modes::Workspace;

// The two navigator widths are minimums: render_main_window widens the panel when a script row
// plus the scrollbar needs more room.
constexpr float kSessionNavigator = 250;
constexpr float kPrompterNavigator = 268;
constexpr float kHeaderHeight = 40;
constexpr float kStripHeight = 40;
constexpr float kRulerHeight = 24;
// Used as a threshold, not as the pane's height: the transcript needs a body taller than three
// times this, 360, and takes its height from transcript_pane_height.
constexpr float kTranscriptHeight = 120;
constexpr uint32_t kRecordingRed = 0xF33835;

// A top-left corner in screen coordinates plus a size, not two corners. Code that needs the far
// corner adds the two, as draw_stage does.
struct Rect {
  ImVec2 min;
  ImVec2 size;
};

// Paints into whichever ImGui window is current, so it has to be called between Begin and End to
// land in the main window.
void horizontal_rule(const Kit& kit, ImVec2 from, float width) {
  ImGui::GetWindowDrawList()->AddLine({from.x, from.y - 0.5f}, {from.x + width, from.y - 0.5f},
                                      rgb(border_colour(kit)));
}

// These two sheets take over the whole window: while one is open, the top bar, navigator and stage
// are not drawn.
bool welcome_screen(const Studio& studio) {
  return studio.sheet == "Welcome" || studio.sheet == "Microphone";
}

void draw_navigator(const Kit& kit, const Studio& studio, Rect area) {
  if (studio.prefs.prompter) {
    draw_prompter_navigator(kit, studio, area.min, area.size);
  } else {
    draw_session_navigator(kit, studio, area.min, area.size);
  }
  // Drawn after the panel, because both navigators start by filling their whole area and would
  // otherwise paint over this line.
  ImGui::GetWindowDrawList()->AddLine({area.min.x + area.size.x - 0.5f, area.min.y},
                                      {area.min.x + area.size.x - 0.5f, area.min.y + area.size.y},
                                      rgb(border_colour(kit)));
}

Node track_header(const Kit& kit, const Studio& studio, float width) {
  Node header = row(step(2));
  header.width(width).height(kHeaderHeight).padding(step(3), 0);
  Node add = button(kit, "new-row");
  add.padding(step(2), 0).height(28);
  add.add(icon(kit, "plus", 15, kit.palette.secondary()));
  add.add(text(kit, "Add Line", 13, 500));
  header.add(std::move(add));
  header.add(Node{}).size_to(1, 15).fill(border_colour(kit));
  // A playback whose list of lines is empty does not count as a play-through, so the button then
  // keeps its play icon and label.
  const bool sequence = studio.playback && !studio.playback->lines.empty();
  Node play = button(kit, "conversation");
  play.padding(step(2), 0).height(28);
  play.tooltip = "Listen in script order · Skips unrecorded lines";
  play.add(icon(kit, sequence ? "square" : "play", 15, kit.palette.secondary()));
  play.add(text(kit, sequence ? "Stop" : "Play Through", 13, 400));
  header.add(std::move(play));
  header.add(spacer());
  header.add(icon_button(kit, "smaller", "a-arrow-down"));
  header.add(icon_button(kit, "larger", "a-arrow-up"));
  header.add(icon_button(kit, "Session", "sliders-horizontal"));
  return header;
}

Node recording_strip(const Kit& kit, const Studio& studio, float width) {
  const bool paused = toolbar_snapshot(studio).paused;
  const bool pickup = studio.recording && studio.recording->pickup.has_value();
  Node strip = row(step(2));
  strip.width(width).height(kStripHeight).padding(step(3), 4);
  strip.add(Node{}).size_to(9, 9).rounded(4.5f).fill(paused ? muted(kit) : kRecordingRed);
  // Paused is tested first, so a paused pickup reads "Paused" and not "Recording pickup".
  strip.add(text(kit, paused ? "Paused" : pickup ? "Recording pickup" : "Recording", 13, 600));
  const std::size_t count = studio.visible.size();
  const std::size_t position = count == 0 ? 0 : studio.selected_visible_index() + 1;
  strip.add(text(kit, "Line " + std::to_string(position) + " of " + std::to_string(count), 13, 400,
                 muted(kit)));
  strip.add(spacer());
  // The command is the same in both states; just the icon and label switch between pausing and
  // resuming.
  Node pause = button(kit, "pause:live");
  pause.padding(step(2), 0).height(28);
  pause.add(icon(kit, paused ? "play" : "pause", 15, kit.palette.secondary()));
  pause.add(text(kit, paused ? "Resume" : "Pause", 13));
  strip.add(std::move(pause));
  strip.add(pill_button(kit, "record:live", "Save   Space"));
  return strip;
}

// 20 equal divisions over the longest take, or the recording when it runs longer.
Node time_ruler(const Kit& kit, const Studio& studio, float width) {
  uint64_t span = std::max<uint64_t>(studio.tracks.scale_ms, 1);
  if (studio.recording) {
    const uint64_t recorded = toolbar_time_ms(studio);
    // Rounds up to whole steps of 5000 ms, so the scale moves in jumps during a recording instead
    // of sliding with each frame: 12300 becomes 15000, while exactly 15000 stays as it is.
    const uint64_t rounded = recorded / 5000 * 5000 + (recorded % 5000 ? 5000 : 0);
    span = std::max(span, rounded);
  }
  const uint32_t tick = border_colour(kit);
  const uint32_t label = muted(kit);
  // If this is null the ticks are still drawn, but without time labels.
  ImFont* font = kit.fonts.get(10);
  // The callback runs when the node is drawn, after this function has returned, so the span,
  // colours and font are captured by value.
  return custom(width, kRulerHeight, [=](ImDrawList& list, ImVec2 min, ImVec2 max) {
    const float room = std::max(1.0f, max.x - min.x);
    for (int division = 0; division <= 20; ++division) {
      const float x = min.x + room * static_cast<float>(division) / 20.0f;
      const bool major = division % 5 == 0;
      list.AddLine({x, max.y - (major ? 8.0f : 4.0f)}, {x, max.y}, rgb(tick));
      // The last label would run past the lane's end.
      if (major && division < 20 && font) {
        // Labels fall on divisions 0, 5, 10 and 15. A span of 60000 ms gives 3000 per division, so
        // division 5 is labelled with the text for 15000 ms.
        const std::string at = duration_text(span / 20 * static_cast<uint64_t>(division));
        list.AddText(font, 10, {x + 2, min.y + 2}, rgb(label), at.c_str());
      }
    }
    list.AddLine({min.x, max.y - 0.5f}, {max.x, max.y - 0.5f}, rgb(tick));
  });
}

Node empty_state(const Kit& kit, const Studio& studio) {
  Node state = column(step(3));
  state.center_cross().padding(step(6), step(10));
  // A practice project gets an explanatory card without buttons and returns early; other projects
  // get the buttons for adding, importing or connecting an agent.
  if (practice_project(studio)) {
    Node& card = state.add(column(step(2)));
    card.padding(step(5), step(4)).rounded(10).border(border_colour(kit), 1).fill(bar_colour(kit));
    card.add(text(kit, "First Light", 16, 600));
    card.add(text(kit, "Practice script    ·    CSV    ·    3 lines", 13, 400, muted(kit)));
    card.add(text(kit, "Choose Try Sample CSV above to bring these lines into your session.", 13,
                  400, muted(kit)));
    return state;
  }
  state.add(text(kit, "Start your script", 20, 600));
  state.add(text(kit, "Drop a CSV, Markdown or JSON file here, or write your first line.", 13, 400,
                 muted(kit)));
  Node& buttons = state.add(row(step(2)));
  buttons.add(primary_button(kit, "new-row", "Add Line"));
  buttons.add(pill_button(kit, "Import Script:empty", "Import Script…"));
  Node agent = pill_button(kit, "Connect Agent", "Write with an agent…");
  // add would append the icon after what pill_button has already put in, so it is inserted at the
  // front instead.
  agent.children.insert(agent.children.begin(), icon(kit, "terminal", 15, kit.palette.secondary()));
  buttons.add(std::move(agent));
  return state;
}

// Stacks the view downwards, with `at` marking the next free position. In an area 600 high with a
// recording running, the header, strip and ruler take 40, 40 and 24, which leaves 496 for the
// rows.
void draw_track_view(const Kit& kit, Studio& studio, Rect area) {
  ImVec2 at = area.min;
  const float width = area.size.x;
  Node header = track_header(kit, studio, width);
  draw_at(kit, header, at, {width, kHeaderHeight});
  at.y += kHeaderHeight;
  horizontal_rule(kit, at, width);
  if (studio.recording) {
    Node strip = recording_strip(kit, studio, width);
    draw_at(kit, strip, at, {width, kStripHeight});
    at.y += kStripHeight;
    horizontal_rule(kit, at, width);
  }
  if (studio.visible.empty()) {
    Node state = empty_state(kit, studio);
    draw_at(kit, state, at, {width, Node::kAuto});
    return;
  }
  // The ruler's place is reserved now but drawn last, because its width depends on what
  // draw_track_list returns.
  const ImVec2 ruler_at = at;
  at.y += kRulerHeight;
  const float text_size = studio.prefs.script_size;
  // Keeps room for at least one row when the window is too short, so the list does not get a zero
  // or negative height.
  const float rows = std::max(track_row_height(text_size), area.min.y + area.size.y - at.y);
  ImGui::SetCursorScreenPos(at);
  const float lanes = draw_track_list(kit, studio, {width, rows}, text_size);
  // The ruler runs over the take lanes, so a take's end reads off it.
  const float script = track_script_width(lanes, studio.prefs.column);
  Node ruler = time_ruler(kit, studio, lanes - script);
  draw_at(kit, ruler, {ruler_at.x + script, ruler_at.y}, {lanes - script, kRulerHeight});
}

// The order of the tests matters: podcast mode wins over the prompter setting, and the prompter
// shows the reader for audiobooks and the script stage otherwise. Of the four views, the reader
// alone can add menu requests.
void draw_stage(const Kit& kit, Studio& studio, Rect area, MenuRequests& requests) {
  kit.frame.place("stage", area.min, {area.min.x + area.size.x, area.min.y + area.size.y});
  if (studio.prefs.mode == Workspace::Podcast) {
    return render_podcast_studio(kit, studio, area.min, area.size);
  }
  if (studio.prefs.prompter && studio.prefs.mode == Workspace::Audiobook) {
    return draw_reader(kit, studio, area.min, area.size, requests);
  }
  if (studio.prefs.prompter) return draw_script_stage(kit, studio, area.min, area.size);
  draw_track_view(kit, studio, area);
}

}  // namespace

void render_main_window(Studio& studio, const Fonts& fonts, Frame& frame) {
  // Both calls run before anything is built, so everything drawn below sees the state they leave
  // behind.
  forget_key_input(studio);
  settle_drags(studio);
  const Palette& colours = palette(dark_theme(studio));
  apply_palette(colours);
  const Kit kit{fonts, colours, frame};

  // The work area excludes space claimed by a main menu bar, so the window starts below one.
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const ImVec2 origin = viewport->WorkPos;
  const ImVec2 size = viewport->WorkSize;
  ImGui::SetNextWindowPos(origin);
  ImGui::SetNextWindowSize(size);
  constexpr ImGuiWindowFlags kFlags =
      ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
      ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoBackground |
      ImGuiWindowFlags_NoScrollWithMouse;
  // ImGui reads the window padding during Begin, so the style is popped right after it and child
  // windows and popups keep their normal padding.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  // The platform clears to the palette's background, so the full-window view draws none.
  ImGui::Begin("Quorvel", nullptr, kFlags);
  ImGui::PopStyleVar();

  // Filled while the top bar and the stage are drawn, and handed to draw_popover_menus once the
  // window has ended.
  MenuRequests requests;
  Rect body{{origin.x, origin.y + (welcome_screen(studio) ? 0 : kTopBarHeight)},
            {size.x, std::max(0.0f, size.y - (welcome_screen(studio) ? 0 : kTopBarHeight))}};
  if (!welcome_screen(studio)) {
    Node bar = top_bar(kit, studio, size.x);
    draw_at(kit, bar, origin, {size.x, kTopBarHeight});
    if (more_menu_enabled(studio)) {
      // The bar's last child is taken as the menu opener, so top_bar must keep it last while the
      // menu is enabled. Its position and extent are read after draw_at has placed the bar.
      const Node& opener = bar.children.back();
      ImGui::SetCursorScreenPos(opener.pos);
      // An invisible ImGui button laid over the drawn node supplies the click and the hover state;
      // it returns true just on the frame of the click.
      requests.more = ImGui::InvisibleButton("more", opener.extent);
      const ImVec2 end{opener.pos.x + opener.extent.x, opener.pos.y + opener.extent.y};
      if (ImGui::IsItemHovered()) {
        ImGui::GetWindowDrawList()->AddRectFilled(opener.pos, end, rgba(colours.hover_overlay()),
                                                  6);
        tooltip(kit, "More", "more");
      }
      frame.place("more", opener.pos, end);
    }
    horizontal_rule(kit, body.min, size.x);
    if (auto card = tour_card_row(kit, studio, size.x)) {
      // The card gets its natural height up to a third of the body. With a body of 600, a card
      // wanting 260 gets 200, and the body moves down and shrinks by that much, so its bottom edge
      // stays put.
      const float tall = std::min(layout_size(*card, size.x).y, body.size.y / 3);
      draw_at(kit, *card, body.min, {size.x, tall});
      body.min.y += tall;
      body.size.y = std::max(0.0f, body.size.y - tall);
      horizontal_rule(kit, body.min, size.x);
    }

    float left = body.min.x;
    const bool navigator =
        !studio.prefs.navigator_hidden && studio.prefs.mode != Workspace::Podcast;
    if (navigator) {
      const float width = std::max(studio.prefs.prompter ? kPrompterNavigator : kSessionNavigator,
                                   kScriptRowWidth + ImGui::GetStyle().ScrollbarSize);
      draw_navigator(kit, studio, {body.min, {width, body.size.y}});
      left += width;
    }
    const float stage_width = std::max(0.0f, origin.x + size.x - left);
    const bool transcript = transcript_pane_shown(studio) &&
                            studio.prefs.mode != Workspace::Podcast &&
                            body.size.y > 3 * kTranscriptHeight;
    // The pane may take at most half of the body: if it asks for 300 out of 500, it gets 250 and
    // the stage keeps the other 250.
    const float transcript_height =
        transcript ? std::min(transcript_pane_height(kit, studio, stage_width), body.size.y / 2)
                   : 0;
    const float stage_height = body.size.y - transcript_height;
    const Rect stage{{left, body.min.y}, {std::max(0.0f, origin.x + size.x - left), stage_height}};
    draw_stage(kit, studio, stage, requests);
    if (transcript) {
      draw_transcript_pane(kit, studio, {left, body.min.y + stage_height},
                           {stage.size.x, transcript_height});
    }
  }
  // End must match Begin whatever Begin returned, so the welcome screens, which draw nothing
  // inside the window, reach it too.
  ImGui::End();

  // Layering: the menus and the sheet over the body, the banner above everything.
  draw_popover_menus(kit, studio, requests);
  render_sheet(studio, fonts, frame);
  draw_banner(kit, studio);
  render_path_field(studio, fonts, frame);
  // The status alone is not enough: export_run is dereferenced below, so it must be set as well.
  if (studio.render_status().kind == Banner::Kind::ExportProgress && studio.export_run) {
    render_export_progress(*studio.export_run, fonts, frame);
  }
}

}  // namespace quorvel_gui::view
