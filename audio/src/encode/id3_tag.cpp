/*
 * Builds an ID3v2.4 tag in memory from a line's id, character, chapter and text, and returns the
 * rendered bytes, which Output::create writes ahead of the MP3 audio.
 */
#include "id3_tag.hpp"

#include <commentsframe.h>
#include <id3v2tag.h>
#include <textidentificationframe.h>

#include <exception>
#include <string>

namespace quorvel_audio::export_::encoder {

namespace {

// TagLib takes a plain std::string as Latin-1 unless told otherwise, so without the explicit
// encoding a name such as "Zoë" would come out garbled.
TagLib::String utf8(const std::string& text) {
  return TagLib::String(text, TagLib::String::UTF8);
}

void add_text(TagLib::ID3v2::Tag& tag, const char* id, const std::string& text) {
  auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF8);
  frame->setText(utf8(text));
  tag.addFrame(frame);  // the tag owns its frames
}

}  // namespace

quorvel_core::Result<std::vector<uint8_t>> id3_tag(const quorvel_core::Line& line) {
  try {
    TagLib::ID3v2::Tag tag;
    add_text(tag, "TIT2", line.id);
    add_text(tag, "TPE1", line.character.value_or(""));
    add_text(tag, "TALB", line.chapter.value_or(""));
    auto* comment = new TagLib::ID3v2::CommentsFrame(TagLib::String::UTF8);
    comment->setLanguage("eng");
    comment->setDescription(TagLib::String());
    comment->setText(utf8(line.text));
    tag.addFrame(comment);
    // ID3v2.4 is the version that allows UTF-8 text, which the frames above use; ID3v2.3 has no
    // such encoding.
    const TagLib::ByteVector bytes = tag.render(TagLib::ID3v2::v4);
    if (bytes.isEmpty()) return quorvel_core::fail("Cannot write the ID3 tag");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  } catch (const std::exception& e) {
    return quorvel_core::fail(std::string("Cannot write the ID3 tag: ") + e.what());
  }
}

}  // namespace quorvel_audio::export_::encoder
