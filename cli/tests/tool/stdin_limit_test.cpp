#include <algorithm>
#include <cstring>
#include <sstream>
#include <streambuf>
#include <string>

#include <gtest/gtest.h>

#include "quorvel/cli/entry.hpp"
#include "quorvel/core/script.hpp"
#include "support/project_fixture.hpp"

namespace quorvel_cli::testing {
namespace {

using namespace quorvel_core::test_support;

// `padding` spaces and then one valid line, served in blocks and counted, without ever being held
// in memory as a whole.
class PaddedLine : public std::streambuf {
 public:
  explicit PaddedLine(size_t padding) : padding_(padding) {}
  size_t served() const { return served_; }

 protected:
  int_type underflow() override {
    const std::string line = R"({"id":"Z1","text":"After the padding."})";
    if (served_ < padding_) {
      const size_t count = std::min(sizeof block_, padding_ - served_);
      std::memset(block_, ' ', count);
      setg(block_, block_, block_ + count);
      served_ += count;
    } else if (served_ < padding_ + line.size()) {
      std::memcpy(block_, line.data(), line.size());
      setg(block_, block_, block_ + line.size());
      served_ += line.size();
    } else {
      return traits_type::eof();
    }
    return traits_type::to_int_type(block_[0]);
  }

 private:
  size_t padding_;
  size_t served_ = 0;
  char block_[1 << 16];
};

TEST(AddLineInput, RefusesStandardInputPastTheScriptLimit) {
  Demo demo;
  demo.save();
  const std::string before = demo.bytes();
  PaddedLine source(quorvel_core::script::max_script_bytes);
  std::istream in(&source);
  std::ostringstream out, err;
  const int code = run_tool(
      {"quorvel", "--json", "--project", demo.path(), "add-line", "--stdin-json"}, in, out, err);
  EXPECT_EQ(code, 3);
  EXPECT_NE(out.str().find("Standard input is larger than 64 MiB"), std::string::npos) << out.str();
  EXPECT_EQ(demo.bytes(), before);
  // Reading stopped at the limit rather than taking in the rest.
  EXPECT_LE(source.served(), quorvel_core::script::max_script_bytes + (1 << 16));

  // Padding up to the limit is still one line.
  PaddedLine within(quorvel_core::script::max_script_bytes - 64);
  std::istream small(&within);
  std::ostringstream out2, err2;
  EXPECT_EQ(run_tool({"quorvel", "--json", "--project", demo.path(), "add-line", "--stdin-json"},
                     small, out2, err2),
            0)
      << out2.str() << err2.str();
}

}  // namespace
}  // namespace quorvel_cli::testing
