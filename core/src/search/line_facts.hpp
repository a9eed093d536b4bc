#pragma once

#include "quorvel/core/records.hpp"

// What the search asks of the line rules, in the form its tests want.
namespace quorvel_core::search::detail {

// The active take (never a trashed one), or null.
const Take* active_take(const Line& line);
// A host track line of a podcast episode.
bool is_track_line(const Line& line);
// The script text changed since the active take was recorded.
bool script_changed(const Line& line);
// A complete read check that found missing or unexpected words.
bool mismatched(const Line& line);

}  // namespace quorvel_core::search::detail
