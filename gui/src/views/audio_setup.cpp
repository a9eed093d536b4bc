/*
 * Builds the audio setup sheet as a tree of nodes and draws it. render_audio_setup prepares the
 * kit and colours, lets the row helpers append to one body column in display order, and hands the
 * finished tree to draw. The helpers take their data from the setup model functions and leave the
 * studio unchanged; buttons carry command strings such as device-menu:input instead of handlers.
 * The label column has one fixed width, so that the controls line up below each other.
 */
#include <string>

#include "quorvel/gui/model/audio_setup.hpp"
#include "quorvel/gui/model/recording.hpp"
#include "quorvel/gui/model/settings.hpp"
#include "quorvel/gui/views/palette.hpp"
#include "quorvel/gui/views/settings.hpp"
#include "settings_pieces.hpp"

// The body of Audio Setup: the device rows with their menus, the channel chips, the sound check
// with its meter, and the format line.
namespace quorvel_gui::view {

namespace {

namespace setup = audio_setup;
using settings::Colours;

constexpr float kLabelColumn = 106;

// Secondary leaves the switch and shares the final return, which also covers a value outside the
// enum.
uint32_t tone_colour(setup::Tone tone, const Colours& shade) {
  switch (tone) {
    case setup::Tone::Accent:
      return shade.accent;
    case setup::Tone::Green:
      return shade.green;
    case setup::Tone::Red:
      return shade.red;
    case setup::Tone::Orange:
      return shade.orange;
    case setup::Tone::Secondary:
      break;
  }
  return shade.secondary;
}

// Adds the menu button, then a note if the device is unavailable, then the names if the menu is
// open. A kind other than "input" gets the headphones icon and the Output label.
void device_row(const Kit& kit, const Colours& shade, Node& parent, const Studio& studio,
                std::string_view kind) {
  const setup::DeviceMenu menu = setup::device_menu(studio, kind);
  const bool input = kind == "input";

  Node& line = parent.add(row(0));
  Node& caption = line.add(row(8));
  caption.width(kLabelColumn);
  caption.add(icon(kit, input ? "mic" : "headphones", 16, shade.secondary));
  caption.add(text(kit, input ? "Input" : "Output", 13, 400, shade.secondary));

  Node& choose = line.add(button(kit, "device-menu:" + menu.kind));
  choose.grow().height(32).padding(10, 0).fill(kit.palette.control());
  // The content starts at the left, and the growing label pushes the chevron to the right end.
  choose.center_main_ = false;
  choose.add(text(kit, menu.label, 13, 400, menu.unavailable ? shade.orange : shade.text))
      .truncated()
      .grow();
  choose.add(icon(kit, menu.open ? "chevron-up" : "chevron-down", 14, shade.tertiary));

  if (menu.unavailable) {
    Node& note = parent.add(row(0));
    // An empty row as wide as the label column indents the note to the menu button's edge. The
    // name list below uses the same trick.
    note.add(row(0)).width(kLabelColumn);
    note.add(text(kit, setup::kDeviceUnavailable, 12, 400, shade.orange));
  }
  if (!menu.open) return;

  Node& list = parent.add(row(0));
  list.add(row(0)).width(kLabelColumn);
  Node& items = list.add(column(0));
  items.grow();
  for (const std::string& name : menu.names) {
    const bool chosen = name == menu.chosen;
    // The command is the kind, a colon and the device name, such as input:USB Mic. The system
    // default has an empty name, so its command ends at the colon and its label is supplied below.
    Node& item = items.add(button(kit, menu.kind + ":" + name));
    item.height(26).gap(0);
    item.center_main_ = false;
    if (chosen) item.fill(shade.selection);
    // Unchosen names get the 20 px cell too, so the names stay aligned whether or not a check is
    // drawn.
    Node& mark = item.add(row(0));
    mark.width(20).center_main();
    if (chosen) mark.add(icon(kit, "check", 14, shade.accent));
    item.add(text(kit, name.empty() ? "System Default" : name, 13, 400, shade.text))
        .truncated()
        .grow();
  }
}

// The chips of the input channels, wrapped into as many lines as the width needs.
void channel_row(const Kit& kit, const Colours& shade, Node& parent, const Studio& studio,
                 float width) {
  const auto chips = setup::channel_chips(studio);
  if (chips.empty()) return;
  const std::size_t chosen = studio.sheet_state.audio_setup.channel;
  // Lines are broken by hand here, which is why the sheet width is passed in. The floor of 60
  // keeps the room positive on a sheet narrower than the label column.
  const float room = std::max(60.0f, width - kLabelColumn);
  Node& block = parent.add(row(0));
  block.add(text(kit, "Channel", 13, 400, shade.secondary)).width(kLabelColumn);
  Node& lines = block.add(column(4));
  lines.grow();
  Node* current = nullptr;
  float used = 0;
  for (const std::size_t channel : chips) {
    Node piece = chip(kit, "channel:" + std::to_string(channel),
                      channel == 0 ? "Mono sum" : std::to_string(channel), channel == chosen);
    // Measured before the move below, which gives the chip's content away.
    const float size = layout_size(piece).x;
    // The first chip opens a line, and so does one that would overrun. With a width of 400 the
    // room is 294: chips of 60 start at 0, 64, 128 and 192, and the fifth wraps because 256 + 60
    // is 316.
    if (!current || used + size > room) {
      current = &lines.add(row(4));
      used = 0;
    }
    used += size + 4;
    current->add(std::move(piece));
  }
}

void meter_row(const Kit& kit, const Colours& shade, Node& parent, const Studio& studio) {
  const setup::Meter shown = setup::meter(studio);
  Node& line = parent.add(row(10));
  const uint32_t off = shade.divider;
  // The callback runs in draw, after this function has returned, so it captures its segments and
  // colours by value.
  line.add(
          custom(Node::kAuto, 12,
                 [segments = shown.segments, off, shade](ImDrawList& list, ImVec2 min, ImVec2 max) {
                   const float gap = 2;
                   const float count = static_cast<float>(segments.size());
                   // The gaps come off the width first: 20 segments in 400 px get (400 - 38) / 20
                   // = 18.1 px each.
                   const float each = std::max(1.0f, (max.x - min.x - gap * (count - 1)) / count);
                   for (std::size_t i = 0; i < segments.size(); ++i) {
                     uint32_t colour = off;
                     if (segments[i] == setup::Segment::Green) colour = shade.green;
                     if (segments[i] == setup::Segment::Amber) colour = settings::kAmber;
                     if (segments[i] == setup::Segment::Red) colour = shade.red;
                     const float x = min.x + static_cast<float>(i) * (each + gap);
                     list.AddRectFilled({x, min.y}, {x + each, max.y}, rgb(colour), 1.5f);
                   }
                 }))
      .grow();
  // The fixed label width keeps the bars from resizing when the text changes.
  line.add(text(kit, shown.label, 12, 400, shade.secondary)).width(74);
}

void sound_check(const Kit& kit, const Colours& shade, Node& parent, const Studio& studio) {
  Node& block = parent.add(column(8));
  block.add(text(kit, "Sound Check", 13, 600, shade.text));
  const setup::CheckStatus status = setup::check_status(studio);
  block.add(text(kit, status.text, 13, 400, tone_colour(status.tone, shade)));
  meter_row(kit, shade, block, studio);

  Node& buttons = block.add(row(8));
  if (studio.microphone == kMicrophoneRefused) {
    buttons.add(pill_button(kit, "permission", "System Settings…"));
  }
  if (const auto test = setup::test_button(studio)) {
    // A running capture or playback turns the test button into the plainer pill; the command comes
    // from the model in both cases.
    const bool running =
        setup::test_capture_running(studio) || setup::test_playback_running(studio);
    buttons.add(running ? pill_button(kit, test->command, test->label)
                        : primary_button(kit, test->command, test->label));
  }
  buttons.add(spacer());
}

}  // namespace

void render_audio_setup(const Studio& studio, const Fonts& fonts, Frame& frame) {
  const Kit kit{fonts, palette(dark_theme(studio)), frame};
  const Colours shade = settings::colours(kit.palette);
  const float width = ImGui::GetContentRegionAvail().x;
  const auto& draft = studio.sheet_state.audio_setup;

  Node body = column(12);
  device_row(kit, shade, body, studio, "input");
  channel_row(kit, shade, body, studio, width);
  if (setup::mono_warning(studio)) {
    body.add(text(kit, setup::kMonoInputWarning, 13, 400, shade.orange));
  }
  device_row(kit, shade, body, studio, "output");
  sound_check(kit, shade, body, studio);

  Node& footer = body.add(row(8));
  footer.add(text(kit, setup::format_summary(draft.format), 12, 400, shade.secondary));
  footer.add(spacer());
  Node& refresh = footer.add(button(kit, "refresh-devices"));
  refresh.height(24).padding(6, 0).gap(4);
  refresh.add(icon(kit, "refresh-cw", 13, shade.accent));
  refresh.add(text(kit, "Refresh Devices", 13, 400, shade.accent));
  // Drawing comes last because the callbacks and layout need the complete tree.
  draw(kit, body, width);
}

}  // namespace quorvel_gui::view
