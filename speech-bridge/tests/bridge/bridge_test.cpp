/*
 * Exercises the C interface from end to end: JSON text goes into quorvel_transcribe, and the text
 * that comes back is parsed and released. The helpers at the top build requests, keep that order
 * of calls and run outside programs. The spoken cases make their own audio with flite, and with
 * sox where silence is added, so they need those programs and an en-US model that answers ready.
 * One case runs in a child process because it caps the address space.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "quorvel/core/json.hpp"
#include "quorvel/speech/bridge.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace json = quorvel_core::json;

struct TempFolder {
  fs::path path;
  TempFolder() {
    // mkdtemp replaces the six X characters in this buffer, so the path can be taken from it only
    // after the call succeeds.
    std::string pattern = (fs::temp_directory_path() / "quorvel-bridge-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~TempFolder() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

// Runs a program with its arguments, output discarded; true when it exits with 0.
bool run(std::vector<std::string> args) {
  // The pointers refer to the strings in args, which run holds by value, so they stay valid until
  // the child has been started. The list must end with a null pointer.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // When spawning fails there is no child to wait for, and pid means nothing.
  if (spawned != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Calls the C interface the way a caller does: the text is read, then handed back.
json::Value transcribe(const std::string& request) {
  char* text = quorvel_transcribe(request.c_str());
  // A null answer becomes a JSON null, which equals none of the expected objects, so a call that
  // timed out makes the comparison fail.
  if (!text) return json::Value();
  auto parsed = json::parse(text);
  // Releasing before the parse result is checked frees the text on both paths.
  quorvel_release_transcript(text);
  if (!parsed) return json::Value("unparsable response");
  return *parsed;
}

std::string request_for(const json::Value& path, const std::string& locale, bool install = false) {
  json::Value request = json::Value::object();
  request["path"] = path;
  request["locale"] = locale;
  request["hints"] = json::Value::array({"Mara"});
  request["install"] = install;
  return json::write(request);
}

TEST(Bridge, ChecksReadinessWithoutAPath) {
  EXPECT_EQ(transcribe(request_for(nullptr, "en-US")),
            json::parse(R"({"status":"ready","locale":"en-US","words":[]})").value());
  // Leaving path out means the same as a null path, and the locale comes back in its canonical
  // spelling, en-US for en_us.
  EXPECT_EQ(transcribe(R"({"locale":"en_us","hints":[],"install":false})"),
            json::parse(R"({"status":"ready","locale":"en-US","words":[]})").value());
}

TEST(Bridge, RefusesUnsupportedLocalesAndBadRequests) {
  EXPECT_EQ(transcribe(request_for("/tmp/a.wav", "xx-YY")),
            json::parse(R"({"status":"unavailable","words":[],"message":)"
                        R"("On-device speech is unavailable for this computer or language."})")
                .value());
  // Everything but install is present, so the message shows that install has no default.
  const auto missing_install = transcribe(R"({"path":null,"locale":"en-US","hints":[]})");
  EXPECT_EQ(missing_install["status"], "error");
  EXPECT_EQ(missing_install["words"], json::Value::array());
  EXPECT_EQ(missing_install["message"], "The speech request has no \"install\"");
}

TEST(Bridge, ReportsAMissingFile) {
  TempFolder folder;
  const fs::path missing = folder.path / "missing.wav";
  const auto response = transcribe(request_for(missing.string(), "en-US"));
  EXPECT_EQ(response["status"], "error");
  EXPECT_EQ(response["words"], json::Value::array());
  ASSERT_TRUE(response["message"].is_string());
  // The message has to name the file, whatever other words the failure adds around it.
  EXPECT_NE(response["message"].get<std::string>().find(missing.string()), std::string::npos)
      << response["message"];
  EXPECT_FALSE(response.contains("locale"));
}

// The size of this process's address space, from /proc/self/statm.
rlim_t address_space() {
  std::ifstream statm("/proc/self/statm");
  // The first number in statm is the total size in pages, so it is multiplied by the page size to
  // give bytes. If the read fails, pages is 0.
  unsigned long long pages = 0;
  statm >> pages;
  return static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
}

// Null tells the caller the call timed out; a call that fails in itself (here: no memory for a
// copy of the request) answers with an error instead. Returns 0 when it does.
int call_without_memory_for_the_request() {
  // 256 MiB of leading spaces make the request huge yet still valid JSON, so an error cannot come
  // from its syntax.
  std::string request(size_t{256} << 20, ' ');
  request += R"({"locale":"en-US","hints":[],"install":false})";
  // Room for the call's own small needs, none for a second copy of the request.
  const rlimit tight{address_space() + (rlim_t{64} << 20), RLIM_INFINITY};
  // Each way to go wrong has its own exit code: 3 when the cap could not be set, 1 for a null
  // answer and 2 for text without the error status.
  if (::setrlimit(RLIMIT_AS, &tight) != 0) return 3;
  char* text = quorvel_transcribe(request.c_str());
  if (!text) return 1;
  const bool error = std::string(text).find(R"("status":"error")") != std::string::npos;
  quorvel_release_transcript(text);
  return error ? 0 : 2;
}

// In a child process of its own, whose address space is capped.
TEST(BridgeDeathTest, AFailureInsideTheCallIsAnErrorNotATimeOut) {
  // The cap would hamper later tests if it were set in this process. _exit ends the child without
  // exit handlers or static destructors, and the empty pattern accepts whatever it printed.
  EXPECT_EXIT(::_exit(call_without_memory_for_the_request()), ::testing::ExitedWithCode(0), "");
}

TEST(Bridge, ReleasingNullDoesNothing) {
  quorvel_release_transcript(nullptr);
  // A null request is answered with an error text, not with null, and that text has to be released
  // like any other.
  char* text = quorvel_transcribe(nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_NE(std::string(text).find("\"status\":\"error\""), std::string::npos);
  quorvel_release_transcript(text);
}

// "hello world" spoken after a second and a half of silence, so the times must follow the speech.
fs::path make_spoken_phrase(const TempFolder& folder) {
  const fs::path spoken = folder.path / "spoken.wav";
  const fs::path padded = folder.path / "padded.wav";
  // An empty path tells the caller that a program was absent or failed.
  if (!run({"flite", "-t", "hello world", "-o", spoken.string()})) return {};
  if (!run({"sox", spoken.string(), padded.string(), "pad", "1.5", "0.5"})) return {};
  return padded;
}

TEST(Bridge, RecognisesASpokenPhraseWithTimes) {
  TempFolder folder;
  const fs::path padded = make_spoken_phrase(folder);
  ASSERT_FALSE(padded.empty()) << "flite and sox are needed";

  const auto response = transcribe(request_for(padded.string(), "en-US"));
  ASSERT_EQ(response["status"], "ready") << response;
  EXPECT_EQ(response["locale"], "en-US");
  const auto& words = response["words"];
  ASSERT_TRUE(words.is_array());
  ASSERT_FALSE(words.empty()) << response;

  bool heard = false;
  // Carries the end of one word to the next, so the loop also proves that words come in order and
  // do not overlap.
  double previous_end = 0;
  for (const auto& word : words) {
    const std::string text = word["text"];
    heard = heard || text == "hello" || text == "world";
    const double start = word["start"];
    const double end = word["end"];
    // The speech begins at 1.5 s at the earliest, which leaves 0.2 s of slack for the recogniser's
    // word boundaries.
    EXPECT_GE(start, 1.3) << word;  // nothing before the speech
    EXPECT_GT(end, start) << word;
    EXPECT_LE(end, 3.2) << word;  // the padded file lasts about 3.1 s
    EXPECT_GE(start, previous_end) << word;
    previous_end = end;
    // Confidence is optional in the response, so its range is checked only where it is present.
    if (word.contains("confidence")) {
      EXPECT_GE(word["confidence"].get<double>(), 0.0);
      EXPECT_LE(word["confidence"].get<double>(), 1.0);
    }
    EXPECT_TRUE(word["alternatives"].is_array());
  }
  EXPECT_TRUE(heard) << response;
}

TEST(Bridge, RecognisesMostWordsOfASentence) {
  TempFolder folder;
  const fs::path spoken = folder.path / "fox.wav";
  ASSERT_TRUE(
      run({"flite", "-t", "the quick brown fox jumps over the lazy dog", "-o", spoken.string()}))
      << "flite is needed";
  const auto response = transcribe(request_for(spoken.string(), "en-US"));
  ASSERT_EQ(response["status"], "ready") << response;
  // A set makes the repeated "the" count once. Four of the seven listed words are enough, since
  // the test asks for a usable result and not for a perfect one.
  std::set<std::string> heard;
  for (const auto& word : response["words"]) heard.insert(word["text"].get<std::string>());
  int known = 0;
  for (const char* word : {"the", "quick", "brown", "fox", "over", "lazy", "dog"})
    known += heard.count(word) ? 1 : 0;
  EXPECT_GE(known, 4) << response;
}

TEST(Bridge, ConcurrentCallsAreIndependent) {
  TempFolder folder;
  const fs::path padded = make_spoken_phrase(folder);
  ASSERT_FALSE(padded.empty()) << "flite and sox are needed";
  const std::string request = request_for(padded.string(), "en-US");
  // The answer of a call running alone is the yardstick for the concurrent ones, so this test also
  // relies on recognition giving the same result each time.
  const json::Value alone = transcribe(request);
  ASSERT_EQ(alone["status"], "ready") << alone;

  // The vector has its full size before the threads start, so each one writes to its own element
  // and no reference is moved by growth.
  std::vector<json::Value> responses(3);
  std::vector<std::thread> callers;
  for (auto& response : responses)
    callers.emplace_back([&response, &request] { response = transcribe(request); });
  for (auto& caller : callers) caller.join();
  for (const auto& response : responses) EXPECT_EQ(response, alone);
}

}  // namespace
