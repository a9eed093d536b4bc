#pragma once

#include <string>
#include <vector>

#include "quorvel/core/records.hpp"

namespace quorvel_core::search::testing {

inline transcript::Transcript heard(const std::vector<std::string>& texts, bool partial = false) {
  transcript::Transcript transcript;
  transcript.engine = "test";
  transcript.locale = "en-US";
  transcript.partial = partial;
  uint64_t at = 0;
  for (const auto& text : texts) {
    transcript.words.push_back({std::nullopt, text, at, at + 4800});
    at += 9600;
  }
  return transcript;
}

inline Take take(std::string id, std::string line_id) {
  Take take;
  take.file = "takes/" + line_id + "/" + id + "_20240101T000000000Z.wav";
  take.id = std::move(id);
  take.duration_ms = 1000;
  return take;
}

// A small project that gives every field and filter one line to find and others to miss.
inline Project fixture() {
  Project project;
  project.name = "Fixture";
  project.locale = "en-GB";
  project.chapters = {
      json::Value::parse(R"({"id": "ch1", "title": "The Beginning",
                             "scenes": [{"id": "s1", "title": "Harbour at Dawn"},
                                        {"id": "s2", "title": "Market"}]})"),
      json::Value::parse(R"({"id": "ch2", "title": "Finale", "scenes": "none"})"),
      json::Value::parse(R"({"title": "Loose Ends"})"),
  };
  project.characters = {
      json::Value::parse(R"({"id": "NED", "name": "Edward Teach"})"),
      json::Value::parse(R"({"id": "ALICE", "name": 7})"),
  };

  // Recorded, generated, clipped, edited, transcribed, accented text.
  Line welcome;
  welcome.id = "intro_01";
  welcome.text = "Welcome to the Café.";
  welcome.character = "NED";
  welcome.chapter = "ch1";
  welcome.scene = "s1";
  welcome.tags = {"opening", "Warm-Up"};
  welcome.direction = "Whisper softly";
  welcome.extra["line_notes"] = "Breathe first";
  welcome.status = "recorded";
  {
    Take first = take("t001", welcome.id);
    first.clipped = true;
    first.notes = "great energy";
    first.edits = {Piece{false, first.file, 0, 24000}};
    first.extra["voice"] = json::Value::parse(R"({"provider": "local", "id": "af"})");
    first.transcript = heard({"Welcome", "to", "the", "café"});
    Take hidden = take("t002", welcome.id);
    hidden.trashed = true;
    hidden.file = "trash/intro_01/t002_20240101T000000000Z.wav";
    hidden.notes = "secret mumble";
    welcome.takes = {first, hidden};
    welcome.active_take_id = "t001";
  }

  // Approved, then the script changed; partial transcript; own locale and file stem; no
  // character, so the narrator speaks it.
  Line rock;
  rock.id = "intro_02";
  rock.text = "Don't stop the rock-n-roll!";
  rock.file_stem = "second_line";
  rock.chapter = "ch2";
  rock.locale = "fr-FR";
  rock.status = "approved";
  {
    Take first = take("t001", rock.id);
    first.text_sha256 = std::string(64, '0');
    first.transcript = heard({"dont", "stop"}, true);
    rock.takes = {first};
    rock.active_take_id = "t001";
  }

  // Archived, waiting for a pickup, nothing recorded; no chapter, so it belongs to the chapter
  // object without an id.
  Line outro;
  outro.id = "outro";
  outro.text = "Goodbye for now";
  outro.character = "ALICE";
  outro.status = "needs_rerecord";
  outro.archived = true;

  // Heard words that differ from the script.
  Line cat;
  cat.id = "cat_line";
  cat.text = "the cat sat";
  cat.chapter = "ch1";
  cat.scene = "s2";
  cat.status = "recorded";
  {
    Take first = take("t001", cat.id);
    first.transcript = heard({"the", "hat", "sat"});
    Take second = take("t002", cat.id);
    second.transcript = transcript::Transcript{};
    cat.takes = {first, second};
    cat.active_take_id = "t001";
  }

  // A podcast host track whose take has an empty transcript.
  Line track;
  track.id = "ep_001_a";
  track.text = "Pilot";
  track.character = "Mara";
  track.extra["podcast_episode"] = "ep_001";
  track.status = "recorded";
  {
    Take first = take("t001", track.id);
    first.transcript = transcript::Transcript{};
    track.takes = {first};
    track.active_take_id = "t001";
  }

  project.lines = {welcome, rock, outro, cat, track};
  return project;
}

}  // namespace quorvel_core::search::testing
