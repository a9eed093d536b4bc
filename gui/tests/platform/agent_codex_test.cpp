/*
 * Checks which status the Studio reaches after a check, connect or disconnect, and which client
 * calls it makes on the way. `SetUp` writes an executable script into a scratch home and gives the
 * Studio a setup function that points to it; `operate` then runs one operation to its end. The
 * script leaves a call log and a table of servers, which the tests read to compare exact arguments
 * and rewrite to imitate settings edited by hand. The last test puts the installed client in the
 * script's place through the same setup function, then starts the command it registered.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/core/json.hpp"
#include "quorvel/core/spawn.hpp"
#include "quorvel/gui/model/agent_connection.hpp"
#include "quorvel/gui/model/screens.hpp"
#include "studio_fixture.hpp"

// The agent connection against a stand-in Codex that logs how it was called, and against the
// real Codex client from npm, offline in a scratch home.
namespace quorvel_gui::testing {
namespace {

using agents::AgentStatus;
using quorvel_core::json::Value;

// Logs every call as one JSON line in $HOME/calls.jsonl and keeps its servers in
// $CODEX_HOME/servers.json; a file $HOME/fail-<action> makes that action fail.
constexpr const char* kStandIn = R"(#!/usr/bin/python3
import json, os, sys
home, codex_home = os.environ["HOME"], os.environ["CODEX_HOME"]
args = sys.argv[1:]
env = dict(os.environ)
env.pop("LC_CTYPE", None)  # Python's own locale coercion, not ours
with open(os.path.join(home, "calls.jsonl"), "a") as log:
    log.write(json.dumps({"args": args, "cwd": os.getcwd(), "env": env,
                          "stdin": os.path.realpath("/proc/self/fd/0")}) + "\n")
store = os.path.join(codex_home, "servers.json")
servers = json.load(open(store)) if os.path.exists(store) else {}
action, name = args[1], args[2]
if os.path.exists(os.path.join(home, "fail-" + action)):
    print("Error: something else went wrong", file=sys.stderr)
    sys.exit(2)
if action == "get":
    if name not in servers:
        print(f"Error: No MCP server named '{name}' found.", file=sys.stderr)
        sys.exit(1)
    print(json.dumps(servers[name], indent=2))
elif action == "add":
    rest = args[args.index("--") + 1:]
    servers[name] = {"name": name, "enabled": True, "disabled_reason": None,
                     "transport": {"type": "stdio", "command": rest[0], "args": rest[1:],
                                   "env": None, "env_vars": [], "cwd": None},
                     "enabled_tools": None, "disabled_tools": None,
                     "startup_timeout_sec": None, "tool_timeout_sec": None}
    json.dump(servers, open(store, "w"))
elif action == "remove":
    del servers[name]
    json.dump(servers, open(store, "w"))
)";

struct AgentCodex : StudioFixture {
  // Must stay ahead of the two paths below, since their initialisers read it and members are
  // initialised in order of declaration.
  TempFolder home;
  fs::path codex = home.path() / ".local/bin/codex";
  // Where the tests look for the script's server table. The Studio is not given this path, so a
  // test that moves the folder through `codex_home_variable` has to change this one too.
  fs::path codex_home = home.path() / ".codex";
  std::optional<std::string> codex_home_variable;
  std::shared_ptr<Studio> studio;

  void SetUp() override {
    fs::create_directories(codex.parent_path());
    write_file(codex, kStandIn);
    ::chmod(codex.c_str(), 0755);
    script.save();
    studio = open();
    // Reads `codex_home_variable` when called, not when it is set up, so a test can change the
    // variable between operations.
    studio->agent.setup = [this] {
      agents::CodexSetup setup;
      setup.home = home.path();
      // The first candidate does not exist, so finding the client also proves that the search goes
      // on to the second.
      setup.codex_candidates = {home.path() / "missing/codex", codex};
      setup.codex_home_variable = codex_home_variable;
      setup.helper = fs::path(QUORVEL_TOOL);
      return setup;
    };
  }

  // Runs the operation to its end through the sheet, as its buttons do.
  AgentStatus operate(std::string_view operation) {
    studio->sheet = kConnectAgentSheet;
    run_agent_connection(*studio, operation);
    // Runs the queued work here, so the status returned is the one the operation ended with.
    machine.executor.run_all();
    return studio->agent.status;
  }

  // Reads the whole log from its start, so tests compare sizes or index from the first call.
  // Before the first call there is no file, the stream fails to open and the list is empty.
  std::vector<Value> calls() const {
    std::vector<Value> out;
    std::ifstream log(home.path() / "calls.jsonl");
    for (std::string line; std::getline(log, line);)
      out.push_back(*quorvel_core::json::parse(line));
    return out;
  }

  // Depends on the root of the fixture's own project; a test that opens another project has to
  // derive its own name.
  std::string name() const { return agents::agent_server_name(script.root().string()); }

  // The reference points into `servers` and lasts no longer than it does.
  Value& server(Value& servers) { return servers[name()]; }
  // Changes the table without going through the client, so the edit adds nothing to the call log.
  void edit_server(const std::function<void(Value&)>& change) {
    auto servers = *quorvel_core::json::parse(read_file(codex_home / "servers.json"));
    change(server(servers));
    write_file(codex_home / "servers.json", quorvel_core::json::write(servers));
  }
};

TEST_F(AgentCodex, ConnectsChangesAccessAndDisconnectsWithExactCalls) {
  // No Codex settings yet: not connected, and Codex is not even asked.
  EXPECT_EQ(operate("check"), AgentStatus::NotConnected);
  EXPECT_TRUE(calls().empty());

  EXPECT_EQ(operate("connect"), AgentStatus::ReadWrite);
  EXPECT_EQ(studio->status, agents::kConnected);
  auto log = calls();
  ASSERT_EQ(log.size(), 2u);  // add, then get: without the settings folder nothing was asked first
  const std::string project = script.root().string();
  // What follows `--` is the command to register: the script stores the tool as the command and
  // `--project`, the root and `mcp` as its arguments.
  EXPECT_EQ(log[0]["args"],
            Value({"mcp", "add", name(), "--", QUORVEL_TOOL, "--project", project, "mcp"}));
  for (const auto& call : log) {
    EXPECT_EQ(call["cwd"], home.path().string());
    EXPECT_EQ(call["stdin"], "/dev/null");
    // Compares the whole environment, so a variable inherited from the process running the tests
    // would fail here.
    EXPECT_EQ(call["env"], Value({{"HOME", home.path().string()},
                                  {"CODEX_HOME", codex_home.string()},
                                  {"PATH", "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"}}));
  }

  // Read Only is only a choice until Update Access registers it.
  studio->run_command("agent-access:review");
  EXPECT_EQ(studio->agent.status, AgentStatus::ReadWrite);
  EXPECT_EQ(operate("connect"), AgentStatus::ReadOnly);
  log = calls();
  // Two calls from the first connect and three from this one. The settings folder now exists, so
  // the client is asked first, and the new registration is at index 3.
  ASSERT_EQ(log.size(), 5u);  // get, add, get
  EXPECT_EQ(log[3]["args"][1], "add");
  EXPECT_EQ(log[3]["args"].back(), "--read-only");

  ::close(::open((home.path() / "fail-remove").c_str(), O_CREAT | O_WRONLY, 0644));
  // The script exits before it deletes the entry, so the server is still registered and the next
  // check finds it.
  EXPECT_EQ(operate("disconnect"), AgentStatus::Failed);
  fs::remove(home.path() / "fail-remove");
  EXPECT_EQ(operate("check"), AgentStatus::ReadOnly);
  // Access 1 is the read-only choice, in step with the `--read-only` that was registered.
  EXPECT_EQ(studio->agent.access, 1);
  EXPECT_EQ(operate("disconnect"), AgentStatus::NotConnected);
  EXPECT_EQ(studio->status, agents::kDisconnected);

  ::close(::open((home.path() / "fail-get").c_str(), O_CREAT | O_WRONLY, 0644));
  // No server is registered by now, so a plain `get` would exit with 1 and lead to NotConnected.
  // The marker file makes the script exit with 2 and another message.
  EXPECT_EQ(operate("check"), AgentStatus::Failed) << "a failure that is not 'no such server'";
}

TEST_F(AgentCodex, AServerSetUpByHandIsCustomAndNeverTouched) {
  // Starts from a registration that counts as ours, so that the edit in a case is the sole reason
  // for the Custom status.
  ASSERT_EQ(operate("connect"), AgentStatus::ReadWrite);
  const std::string project = script.root().string();
  const std::vector<std::pair<std::string, std::function<void(Value&)>>> cases{
      {"arguments reordered",
       [&](Value& s) {
         // The same three arguments in another order: the comparison goes by position, not by
         // content alone.
         s["transport"]["args"] = Value({"mcp", "--project", project});
       }},
      {"a tool time-out", [](Value& s) { s["tool_timeout_sec"] = 30; }},
      {"a start-up time-out", [](Value& s) { s["startup_timeout_sec"] = 10; }},
      {"enabled tools", [](Value& s) { s["enabled_tools"] = Value::array({"list_lines"}); }},
      {"disabled tools", [](Value& s) { s["disabled_tools"] = Value::array({"edit_audio"}); }},
      {"an environment",
       [](Value& s) {
         s["transport"]["env"] = {{"A", "1"}};
       }},
      {"a folder", [](Value& s) { s["transport"]["cwd"] = "/tmp"; }},
      {"environment variables", [](Value& s) { s["transport"]["env_vars"] = Value({"A"}); }},
      {"another command", [](Value& s) { s["transport"]["command"] = "/usr/bin/quorvel"; }},
      {"disabled", [](Value& s) { s["enabled"] = false; }},
      {"another transport", [](Value& s) { s["transport"]["type"] = "http"; }},
  };
  for (const auto& [label, change] : cases) {
    SCOPED_TRACE(label);
    // Kept to put the table back at the end of the round; otherwise the edits would pile up and a
    // later case could pass because of an earlier one.
    const std::string before = read_file(codex_home / "servers.json");
    edit_server(change);
    const std::string edited = read_file(codex_home / "servers.json");
    const std::size_t calls_before = calls().size();
    EXPECT_EQ(operate("connect"), AgentStatus::Custom);
    EXPECT_EQ(operate("disconnect"), AgentStatus::Custom);
    // One `get` for the connect and one for the disconnect. An `add` or `remove` would raise the
    // count.
    EXPECT_EQ(calls().size(), calls_before + 2) << "only the two checks ran";
    EXPECT_EQ(read_file(codex_home / "servers.json"), edited);
    write_file(codex_home / "servers.json", before);
  }
  // An added member Codex may grow is not a difference.
  edit_server([](Value& s) { s["disabled_reason"] = nullptr; });
  EXPECT_EQ(operate("check"), AgentStatus::ReadWrite);
}

TEST_F(AgentCodex, FindsItsSettingsAndClientAsTheEnvironmentSays) {
  // A relative CODEX_HOME is ignored in favour of ~/.codex; an absolute one is used.
  codex_home_variable = "relative/codex";
  EXPECT_EQ(operate("connect"), AgentStatus::ReadWrite);
  EXPECT_TRUE(fs::exists(home.path() / ".codex/servers.json"));
  TempFolder elsewhere;
  codex_home_variable = elsewhere.path().string();
  // Keeps the fixture's path in step with the variable.
  codex_home = elsewhere.path();
  // The server registered above is in ~/.codex, so the empty folder shows none.
  EXPECT_EQ(operate("check"), AgentStatus::NotConnected);

  // Now neither candidate exists.
  fs::remove(codex);
  const std::size_t before = calls().size();
  EXPECT_EQ(operate("connect"), AgentStatus::NoCodex);
  EXPECT_EQ(calls().size(), before);
}

TEST_F(AgentCodex, CopiesTheConnectionForTheChosenAccess) {
  // Set directly, with nothing connected: the copied text follows the chosen access, not a
  // registration.
  studio->agent.access = 1;
  studio->run_command("copy-connection:codex");
  EXPECT_EQ(studio->status, agents::kCommandCopied);
  // The server name stands bare, while the command and its arguments are put in single quotes for
  // the shell.
  EXPECT_TRUE(machine.clipboard.contents.starts_with("codex mcp add " + name() + " -- '"));
  EXPECT_TRUE(machine.clipboard.contents.ends_with("'mcp' '--read-only'"));
  studio->run_command("copy-connection:json");
  EXPECT_EQ(studio->status, agents::kJsonCopied);
  auto parsed = quorvel_core::json::parse(machine.clipboard.contents);
  ASSERT_TRUE(parsed);
  EXPECT_EQ((*parsed)["mcpServers"][name()]["args"].back(), "--read-only");
}

// The real client: what it registers must be what our check reads back as ours, and the command
// it would start must be the agent server.
TEST_F(AgentCodex, TheRealClientRegistersAServerThatAnswers) {
  const fs::path real =
      fs::path(QUORVEL_SOURCE_DIR) / "gui/tests/codex-client/node_modules/.bin/codex";
  ASSERT_TRUE(fs::exists(real)) << "scripts/setup installs the Codex client";
  // A project path that needs quoting survives both the client's reading and ours.
  const fs::path quoted = home.path() / "My \"Pod\" 'Show' $x";
  ASSERT_TRUE(quorvel_core::Store::init(quoted, quorvel_core::Project::create("Pod")));
  auto store = quorvel_core::Store::open(quoted);
  ASSERT_TRUE(store);
  // Copied before `studio` is replaced, because the function belongs to the old Studio.
  auto setup = studio->agent.setup;
  studio = create_studio(machine.services(), std::move(*store), support_folder.path());
  // Calls the fixture's function and swaps the candidates alone, so the scratch home and the
  // helper stay the same.
  studio->agent.setup = [&, base = setup] {
    auto changed = base();
    changed.codex_candidates = {real};
    return changed;
  };
  EXPECT_EQ(operate("check"), AgentStatus::NotConnected);
  EXPECT_EQ(operate("connect"), AgentStatus::ReadWrite);
  EXPECT_EQ(operate("check"), AgentStatus::ReadWrite);

  // `name()` would give the name for the fixture's project, not for this one.
  const std::string server = agents::agent_server_name(quoted.string());
  // Asks the client directly, past the Studio, to see what it really stored.
  agents::CodexContext context{real, home.path(), codex_home, server, quoted, QUORVEL_TOOL};
  auto got = quorvel_core::run_captured(
      agents::codex_command(context, {"get", server, "--json"}, std::chrono::seconds(20)));
  ASSERT_TRUE(got && got->exit_code == 0);
  const auto transport = (*quorvel_core::json::parse(got->output))["transport"];
  // The arguments are `--project`, the path, `mcp`, so the path is at index 1. It must come back
  // with its space, quotes and dollar sign unchanged.
  EXPECT_EQ(transport["args"][1], quoted.string());
  // The shell takes the JSON request as `$0` and the registered command with its arguments as
  // `$@`, so the request is piped into the server. Passed as parameters, they need no quoting even
  // with this path. The newline from `printf` ends the message.
  std::vector<std::string> argv{"/bin/sh", "-c", "printf '%s\\n' \"$0\" | \"$@\"",
                                R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{)"
                                R"("protocolVersion":"2025-06-18","capabilities":{},)"
                                R"("clientInfo":{"name":"test","version":"1"}}})",
                                transport["command"].get<std::string>()};
  for (const auto& argument : transport["args"]) argv.push_back(argument.get<std::string>());
  quorvel_core::CapturedRun handshake;
  handshake.argv = argv;
  auto answered = quorvel_core::run_captured(handshake);
  ASSERT_TRUE(answered) << answered.error().joined();
  // The reply is the first line. Without a newline `find` gives npos and the whole output is
  // parsed.
  auto reply = quorvel_core::json::parse(answered->output.substr(0, answered->output.find('\n')));
  ASSERT_TRUE(reply) << answered->output;
  EXPECT_EQ((*reply)["id"], 1);
  EXPECT_TRUE((*reply)["result"].contains("serverInfo")) << answered->output;

  EXPECT_EQ(operate("disconnect"), AgentStatus::NotConnected);
}

}  // namespace
}  // namespace quorvel_gui::testing
