/*
 * Builds and draws the left-hand navigator in two forms, one for the prompter and one for the
 * session view. Both tally the project with navigator_counts, turn the counts into Node trees, and
 * place a scrolling region together with search, progress and a footer. Rows are buttons that
 * carry a command string such as "narrow:status:clipped", while the filters held in Studio decide
 * which rows are lit. The Studio is taken as const throughout, so a click has its effect through
 * its command and not through a change made here.
 */
#include "quorvel/gui/views/navigator.hpp"

#include <algorithm>
#include <string>

#include "quorvel/gui/views/palette.hpp"
#include "quorvel/gui/views/script_list.hpp"

namespace quorvel_gui::view {

namespace {

constexpr const char* kNextUnrecordedTip = "Next unrecorded line   N";

using modes::Workspace;

// Caps the prompter's tree. Six rows of 30 come to 180 and fit; a seventh makes 210, so the tree
// scrolls from there on.
constexpr float kTreeMaxHeight = 185;
constexpr float kTreeRow = 30;
constexpr float kGroupRow = 29;
// The footer heights are fixed and set aside at the bottom of the panel; the lists above get what
// is left.
constexpr float kSessionFooter = 92;
constexpr float kPrompterFooter = 48;

uint32_t muted(const Kit& kit) {
  return kit.palette.pick(0xA2A4AB, 0x71737B);
}

bool has_filter(const Studio& studio, const char* key, std::string_view value) {
  const auto found = studio.filters.find(key);
  return found != studio.filters.end() && found->second == value;
}

// A key that is present with an empty value counts as no filter, the same rule is_filtered applies
// to the whole map.
bool has_any(const Studio& studio, const char* key) {
  const auto found = studio.filters.find(key);
  return found != studio.filters.end() && !found->second.empty();
}

// The search text or any filter narrows the list.
bool is_filtered(const Studio& studio) {
  if (!studio.search_text.empty() || !studio.query.empty()) return true;
  return std::any_of(studio.filters.begin(), studio.filters.end(),
                     [](const auto& filter) { return !filter.second.empty(); });
}

// Recorded lines come first: 3 recorded out of 12 gives "3/12".
std::string fraction(const Tally& tally) {
  return std::to_string(tally.recorded) + "/" + std::to_string(tally.lines);
}

Node navigator_row(const Kit& kit, std::string command, float height, bool on) {
  Node node = button(kit, command);
  node.height(height).padding(step(2), 0).gap(step(2));
  // Turns off centring along the row, so the icon and label start at the left and a spacer can
  // push the count to the right.
  node.center_main_ = false;
  return highlight(node, on, kit.palette);
}

// The search input's place: it shows the search text and takes the keyboard on a click.
Node search_row(const Kit& kit, const Studio& studio) {
  Node search = row(step(1));
  search.min_width(0);
  Node& field = search.add(button(kit, "search"));
  field.grow().min_width(0).height(26).padding(step(2), 0).fill(kit.palette.control());
  field.center_main_ = false;
  field.add(icon(kit, "search", 14, muted(kit)));
  // With no search text the field shows the word "Search" in the muted colour as a placeholder.
  const bool empty = studio.search_text.empty();
  field
      .add(text(kit, empty ? "Search" : studio.search_text, 13, 400,
                empty ? muted(kit) : kit.palette.text()))
      .truncated();
  field.add(spacer());
  // The icon takes the accent colour when the list is narrowed in some way, by search text or
  // query as well as by a filter.
  search.add(icon_button(kit, "Filters", "list-filter", 26, 16,
                         is_filtered(studio) ? kit.palette.accent() : kit.palette.secondary()));
  return search;
}

// Shared by both navigators. It shows the plain number of lines, where the chapter and scene rows
// show a recorded fraction.
void all_lines_row(const Kit& kit, Node& parent, const Tally& all, const char* icon_name,
                   const char* label, bool on) {
  Node& node = parent.add(navigator_row(kit, "filter", kTreeRow, on));
  node.add(icon(kit, icon_name, 15, on ? kit.palette.accent() : kit.palette.secondary()));
  node.add(text(kit, label, 13, 600));
  node.add(spacer());
  node.add(text(kit, std::to_string(all.lines), 12, 400, muted(kit)));
}

void count_cell(const Kit& kit, Node& parent, const std::string& value, float size) {
  parent.add(spacer());
  parent.add(text(kit, value, size, 400, muted(kit)));
}

void section_label(const Kit& kit, Node& parent, const char* label) {
  Node& node = parent.add(row());
  node.padding(step(2), 2).margin_top(step(3));
  node.add(text(kit, label, 12, 600, muted(kit)));
}

// Chapter rows with their scenes under them, in order of first appearance.
void chapter_rows(const Kit& kit, Node& parent, const Studio& studio, const NavigatorCounts& counts,
                  const char* chapter_command, float height, float indent, float count_size) {
  const auto& project = studio.store.project;
  for (const auto& chapter : counts.chapters) {
    // A chapter row is lit just while no scene filter is set. Once a scene is chosen, the
    // highlight moves to the scene's own row.
    const bool chapter_on =
        has_filter(studio, "chapter", chapter.name) && !has_any(studio, "scene");
    Node& node = parent.add(navigator_row(kit, chapter_command + chapter.name, height, chapter_on));
    node.add(icon(kit, "folder", 14, kit.palette.secondary()));
    node.add(text(kit, section_title(project, chapter.name), 13, 500)).truncated();
    count_cell(kit, node, fraction(chapter.tally), count_size);
    for (const auto& [scene, tally] : chapter.scenes) {
      // The scene's command carries the number from first_scene_line instead of its name, so
      // scenes with the same name in two chapters get separate commands. A scene without a first
      // line gets no row.
      const auto first = first_scene_line(project, chapter.name, scene);
      if (!first) continue;
      // Both filters must match, because a scene name may occur in more than one chapter.
      const bool scene_on =
          has_filter(studio, "chapter", chapter.name) && has_filter(studio, "scene", scene);
      Node& entry =
          parent.add(navigator_row(kit, "scene:" + std::to_string(*first), height, scene_on));
      // The row's own padding is replaced by an empty node. With an indent of 27 that node is 27
      // minus step(2) wide, and the row's gap of step(2) after it brings the icon to 27.
      entry.pad_x_ = 0;
      entry.add(Node{}).width(indent - step(2));
      entry.add(icon(kit, "clapperboard", 14, kit.palette.secondary()));
      entry.add(text(kit, section_title(project, chapter.name, scene), 13, 400)).truncated();
      count_cell(kit, entry, fraction(tally), count_size);
      // Zeroing the padding also removed it on the right, so this empty node keeps the count away
      // from the edge.
      entry.add(Node{}).width(step(2));
    }
  }
}

// Height of the prompter's tree: one row for the whole script, one per chapter and one per scene.
// Two chapters with three scenes between them make 6 rows, or 180. The count has to follow the
// rows that prompter_tree adds.
float tree_rows(const NavigatorCounts& counts) {
  std::size_t rows = 1 + counts.chapters.size();
  for (const auto& chapter : counts.chapters) rows += chapter.scenes.size();
  return static_cast<float>(rows) * kTreeRow;
}

// The line lies just inside the panel's right edge. Both navigators lay out their content one
// pixel narrower than the panel to leave room for it.
void right_border(const Kit& kit, ImVec2 min, ImVec2 size) {
  ImGui::GetWindowDrawList()->AddLine({min.x + size.x - 0.5f, min.y},
                                      {min.x + size.x - 0.5f, min.y + size.y},
                                      rgb(kit.palette.border()));
}

void top_border(const Kit& kit, ImVec2 at, float width) {
  ImGui::GetWindowDrawList()->AddLine({at.x, at.y + 0.5f}, {at.x + width, at.y + 0.5f},
                                      rgb(kit.palette.border()));
}

// A child region at `min` of `size` holding `content`, scrolling when it is taller.
void scrolling(const Kit& kit, const char* id, Node& content, ImVec2 min, ImVec2 size) {
  ImGui::SetCursorScreenPos(min);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::BeginChild(id, size, false);
  ImGui::PopStyleVar();
  // The scrollbar's width is left free even when there is no scrollbar, so the rows do not change
  // width when one appears.
  draw(kit, content, size.x - ImGui::GetStyle().ScrollbarSize);
  ImGui::EndChild();
}

}  // namespace

std::string recorded_text(const Tally& tally) {
  return std::to_string(tally.recorded) + " of " + std::to_string(tally.lines) + " recorded";
}

Node progress_bar(const Kit& kit, const Tally& tally) {
  // The floor of 1 avoids dividing by zero, so a project without lines gives a share of 0 and an
  // empty bar.
  const float share = static_cast<float>(tally.recorded) /
                      static_cast<float>(std::max<std::size_t>(tally.lines, 1));
  const uint32_t track = kit.palette.control();
  const uint32_t fill = kit.palette.accent();
  // The colours and share are captured by value because the callback runs later, when the bar is
  // drawn.
  Node bar = custom(Node::kAuto, 4, [track, fill, share](ImDrawList& list, ImVec2 min, ImVec2 max) {
    list.AddRectFilled(min, max, rgb(track), 2);
    const float end = min.x + (max.x - min.x) * std::clamp(share, 0.0f, 1.0f);
    // A started project shows at least 4 pixels of fill: 1 line of 100 on a bar 200 wide would be
    // 2 pixels and is drawn as 4. With nothing recorded, no fill is drawn.
    if (end > min.x) list.AddRectFilled(min, {std::max(end, min.x + 4), max.y}, rgb(fill), 2);
  });
  return bar;
}

Node prompter_tree(const Kit& kit, const Studio& studio, const NavigatorCounts& counts) {
  const bool book = studio.prefs.mode == Workspace::Audiobook;
  Node tree = column();
  // Here the top row is lit when none of these four filters is set, even if there is search text.
  // session_groups uses is_filtered instead, so there a search turns the highlight off.
  const bool nothing = !has_any(studio, "chapter") && !has_any(studio, "scene") &&
                       !has_any(studio, "status") && !has_any(studio, "character");
  all_lines_row(kit, tree, counts.all, "book-open", book ? "All Passages" : "All Lines", nothing);
  chapter_rows(kit, tree, studio, counts, "filter:chapter:", kTreeRow, 27, 11);
  return tree;
}

Node session_groups(const Kit& kit, const Studio& studio, const NavigatorCounts& counts) {
  Node groups = column(1);
  groups.padding(0, 0);
  all_lines_row(kit, groups, counts.all, "list", "All Lines", !is_filtered(studio));

  section_label(kit, groups, "Recording");
  const std::pair<const char*, const char*> kStatuses[] = {
      {"unrecorded", "Unrecorded"},  {"needs_rerecord", "Pickups"},
      {"mismatch", "Check reading"}, {"stale_script", "Script changed"},
      {"clipped", "Clipped"},        {"approved", "Approved"}};
  // Matched to kStatuses by index. A new status needs an entry at the same place in both arrays,
  // since the loop takes its length from kStatuses and reads this one with the same index.
  const std::size_t numbers[] = {counts.unrecorded, counts.needs_rerecord, counts.mismatched,
                                 counts.changed,    counts.clipped,        counts.approved};
  for (std::size_t i = 0; i < std::size(kStatuses); ++i) {
    const auto [key, label] = kStatuses[i];
    // The key serves both as the end of the command and as the filter value that lights the row,
    // so the two must stay the same.
    Node& node = groups.add(navigator_row(kit, std::string("narrow:status:") + key, kGroupRow,
                                          has_filter(studio, "status", key)));
    node.add(text(kit, label, 13, 500)).truncated();
    count_cell(kit, node, std::to_string(numbers[i]), 12);
  }

  section_label(kit, groups, "Script");
  chapter_rows(kit, groups, studio, counts, "narrow:chapter:", kGroupRow, 26, 12);

  section_label(kit, groups, "Speakers");
  const auto& project = studio.store.project;
  for (const auto& [character, tally] : counts.speakers) {
    // A stand-in line of this character gives its name and colour.
    quorvel_core::Line speaker;
    // Lines without a character are counted as "Narrator", so that name starts out unset here. The
    // loop then copies the character of the first matching line as stored, whether unset or
    // written out.
    if (character != "Narrator") speaker.character = character;
    for (const auto& line : project.lines) {
      if (line.character.value_or("Narrator") == character) {
        speaker.character = line.character;
        break;
      }
    }
    Node& node = groups.add(navigator_row(kit, "narrow:character:" + character, kGroupRow,
                                          has_filter(studio, "character", character)));
    const uint32_t colour = character_color(project, speaker, kit.palette);
    node.add(Node{}).size_to(8, 8).rounded(4).fill(colour);
    node.add(text(kit, speaker_name(project, speaker), 13, 500)).truncated();
    count_cell(kit, node, fraction(tally), 12);
  }
  return groups;
}

// Lays the panel out from top to bottom: header, chapter tree, section row, script list and
// footer. The header and section row are measured as they are drawn, and `y` carries the next free
// position down.
void draw_prompter_navigator(const Kit& kit, const Studio& studio, ImVec2 min, ImVec2 size) {
  const bool book = studio.prefs.mode == Workspace::Audiobook;
  const auto counts = navigator_counts(studio.store.project);
  ImGui::GetWindowDrawList()->AddRectFilled(min, {min.x + size.x, min.y + size.y},
                                            rgb(kit.palette.surface()));
  const float width = size.x - 1;

  Node header = column(step(3));
  header.padding(step(4), step(3));
  Node& title = header.add(row(step(2)));
  title.add(text(kit, book ? "Book" : "Script", 13, 600));
  title.add(spacer());
  title.add(text(kit, recorded_text(counts.all), 12, 400, muted(kit)));
  title.add(icon_button(kit, "Add Line", "plus", 24, 15));
  header.add(progress_bar(kit, counts.all));
  header.add(search_row(kit, studio));
  ImGui::SetCursorScreenPos(min);
  // draw returns the size it used, and the tree starts right below that height, so the header can
  // grow without overlapping it.
  const float header_height = draw(kit, header, width).y;

  Node tree = prompter_tree(kit, studio, counts);
  const float tree_height = std::min(kTreeMaxHeight, tree_rows(counts));
  const ImVec2 tree_at{min.x, min.y + header_height};
  scrolling(kit, "tree", tree, tree_at, {width, tree_height});

  float y = tree_at.y + tree_height + step(3);
  top_border(kit, {min.x, y}, width);
  Node section = row(step(2));
  section.padding(step(4), step(2));
  section.add(text(kit,
                   std::string(book ? "PASSAGES" : "SCRIPT") + "   ·   " + fraction(counts.all), 11,
                   600, muted(kit)));
  section.add(spacer());
  Node& next = section.add(button(kit, "missing"));
  next.tooltip = kNextUnrecordedTip;
  next.padding(step(1), 2);
  next.add(text(kit, "Next unrecorded", 11, 500, kit.palette.accent()));
  ImGui::SetCursorScreenPos({min.x, y});
  y += draw(kit, section, width).y;

  // The footer sits at the bottom unless the parts above already reach further. In a panel 600
  // high starting at 0 it begins at 552; if `y` is already 560, it begins there and the script
  // list gets no height.
  const float footer_top = std::max(y, min.y + size.y - kPrompterFooter);
  ImGui::SetCursorScreenPos({min.x, y});
  draw_script_list(kit, studio, {width, std::max(0.0f, footer_top - y)});

  top_border(kit, {min.x, footer_top}, width);
  Node footer = row(step(2));
  footer.padding(step(4), 0);
  Node& setup = footer.add(button(kit, "Audio Setup"));
  setup.padding(step(2), step(1));
  setup.add(icon(kit, "settings-2", 15, kit.palette.secondary()));
  setup.add(text(kit, "Audio Setup", 13, 500));
  footer.add(spacer());
  footer.add(icon_button(kit, "Shortcuts", "keyboard"));
  draw_at(kit, footer, {min.x, footer_top}, {width, kPrompterFooter});
  right_border(kit, min, size);
}

// Simpler than the prompter's panel: one scrolling list on top and a fixed footer with search,
// tally and progress. If the panel is shorter than the footer, the list height is clamped to 0 and
// the footer starts at the panel's top.
void draw_session_navigator(const Kit& kit, const Studio& studio, ImVec2 min, ImVec2 size) {
  const auto counts = navigator_counts(studio.store.project);
  ImGui::GetWindowDrawList()->AddRectFilled(min, {min.x + size.x, min.y + size.y},
                                            rgb(kit.palette.surface()));
  const float width = size.x - 1;
  const float list_height = std::max(0.0f, size.y - kSessionFooter);

  Node groups = session_groups(kit, studio, counts);
  // Replaces the zero padding set by session_groups, so the inset of the list is decided here.
  groups.padding(step(1), step(1));
  scrolling(kit, "session-navigator", groups, min, {width, list_height});

  const ImVec2 footer_at{min.x, min.y + list_height};
  top_border(kit, footer_at, width);
  Node footer = column(step(2));
  footer.padding(step(4), step(3));
  footer.add(search_row(kit, studio));
  Node& tally = footer.add(row(step(2)));
  tally.add(text(kit, recorded_text(counts.all), 12, 400, muted(kit)));
  tally.add(spacer());
  // Sends the same "missing" command as the prompter's "Next unrecorded" button, with a shorter
  // label and the same tooltip.
  Node& next = tally.add(button(kit, "missing"));
  next.tooltip = kNextUnrecordedTip;
  next.padding(step(1), 2);
  next.add(text(kit, "Next", 12, 500, kit.palette.accent()));
  next.add(icon(kit, "chevron-down", 13, kit.palette.accent()));
  footer.add(progress_bar(kit, counts.all));
  draw_at(kit, footer, footer_at, {width, kSessionFooter});
  // Drawn last so that the panel's background fill does not cover it.
  right_border(kit, min, size);
}

}  // namespace quorvel_gui::view
