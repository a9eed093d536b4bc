/*
 * Runs the server over JSON messages, one per line. A reader thread splits the input and queues
 * items on a channel, while the main loop takes them in order and answers one at a time. Cancel
 * notices skip the queue: the reader sets the flag of the request directly, which reaches a
 * request that is waiting or already running. The two threads share the channel and the table of
 * flags by id.
 */
#include "quorvel/cli/mcp/server.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "channel.hpp"
#include "quorvel/cli/mcp/catalogue.hpp"
#include "quorvel/cli/mcp/context.hpp"
#include "quorvel/cli/mcp/protocol.hpp"
#include "quorvel/cli/mcp/tools.hpp"
#include "quorvel/cli/runner.hpp"
#include "quorvel/core/store.hpp"
#include "quorvel/core/unicode.hpp"

namespace quorvel_cli::mcp {

namespace json = quorvel_core::json;
using json::Value;

namespace {

// One input line for the main thread: the parsed value (nothing when it did not parse) and the
// line's cancel flag.
struct Item {
  std::optional<Value> message;
  CancelFlag flag;
};

// Requests in flight by id. Ids are kept as their compact JSON text, which tells "1" from 1
// and 1 from 1.0, as the client's ids must be told apart.
struct InFlight {
  // Guards the map, which the reader fills and searches while the main loop erases from it.
  std::mutex lock;
  std::map<std::string, CancelFlag> flags;
};

std::string id_key(const Value& id) {
  return json::write(id);
}

// Goes to stderr because serve uses stdout for the protocol, where a stray line would corrupt the
// stream.
void log(const std::string& text) {
  std::fprintf(stderr, "Quorvel MCP: %s\n", text.c_str());
  std::fflush(stderr);
}

const Value* member(const Value& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// With an id it would be a request awaiting a reply, so it is then queued like any other message.
bool is_cancel_notice(const Value& message) {
  const Value* method = member(message, "method");
  return method && *method == "notifications/cancelled" && !member(message, "id");
}

// Handles one complete line; false when the reader must stop.
bool take_line(std::string_view line, Channel<Item>& channel, InFlight& in_flight) {
  // Ends reading for good, unlike a line that is valid UTF-8 but not JSON, which is queued without
  // a message and answered with a parse error.
  if (!quorvel_core::unicode::valid_utf8(line)) {
    log("stopped reading: the input is not valid UTF-8");
    return false;
  }
  if (quorvel_core::unicode::blank(line)) return true;
  Item item{std::nullopt, new_cancel_flag()};
  if (auto parsed = json::parse(line)) item.message = std::move(*parsed);
  if (item.message && is_cancel_notice(*item.message)) {
    const Value* params = member(*item.message, "params");
    const Value* request = params ? member(*params, "requestId") : nullptr;
    const std::string key = id_key(request ? *request : Value(nullptr));
    const std::lock_guard<std::mutex> held(in_flight.lock);
    // An id that is unknown or already answered is ignored.
    if (const auto found = in_flight.flags.find(key); found != in_flight.flags.end())
      found->second->store(true);
    return true;
  }
  if (item.message) {
    if (const Value* id = member(*item.message, "id")) {
      const std::lock_guard<std::mutex> held(in_flight.lock);
      // Registered before the item is sent, so that a cancel notice read right after finds the
      // flag even while the request still waits in the queue.
      in_flight.flags[id_key(*id)] = item.flag;
    }
  }
  return channel.send(std::move(item));
}

void read_lines(int input, Channel<Item>& channel, InFlight& in_flight) {
  std::string line;
  bool oversized = false;
  char buffer[65536];
  while (true) {
    const ssize_t got = ::read(input, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      log(std::string("stopped reading: ") + std::strerror(errno));
      return;
    }
    if (got == 0) break;
    std::string_view chunk(buffer, static_cast<size_t>(got));
    while (!chunk.empty()) {
      const size_t end = chunk.find('\n');
      const std::string_view part = chunk.substr(0, end);
      // Tested before appending, so the kept line never exceeds the limit. The newline itself is
      // not counted.
      if (!oversized && line.size() + part.size() > max_line_bytes) {
        oversized = true;
        line.clear();
        line.shrink_to_fit();
      }
      if (!oversized) line.append(part);
      // No newline yet: the part stays in line, and the next read continues it.
      if (end == std::string_view::npos) break;
      chunk.remove_prefix(end + 1);
      if (oversized) {
        // Answered like a line that does not parse; the next line is read as usual.
        log("skipped an input line longer than " + std::to_string(max_line_bytes) + " bytes");
        oversized = false;
        if (!channel.send(Item{std::nullopt, new_cancel_flag()})) return;
        continue;
      }
      if (!take_line(line, channel, in_flight)) return;
      line.clear();
    }
  }
  // Input may end without a final newline; what is left is then treated as a complete line.
  if (oversized) {
    log("skipped an input line longer than " + std::to_string(max_line_bytes) + " bytes");
    channel.send(Item{std::nullopt, new_cancel_flag()});
  } else if (!line.empty()) {
    take_line(line, channel, in_flight);
  }
}

// The reader thread's body: ends by closing the channel, whatever happens.
void read_requests(int input, std::shared_ptr<Channel<Item>> channel,
                   std::shared_ptr<InFlight> in_flight) {
  // An exception leaving a thread's function would terminate the whole process.
  try {
    read_lines(input, *channel, *in_flight);
  } catch (const std::exception& thrown) {
    log(std::string("stopped reading: ") + thrown.what());
  } catch (...) {
    log("stopped reading");
  }
  // Closing is what lets receive in the main loop come to an end, so it has to follow a failure as
  // well as a normal end of input.
  channel->close();
}

// Lets a blocked reader go when the main loop ends early.
struct ReceiverGuard {
  std::shared_ptr<Channel<Item>> channel;
  ~ReceiverGuard() { channel->drop_receiver(); }
};

// Turns an exception into an error reply, so one failing request does not end the server.
std::optional<Value> answer(Context& context, const Value& message) {
  try {
    return handle_request(context, message);
  } catch (const std::exception& thrown) {
    log(std::string("request failed: ") + thrown.what());
  } catch (...) {
    log("request failed");
  }
  const Value* id = member(message, "id");
  return error_response(id ? *id : Value(nullptr), -32603, "Internal error");
}

}  // namespace

quorvel_core::Status run_server(const std::filesystem::path& project, bool read_only, int input,
                                int output_fd) {
  // Opened only to report an unusable project at startup; the store is dropped again and the
  // context keeps just the path.
  if (auto store = quorvel_core::Store::open(project); !store) return tl::unexpected(store.error());

  Output output;
  output.fd = output_fd;
  Context context;
  context.project = project;
  context.read_only = read_only;
  context.output = &output;
  context.catalogue = build_catalog(read_only);
  context.call_tool = call_tool;

  auto channel = std::make_shared<Channel<Item>>(channel_capacity);
  auto in_flight = std::make_shared<InFlight>();
  // Detached because the reader may be blocked in read, where a join could wait forever. It can
  // outlive this function, so it holds shared pointers instead of references to locals.
  std::thread(read_requests, input, channel, in_flight).detach();
  const ReceiverGuard guard{channel};

  while (std::optional<Item> item = channel->receive()) {
    if (!item->message) {
      const Value reply = error_response(nullptr, code::parse_error, "Parse error");
      if (auto sent = send_message(output, reply); !sent) return sent;
      continue;
    }
    context.cancel = item->flag;
    std::optional<Value> reply;
    // A request cancelled while it was queued is not run at all.
    if (!item->flag->load()) reply = answer(context, *item->message);
    if (const Value* id = member(*item->message, "id")) {
      const std::lock_guard<std::mutex> held(in_flight->lock);
      // Done whether or not a reply follows, so that the table does not grow with finished
      // requests.
      in_flight->flags.erase(id_key(*id));
    }
    // Checked again because the cancel may have arrived during the work; the finished reply is
    // then dropped.
    if (reply && !item->flag->load()) {
      if (auto sent = send_message(output, *reply); !sent) return sent;
    }
  }
  return {};
}

}  // namespace quorvel_cli::mcp

namespace quorvel_cli {

quorvel_core::Status serve(const std::filesystem::path& project, bool read_only) {
  return mcp::run_server(project, read_only, STDIN_FILENO, STDOUT_FILENO);
}

}  // namespace quorvel_cli
