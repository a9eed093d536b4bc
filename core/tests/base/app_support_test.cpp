/*
 * Checks how app_support() picks its folder from three environment variables and, failing those,
 * the user database. A table of cases is run in one loop, with scoped objects setting the
 * variables for each case and restoring them after it.
 */
#include "quorvel/core/app_support.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace quorvel_core {
namespace {

// Sets (or unsets, for nullopt) an environment variable and restores it afterwards.
class ScopedVariable {
 public:
  // The old value is copied before the change because setenv may invalidate the pointer from
  // getenv. The name is kept as a bare pointer, so it must outlive the object; string literals do.
  ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  // A variable that was unset is removed again, not left as an empty string.
  ~ScopedVariable() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(AppSupport, ChoosesFolderFromEnvironment) {
  using V = std::optional<std::string>;
  // V{} leaves a variable unset and "" sets it empty; the rows expect the same fallback for both.
  struct Case {
    V override_folder, data_home, home;
    V expected;  // nullopt: an error
  };
  // A relative override is expected to resolve against the current folder, unlike a relative
  // data_home, which is passed over.
  const std::string cwd = std::filesystem::current_path().string();
  // Without HOME the account's home folder from the user database is used.
  const passwd* account = ::getpwuid(::getuid());
  ASSERT_TRUE(account && account->pw_dir && account->pw_dir[0] == '/');
  const std::string account_folder = std::string(account->pw_dir) + "/.local/share/Quorvel";
  const Case cases[] = {
      {"/srv/app", "/data", "/home/u", "/srv/app"},
      {"relative/app", V{}, "/home/u", cwd + "/relative/app"},
      {"", "/data", "/home/u", "/data/Quorvel"},
      {V{}, "/data", "/home/u", "/data/Quorvel"},
      {V{}, "", "/home/u", "/home/u/.local/share/Quorvel"},
      {V{}, "relative", "/home/u", "/home/u/.local/share/Quorvel"},
      {V{}, V{}, "/home/u", "/home/u/.local/share/Quorvel"},
      {V{}, V{}, V{}, account_folder},
      {V{}, V{}, "", account_folder},
      {V{}, "relative", "home/u", V{}},
  };
  for (const auto& c : cases) {
    // These restore the environment at the end of each round, and also when a failed ASSERT
    // returns early.
    ScopedVariable a("QUORVEL_APP_SUPPORT", c.override_folder);
    ScopedVariable b("XDG_DATA_HOME", c.data_home);
    ScopedVariable h("HOME", c.home);
    const auto folder = app_support();
    const std::string label = c.override_folder.value_or("-") + " " + c.data_home.value_or("-") +
                              " " + c.home.value_or("-");
    if (c.expected) {
      ASSERT_TRUE(folder) << label << ": " << folder.error().joined();
      EXPECT_EQ(folder->string(), *c.expected) << label;
    } else {
      ASSERT_FALSE(folder) << label << ": " << folder->string();
      EXPECT_FALSE(folder.error().text().empty());
    }
  }
}

}  // namespace
}  // namespace quorvel_core
