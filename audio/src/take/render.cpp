/*
 * Renders a take, or a range of it, into a Clip. An unedited take comes straight from its file; an
 * edited one is put together from its pieces, with fades where they meet. For an edited range, the
 * pieces and seams are first laid out on the edit's timeline, then a range widened to hold the
 * seams it touches is read, faded and cut back to the frames asked for.
 */
#include <algorithm>
#include <vector>

#include "quorvel/audio/seam.hpp"
#include "quorvel/audio/source_files.hpp"
#include "quorvel/core/records.hpp"
#include "source_file.hpp"

namespace quorvel_audio {

using quorvel_core::fail;

namespace {

uint64_t piece_length(const quorvel_core::Piece& piece) {
  // A piece that ends at or before its start counts as empty instead of wrapping to a huge length.
  return piece.end_sample > piece.start_sample ? piece.end_sample - piece.start_sample : 0;
}

Result<uint64_t> edit_total(const std::vector<quorvel_core::Piece>& pieces) {
  uint64_t total = 0;
  for (const auto& piece : pieces) {
    if (__builtin_add_overflow(total, piece_length(piece), &total)) {
      return fail("Edit length overflow");
    }
  }
  return total;
}

Status append_project_range(take_detail::Fill& destination, const std::filesystem::path& root,
                            const std::string& relative, uint64_t start, uint64_t end, bool muted,
                            SourceFiles& files) {
  auto file = files.in_project(root, relative);
  if (!file) return fail(std::move(file.error()));
  SourceFiles::Open& open = **file;
  // Without a reader, append_range_from opens the path itself.
  return take_detail::append_range_from(destination, open.path, relative, start, end, muted,
                                        open.reader ? &*open.reader : nullptr);
}

}  // namespace

Status render_range_into(const std::filesystem::path& root, const quorvel_core::Take& take,
                         uint64_t start, uint64_t end, SourceFiles& files, Clip& result) {
  const uint16_t channels = take.format.channels;
  if (!(start < end) || channels == 0) return fail("Choose a nonempty range");
  result.sample_rate = take.format.sample_rate;
  result.channels = channels;
  result.bits = take.format.bit_depth;
  take_detail::Fill fill{result, 0};

  if (take.edits.empty()) {
    auto read = append_project_range(fill, root, take.file, start, end, false, files);
    fill.finish();
    return read;
  }

  const auto& pieces = take.edits;
  std::vector<Seam> seams;
  uint64_t total = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) {
      // total does not include piece i yet, so it is the edit frame where that piece begins.
      if (auto seam = seam_crossfade(result.sample_rate, total, pieces[i - 1], pieces[i])) {
        seams.push_back(*seam);
      }
    }
    if (__builtin_add_overflow(total, piece_length(pieces[i]), &total)) {
      return fail("Edit length overflow");
    }
  }
  if (total < end) return fail("Range exceeds this take");

  // Widen the range so every seam that reaches into it is faded from all its frames.
  uint64_t t = start;
  uint64_t u = end;
  std::vector<Seam> retained;
  // Goes from the last seam to the first, so a start moved back by one seam can still take in the
  // seam before it. A seam at 1000 with length 100 covers 900 to 1100, so a range of 1050 to 2000
  // then starts at 900.
  for (auto seam = seams.rbegin(); seam != seams.rend(); ++seam) {
    if (seam->len == 0) continue;
    const uint64_t before = seam->pos >= seam->len ? seam->pos - seam->len : 0;
    const uint64_t after = seam->pos + seam->len;  // within the edit, so within `total`
    if (before < u && t < after) {
      retained.push_back(*seam);
      t = std::min(t, before);
      u = std::max(u, after);
    }
  }
  std::reverse(retained.begin(), retained.end());

  uint64_t at = 0;
  for (const auto& piece : pieces) {
    const uint64_t length = piece_length(piece);
    const uint64_t piece_end = at + length;
    if (length > 0 && at < u && t < piece_end) {
      // Offsets stay inside the piece, so start_sample + offset <= end_sample.
      const uint64_t from = piece.start_sample + (std::max(t, at) - at);
      // With t = 900 and u = 1500, an 800-frame piece at edit frame 1000 whose start_sample is
      // 5000 is read from 5000 to 5500.
      const uint64_t to = piece.start_sample + (std::min(u, piece_end) - at);
      if (auto read = append_project_range(fill, root, piece.source, from, to, piece.muted, files);
          !read) {
        fill.finish();
        return read;
      }
    }
    at = piece_end;
    if (at >= u) break;
  }

  fill.finish();
  // The first frame of result is edit frame t, not 0, so the fades need t to find their place.
  for (const auto& seam : retained) apply_seam_fades(seam, result, t);

  // Frames before start were read only for the fades: with t = 900 and start = 1050 that is 150
  // frames, or 300 samples in stereo.
  uint64_t skip = 0;
  uint64_t keep = 0;
  if (__builtin_mul_overflow(start - t, uint64_t{channels}, &skip) ||
      __builtin_mul_overflow(end - start, uint64_t{channels}, &keep) ||
      result.samples.size() < skip + keep) {
    return fail("Source audio ended unexpectedly");
  }
  // The tail goes first, while skip + keep still counts from the old beginning.
  result.samples.erase(result.samples.begin() + static_cast<ptrdiff_t>(skip + keep),
                       result.samples.end());
  result.samples.erase(result.samples.begin(),
                       result.samples.begin() + static_cast<ptrdiff_t>(skip));
  return {};
}

Result<Clip> Clip::render_range(const std::filesystem::path& root, const quorvel_core::Take& take,
                                uint64_t start, uint64_t end) {
  SourceFiles files;
  Clip result;
  if (auto rendered = render_range_into(root, take, start, end, files, result); !rendered) {
    return fail(std::move(rendered.error()));
  }
  return result;
}

Result<Clip> Clip::render(const std::filesystem::path& root, const quorvel_core::Take& take) {
  // Edits that add up to zero frames end in an error, as render_range_into refuses an empty range.
  if (!take.edits.empty()) {
    auto total = edit_total(take.edits);
    if (!total) return fail(std::move(total.error()));
    return render_range(root, take, 0, *total);
  }
  auto file = take_detail::open_in_project(root, take.file);
  if (!file) return fail(std::move(file.error()));
  // file must stay open during the read, since its path may name the descriptor it owns.
  auto clip = Clip::read(file->path);
  if (!clip) {
    clip.error().chain.push_back("Reading " + take.file);
    return clip;
  }
  return clip;
}

}  // namespace quorvel_audio
