/*
 * Serves resources and prompts from two fixed tables. Reading a resource maps its URI to an
 * operation, runs that through context.call_tool and returns the JSON as text, so resources and
 * tools give the same data. Prompts are fixed texts, filtered by whether the connection is
 * read-only. For other methods resource_or_prompt returns nothing, which lets handle_request
 * report an unknown method.
 */
#include "resources.hpp"

#include "quorvel/cli/mcp/protocol.hpp"

namespace quorvel_cli::mcp {

namespace json = quorvel_core::json;
using json::Value;

namespace {

constexpr const char* mime_type = "application/json";
// What follows the prefix is taken as the line id. The URI template in the listing spells out the
// same prefix, so the two must change together.
constexpr const char* line_prefix = "quorvel://line/";

// Ties a fixed URI to the operation that produces its content; the operation runs without
// arguments.
struct Resource {
  const char* uri;
  const char* name;
  const char* operation;
};

constexpr Resource resources[] = {
    {"quorvel://project", "Recording progress", "project_status"},
    {"quorvel://script", "Script in reading order", "exported_lines"},
    {"quorvel://audit", "Audio audit", "audit_audio"},
};

struct Prompt {
  const char* name;
  const char* description;
  bool read_only;  // offered on read-only connections too
  const char* text;
};

// The texts name tools, arguments and result fields, so renaming one of those means changing the
// prompt as well.
constexpr Prompt prompts[] = {
    {"audit_takes", "Review missing takes, audio quality, and possible reading mistakes.", true,
     "Run validate_project then audit_audio with only_issues. Follow next_offset until null even "
     "if a page has no issues. Group by speaker, prioritize missing or unreadable takes, and "
     "inspect suspected wrong rows with get_line. Report the evidence and proposed corrections "
     "using stable IDs. Leave the project unchanged."},
    {"fill_missing", "Plan and generate only missing lines, then audit the new takes.", false,
     "Page through is:missing lines, following next_offset until null. Ask which provider and "
     "voice to use if unspecified. Plan generate_speech with explicit IDs, missing_only true and "
     "commit false. Report counts and any paid service. Obtain approval for sending paid text. "
     "Use if_revision for the committed plan and keep each batch small. Audit only successful new "
     "takes and identify anything left to record."},
};

using Answer = tl::expected<Value, RpcError>;

Answer read_resource(Context& context, const Value& params) {
  const auto uri_member = params.find("uri");
  // Shared by the cases of a missing URI, one that is not a string and one that matches nothing,
  // so a client sees the same error for them.
  const RpcError not_found{code::resource_not_found, "Resource not found"};
  if (uri_member == params.end() || !uri_member->is_string()) return tl::unexpected(not_found);
  const std::string& uri = uri_member->get_ref<const std::string&>();
  std::string operation;
  Value arguments = Value::object();
  for (const Resource& resource : resources)
    if (uri == resource.uri) operation = resource.operation;
  if (operation.empty()) {
    if (!uri.starts_with(line_prefix)) return tl::unexpected(not_found);
    operation = "get_line";
    arguments["id"] = uri.substr(std::char_traits<char>::length(line_prefix));
  }
  quorvel_core::Result<ToolOutcome> outcome = context.call_tool
                                                  ? context.call_tool(context, operation, arguments)
                                                  : quorvel_core::fail("Unknown operation");
  // Whatever made the operation fail, the code is resource_not_found; only the message tells the
  // causes apart.
  if (!outcome) return tl::unexpected(RpcError{code::resource_not_found, outcome.error().text()});
  Value content = Value::object();
  content["uri"] = uri;
  content["mimeType"] = mime_type;
  // Only the JSON result is passed on; audio in the outcome is not part of a resource.
  content["text"] = json::write(outcome->result);
  Value result = Value::object();
  result["contents"] = Value::array({std::move(content)});
  return result;
}

// Returns null for a prompt that exists but is not offered on this connection, so on a read-only
// one fill_missing is answered as unknown.
const Prompt* find_prompt(const Context& context, const Value& params) {
  const auto name = params.find("name");
  if (name == params.end() || !name->is_string()) return nullptr;
  for (const Prompt& prompt : prompts)
    if ((prompt.read_only || !context.read_only) && *name == prompt.name) return &prompt;
  return nullptr;
}

}  // namespace

std::optional<Answer> resource_or_prompt(Context& context, const std::string& method,
                                         const Value& params) {
  if (method == "resources/list") {
    Value list = Value::array();
    for (const Resource& resource : resources) {
      Value item = Value::object();
      item["uri"] = resource.uri;
      item["name"] = resource.name;
      item["mimeType"] = mime_type;
      list.push_back(std::move(item));
    }
    Value result = Value::object();
    result["resources"] = std::move(list);
    return result;
  }
  if (method == "resources/templates/list") {
    Value item = Value::object();
    item["name"] = "Line and timed takes";
    item["uriTemplate"] = "quorvel://line/{id}";
    item["mimeType"] = mime_type;
    Value result = Value::object();
    result["resourceTemplates"] = Value::array({std::move(item)});
    return result;
  }
  if (method == "resources/read") return read_resource(context, params);
  if (method == "prompts/list") {
    Value list = Value::array();
    for (const Prompt& prompt : prompts) {
      // The same rule as in find_prompt, so that a prompt is listed exactly when it can be
      // fetched.
      if (!prompt.read_only && context.read_only) continue;
      Value item = Value::object();
      item["name"] = prompt.name;
      item["description"] = prompt.description;
      list.push_back(std::move(item));
    }
    Value result = Value::object();
    result["prompts"] = std::move(list);
    return result;
  }
  if (method == "prompts/get") {
    const Prompt* prompt = find_prompt(context, params);
    if (!prompt) return tl::unexpected(RpcError{code::invalid_params, "Unknown prompt"});
    Value content = Value::object();
    content["type"] = "text";
    content["text"] = prompt->text;
    Value message = Value::object();
    message["role"] = "user";
    message["content"] = std::move(content);
    Value result = Value::object();
    // A prompt is delivered as one user message, and arguments sent by the client are not used.
    result["messages"] = Value::array({std::move(message)});
    return result;
  }
  // An empty optional differs from an error: it means the method belongs to neither group.
  return std::nullopt;
}

}  // namespace quorvel_cli::mcp
