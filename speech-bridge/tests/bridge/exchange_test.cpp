#include <gtest/gtest.h>

#include <chrono>
#include <latch>
#include <thread>

#include "quorvel/core/json.hpp"
#include "quorvel/speech/exchange.hpp"

namespace QuorvelSpeech {
namespace {

using namespace std::chrono_literals;
namespace json = quorvel_core::json;

// One request and the start of the error it should give. The name becomes part of the test's name,
// so it has to be unique and free of spaces and punctuation other than underscores.
struct DecodeCase {
  const char* name;
  std::string bytes;
  std::string error;  // empty: decodes
};

class DecodeRequest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeRequest, AcceptsOnlyWellFormedRequests) {
  const auto request = decode_request(GetParam().bytes);
  if (GetParam().error.empty()) {
    ASSERT_TRUE(request) << request.error().joined();
  } else {
    ASSERT_FALSE(request);
    // Only the beginning is compared, because a message such as "The speech request is not valid
    // JSON: " goes on with the parser's own detail. The full message is printed when the check
    // fails.
    EXPECT_EQ(request.error().joined().substr(0, GetParam().error.size()), GetParam().error)
        << request.error().joined();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeRequest,
    testing::Values(
        DecodeCase{"full", R"({"path":"a.wav","locale":"en-US","hints":["Mara"],"install":false})",
                   ""},
        DecodeCase{"null_path", R"({"path":null,"locale":"en-US","hints":[],"install":true})", ""},
        DecodeCase{"no_path_extra_keys", R"({"locale":"en-US","hints":[],"install":true,"x":1})",
                   ""},
        DecodeCase{"not_json", "{locale", "The speech request is not valid JSON: "},
        DecodeCase{"empty", "", "The speech request is not valid JSON: "},
        DecodeCase{"bad_utf8", "{\"locale\":\"\xff\"}", "The speech request is not valid UTF-8"},
        DecodeCase{"array", "[]", "The speech request must be a JSON object"},
        DecodeCase{"no_locale", R"({"hints":[],"install":true})",
                   "The speech request has no \"locale\""},
        DecodeCase{"locale_number", R"({"locale":5,"hints":[],"install":true})",
                   "The speech request's \"locale\" must be text"},
        DecodeCase{"no_hints", R"({"locale":"en-US","install":true})",
                   "The speech request has no \"hints\""},
        DecodeCase{"hints_text", R"({"locale":"en-US","hints":"Mara","install":true})",
                   "The speech request's \"hints\" must be an array of texts"},
        DecodeCase{"hint_number", R"({"locale":"en-US","hints":["a",1],"install":true})",
                   "The speech request's \"hints\" must be an array of texts"},
        DecodeCase{"no_install", R"({"locale":"en-US","hints":[]})",
                   "The speech request has no \"install\""},
        DecodeCase{"install_text", R"({"locale":"en-US","hints":[],"install":"yes"})",
                   "The speech request's \"install\" must be true or false"},
        DecodeCase{"path_number", R"({"path":1,"locale":"en-US","hints":[],"install":true})",
                   "The speech request's \"path\" must be text or null"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeRequest, ReadsEveryField) {
  const auto request = decode_request(
      R"({"path":"/tmp/a.wav","locale":"en_GB","hints":["Mara","Ode"],"install":true})");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->path, "/tmp/a.wav");
  // Decoding leaves the locale as the caller wrote it; en_GB is not turned into en-GB at this
  // stage.
  EXPECT_EQ(request->locale, "en_GB");
  EXPECT_EQ(request->hints, (std::vector<std::string>{"Mara", "Ode"}));
  EXPECT_TRUE(request->install);
}

TEST(EncodeResponse, LeavesAbsentValuesOut) {
  // The first word has no confidence and the second has one, which shows that the key is left out
  // and not written as null. Empty lists are still written, as "alternatives":[] here and
  // "words":[] below.
  Word plain{"hello", 0.5, 0.9, std::nullopt, {}};
  Word sure{"world", 1.0, 1.25, 0.875, {"word"}};
  EXPECT_EQ(encode_response(Response::ready("en-US", {plain, sure})),
            R"({"status":"ready","locale":"en-US","words":[{"text":"hello","start":0.5,"end":0.9,)"
            R"("alternatives":[]},{"text":"world","start":1.0,"end":1.25,"confidence":0.875,)"
            R"("alternatives":["word"]}]})");
  EXPECT_EQ(encode_response(Response::needs_model("en-US")),
            R"({"status":"needs_model","locale":"en-US","words":[]})");
  EXPECT_EQ(encode_response(Response::error("Broken")),
            R"({"status":"error","words":[],"message":"Broken"})");
  // Invalid UTF-8 from a recogniser still gives a readable response.
  const auto text = encode_response(Response::ready("en-US", {Word{"a\xff", 0, 1, {}, {}}}));
  const auto parsed = json::parse(text);
  ASSERT_TRUE(parsed) << text;
  EXPECT_EQ((*parsed)["words"][0]["text"], "a\xEF\xBF\xBD");
}

// Makes a work that ignores its arguments and gives a fixed response. The lambda holds its own
// copy, so it does not depend on the caller's object.
Work answering(Response response) {
  return
      [response](const Request&, const std::atomic<bool>&) -> Result<Response> { return response; };
}

TEST(Answer, RunsTheWorkForDecodedRequestsOnly) {
  const std::string request = R"({"path":null,"locale":"en-US","hints":[],"install":false})";
  EXPECT_EQ(answer(request, answering(Response::needs_model("en-US")), 10s),
            R"({"status":"needs_model","locale":"en-US","words":[]})");

  bool ran = false;
  const Work spy = [&ran](const Request&, const std::atomic<bool>&) -> Result<Response> {
    ran = true;
    return Response::ready("en-US");
  };
  // The request lacks hints, so decoding fails and the flag proves that the work was never
  // started.
  EXPECT_EQ(answer(R"({"locale":"en-US","install":false})", spy, 10s),
            R"({"status":"error","words":[],"message":"The speech request has no \"hints\""})");
  EXPECT_FALSE(ran);
}

TEST(Answer, TurnsFailuresAndExceptionsIntoErrors) {
  const std::string request = R"({"locale":"en-US","hints":[],"install":false})";
  const Work failing = [](const Request&, const std::atomic<bool>&) -> Result<Response> {
    // The context is put in front of the message it was added to, giving "Could not open a.wav: No
    // such file".
    return quorvel_core::fail(
        quorvel_core::Error::message("No such file").context("Could not open a.wav"));
  };
  EXPECT_EQ(answer(request, failing, 10s),
            R"({"status":"error","words":[],"message":"Could not open a.wav: No such file"})");
  const Work throwing = [](const Request&, const std::atomic<bool>&) -> Result<Response> {
    // An exception must not escape from the work; its text is added after a fixed introduction.
    throw std::runtime_error("boom");
  };
  EXPECT_EQ(answer(request, throwing, 10s),
            R"({"status":"error","words":[],"message":"On-device speech failed: boom"})");
}

TEST(Answer, GivesNothingAfterTheWaitAndDropsTheLateResult) {
  // The work waits on release, which is opened only after answer has returned, so it is certain to
  // outlast the 200 ms limit. The second latch tells the test when the work has stored what it
  // saw.
  std::latch release(1);
  std::latch finished(1);
  std::atomic<bool> saw_cancel{false};
  const Work slow = [&](const Request&, const std::atomic<bool>& cancelled) -> Result<Response> {
    release.wait();
    saw_cancel = cancelled.load();
    finished.count_down();
    return Response::ready("en-US");
  };
  const auto start = std::chrono::steady_clock::now();
  const auto result = answer(R"({"locale":"en-US","hints":[],"install":false})", slow, 200ms);
  EXPECT_FALSE(result);
  // The lower bound shows that the empty result came from waiting out the limit and not from an
  // early failure.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
  release.count_down();
  // The work writes to locals of this test, so they have to stay alive until it is done. It stores
  // saw_cancel before counting down, which makes the check below reliable.
  finished.wait();
  EXPECT_TRUE(saw_cancel);

  // Calls are independent: the next one gets its own answer.
  EXPECT_EQ(answer(R"({"locale":"en-US","hints":[],"install":false})",
                   answering(Response::ready("en-US")), 10s),
            R"({"status":"ready","locale":"en-US","words":[]})");
}

// The work ends only when its cancelled flag is set, so it would run on if the caller's stop flag
// did not reach it.
TEST(Answer, TheCallersStopFlagEndsTheWaitAndAsksTheWorkToStop) {
  std::atomic<bool> stop{false};
  std::latch finished(1);
  std::atomic<bool> saw_cancel{false};
  const Work listening = [&](const Request&,
                             const std::atomic<bool>& cancelled) -> Result<Response> {
    while (!cancelled.load()) std::this_thread::sleep_for(5ms);
    saw_cancel = true;
    finished.count_down();
    return Response::ready("en-US");
  };
  std::thread stopper([&] {
    std::this_thread::sleep_for(100ms);
    stop = true;
  });
  const auto start = std::chrono::steady_clock::now();
  // A stop gives the cancelled text, unlike a timeout, which gives nothing. With a limit of 60 s,
  // returning within 5 s can only be due to the stop flag raised after 100 ms.
  EXPECT_EQ(answer(R"({"locale":"en-US","hints":[],"install":false})", listening, 60s, &stop),
            kCancelledText);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  stopper.join();
  finished.wait();
  EXPECT_TRUE(saw_cancel);
}

// Works that ignore the request to stop stand for recognisers stuck inside one stretch of audio.
TEST(Answer, BoundsTheWorksLeftRunningAfterATimeOut) {
  const std::string request = R"({"locale":"en-US","hints":[],"install":false})";
  std::latch release(1);
  // Counts down once for each stuck work, so waiting on it covers all of them.
  std::latch ended(kMaxRunning);
  const Work stuck = [&](const Request&, const std::atomic<bool>&) -> Result<Response> {
    release.wait();
    ended.count_down();
    return Response::ready("en-US");
  };
  // Each call gives up after 20 ms but leaves its work blocked on the latch, so after the loop
  // every place is taken.
  for (int i = 0; i < kMaxRunning; ++i) EXPECT_FALSE(answer(request, stuck, 20ms));

  // No room: the next call times out without starting its work.
  std::atomic<bool> ran{false};
  const Work spy = [&](const Request&, const std::atomic<bool>&) -> Result<Response> {
    ran = true;
    return Response::ready("en-US");
  };
  const auto start = std::chrono::steady_clock::now();
  // The limit covers the wait for a place as well, so this call returns empty after 200 ms
  // although its own work would have been instant.
  EXPECT_FALSE(answer(request, spy, 200ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
  EXPECT_FALSE(ran);

  // Once the stuck works end, calls run again; a call waiting for room gets it in time.
  std::thread releaser([&] {
    // The delay lets the call below begin while there is still no room, and 100 ms is well inside
    // its 10 s limit.
    std::this_thread::sleep_for(100ms);
    release.count_down();
  });
  EXPECT_EQ(answer(request, spy, 10s), R"({"status":"ready","locale":"en-US","words":[]})");
  EXPECT_TRUE(ran);
  releaser.join();
  // The stuck works use both latches and must be through with them before the test's locals are
  // destroyed.
  ended.wait();
}

}  // namespace
}  // namespace QuorvelSpeech
