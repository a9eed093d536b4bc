/*
 * Works out which project lines are listed, which one is selected, and which stretch of its take
 * is shown. refresh_lines rebuilds the list from the query and filters, settles the selection,
 * then loads the take, which looks for words that match the query. Stepping through matches uses
 * up those in the loaded take before it moves to a neighbouring line. The list holds positions in
 * the project's line vector, so it goes stale when that vector changes and has to be rebuilt.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"

namespace quorvel_gui {

using quorvel_core::Line;
using quorvel_core::search::Search;

namespace {

// Empty text counts as blank, because all_of is true for an empty range.
bool blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

// Frames of the take shown at the zoom factor; a zoom below 1 (or not a number) shows it whole.
uint64_t shown_length(const TakeView& view) {
  // Written as a negation so that NaN, which fails the comparison, also takes this path.
  if (!(view.zoom > 1.0)) return view.total_samples;
  const double shown = std::floor(static_cast<double>(view.total_samples) / view.zoom);
  // Converting a double that uint64_t cannot hold is undefined, so the range is checked before the
  // cast.
  if (shown >= static_cast<double>(std::numeric_limits<uint64_t>::max())) return view.total_samples;
  return std::min(view.total_samples, static_cast<uint64_t>(shown));
}

// Puts the playhead on the current match's first word and brings it into the shown part.
void place_on_match(TakeView& view, const quorvel_core::transcript::Transcript& transcript) {
  if (!view.match || *view.match >= view.matches.size()) return;
  const std::size_t word = view.matches[*view.match].first;
  if (word >= transcript.words.size()) return;
  view.playhead = transcript.words[word].start_sample;
  const uint64_t shown = shown_length(view);
  // The first comparison keeps the unsigned subtraction from wrapping when the playhead lies
  // before the shown part.
  if (view.playhead >= view.first_sample && view.playhead - view.first_sample < shown) return;
  // An eighth of the shown length stays ahead of the word, unless the end of the take forces more.
  // With 1000 frames at zoom 2, shown is 500, lead 62 and latest 500: a word at 300 starts the
  // view at 238, a word at 700 gives 638 and is clamped to 500.
  const uint64_t lead = shown / 8;
  const uint64_t latest = view.total_samples - shown;
  const uint64_t start = view.playhead > lead ? view.playhead - lead : 0;
  view.first_sample = std::min(start, latest);
}

}  // namespace

// In podcast mode membership of the current episode decides alone; archive state, filters and
// query are not consulted. Elsewhere a line that belongs to an episode is hidden before the other
// tests.
bool Studio::line_is_visible(const Search& search, const Line& line) const {
  const auto episode = line.episode_id();
  if (prefs.mode == modes::Workspace::Podcast) return episode && *episode == prefs.episode;
  if (episode) return false;
  if (line.archived && !prefs.show_archived && !search.include_archived()) return false;
  const bool filtered = std::all_of(filters.begin(), filters.end(), [&](const auto& filter) {
    return line.matches(filter.first, filter.second);
  });
  return filtered && search.matches(&store.project, line);
}

// The indices come out in ascending order, which the binary search in refresh_lines depends on.
std::vector<std::size_t> Studio::filter_visible_lines(const Search& search) const {
  std::vector<std::size_t> shown;
  const auto& lines = store.project.lines;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    if (line_is_visible(search, lines[index])) shown.push_back(index);
  }
  return shown;
}

// With search set, the query has just changed: a pinned line loses its pin, and if the selection
// stays the same the loaded take is kept, so its zoom is not reset. Without it the take is loaded
// afresh.
void Studio::refresh_lines(bool search) {
  const std::string previous = prefs.line;
  const bool podcast = prefs.mode == modes::Workspace::Podcast;
  const auto& project = store.project;
  const auto& lines = project.lines;

  if (podcast) {
    // An episode id that no longer resolves falls back to the last episode, or to an empty id when
    // there are none.
    if (!project.episode(prefs.episode)) {
      prefs.episode = project.episodes.empty() ? std::string() : project.episodes.back().id;
    }
    refresh_episode_transcript(*this);
  }

  visible = filter_visible_lines(Search::parse(query));

  // A line the user just added stays in view although the filters would hide it, until another
  // line is selected.
  const auto pin = std::exchange(pinned, std::nullopt);
  // The pin was taken out above and is put back only if the filters still hide the line, so it
  // lapses on a search, in podcast mode, or once the selection has moved.
  if (pin && !search && !podcast && *pin == previous) {
    auto found =
        std::find_if(lines.begin(), lines.end(), [&](const Line& line) { return line.id == *pin; });
    if (found != lines.end() && !found->archived && !found->episode_id()) {
      const auto index = static_cast<std::size_t>(found - lines.begin());
      auto place = std::lower_bound(visible.begin(), visible.end(), index);
      if (place == visible.end() || *place != index) {
        visible.insert(place, index);
        pinned = pin;
      }
    }
  }

  if (podcast) {
    if (auto episode = project.episode(prefs.episode)) {
      const std::string& first_host = (*episode)->tracks[0];
      // Moves the line of the first track to the front while the others keep their order.
      std::stable_partition(visible.begin(), visible.end(),
                            [&](std::size_t index) { return lines[index].id == first_host; });
    }
  }

  // The line being recorded never drops out of view.
  if (recording && !test_recording && !pod_capture) {
    auto found = std::find_if(lines.begin(), lines.end(),
                              [&](const Line& line) { return line.id == recording->line; });
    if (found != lines.end()) {
      const auto index = static_cast<std::size_t>(found - lines.begin());
      if (std::find(visible.begin(), visible.end(), index) == visible.end()) {
        visible.push_back(index);
        std::sort(visible.begin(), visible.end());
      }
      prefs.line = recording->line;
    }
  }

  // If the old selection is no longer listed, selected_visible_index gives 0 and the first visible
  // line becomes selected.
  prefs.line = visible.empty() ? std::string() : lines[visible[selected_visible_index()]].id;

  if (search && prefs.line == previous) {
    take_view.matches.clear();
    take_view.match.reset();
    jump_to_first_match();
  } else {
    load_selected_take();
  }
  tracks.sync(store, visible, search);
  save_prefs();
}

// Also returns 0 when the selection is not listed or the list is empty, so check visible before
// indexing with the result.
std::size_t Studio::selected_visible_index() const {
  const auto& lines = store.project.lines;
  for (std::size_t position = 0; position < visible.size(); ++position) {
    if (lines[visible[position]].id == prefs.line) return position;
  }
  return 0;
}

void Studio::select_visible_line(std::size_t position) {
  if (position >= visible.size()) return;
  // Review goes on through the selection it moves; only the sound stops.
  playback.reset();
  const auto& lines = store.project.lines;
  prefs.line = lines[visible[position]].id;

  // Moving away from a pinned line drops it from the list, except while a review queue is running.
  // Later rows then shift up, so the position is looked up again: with the pin at row 2, a click
  // on row 5 ends at row 4.
  if (review_queue.empty() && pinned && *pinned != prefs.line) {
    const std::string pin = *std::exchange(pinned, std::nullopt);
    std::erase_if(visible, [&](std::size_t index) { return lines[index].id == pin; });
    tracks.sync(store, visible, true);
    position = selected_visible_index();
  }

  load_selected_take();
  save_prefs();
  window.scroll_to = position;
}

void Studio::load_selected_take() {
  take_view = TakeView{};
  waveform::follow_loaded_take(*this);
  // While recording, the view stays empty and the read check keeps its value.
  if (recording) return;
  auto take = active_take();
  words.read_check.reset();
  if (!take) return;
  words.read_check = store.project.check_read(prefs.line);

  auto timeline = quorvel_audio::timeline::Timeline::editor(store.root, **take);
  if (!timeline) {
    show_status("Audio unavailable · " + timeline.error().joined());
    return;
  }
  take_view.total_samples = timeline->frames;
  // An unedited take is shown as one piece that spans the whole file.
  if ((*take)->edits.empty()) {
    take_view.pieces = {quorvel_core::Piece{false, (*take)->file, 0, timeline->frames}};
  } else {
    take_view.pieces = (*take)->edits;
  }
  take_view.timeline = std::move(*timeline);
  // Comes last because placing the playhead needs total_samples.
  jump_to_first_match();
}

void Studio::jump_to_first_match() {
  take_view.matches.clear();
  take_view.match.reset();
  if (blank(query) || prefs.mode == modes::Workspace::Podcast) return;
  auto take = active_take();
  if (!take || !(*take)->transcript) return;
  take_view.matches = Search::parse(query).heard_ranges(*(*take)->transcript);
  if (take_view.matches.empty()) return;
  take_view.match = 0;
  place_on_match(take_view, *(*take)->transcript);
}

void Studio::step_match(bool forward) {
  if (visible.empty()) return;
  stop_playback();
  auto& view = take_view;
  const std::size_t count = visible.size();
  const std::size_t here = selected_visible_index();
  if (forward) {
    if (view.match && *view.match + 1 < view.matches.size()) {
      ++*view.match;
    } else {
      // Selecting a line already lands on its first match, so going forward needs nothing more.
      // Both directions wrap: of 3 lines, forward from row 2 goes to row 0.
      select_visible_line((here + 1) % count);
    }
  } else {
    if (view.match && *view.match > 0) {
      --*view.match;
    } else {
      select_visible_line(here == 0 ? count - 1 : here - 1);
      // Going backward enters the previous line at its last match instead of its first.
      if (!view.matches.empty()) view.match = view.matches.size() - 1;
    }
  }
  // The take is fetched anew because the selection may have moved to another line.
  if (auto take = active_take(); take && (*take)->transcript) {
    place_on_match(view, *(*take)->transcript);
  }
}

void Studio::search_changed() {
  if (search_text == query || recording) return;
  stop_playback();
  query = search_text;
  if (prefs.mode == modes::Workspace::Podcast) {
    episode_search(*this, query);
    return;
  }
  refresh_lines(true);
  window.scroll_to = selected_visible_index();
}

}  // namespace quorvel_gui
