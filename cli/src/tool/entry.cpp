/*
 * Runs one invocation of the tool from its arguments to its exit code. The arguments are parsed
 * first; help, version and usage errors end there. The `mcp` subcommand then serves until it
 * stops, while the others run once and give a JSON value or an error. Both of these become an exit
 * code first, because the code helps decide which stream and layout the output gets.
 */
#include "quorvel/cli/entry.hpp"

#include <exception>
#include <ostream>
#include <string_view>

#include "quorvel/cli/grammar.hpp"
#include "quorvel/cli/runner.hpp"
#include "quorvel/core/unicode.hpp"

namespace quorvel_cli {

namespace json = quorvel_core::json;

namespace {

// Pads to `width` characters, counting code points as a terminal shows them, never cutting.
void padded(std::ostream& out, std::string_view text, size_t width) {
  // Steps by the length of each decoded character, so "é", two bytes in UTF-8, counts as one
  // column.
  size_t characters = 0;
  for (size_t at = 0; at < text.size(); at += quorvel_core::unicode::decode(text, at).length)
    ++characters;
  out << text;
  for (; characters < width; ++characters) out << ' ';
}

// Gives an empty view for a missing key, a value that isn't a string or a non-object. The view
// points into `object`, which must outlive it.
std::string_view text_of(const json::Value& object, const char* key) {
  if (!object.is_object()) return {};
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return {};
  return found->get_ref<const std::string&>();
}

// With a 28-wide id and a 16-wide status, each followed by a space, the text starts at column 47
// unless an id or status is longer than its column.
void listing(std::ostream& out, const json::Value& lines) {
  for (const json::Value& line : lines) {
    padded(out, text_of(line, "id"), 28);
    out << ' ';
    padded(out, text_of(line, "status"), 16);
    out << ' ' << text_of(line, "text") << '\n';
  }
}

}  // namespace

// Looks at the raw arguments, because a failed parse leaves no CommandLine to ask and its error
// must still come out as JSON.
bool json_mode(const std::vector<std::string>& args) {
  for (const std::string& arg : args)
    if (arg == "--json") return true;
  return false;
}

// The I/O flag is tested first, so it decides the code even when the message starts with "Audio".
// The rest is told from the message text, so rewording an error can change the exit code.
int exit_code(const quorvel_core::Error& error) {
  if (error.io) return 4;
  const std::string message = error.joined(": ");
  if (message.starts_with("Audio")) return 5;
  if (message.find("LAME") != std::string::npos) return 5;
  if (message.find("MP3") != std::string::npos) return 5;
  return 3;
}

// A subcommand can complete and still report a problem: {"ok": false} gives 3, while a result
// without a boolean `ok` gives 0.
int exit_code(const json::Value& result) {
  if (!result.is_object()) return 0;
  const auto ok = result.find("ok");
  return ok != result.end() && ok->is_boolean() && !ok->get<bool>() ? 3 : 0;
}

json::Value failure(const std::string& message) {
  json::Value out = json::Value::object();
  out["ok"] = false;
  out["error"] = message;
  return out;
}

// With --json, failures go to `out` too, so a script reads one stream. Otherwise a nonzero code
// sends the value to `err`, and a successful result holding a `lines` array is shown as a table.
void print(const json::Value& value, int code, bool as_json, std::ostream& out, std::ostream& err) {
  if (as_json) {
    out << json::write(value, json::Style::compact) << '\n';
  } else if (code != 0) {
    err << json::write(value, json::Style::pretty) << '\n';
  } else if (const auto lines = value.is_object() ? value.find("lines") : value.end();
             value.is_object() && lines != value.end() && lines->is_array()) {
    listing(out, *lines);
  } else {
    out << json::write(value, json::Style::pretty) << '\n';
  }
  out.flush();
  err.flush();
}

int run_tool(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
             std::ostream& err) {
  const bool as_json = json_mode(args);
  Parsed parsed = parse(args);
  if (auto* ended = std::get_if<ParseExit>(&parsed)) {
    if (ended->help_or_version) {
      out << ended->message << std::flush;
    } else if (as_json) {
      out << json::write(failure(ended->message), json::Style::compact) << '\n' << std::flush;
    } else {
      err << ended->message << std::flush;
    }
    return ended->code;
  }

  const CommandLine& line = std::get<CommandLine>(parsed);
  if (const auto* mcp = std::get_if<Mcp>(&line.command)) {
    // The server answers on standard output itself; only its failure is reported here.
    quorvel_core::Status served = [&]() -> quorvel_core::Status {
      try {
        return serve(line.project, mcp->read_only);
      } catch (const std::exception& thrown) {
        return quorvel_core::fail(std::string("Internal error: ") + thrown.what());
      }
    }();
    if (served) return 0;
    err << "Quorvel MCP error: " << served.error().joined(": ") << '\n' << std::flush;
    return 1;
  }
  // Parsing is already done here, so what is caught comes from the subcommand itself and takes the
  // same path as an ordinary error below.
  quorvel_core::Result<json::Value> result = [&]() -> quorvel_core::Result<json::Value> {
    // A library exception is a failure of this one subcommand, never a crash of the tool.
    try {
      return run(line, in);
    } catch (const std::exception& thrown) {
      return quorvel_core::fail(std::string("Internal error: ") + thrown.what());
    }
  }();
  if (!result) {
    const int code = exit_code(result.error());
    print(failure(result.error().joined(": ")), code, as_json, out, err);
    return code;
  }
  const int code = exit_code(*result);
  print(*result, code, as_json, out, err);
  return code;
}

}  // namespace quorvel_cli
