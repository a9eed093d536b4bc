/*
 * Checks an error value that holds a chain of messages, outermost first, and a flag for failures
 * reported by the operating system. The tests build chains from plain messages and from errno
 * values, then read them back through text(), which gives the head, and joined(), which gives the
 * whole chain. The last test sends errors through Result and Status, where chain and flag have to
 * survive the wrapping.
 */
#include "quorvel/core/error.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace quorvel_core {
namespace {

TEST(Error, ContextPutsOuterMessagesFirst) {
  const Error inner = Error::message("missing field `id`");
  const Error outer = inner.context("Cannot read line").context("Cannot open project");
  EXPECT_EQ(outer.chain, (std::vector<std::string>{"Cannot open project", "Cannot read line",
                                                   "missing field `id`"}));
  EXPECT_EQ(outer.text(), "Cannot open project");
  EXPECT_EQ(outer.joined(), "Cannot open project: Cannot read line: missing field `id`");
  EXPECT_EQ(outer.joined(" <- "), "Cannot open project <- Cannot read line <- missing field `id`");
  // The lvalue form copies; the original keeps its chain.
  EXPECT_EQ(inner.chain, std::vector<std::string>{"missing field `id`"});
  EXPECT_FALSE(outer.io);
}

TEST(Error, OsErrorsCarryCauseAndIoFlagThroughContext) {
  const Error error = Error::os("Cannot read /p/project.json", ENOENT).context("Cannot open");
  EXPECT_TRUE(error.io);
  ASSERT_EQ(error.chain.size(), 3u);
  EXPECT_EQ(error.chain[1], "Cannot read /p/project.json");
  // The errno text is a link of its own at the innermost end, so context added later goes in front
  // of both. The literal 2 is the value of ENOENT.
  EXPECT_EQ(error.chain[2], std::string(std::strerror(ENOENT)) + " (os error 2)");

  // An empty message and the errno text together make one link, not two.
  const Error bare = Error::os("", EACCES);
  EXPECT_TRUE(bare.io);
  EXPECT_EQ(bare.chain.size(), 1u);
}

TEST(Error, EmptyChain) {
  const Error empty;
  EXPECT_EQ(empty.text(), "");
  EXPECT_EQ(empty.joined(), "");
  EXPECT_FALSE(empty.io);
}

TEST(Error, ResultHelpers) {
  const Result<int> failed = fail("bad");
  ASSERT_FALSE(failed);
  EXPECT_FALSE(failed.error().io);
  const Status os_failed = fail_os("write", EIO);
  ASSERT_FALSE(os_failed);
  EXPECT_TRUE(os_failed.error().io);

  const auto wrapped = with_context<int>(fail("inner"), "outer");
  ASSERT_FALSE(wrapped);
  EXPECT_EQ(wrapped.error().joined(), "outer: inner");
  // A success passes through with its value, and the context text is dropped.
  const auto passed = with_context<int>(7, "outer");
  ASSERT_TRUE(passed);
  EXPECT_EQ(*passed, 7);
}

}  // namespace
}  // namespace quorvel_core
