/*
 * Declares how each record type is read from a JSON reader and written to a JSON writer. The
 * functions are overloads of two names, so a template can handle any record by its type alone, and
 * a record that contains others can reach theirs.
 */
#pragma once

#include "quorvel/core/json_reader.hpp"
#include "quorvel/core/json_writer.hpp"
#include "quorvel/core/records.hpp"
#include "quorvel/core/transcript.hpp"

namespace quorvel_core::json::detail {

// These fill the caller's object in place, so after a failure it may hold some fields already
// read.
Status read_record(Reader& reader, transcript::WordRecognition& out);
Status read_record(Reader& reader, transcript::Word& out);
Status read_record(Reader& reader, transcript::Transcript& out);
Status read_record(Reader& reader, Format& out);
Status read_record(Reader& reader, Piece& out);
Status read_record(Reader& reader, episode::Episode& out);
Status read_record(Reader& reader, Take& out);
Status read_record(Reader& reader, Line& out);
Status read_record(Reader& reader, Project& out);

void write_record(Writer& writer, const transcript::WordRecognition& record);
void write_record(Writer& writer, const transcript::Word& record);
void write_record(Writer& writer, const transcript::Transcript& record);
void write_record(Writer& writer, const Format& record);
void write_record(Writer& writer, const Piece& record);
void write_record(Writer& writer, const episode::Episode& record);
void write_record(Writer& writer, const Take& record);
void write_record(Writer& writer, const Line& record);
void write_record(Writer& writer, const Project& record);

}  // namespace quorvel_core::json::detail
