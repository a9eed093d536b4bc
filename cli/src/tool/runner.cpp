#include "quorvel/cli/runner.hpp"

#include <string>
#include <type_traits>

#include "quorvel/core/tool_ops.hpp"
#include "subcommands.hpp"

namespace quorvel_cli {

using quorvel_core::Result;
using quorvel_core::Store;
using quorvel_core::json::Value;

namespace {

Result<Value> not_available(const char* name) {
  return quorvel_core::fail(std::string("The ") + name +
                            " subcommand is not available in this version");
}

}  // namespace

Result<Value> run(const CommandLine& line, std::istream& input) {
  return std::visit(
      [&](const auto& args) -> Result<Value> {
        using Args = std::decay_t<decltype(args)>;
        if constexpr (std::is_same_v<Args, Mcp>) {
          return not_available("mcp");
        } else if constexpr (std::is_same_v<Args, Devices>) {
          return subcommands::devices();
        } else if constexpr (std::is_same_v<Args, Init>) {
          return subcommands::init(args);
        } else {
          auto store = Store::open(line.project);
          if (!store) return tl::unexpected(std::move(store.error()));
          if constexpr (std::is_same_v<Args, Import>) {
            return subcommands::import_script(*store, args);
          } else if constexpr (std::is_same_v<Args, AddLine>) {
            return subcommands::add_line(*store, args, input);
          } else if constexpr (std::is_same_v<Args, EditLine>) {
            return subcommands::edit_line(*store, args);
          } else if constexpr (std::is_same_v<Args, RenameId>) {
            return subcommands::rename_id(*store, args);
          } else if constexpr (std::is_same_v<Args, List>) {
            return subcommands::list(*store, args);
          } else if constexpr (std::is_same_v<Args, StatusCommand>) {
            return quorvel_core::status(store->project);
          } else if constexpr (std::is_same_v<Args, Validate>) {
            return quorvel_core::validate(*store);
          } else if constexpr (std::is_same_v<Args, LineCommand>) {
            return subcommands::line(*store, args);
          } else if constexpr (std::is_same_v<Args, TakeCommand>) {
            return subcommands::take(*store, args);
          } else if constexpr (std::is_same_v<Args, Export>) {
            return subcommands::export_audio(*store, args);
          } else {
            static_assert(std::is_same_v<Args, ExportScript>);
            return subcommands::export_script(*store, args);
          }
        }
      },
      line.command);
}

}  // namespace quorvel_cli
