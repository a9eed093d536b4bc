/*
 * Covers the main window's work area with one of two setup screens, the welcome page or the
 * microphone page, chosen by studio.sheet. render_whole_window_sheet opens an undecorated ImGui
 * window, builds the matching Node tree and draws it centred below a free strip. The trees are
 * built anew on each call from a studio they only read, and their buttons carry command names, so
 * a click takes effect through whatever handles those commands.
 */
#include "quorvel/gui/views/welcome.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "quorvel/gui/model/settings.hpp"
#include "quorvel/gui/views/palette.hpp"
#include "quorvel/gui/views/window_pieces.hpp"

namespace quorvel_gui::view {

namespace {

using modes::Workspace;

constexpr float kColumnWidth = 436;
constexpr float kDragStrip = 60;

// The palette's pick takes the dark theme's colour first, then the light theme's.
uint32_t muted(const Kit& kit) {
  return kit.palette.pick(0xC0C1C6, 0x585961);
}
uint32_t accent(const Kit& kit) {
  return kit.palette.pick(0x68AFFF, 0x0068D8);
}

// A sound wave of twelve bars, rising to the middle and falling off unevenly.
Node logo() {
  // One index reads both tables, so they must stay the same length. The row's height of 58 is that
  // of the tallest bar.
  static constexpr std::array<float, 12> kHeights{18, 30, 44, 26, 52, 58, 40, 50, 24, 36, 20, 12};
  static constexpr std::array<uint32_t, 12> kColours{0x5AC8FA, 0x4FB3F6, 0x3F9BF2, 0x3186EE,
                                                     0x2A74E6, 0x2F63DC, 0x4458D2, 0x5A4FC8,
                                                     0x7047BE, 0x8640B2, 0x9A3AA4, 0xAC3696};
  Node bars = row(3);
  bars.height(58);
  for (std::size_t i = 0; i < kHeights.size(); ++i) {
    bars.add(Node{}).size_to(5, kHeights[i]).rounded(2.5f).fill(kColours[i]);
  }
  return bars;
}

// Holds pointers to string literals, so a Tip owns nothing and can sit in a constexpr table.
struct Tip {
  const char* icon;
  const char* title;
  const char* text;
};

// The tables are static so that the returned reference stays valid after the call. Dialogue is
// also the fallback for a workspace with no branch of its own.
const std::array<Tip, 3>& tips(Workspace workspace) {
  static constexpr std::array<Tip, 3> kDialogue{{
      {"file-input", "Bring in a script", "Import a file or write a scene with your agent."},
      {"mic", "Record back to back", "Press Space to record and Return for the next line."},
      {"audio-lines", "Edit what you hear", "Select words to trim, retake or replace them."},
  }};
  static constexpr std::array<Tip, 3> kAudiobook{{
      {"book-open", "Set up your manuscript", "Import chapters or add a passage at a time."},
      {"mic", "Read at your own pace", "Adjust the type size and pause during longer takes."},
      {"audio-lines", "Deliver a chapter", "Edit by word and export with a timed cue sheet."},
  }};
  static constexpr std::array<Tip, 3> kPodcast{{
      {"radio", "Set up two hosts", "Assign a microphone or input channel to each host."},
      {"notebook", "Plan the conversation", "Keep an agenda, take notes and mark key moments."},
      {"audio-lines", "Hear both sides", "Review timed transcripts and export tracks or a mix."},
  }};
  if (workspace == Workspace::Audiobook) return kAudiobook;
  if (workspace == Workspace::Podcast) return kPodcast;
  return kDialogue;
}

Node text_button(const Kit& kit, const char* command, const char* label) {
  Node node = button(kit, command);
  node.padding(step(2), step(1));
  node.add(text(kit, label, 13, 500, accent(kit)));
  return node;
}

Node sized_primary(const Kit& kit, const char* command, const char* label, float width,
                   float height) {
  Node node = primary_button(kit, command, label);
  node.size_to(width, height);
  return node;
}

// Both screens start from this column, which gives them the same width and spacing.
Node screen_column() {
  Node content = column(step(5));
  content.width(kColumnWidth).center_cross();
  return content;
}

}  // namespace

// Must agree with the choice in render_whole_window_sheet, which draws the microphone page for
// anything but the welcome sheet. A third name added here alone would show that page.
bool whole_window_sheet(const Studio& studio) {
  return studio.sheet == kWelcomeSheet || studio.sheet == "Microphone";
}

// The mode in the preferences decides the marked card, the tips and the main button, so these
// change together once a card's command has changed the mode.
Node welcome_screen(const Kit& kit, const Studio& studio) {
  const Workspace workspace = studio.prefs.mode;
  Node content = screen_column();
  content.add(logo());

  Node& heading = content.add(column(step(1)));
  heading.width(520).center_cross();
  heading.add(text(kit, "Welcome to Quorvel", 30, 700));
  heading.add(text(kit, "What will you be recording?", 17, 400, muted(kit)));

  Node& switcher = content.add(column());
  switcher.width(kColumnWidth);
  studio_cards(kit, switcher, workspace);
  content.add(text(kit, "You can switch studios at any time in Settings.", 13, 400, muted(kit)));

  Node& list = content.add(column(step(3)));
  list.width(420);
  for (const Tip& tip : tips(workspace)) {
    Node& entry = list.add(row(step(3)));
    entry.add(icon(kit, tip.icon, 23, accent(kit)));
    Node& words = entry.add(column(2)).grow().min_width(0);
    words.add(text(kit, tip.title, 15, 600));
    words.add(text(kit, tip.text, 14, 400, muted(kit))).wrapped(19);
  }

  if (workspace == Workspace::Podcast) {
    content.add(sized_primary(kit, "setup-episode", "Set Up an Episode", 234, 37));
  } else {
    content.add(sized_primary(kit, "practice", "Start Guided Session", 234, 37));
  }

  Node& links = content.add(row(step(3)));
  links.add(text_button(kit, "done", "Open Studio"));
  // A bare node 1 wide and 12 high serves as the divider between links.
  links.add(Node{}).size_to(1, 12).fill(kit.palette.border());
  links.add(text_button(kit, "open", "Open Project…"));
  links.add(Node{}).size_to(1, 12).fill(kit.palette.border());
  links.add(text_button(kit, "Microphone", "Microphone Setup"));
  return content;
}

Node microphone_screen(const Kit& kit, const Studio& studio) {
  // What the page shows for one access state. The label is read only when primary_command is set,
  // so the two are null together.
  struct State {
    const char* title;
    const char* text;
    const char* primary_command;  // null: no primary button
    const char* primary_label;
    bool text_button;
  };
  // Changes labels only. The command is "done" either way, so its handler decides where the user
  // lands.
  const bool from_welcome = studio.welcome.microphone_from_welcome;
  // studio.microphone indexes this table, so the order is fixed: 0 asks for access, 1 waits for
  // the system dialog, 2 is ready and 3 is off. It can't be a static constant because one label
  // depends on from_welcome.
  const std::array<State, 4> states{{
      {"Set up your microphone",
       "Quorvel uses your microphone for takes and sound checks. Granting access won’t start "
       "recording.",
       "enable", "Allow Microphone Access", true},
      {"Waiting for access", "Choose whether to allow microphone access in the system dialog.",
       nullptr, nullptr, false},
      {"Your microphone is ready",
       "Press Space when you’re ready to record. You can choose an input and test it in Audio "
       "Setup.",
       "done", from_welcome ? "Return to Welcome" : "Open Studio", false},
      {"Microphone access is off",
       "To record, open Privacy & Security → Microphone and enable Quorvel. You can still edit "
       "scripts, import audio and export takes.",
       "permission", "Open System Settings", true},
  }};
  // Any value outside 0 to 3 falls back to the first state, so -1 and 4 both show the request for
  // access and the lookup stays inside the table.
  const std::size_t index = studio.microphone >= 0 && studio.microphone < 4
                                ? static_cast<std::size_t>(studio.microphone)
                                : 0;
  const State& state = states[index];

  Node content = screen_column();
  // Index 3 is the state with access off, so this test has to follow any reordering of the table.
  content.add(icon(kit, index == 3 ? "mic-off" : "mic", 58, accent(kit)));
  content.add(text(kit, state.title, 28, 700));
  content.add(text(kit, state.text, 16, 400, muted(kit))).wrapped(24).centered_text();
  if (state.primary_command) {
    content.add(sized_primary(kit, state.primary_command, state.primary_label, 230, 36));
  }
  // The ready state leaves this out because its primary button already sends "done"; the waiting
  // state shows no button at all.
  if (state.text_button) {
    content.add(
        text_button(kit, "done", from_welcome ? "Back to Welcome" : "Continue without recording"));
  }
  return content;
}

void render_whole_window_sheet(const Studio& studio, const Fonts& fonts, Frame& frame) {
  if (!whole_window_sheet(studio)) return;
  const Palette& colours = palette(dark_theme(studio));
  const Kit kit{fonts, colours, frame};
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // Begin reads the position, size and styles, so they are set first. The pushed styles are popped
  // straight after it so that windows opened later don't inherit them.
  ImGui::SetNextWindowPos(viewport->WorkPos);
  ImGui::SetNextWindowSize(viewport->WorkSize);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, rgb(colours.pick(0x232326, 0xFFFFFF)));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::Begin("##whole-window-sheet", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor();

  Node screen = column();
  screen.center_main().center_cross();
  screen.add(studio.sheet == kWelcomeSheet ? welcome_screen(kit, studio)
                                           : microphone_screen(kit, studio));
  // A work area 800 high leaves 740 for the content, starting 60 down. The max below keeps the
  // height from going negative when the window is shorter than the strip.
  const ImVec2 origin = viewport->WorkPos;
  // The strip across the top is the window's drag area; the content centres below it.
  draw_at(kit, screen, {origin.x, origin.y + kDragStrip},
          {viewport->WorkSize.x, std::max(0.0f, viewport->WorkSize.y - kDragStrip)});
  ImGui::End();
}

}  // namespace quorvel_gui::view
