/*
 * Answers two read requests about episodes: one lists them or pages through the turns of one, the
 * other renders a short window of the mix as a WAV with the turns heard in it. Both find the
 * episode in the project and take its turns from the same transcript call. Long content is read in
 * steps, with each reply carrying the value to send for the next one.
 */
#include <algorithm>
#include <utility>

#include "frames_ms.hpp"
#include "quorvel/audio/clip.hpp"
#include "quorvel/audio/timeline.hpp"
#include "quorvel/cli/mcp/arguments.hpp"
#include "quorvel/core/episodes.hpp"
#include "quorvel/core/record_json.hpp"
#include "reading.hpp"
#include "wav_attachment.hpp"

namespace quorvel_cli::mcp::reading {

namespace core = quorvel_core;
namespace json = core::json;
using json::Value;

Result<ToolOutcome> get_episode(Call& call) {
  const core::Project& project = call.store.project;
  Value out = Value::object();
  const std::optional<std::string> id = args::text(call.arguments, "episode_id");
  // Without an id the reply is the full episode list, and limit and offset are not looked at.
  if (!id) {
    Value episodes = Value::array();
    for (const core::episode::Episode& episode : project.episodes)
      episodes.push_back(json::to_value(episode));
    out["episodes"] = std::move(episodes);
    return plain(std::move(out));
  }
  auto episode = project.episode(*id);
  if (!episode) return tl::unexpected(std::move(episode.error()));
  auto limit = args::limit(call.arguments, args::kTurnPage);
  if (!limit) return tl::unexpected(std::move(limit.error()));
  auto turns = (*episode)->transcript(project);
  if (!turns) return tl::unexpected(std::move(turns.error()));
  const uint64_t total = turns->size();
  // An offset past the end is pulled back to the total. With 40 turns and offset 50 it becomes 40,
  // the loop does not run and the page is empty rather than an error.
  const uint64_t offset = std::min(args::offset(call.arguments), total);
  Value page = Value::array();
  for (uint64_t i = offset; i < total && i - offset < *limit; ++i)
    page.push_back(core::episode::to_json((*turns)[i]));
  out["episode"] = json::to_value(**episode);
  out["turns"] = std::move(page);
  out["total"] = total;
  out["next_offset"] = args::next_offset(offset + *limit, total);
  return plain(std::move(out));
}

Result<ToolOutcome> listen_episode(Call& call) {
  auto id = args::required_text(call.arguments, "episode_id");
  if (!id) return tl::unexpected(std::move(id.error()));
  auto episode = call.store.project.episode(*id);
  if (!episode) return tl::unexpected(std::move(episode.error()));
  auto mix = quorvel_audio::timeline::Timeline::episode(call.store, **episode);
  if (!mix) return tl::unexpected(std::move(mix.error()));

  const uint64_t start_ms = args::count(call.arguments, "start_ms").value_or(0);
  const uint64_t duration_ms = args::count(call.arguments, "duration_ms").value_or(30000);
  if (duration_ms < 1 || duration_ms > 30000)
    return core::fail("Listen to at most 30 seconds at once");
  // Checked by subtraction because the sum itself could wrap around. After this, start_ms +
  // duration_ms is sound here and below.
  if (start_ms > UINT64_MAX - duration_ms) return core::fail("Invalid start time");
  const uint32_t rate = mix->format.sample_rate;
  uint64_t start = 0;
  uint64_t asked_end = 0;
  if (!frames_of_ms(start_ms, rate, start) ||
      !frames_of_ms(start_ms + duration_ms, rate, asked_end))
    return core::fail("Invalid start time");
  // The window may run past the end of the mix and is then shortened; only a start at or beyond
  // the end is refused.
  const uint64_t end = std::min(asked_end, mix->frames);
  if (start >= end) return core::fail("Start is beyond the end of this episode");

  auto clip = mix->read(start, end);
  if (!clip) return tl::unexpected(std::move(clip.error()));
  // Two hosts summed can pass full scale: the window is brought down to just below it.
  const float peak = quorvel_audio::peak_of(clip->samples);
  // A peak of 0.975 or less gives a gain of 1, so quiet audio is never raised. A peak of 1.3 gives
  // 0.975 / 1.3 = 0.75. The floor in max also keeps silence from dividing by zero.
  const float gain = std::min(0.975f / std::max(peak, 0.975f), 1.0f);
  if (gain != 1.0f)
    for (float& sample : clip->samples) sample *= gain;

  auto turns = (*episode)->transcript(call.store.project);
  if (!turns) return tl::unexpected(std::move(turns.error()));
  const uint64_t window_end_ms = start_ms + duration_ms;
  Value heard = Value::array();
  // Any overlap counts, so a turn that crosses the border of two windows is listed in both. One
  // that ends exactly at start_ms is left out.
  for (const core::episode::Turn& turn : *turns)
    if (turn.end_ms > start_ms && turn.start_ms < window_end_ms)
      heard.push_back(core::episode::to_json(turn));

  auto wav = wav_bytes(*clip);
  if (!wav) return tl::unexpected(std::move(wav.error()));
  Value out = Value::object();
  out["episode_id"] = *id;
  out["hosts"] = {(*episode)->hosts[0], (*episode)->hosts[1]};
  out["tracks"] = {(*episode)->tracks[0], (*episode)->tracks[1]};
  out["start_ms"] = start_ms;
  out["start_sample"] = start;
  // This is the length of the clip as read, which can be shorter than the length asked for near
  // the end of the episode.
  out["duration_ms"] = clip->ms();
  out["audio"] = {
      {"sample_rate", clip->sample_rate}, {"channels", clip->channels}, {"bit_depth", clip->bits}};
  out["turns"] = std::move(heard);
  out["gain"] = gain;
  // Null tells the caller that the window reached the end. Otherwise a window of 30000 ms from
  // 30000 gives 60000.
  out["next_start_ms"] = asked_end < mix->frames ? Value(window_end_ms) : Value(nullptr);
  return ToolOutcome{std::move(out), base64(*wav)};
}

}  // namespace quorvel_cli::mcp::reading
