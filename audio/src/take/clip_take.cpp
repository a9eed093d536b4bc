#include <unistd.h>

#include <functional>
#include <string>
#include <type_traits>
#include <variant>

#include "quorvel/audio/take.hpp"
#include "quorvel/core/clock.hpp"
#include "quorvel/core/paths.hpp"

namespace quorvel_audio {

using quorvel_core::fail;

namespace {

// Removes a file this operation imported; a failure leaves nothing worse than a stray import.
void remove_import(const std::filesystem::path& root, const std::string& relative) {
  auto path = quorvel_core::local(root, relative);
  if (path) ::unlink(path->c_str());
}

void adjust_take(const Adjustment& adjustment, const quorvel_core::Line& before,
                 quorvel_core::Line& line, quorvel_core::Take& take) {
  std::visit(
      [&](const auto& form) {
        using Form = std::decay_t<decltype(form)>;
        if constexpr (std::is_same_v<Form, adjust::ExternalEdit>) {
          take.notes = "External edit of " + form.take_id;
          if (!form.activate) {
            line.active_take_id = before.active_take_id;
            line.status = before.status;
          }
        } else if constexpr (std::is_same_v<Form, adjust::Fragment>) {
          take.transcript = form.transcript;
          if (form.voice) take.extra["voice"] = *form.voice;
        }
      },
      adjustment.form);
}

}  // namespace

namespace {

// What an import made: the new file and what the take records of its audio.
struct Imported {
  std::string source;
  uint64_t frames = 0;
  quorvel_core::Format format;
  float peak = 0.0f;
};

uint64_t duration_ms(uint64_t frames, uint32_t rate) {
  if (rate == 0) return 0;
  return static_cast<uint64_t>(static_cast<unsigned __int128>(frames) * 1000u / rate);
}

// Appends the imported audio to the line as a new take that becomes active.
Result<ClipTakeFiles> add_take(quorvel_core::Store& store, std::string_view line_id,
                               const std::string& text_hash,
                               const std::function<Result<Imported>()>& import) {
  auto line = store.project.edit(line_id);
  if (!line) return fail(std::move(line.error()));

  const std::string take_id = (*line)->next_take();
  const std::string take_file =
      "takes/" + std::string(line_id) + "/" + take_id + "_" + quorvel_core::stamp() + ".wav";
  auto imported = import();
  if (!imported) return fail(std::move(imported.error()));

  quorvel_core::Take take;
  take.id = take_id;
  take.file = take_file;
  take.recorded_at = quorvel_core::now();
  take.duration_ms = duration_ms(imported->frames, imported->format.sample_rate);
  take.format = imported->format;
  take.peak_dbfs = peak_dbfs(imported->peak);
  take.clipped = is_clipped(imported->peak);
  take.text_sha256 = text_hash;
  take.xruns = 0;
  take.trashed = false;
  (*line)->takes.push_back(std::move(take));
  (*line)->select(take_id);
  return ClipTakeFiles{imported->source, take_file};
}

// Adds a take with `add` and saves; when the save fails, the line is as it was and the import
// is removed.
Result<std::string> attach_new_take(quorvel_core::Store& store, std::string_view line_id,
                                    const Adjustment& adjustment,
                                    const std::function<Result<ClipTakeFiles>()>& add) {
  auto found = store.project.line(line_id);
  if (!found) return fail(std::move(found.error()));
  const quorvel_core::Line before = **found;

  auto files = add();
  if (!files) return fail(std::move(files.error()));

  // Puts the line back as it was and removes the import; the error is the caller's to return.
  auto undo = [&]() {
    if (auto line = store.project.edit(line_id); line) **line = before;
    remove_import(store.root, files->import_file);
  };

  auto line = store.project.edit(line_id);
  if (!line) {
    remove_import(store.root, files->import_file);
    return fail(std::move(line.error()));
  }
  auto take = (*line)->selected();
  if (!take) {
    undo();
    return fail(std::move(take.error()));
  }
  adjust_take(adjustment, before, **line, **take);
  std::string take_id = (*take)->id;

  if (auto saved = store.commit({quorvel_core::Move{files->import_file, files->take_file}});
      !saved) {
    // The import goes in every case: nothing refers to it once the take is gone.
    remove_import(store.root, files->import_file);
    auto again = store.project.edit(line_id);
    if (!again) return fail(std::move(again.error()));
    **again = before;
    return fail(std::move(saved.error()));
  }
  return take_id;
}

}  // namespace

Result<ClipTakeFiles> add_clip_take(const Clip& clip, quorvel_core::Store& store,
                                    std::string_view line_id, const std::string& text_hash) {
  if (clip.samples.size() < clip.channels) return fail("No audio captured");
  return add_take(store, line_id, text_hash, [&]() -> Result<Imported> {
    auto piece = clip.import(store, line_id);
    if (!piece) return fail(std::move(piece.error()));
    return Imported{piece->source, clip.frames(),
                    quorvel_core::Format{clip.sample_rate, clip.channels, clip.bits},
                    peak_of(clip.samples)};
  });
}

Result<ClipTakeFiles> add_file_take(const std::filesystem::path& source,
                                    const quorvel_core::Format& format, quorvel_core::Store& store,
                                    std::string_view line_id, const std::string& text_hash,
                                    bool* undecodable) {
  if (undecodable) *undecodable = false;
  return add_take(store, line_id, text_hash, [&]() -> Result<Imported> {
    auto imported = import_file(source, format, store, line_id, undecodable);
    if (!imported) return fail(std::move(imported.error()));
    if (imported->piece.end_sample == 0) {
      remove_import(store.root, imported->piece.source);
      return fail("No audio captured");
    }
    return Imported{imported->piece.source, imported->piece.end_sample, format, imported->peak};
  });
}

Result<std::string> Clip::attach_with(quorvel_core::Store& store, std::string_view line_id,
                                      const std::string& text_hash,
                                      const Adjustment& adjustment) const {
  return attach_new_take(store, line_id, adjustment,
                         [&]() { return add_clip_take(*this, store, line_id, text_hash); });
}

Result<std::string> attach_file(const std::filesystem::path& source,
                                const quorvel_core::Format& format, quorvel_core::Store& store,
                                std::string_view line_id, const std::string& text_hash,
                                const Adjustment& adjustment, bool* undecodable) {
  if (undecodable) *undecodable = false;
  return attach_new_take(store, line_id, adjustment, [&]() {
    return add_file_take(source, format, store, line_id, text_hash, undecodable);
  });
}

Result<std::string> Clip::attach(quorvel_core::Store& store, std::string_view line_id,
                                 const std::optional<std::filesystem::path>& source,
                                 const std::string& text_hash) const {
  // The take is written from the clip into a file of its own whether or not it came from a file,
  // so what a failed save removes is always that copy: a given source is never deleted.
  static_cast<void>(source);
  return attach_with(store, line_id, text_hash, Adjustment{adjust::Plain{}});
}

}  // namespace quorvel_audio
