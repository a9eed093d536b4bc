/*
 * Starts agent operations on the executor, folds their results back into the studio's agent state,
 * and puts connection texts on the clipboard. agent_command routes a command name;
 * run_agent_connection marks the state Checking and queues a job, whose result comes back through
 * apply_agent_result. That step keeps a result only while no newer operation has started and the
 * project folder is the same. The access choice held in the agent state feeds both the job and the
 * copied text.
 */
#include <cstdlib>
#include <string>

#include "quorvel/gui/model/agent_connection.hpp"
#include "quorvel/gui/model/executor.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "quorvel/gui/model/studio.hpp"

// The "Connect Agent" sheet's commands: Codex operations in the background, the copied
// connection for other clients, and the skill.
namespace quorvel_gui {

namespace fs = std::filesystem;
using agents::AgentStatus;
using quorvel_core::fail;

namespace {

// Compares the components as written, without reading the disk: "/a//b" equals "/a/b", but a
// symlink to the same folder counts as another one.
bool same_folder(const fs::path& a, const fs::path& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace

void run_agent_connection(Studio& studio, std::string_view operation) {
  auto& agent = studio.agent;
  // A "check" may start at any time and overtakes a running operation; everything else needs the
  // sheet open and nothing pending.
  if (operation != "check" &&
      (studio.sheet != kConnectAgentSheet || agent.status == AgentStatus::Checking)) {
    return;
  }
  agent.status = AgentStatus::Checking;
  const uint64_t generation = ++agent.generation;
  const bool read_only = agent.access == 1;
  const fs::path root = studio.store.root;
  const std::string op(operation);
  // The job works on copies of the folder, operation and access, so later changes in the studio do
  // not reach it.
  run_job<Studio, AgentStatus>(
      studio.services.executor, studio.shared_from_this(),
      [setup = agent.setup, op, root, read_only] {
        return agents::run_codex_connection(setup(), op, root, read_only);
      },
      [op, root, generation](Studio& alive, quorvel_core::Result<AgentStatus> result) {
        apply_agent_result(alive, op, root, generation, std::move(result));
      });
}

void apply_agent_result(Studio& studio, std::string_view operation, const fs::path& root,
                        uint64_t generation, quorvel_core::Result<AgentStatus> result) {
  auto& agent = studio.agent;
  if (agent.generation != generation || !same_folder(studio.store.root, root)) return;
  // The sheet offers "Check Again"; what Codex printed is not for the banner.
  if (!result) {
    agent.status = AgentStatus::Failed;
    return;
  }
  agent.status = *result;
  if (*result == AgentStatus::ReadWrite || *result == AgentStatus::ReadOnly) {
    // The access choice follows what is registered, which may differ from what was chosen when the
    // operation began.
    agent.access = *result == AgentStatus::ReadOnly ? 1 : 0;
    if (operation == "connect") studio.show_status(agents::kConnected);
  }
  if (operation == "disconnect" && *result == AgentStatus::NotConnected) {
    studio.show_status(agents::kDisconnected);
  }
}

Status copy_agent_connection(Studio& studio, bool as_command) {
  auto helper = agents::locate_cli_helper();
  if (!helper) return fail(std::move(helper.error()));
  auto text = agents::agent_connection_text(*helper, studio.store.root, studio.agent.access == 1,
                                            as_command);
  if (!text) return fail(std::move(text.error()));
  if (auto copied = studio.services.clipboard.set_text(*text); !copied) return copied;
  studio.show_status(as_command ? agents::kCommandCopied : agents::kJsonCopied);
  return {};
}

Status install_skill_command(Studio& studio) {
  const char* home = std::getenv("HOME");
  if (!home || *home != '/') return fail(agents::kNoHome);
  if (auto installed = agents::install_agent_skill(home); !installed) return installed;
  studio.show_status("Quorvel skill installed in ~/.agents/skills/quorvel");
  return {};
}

Status agent_command(Studio& studio, std::string_view name, std::string_view argument) {
  if (name == "codex") {
    run_agent_connection(studio, argument);
    return {};
  }
  if (name == "copy-connection") return copy_agent_connection(studio, argument == "codex");
  return unknown_command(name);
}

}  // namespace quorvel_gui
