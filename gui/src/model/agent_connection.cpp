/*
 * Registers the program's command line helper as an MCP server with the Codex client, one server
 * per project folder, and reads back how it is registered. CodexSetup gathers what the environment
 * offers; run_codex_connection turns it into a CodexContext, reads the status first, and then adds
 * or removes the server if the operation and that status allow it. After a change the status is
 * read again, so the answer comes from Codex and not from the request. server_arguments supplies
 * the argument list for registering, for recognising a registration and for the copied text, which
 * keeps the three in agreement.
 */
#include "quorvel/gui/model/agent_connection.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "quorvel/core/hash.hpp"
#include "quorvel/core/json.hpp"
#include "quorvel/core/unicode.hpp"

namespace quorvel_gui::agents {

namespace fs = std::filesystem;
using quorvel_core::fail;
using quorvel_core::Result;
using quorvel_core::json::Value;

namespace {

// Codex finds node and its own helpers on this PATH, whatever ours holds.
constexpr const char* kCodexPath = "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";

bool regular_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// npm's global bin folder, asked once: it moves only when the user reconfigures npm.
std::optional<fs::path> npm_global_bin() {
  // The outcome is kept for the life of the process, a failure too: later calls then return
  // nothing without running npm again.
  static std::once_flag asked;
  static std::optional<fs::path> folder;
  std::call_once(asked, [] {
    for (const char* npm : {"/usr/bin/npm", "/usr/local/bin/npm"}) {
      if (!regular_file(npm)) continue;
      quorvel_core::CapturedRun ask;
      ask.argv = {npm, "prefix", "-g"};
      ask.timeout = std::chrono::seconds(10);
      ask.output_limit = 4096;
      auto prefix = quorvel_core::run_captured(ask);
      // Leaves the whole search: the first npm found is the only one asked, even when it fails or
      // times out.
      if (!prefix || prefix->exit_code != 0) return;
      std::string text = prefix->output;
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      // An absolute prefix such as "/usr/local" gives "/usr/local/bin"; other output leaves the
      // folder unset.
      if (!text.empty() && text.front() == '/') folder = fs::path(text) / "bin";
      return;
    }
  });
  return folder;
}

Result<fs::path> program_path() {
  std::error_code error;
  auto path = fs::read_symlink("/proc/self/exe", error);
  if (error) return quorvel_core::fail_os("Cannot locate the running program", error.value());
  return path;
}

Result<quorvel_core::CapturedOutput> run(const CodexContext& context,
                                         std::vector<std::string> arguments,
                                         std::chrono::milliseconds timeout) {
  return quorvel_core::run_captured(codex_command(context, std::move(arguments), timeout));
}

// The order matters: same_arguments compares position by position, so a change here makes servers
// registered earlier read as Custom.
std::vector<std::string> server_arguments(const fs::path& project, bool read_only) {
  std::vector<std::string> arguments{"--project", project.string(), "mcp"};
  if (read_only) arguments.emplace_back("--read-only");
  return arguments;
}

// A key that is missing and one set to null both mean the option was left alone.
bool absent_or_null(const Value& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() || found->is_null();
}

bool same_arguments(const Value& args, const std::vector<std::string>& expected) {
  if (!args.is_array() || args.size() != expected.size()) return false;
  for (std::size_t index = 0; index < expected.size(); ++index) {
    if (args[index] != Value(expected[index])) return false;
  }
  return true;
}

}  // namespace

CodexSetup CodexSetup::from_environment() {
  CodexSetup setup;
  if (const char* home = std::getenv("HOME"); home && *home == '/') setup.home = fs::path(home);
  setup.codex_candidates = {"/usr/local/bin/codex", "/usr/bin/codex"};
  // The order of the candidates is the order of preference, as run_codex_connection takes the
  // first that is a regular file.
  if (setup.home) setup.codex_candidates.push_back(*setup.home / ".local/bin/codex");
  // Only worth a child process when none of the fixed places has the client.
  if (std::none_of(setup.codex_candidates.begin(), setup.codex_candidates.end(), regular_file)) {
    if (auto bin = npm_global_bin()) setup.codex_candidates.push_back(*bin / "codex");
  }
  if (const char* value = std::getenv("CODEX_HOME")) setup.codex_home_variable = value;
  setup.helper = locate_cli_helper();
  return setup;
}

// The name depends on the exact spelling of the root, so the same folder written differently gets
// another server name. Eight characters of the hash keep it short.
std::string agent_server_name(std::string_view project_root) {
  return "quorvel-" + quorvel_core::hash(project_root).substr(0, 8);
}

// For "/opt/app/bin/studio" this tries "/opt/app/bin/quorvel", then "/opt/app/cli/quorvel". A bare
// file name has no folder and the root is its own parent; both fail before the search.
Result<fs::path> locate_cli_helper(const fs::path& program) {
  const fs::path folder = program.parent_path();
  if (folder.empty() || folder == program) return fail(kNoApp);
  // Installed side by side, or in the build tree where the tool has a folder of its own.
  for (const fs::path& helper : {folder / "quorvel", folder.parent_path() / "cli" / "quorvel"}) {
    if (regular_file(helper)) return helper;
  }
  return fail(kNoHelper);
}

Result<fs::path> locate_cli_helper() {
  auto program = program_path();
  if (!program) return fail(std::move(program.error()));
  return locate_cli_helper(*program);
}

// Builds "codex mcp …" with an environment of just these three variables, run from the home
// folder, so the result does not depend on where or how the studio was started.
quorvel_core::CapturedRun codex_command(const CodexContext& context,
                                        std::vector<std::string> arguments,
                                        std::chrono::milliseconds timeout) {
  quorvel_core::CapturedRun command;
  command.argv = {context.codex.string(), "mcp"};
  for (auto& argument : arguments) command.argv.push_back(std::move(argument));
  command.environment = std::vector<std::string>{"HOME=" + context.home.string(),
                                                 "CODEX_HOME=" + context.codex_home.string(),
                                                 std::string("PATH=") + kCodexPath};
  command.directory = context.home;
  command.timeout = timeout;
  return command;
}

// Tells the studio's own registration from one changed by hand. ReadWrite and ReadOnly require an
// exact match; a server that differs in any checked field is Custom, while a failed run or
// unreadable output is an error.
Result<AgentStatus> codex_server_status(const CodexContext& context,
                                        std::chrono::milliseconds timeout) {
  std::error_code error;
  const bool exists = fs::exists(context.codex_home, error);
  if (error)
    return quorvel_core::fail_os("Cannot read " + context.codex_home.string(), error.value());
  // Without its folder Codex has nothing registered, so the client is not started at all.
  if (!exists) return AgentStatus::NotConnected;

  auto got = run(context, {"get", context.name, "--json"}, timeout);
  if (!got) return fail(std::move(got.error()));
  if (got->exit_code != 0) {
    // Only the absence of the name is an answer; any other failure says nothing about it.
    if (got->error.find("No MCP server named") != std::string::npos) {
      return AgentStatus::NotConnected;
    }
    return fail(kReadFailed);
  }
  auto parsed = quorvel_core::json::parse(got->output);
  if (!parsed) return fail(std::move(parsed.error()));
  const Value& server = *parsed;
  if (!server.is_object()) return AgentStatus::Custom;
  const Value transport = server.contains("transport") ? server["transport"] : Value();
  if (!transport.is_object()) return AgentStatus::Custom;

  const auto args = transport.contains("args") ? transport["args"] : Value();
  const bool read_only = same_arguments(args, server_arguments(context.project, true));
  const bool read_write =
      !read_only && same_arguments(args, server_arguments(context.project, false));
  const auto member = [](const Value& object, const char* key) {
    return object.contains(key) ? object[key] : Value();
  };
  const Value env_vars = member(transport, "env_vars");
  // Besides the command and arguments, the optional settings must be untouched: a timeout or tool
  // filter added by the user makes the server Custom, which protects it from being replaced or
  // removed. An empty "env_vars" list still counts as untouched.
  const bool ours =
      member(server, "enabled") == Value(true) && member(server, "name") == Value(context.name) &&
      member(transport, "type") == Value("stdio") &&
      member(transport, "command") == Value(context.helper.string()) && (read_only || read_write) &&
      absent_or_null(transport, "env") && absent_or_null(transport, "cwd") &&
      !(env_vars.is_array() && !env_vars.empty()) &&
      absent_or_null(server, "startup_timeout_sec") && absent_or_null(server, "tool_timeout_sec") &&
      absent_or_null(server, "enabled_tools") && absent_or_null(server, "disabled_tools");
  if (!ours) return AgentStatus::Custom;
  return read_only ? AgentStatus::ReadOnly : AgentStatus::ReadWrite;
}

// Each return before the first status read leaves Codex unchanged. An operation other than
// "connect" and "disconnect", or one the status rules out, ends as a plain check and returns that
// status.
Result<AgentStatus> run_codex_connection(const CodexSetup& setup, std::string_view operation,
                                         const fs::path& project_root, bool read_only) {
  if (!setup.home) return fail(kNoHome);
  CodexContext context;
  const auto codex =
      std::find_if(setup.codex_candidates.begin(), setup.codex_candidates.end(), regular_file);
  if (codex == setup.codex_candidates.end()) return AgentStatus::NoCodex;
  context.codex = *codex;
  context.home = *setup.home;
  const auto& variable = setup.codex_home_variable;
  // A CODEX_HOME that is unset, empty or relative gives way to ".codex" in the home folder.
  context.codex_home = variable && !variable->empty() && variable->front() == '/'
                           ? fs::path(*variable)
                           : *setup.home / ".codex";
  const std::string root = project_root.string();
  if (!quorvel_core::unicode::valid_utf8(root)) return fail(kInvalidProjectPath);
  context.name = agent_server_name(root);
  context.project = project_root;
  // Looked at only after the client was found, so a machine without Codex reports NoCodex even if
  // the helper is missing as well.
  if (!setup.helper) return fail(setup.helper.error());
  context.helper = *setup.helper;

  auto status = codex_server_status(context, setup.timeout);
  if (!status) return status;
  const bool connected = *status == AgentStatus::ReadWrite || *status == AgentStatus::ReadOnly;
  if (operation == "disconnect" && connected) {
    auto removed = run(context, {"remove", context.name}, setup.timeout);
    if (!removed) return fail(std::move(removed.error()));
    if (removed->exit_code != 0) return fail(kRemoveFailed);
    return codex_server_status(context, setup.timeout);
  }
  // A server the user set up by hand (Custom) is never overwritten.
  if (operation == "connect" && (connected || *status == AgentStatus::NotConnected)) {
    std::error_code error;
    // Codex may never have run here; an existing folder is no error.
    fs::create_directories(context.codex_home, error);
    if (error) {
      return quorvel_core::fail_os("Cannot create " + context.codex_home.string(), error.value());
    }
    // The "--" ends the options for Codex, so that "--project" and "--read-only" reach the helper.
    // A server that is already connected is added again, with the access now asked for.
    std::vector<std::string> add{"add", context.name, "--", context.helper.string()};
    for (auto& argument : server_arguments(context.project, read_only)) add.push_back(argument);
    auto added = run(context, std::move(add), setup.timeout);
    if (!added) return fail(std::move(added.error()));
    if (added->exit_code != 0) return fail(kAddFailed);
    return codex_server_status(context, setup.timeout);
  }
  return status;
}

// Inside single quotes a POSIX shell takes everything literally except the quote itself, so each
// one closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'. An empty
// word becomes '' and stays an argument.
std::string shell_quote(std::string_view word) {
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string agent_command_line(const std::vector<std::string>& words) {
  std::string line;
  for (const auto& word : words) {
    if (!line.empty()) line += ' ';
    line += shell_quote(word);
  }
  return line;
}

// Both forms carry the same server name and arguments, as a shell command or as JSON. Paths that
// are not valid UTF-8 are refused first, since neither text could carry them faithfully.
Result<std::string> agent_connection_text(const fs::path& helper, const fs::path& project_root,
                                          bool read_only, bool as_command) {
  if (!quorvel_core::unicode::valid_utf8(helper.string())) return fail(kUtf8App);
  if (!quorvel_core::unicode::valid_utf8(project_root.string())) return fail(kUtf8Project);
  const auto arguments = server_arguments(project_root, read_only);
  const std::string name = agent_server_name(project_root.string());
  if (as_command) {
    std::vector<std::string> words{helper.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return "codex mcp add " + name + " -- " + agent_command_line(words);
  }
  Value server;
  server["command"] = helper.string();
  server["args"] = arguments;
  Value servers;
  // The server's name is the key, giving {"mcpServers": {name: {"command": …, "args": […]}}}.
  servers[name] = server;
  Value config;
  config["mcpServers"] = servers;
  return quorvel_core::json::write(config, quorvel_core::json::Style::pretty);
}

}  // namespace quorvel_gui::agents
