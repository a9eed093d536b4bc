/*
 * Files a segment as a new, selected take of its line: the project in memory changes first, then
 * the commit carries the move from the segment's name to the take's, and a failed commit puts the
 * line back.
 */
#include <string>
#include <utility>

#include "quorvel/audio/segment.hpp"
#include "quorvel/core/clock.hpp"

namespace quorvel_audio::device {

using quorvel_core::fail;

Status save_segment_take(quorvel_core::Store& store, std::string_view line_id,
                         std::string_view name, quorvel_core::Take take) {
  auto line = store.project.edit(line_id);
  if (!line) return fail(std::move(line.error()));
  const quorvel_core::Line before = **line;

  take.id = (*line)->next_take();
  take.file =
      "takes/" + std::string(line_id) + "/" + take.id + "_" + quorvel_core::stamp() + ".wav";
  take.recorded_at = quorvel_core::now();
  // Copied out because `take` is moved into the list before the selection and the commit need
  // them.
  const std::string file = take.file;
  const std::string id = take.id;
  (*line)->takes.push_back(std::move(take));
  (*line)->select(id);

  if (auto saved = store.commit({quorvel_core::Move{std::string(name), file}}); !saved) {
    auto again = store.project.edit(line_id);
    if (!again) return fail(std::move(again.error()));
    **again = before;
    return fail(std::move(saved.error()));
  }
  return {};
}

}  // namespace quorvel_audio::device
