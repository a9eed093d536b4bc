#include "quorvel/cli/runner.hpp"

#include <chrono>
#include <random>
#include <string>
#include <thread>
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

// A writer that lost the race for project.json to another program tries again on the project
// as that program left it, this many times in all, after a short random wait each time.
constexpr int kAttempts = 6;

void wait_before_retry(int attempt) {
  static std::minstd_rand random(std::random_device{}());
  std::uniform_int_distribution<int> ms(5, 40 * attempt);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms(random)));
}

// Opens the project and runs `change` on it; when it fails and the project file changed on disk
// meanwhile, opens it again and runs `change` again. A failed commit wrote nothing, so a change
// is applied once or not at all.
template <class Change>
Result<Value> with_retries(const CommandLine& line, Change&& change) {
  for (int attempt = 1;; ++attempt) {
    auto store = Store::open(line.project);
    if (!store) return tl::unexpected(std::move(store.error()));
    Result<Value> result = change(*store);
    if (result || attempt == kAttempts || !store->changed()) return result;
    wait_before_retry(attempt);
  }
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
        } else if constexpr (std::is_same_v<Args, Import> || std::is_same_v<Args, EditLine> ||
                             std::is_same_v<Args, RenameId> || std::is_same_v<Args, TakeCommand>) {
          return with_retries(line, [&](Store& store) -> Result<Value> {
            if constexpr (std::is_same_v<Args, Import>) {
              return subcommands::import_script(store, args);
            } else if constexpr (std::is_same_v<Args, EditLine>) {
              return subcommands::edit_line(store, args);
            } else if constexpr (std::is_same_v<Args, RenameId>) {
              return subcommands::rename_id(store, args);
            } else {
              return subcommands::take(store, args);
            }
          });
        } else if constexpr (std::is_same_v<Args, AddLine>) {
          // Standard input is read once, before the first attempt.
          auto rows = subcommands::line_rows(args, input);
          if (!rows) return tl::unexpected(std::move(rows.error()));
          return with_retries(line,
                              [&](Store& store) { return subcommands::add_line(store, *rows); });
        } else {
          auto store = Store::open(line.project);
          if (!store) return tl::unexpected(std::move(store.error()));
          if constexpr (std::is_same_v<Args, List>) {
            return subcommands::list(*store, args);
          } else if constexpr (std::is_same_v<Args, StatusCommand>) {
            return quorvel_core::status(store->project);
          } else if constexpr (std::is_same_v<Args, Validate>) {
            return quorvel_core::validate(*store);
          } else if constexpr (std::is_same_v<Args, LineCommand>) {
            return subcommands::line(*store, args);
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
