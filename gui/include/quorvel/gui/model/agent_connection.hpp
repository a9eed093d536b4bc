#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/core/error.hpp"
#include "quorvel/core/spawn.hpp"

// The project's registration with the Codex agent client, which starts the tool's agent server
// (`quorvel --project P mcp`) for its chats. The application never talks to the server itself:
// it hands Codex the tool's path and arguments, checks what Codex holds, and removes it again.
namespace quorvel_gui::agents {

enum class AgentStatus : uint8_t {
  ReadWrite,
  ReadOnly,
  NoCodex,
  Checking,
  NotConnected,
  Custom,
  Failed
};

// What every Codex call gets, built once per operation.
struct CodexContext {
  std::filesystem::path codex;
  std::filesystem::path home;
  std::filesystem::path codex_home;
  std::string name;  // the project's server name
  std::filesystem::path project;
  std::filesystem::path helper;  // the tool
};

// Where an operation looks for what it needs; `from_environment` fills it as the program runs.
struct CodexSetup {
  std::optional<std::filesystem::path> home;
  // Looked at in order; the first regular file is the client.
  std::vector<std::filesystem::path> codex_candidates;
  std::optional<std::string> codex_home_variable;  // CODEX_HOME as set, if set
  quorvel_core::Result<std::filesystem::path> helper = quorvel_core::fail("");
  std::chrono::milliseconds timeout{20000};

  static CodexSetup from_environment();
};

// The "Connect Agent" sheet's state, in memory only: the registration itself lives in Codex's
// settings, keyed by the project's server name.
struct AgentConnection {
  AgentStatus status = AgentStatus::NoCodex;
  uint8_t access = 0;       // 0 read & write, 1 read only: the chips' choice
  uint64_t generation = 0;  // operations started; only the newest one's result is applied
  // Where operations find the client, its settings and the tool; tests put their own here.
  std::function<CodexSetup()> setup = CodexSetup::from_environment;
};

inline constexpr const char* kNoHome = "No home directory";
inline constexpr const char* kInvalidProjectPath = "Invalid project path";
inline constexpr const char* kNoApp = "Cannot locate the app";
inline constexpr const char* kNoHelper =
    "Build the Quorvel command-line helper or open the packaged app.";
inline constexpr const char* kReadFailed = "Could not read the project connection";
inline constexpr const char* kAddFailed = "Could not add the project to Codex";
inline constexpr const char* kRemoveFailed = "Could not remove the project from Codex";
inline constexpr const char* kConnected = "Connected. Reopen Codex to load this project.";
inline constexpr const char* kDisconnected =
    "Project removed. Reopen Codex to finish disconnecting.";
inline constexpr const char* kCommandCopied =
    "Copied. Run the command in Terminal and reopen Codex.";
inline constexpr const char* kJsonCopied = "Copied MCP configuration for this project";
inline constexpr const char* kUtf8App = "Use a UTF-8 application path";
inline constexpr const char* kUtf8Project = "Use a UTF-8 project path";

// "quorvel-" and the first 8 hex digits of the SHA-256 of the root's path text.
std::string agent_server_name(std::string_view project_root);

// The tool beside the running program ("quorvel" beside "quorvel-studio" when installed, or
// "../cli/quorvel" from the build tree's "gui" folder).
quorvel_core::Result<std::filesystem::path> locate_cli_helper();
quorvel_core::Result<std::filesystem::path> locate_cli_helper(const std::filesystem::path& program);

// Every Codex call: the client with "mcp" and `arguments`, run in the home folder with an
// environment of exactly HOME, CODEX_HOME and a fixed PATH, input closed, output bounded.
quorvel_core::CapturedRun codex_command(const CodexContext& context,
                                        std::vector<std::string> arguments,
                                        std::chrono::milliseconds timeout);

// What Codex holds under the project's name, compared strictly with what we register.
quorvel_core::Result<AgentStatus> codex_server_status(const CodexContext& context,
                                                      std::chrono::milliseconds timeout);

// "check", "connect" or "disconnect"; run on a background thread.
quorvel_core::Result<AgentStatus> run_codex_connection(const CodexSetup& setup,
                                                       std::string_view operation,
                                                       const std::filesystem::path& project_root,
                                                       bool read_only);

// Every word in single quotes, an inner quote written '\''.
std::string shell_quote(std::string_view word);
std::string agent_command_line(const std::vector<std::string>& words);

// The command line for Codex (`as_command`) or an MCP configuration block for other clients.
quorvel_core::Result<std::string> agent_connection_text(const std::filesystem::path& helper,
                                                        const std::filesystem::path& project_root,
                                                        bool read_only, bool as_command);

// Installs or updates the agent skill under "~/.agents/skills/quorvel/SKILL.md": a file we wrote
// before is replaced, the current text is left, anything else is never touched.
quorvel_core::Status install_agent_skill(const std::filesystem::path& home);
// The skill as this release writes it.
std::string_view agent_skill_text();

}  // namespace quorvel_gui::agents
