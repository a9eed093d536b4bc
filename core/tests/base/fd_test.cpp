/*
 * Checks the owner of a file descriptor and the whole-file read and write helpers that work with
 * it. The ownership tests keep the raw number beside the owner and ask the kernel whether it is
 * still open, since the owner's own state could not show a leak or an early close. The file tests
 * compare full contents and require failures to name the path.
 */
#include "quorvel/core/fd.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "temp_folder.hpp"

namespace quorvel_core {
namespace {

using testing::TempFolder;

// F_GETFD changes nothing and fails on a closed number. Ask before anything else is opened,
// because the kernel reuses freed numbers.
bool is_open(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

TEST(UniqueFd, ClosesOnDestructionAndMovesOwnership) {
  int raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(raw, 0);
  {
    UniqueFd first(raw);
    UniqueFd second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), raw);
    UniqueFd third;
    third = std::move(second);
    EXPECT_FALSE(second);
    EXPECT_TRUE(is_open(raw));
  }
  EXPECT_FALSE(is_open(raw));
}

TEST(UniqueFd, ReleaseKeepsItOpenAndCloseReports) {
  const int raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(raw, 0);
  UniqueFd fd(raw);
  EXPECT_EQ(fd.release(), raw);
  EXPECT_TRUE(is_open(raw));
  // After release() nobody owns the descriptor, so it is handed back here for close() to end it.
  fd.reset(raw);
  EXPECT_TRUE(fd.close("/dev/null"));
  EXPECT_FALSE(fd);
  EXPECT_FALSE(is_open(raw));
  EXPECT_TRUE(fd.close("/dev/null"));  // nothing left to close
}

TEST(ReadFile, ReadsAllBytes) {
  TempFolder folder;
  std::string data(200000, '\0');
  // Since 7 is odd, i * 7 runs through all 256 byte values, zero and newline included, before it
  // repeats.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  testing::write_text(folder / "big", data);
  testing::write_text(folder / "empty", "");
  const auto big = read_file(folder / "big");
  ASSERT_TRUE(big) << big.error().joined();
  EXPECT_EQ(*big, data);
  EXPECT_EQ(read_file(folder / "empty").value(), "");
}

TEST(ReadFile, FailureNamesThePath) {
  TempFolder folder;
  // A folder can be opened for reading but not read, so the two paths fail at different steps yet
  // must give the same message.
  for (const auto& path : {folder / "missing", folder.path()}) {
    const auto read = read_file(path);
    ASSERT_FALSE(read) << path;
    EXPECT_TRUE(read.error().io);
    EXPECT_EQ(read.error().text(), "Cannot read " + path.string());
  }
}

TEST(WriteAll, WritesEveryByte) {
  TempFolder folder;
  const auto path = folder / "out";
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  ASSERT_TRUE(fd);
  const std::string data(300000, 'q');
  ASSERT_TRUE(write_all(fd.get(), data, path));
  ASSERT_TRUE(fd.close(path));
  EXPECT_EQ(testing::read_text(path), data);

  // No descriptor is ever -1, so the write must fail; the path serves just for the message.
  const auto bad = write_all(-1, "x", path);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().io);
  EXPECT_EQ(bad.error().text(), "Cannot write " + path.string());
}

}  // namespace
}  // namespace quorvel_core
