#pragma once

#include <string_view>

#include "quorvel/core/error.hpp"
#include "quorvel/core/json.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/store.hpp"

// Project operations of the command-line tool and the agent server: changing one line field by
// field, counting progress, giving a line a new id with its files, and checking a project
// against its folder.
namespace quorvel_core {

// Applies `changes` (a JSON object of line fields, plus "notes", "archived" and "status") to the
// line `id` in memory. Script fields change by the rules of a one-row script import; the id never
// changes here. On success the whole project has passed `Project::check`; on failure the project
// is exactly as it was. Saving is the caller's work.
Status patch_line(Project& project, std::string_view id, const json::Value& changes);

// The recording progress: {"ok", "project_name", "totals", "by_chapter", "by_scene",
// "by_character"}, counted over the lines that are not archived.
json::Value status(const Project& project);

// Gives the line `old_id` the id `new_id`, carrying its take, backup and trash folders, the take
// paths inside them, variant references and episode tracks along, and saves. The new id is
// checked by the save, before any folder moves. After a failure the project in memory may be
// partly changed; re-open the store before going on.
Status rename(Store& store, std::string_view old_id, std::string_view new_id);

// What would make an export or a later save go wrong, chiefly files on disk: {"ok", "errors",
// "warnings"}. Changes nothing and cannot fail.
json::Value validate(const Store& store);

}  // namespace quorvel_core
