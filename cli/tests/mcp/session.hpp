#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quorvel/core/json.hpp"
#include "spawn.hpp"

// A conversation with `quorvel mcp` over its standard input and output: requests written as
// lines, every reply line parsed.
namespace quorvel_cli::testing {

using quorvel_core::json::Value;

inline Value rpc(int64_t id, const std::string& method, Value params = Value::object()) {
  Value out = Value::object();
  out["jsonrpc"] = "2.0";
  out["id"] = id;
  out["method"] = method;
  out["params"] = std::move(params);
  return out;
}

inline Value tool_call(int64_t id, const std::string& name, Value arguments = Value::object()) {
  Value params = Value::object();
  params["name"] = name;
  params["arguments"] = std::move(arguments);
  return rpc(id, "tools/call", std::move(params));
}

// Sends the messages and returns the reply lines parsed, in order.
inline std::vector<Value> converse(const std::string& project, const std::vector<Value>& messages,
                                   std::vector<std::string> extra = {}) {
  std::string input;
  for (const Value& message : messages) input += quorvel_core::json::write(message) + "\n";
  std::vector<std::string> args{"--project", project, "mcp"};
  args.insert(args.end(), extra.begin(), extra.end());
  const Ran ran = run_tool(args, input);
  EXPECT_EQ(ran.code, 0) << ran.err;
  std::vector<Value> replies;
  for (size_t at = 0, end; (end = ran.out.find('\n', at)) != std::string::npos; at = end + 1) {
    auto parsed = quorvel_core::json::parse(ran.out.substr(at, end - at));
    EXPECT_TRUE(parsed) << ran.out.substr(at, end - at);
    if (parsed) replies.push_back(std::move(*parsed));
  }
  return replies;
}

// The one reply to one message.
inline Value ask(const std::string& project, const Value& message,
                 std::vector<std::string> extra = {}) {
  std::vector<Value> replies = converse(project, {message}, std::move(extra));
  EXPECT_EQ(replies.size(), 1u);
  return replies.empty() ? Value() : replies.front();
}

// The structured result of a successful tool call, or null after recording a failure.
inline Value tool_result(const Value& reply) {
  const Value& result = reply.at("result");
  EXPECT_FALSE(result.at("isError").get<bool>()) << quorvel_core::json::write(result);
  return result.contains("structuredContent") ? result.at("structuredContent") : Value();
}

// The error text of a failed tool call.
inline std::string tool_error(const Value& reply) {
  const Value& result = reply.at("result");
  EXPECT_TRUE(result.at("isError").get<bool>()) << quorvel_core::json::write(result);
  return result.at("content").at(0).at("text").get<std::string>();
}

// One-call sessions with the project at `Project::path()`, for test projects to inherit.
template <class Project>
struct OneCallSessions {
  Value call(const std::string& tool, Value arguments = Value::object()) const {
    return ask(static_cast<const Project&>(*this).path(), tool_call(1, tool, std::move(arguments)));
  }
  Value result(const std::string& tool, Value arguments = Value::object()) const {
    return tool_result(call(tool, std::move(arguments)));
  }
  std::string error(const std::string& tool, Value arguments = Value::object()) const {
    return tool_error(call(tool, std::move(arguments)));
  }
};

}  // namespace quorvel_cli::testing
