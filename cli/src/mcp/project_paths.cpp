/*
 * Turns path arguments of tools into paths under the project root: a delivery folder within
 * exports, or an existing or new file named relative to the root. Both end in core::local and pass
 * its error on to the caller.
 */
#include "quorvel/cli/mcp/arguments.hpp"
#include "quorvel/cli/mcp/selection.hpp"
#include "quorvel/core/paths.hpp"

namespace quorvel_cli::mcp {

namespace core = quorvel_core;
using core::json::Value;

core::Result<std::filesystem::path> delivery_folder(const core::Store& store,
                                                    const Value& arguments) {
  const Value* folder = args::find(arguments, "folder");
  if (!folder) return core::local(store.root, "exports");
  // The type test must come first, because get_ref throws on a value that is not a string.
  if (!folder->is_string() || !core::legal(folder->get_ref<const std::string&>(), true))
    return core::fail("Choose a single safe folder name");
  return core::local(store.root, "exports/" + folder->get<std::string>());
}

core::Result<std::filesystem::path> project_file(const core::Store& store, const Value& arguments,
                                                 std::string_view name) {
  auto relative = args::required_text(arguments, name);
  if (!relative) return tl::unexpected(std::move(relative.error()));
  // The project's own records (locks, histories, staged files) are never an agent's input.
  const std::string_view first = std::string_view(*relative).substr(0, relative->find('/'));
  // Without a slash find gives npos, so the whole text is compared and ".quorvel" alone is refused
  // too.
  if (first == ".quorvel") return core::fail("Unsafe relative path " + *relative);
  return core::local(store.root, *relative);
}

}  // namespace quorvel_cli::mcp
