/*
 * Describes exported files as manifest records and writes those as a JSON document or a CSV table.
 * A record is a JSON object for one file of a line, and both writers take the same list. The JSON
 * form embeds the records whole beside project details and settings, while the CSV form looks up
 * its cells by column name.
 */
#include <array>
#include <cmath>
#include <string_view>

#include "quorvel/core/clock.hpp"
#include "quorvel/core/csv.hpp"
#include "quorvel/core/records.hpp"
#include "stages.hpp"

namespace quorvel_audio::export_::stages {

using quorvel_core::json::Value;

namespace {

// Sets the CSV header and the order of its cells. The names must match the keys set in record: a
// key not listed here is left out of the CSV, and a name without a key gives empty cells.
constexpr std::array<std::string_view, 13> kColumns = {
    "line_id",   "file_stem", "path",       "take_id",     "character",
    "chapter",   "scene",     "variant_of", "duration_ms", "integrated_lufs",
    "peak_dbfs", "sha256",    "text"};

Value text_or_null(const std::optional<std::string>& text) {
  return text ? Value(*text) : Value(nullptr);
}

}  // namespace

Value finite_or_null(double value) {
  return std::isfinite(value) ? Value(value) : Value(nullptr);
}

// `file` indexes both the entry's destinations and the encoded files, so the two lists must share
// one order. The entry's line and take must be set.
Value record(const layout::Entry& entry, const Encoded& encoded, size_t file) {
  const quorvel_core::Line& line = *entry.line;
  // frames < 2^64 and 1000 < 2^10: the product fits 128 bits; the rate is non-zero.
  const auto duration = static_cast<uint64_t>(static_cast<unsigned __int128>(encoded.frames) *
                                              1000 / encoded.sample_rate);
  Value out = Value::object();
  out["line_id"] = line.id;
  out["file_stem"] = line.file_stem ? *line.file_stem : line.id;
  out["path"] = entry.destinations[file].relative;
  out["take_id"] = entry.take->id;
  out["character"] = text_or_null(line.character);
  out["chapter"] = text_or_null(line.chapter);
  out["scene"] = text_or_null(line.scene);
  out["variant_of"] = text_or_null(line.variant_of);
  // 66150 frames at 44100 Hz give 1500; a fraction of a millisecond is dropped.
  out["duration_ms"] = duration;
  out["integrated_lufs"] = finite_or_null(encoded.integrated_lufs);
  // A linear peak of 0.5 becomes about -6.02. A silent file has a peak of 0, whose logarithm is
  // minus infinity, so it is written as null.
  out["peak_dbfs"] = finite_or_null(20.0 * std::log10(encoded.peak));
  out["sha256"] = encoded.files[file].sha256;
  out["text"] = line.text;
  return out;
}

std::string manifest_json(const quorvel_core::Project& project, const Settings& settings,
                          const std::vector<Value>& records) {
  Value out = Value::object();
  out["project_name"] = project.name;
  out["locale"] = project.locale;
  out["exported_at"] = quorvel_core::now();
  out["settings"] = settings.to_value();
  // Created up front so that a list without records still gives an empty array.
  out["files"] = Value::array();
  for (const Value& record : records) out["files"].push_back(record);
  return quorvel_core::json::write(out, quorvel_core::json::Style::pretty) + "\n";
}

std::string manifest_csv(const std::vector<Value>& records) {
  std::string out;
  quorvel_core::csv::Record header(kColumns.begin(), kColumns.end());
  quorvel_core::csv::append(out, header);
  for (const Value& record : records) {
    quorvel_core::csv::Record row;
    row.reserve(kColumns.size());
    for (const std::string_view column : kColumns) {
      const auto found = record.find(std::string(column));
      // Missing and null values both become an empty cell.
      if (found == record.end() || found->is_null()) {
        row.emplace_back();
      } else if (found->is_string()) {
        // Strings go in as they are, since writing them as JSON would add quotes and escapes.
        row.push_back(found->get<std::string>());
      } else {
        row.push_back(quorvel_core::json::write(*found));
      }
    }
    quorvel_core::csv::append(out, row);
  }
  return out;
}

}  // namespace quorvel_audio::export_::stages
