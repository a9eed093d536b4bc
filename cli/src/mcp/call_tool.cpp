/*
 * Runs a tool by name against a freshly opened project. call_tool opens the store, compares the
 * caller's revision, finds the operation and hands it a Call that refers to the local store, then
 * stamps the resulting revision on the answer.
 */
#include <utility>

#include "quorvel/cli/mcp/arguments.hpp"
#include "quorvel/cli/mcp/tools.hpp"
#include "quorvel/core/hash.hpp"

namespace quorvel_cli::mcp {

namespace core = quorvel_core;
using core::json::Value;

const Operations& operations() {
  // Built on first use; the language makes this initialisation happen once even when threads race
  // for it.
  static const Operations all = [] {
    Operations out;
    add_reading_tools(out);
    add_writing_tools(out);
    add_export_tools(out);
    add_audio_tools(out);
    return out;
  }();
  return all;
}

std::string revision(const core::Store& store) {
  return core::hash(store.bytes);
}

core::Result<ToolOutcome> call_tool(Context& context, const std::string& name,
                                    const Value& arguments) {
  // Nothing is kept between calls, so a save by another program is always seen.
  auto store = core::Store::open(context.project);
  if (!store) return tl::unexpected(std::move(store.error()));
  // Compared before the name is looked up, so a stale revision is reported first. Without
  // if_revision there is no check.
  if (const std::optional<std::string> expected = args::text(arguments, "if_revision");
      expected && *expected != revision(*store))
    return core::fail(kProjectChanged);

  const auto found = operations().find(name);
  if (found == operations().end())
    return tl::unexpected(core::Error::message(name).context("Unknown operation"));
  const Value empty = Value::object();
  Call call{context, *store, arguments.is_object() ? arguments : empty};
  auto outcome = found->second(call);
  if (!outcome) return outcome;
  // Hashed after the operation, so a commit made through this store shows in the revision handed
  // back.
  if (outcome->result.is_object()) outcome->result["revision"] = revision(*store);
  return outcome;
}

}  // namespace quorvel_cli::mcp
