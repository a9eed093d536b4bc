// The desktop's colour-scheme preference: a desktop portal of our own on a private session bus,
// and GNOME's setting in GLib's memory backend.

#include "quorvel/gui/platform/colour_scheme.hpp"

#include <signal.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "session_bus.hpp"

namespace quorvel_gui::platform {
namespace {

using namespace std::chrono_literals;
using testing::SessionBus;

// GDBus checks incoming calls against this description, so `Read` is reached with two strings and
// has to answer with one variant.
constexpr const char* kPortalXml = R"(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
  </interface>
</node>)";

// The portal's Settings interface answering `value` for the colour scheme, served from a thread
// of its own.
class FakePortal {
 public:
  // Returns once the portal owns its name, or fails the test after 250 waits of 20 ms, five
  // seconds. The thread starts in the body, when the members it uses are already initialised.
  explicit FakePortal(const std::string& address) : context_(g_main_context_new()) {
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this, address] { serve(address); });
    for (int tries = 0; tries < 250 && !ready_.load(); ++tries) std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(ready_.load()) << "the portal did not get its name";
  }
  ~FakePortal() {
    // Quits the loop from its own context. The join then waits until `serve` has taken down its
    // object and connection, and after that the loop and context can be released.
    g_main_context_invoke(
        context_,
        [](gpointer loop) {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  // Atomic because the test writes it while the serving thread reads it. It starts at 1, which
  // stands for dark.
  std::atomic<uint32_t> value{1};

 private:
  static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                   GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    const gchar* space = nullptr;
    const gchar* key = nullptr;
    // `&s` borrows the strings from `parameters`, so they are not freed here.
    g_variant_get(parameters, "(&s&s)", &space, &key);
    if (std::string_view(space) != "org.freedesktop.appearance" ||
        std::string_view(key) != "color-scheme") {
      g_dbus_method_invocation_return_dbus_error(
          invocation, "org.freedesktop.portal.Error.NotFound", "no such setting");
      // The error has already used up the invocation, so a second answer must not follow.
      return;
    }
    const uint32_t value = static_cast<FakePortal*>(self)->value.load();
    // Wrapped twice: the number goes into a variant, and that into the tuple of output arguments.
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(value))));
  }

  void serve(const std::string& address) {
    // Has to come before the object is registered: GDBus delivers its calls to the context that is
    // the thread's default at that moment, and this is the one `loop_` runs.
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (bus) {
      GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kPortalXml, nullptr);
      static const GDBusInterfaceVTable vtable{call, nullptr, nullptr, {}};
      const guint object =
          g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop",
                                            node->interfaces[0], &vtable, this, nullptr, nullptr);
      // The name is requested after the object is registered, so a caller who finds the name also
      // finds the object.
      GVariant* owned = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u),
          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
      if (owned) {
        g_variant_unref(owned);
        // Set before the loop runs. A call that arrives in between waits in the context until the
        // loop takes it.
        ready_ = true;
      }
      g_main_loop_run(loop_);
      g_dbus_connection_unregister_object(bus, object);
      g_dbus_node_info_unref(node);
      g_object_unref(bus);
    }
    if (error) {
      ADD_FAILURE() << "portal: " << error->message;
      g_error_free(error);
    }
    g_main_context_pop_thread_default(context_);
  }

  GMainContext* context_;
  GMainLoop* loop_;
  std::atomic<bool> ready_{false};
  std::thread thread_;
};

// `g_settings_new` ends the process if the schema is not installed.
void set_gnome_scheme(const char* value) {
  GSettings* settings = g_settings_new("org.gnome.desktop.interface");
  g_settings_set_string(settings, "color-scheme", value);
  g_object_unref(settings);
}

class ColourSchemeTest : public ::testing::Test {
 protected:
  // Runs before the first GSettings object is made, because GLib chooses its default backend once
  // per process.
  static void SetUpTestSuite() {
    // GNOME's settings live in this process only, and the user's runtime bus is never found.
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    ::unsetenv("XDG_RUNTIME_DIR");
  }
  // The memory backend keeps its values between tests, so the last test's choice has to be reset.
  void SetUp() override { set_gnome_scheme("default"); }
};

TEST_F(ColourSchemeTest, OnlyAStatedPreferenceCounts) {
  EXPECT_EQ(portal_prefers_dark(1), true);
  EXPECT_EQ(portal_prefers_dark(2), false);
  EXPECT_EQ(portal_prefers_dark(0), std::nullopt);
  EXPECT_EQ(portal_prefers_dark(7), std::nullopt);
  EXPECT_EQ(gsettings_prefers_dark("prefer-dark"), true);
  EXPECT_EQ(gsettings_prefers_dark("prefer-light"), false);
  EXPECT_EQ(gsettings_prefers_dark("default"), std::nullopt);
  // The match is case-sensitive.
  EXPECT_EQ(gsettings_prefers_dark("Prefer-Dark"), std::nullopt);
}

TEST_F(ColourSchemeTest, ThePortalComesFirstThenGnomesSetting) {
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  // No bus and no preference: nothing is read, and no bus is started to ask.
  EXPECT_EQ(read_desktop_dark(), std::nullopt);
  set_gnome_scheme("prefer-light");
  EXPECT_EQ(read_desktop_dark(), false);

  SessionBus bus;
  ASSERT_FALSE(bus.address().empty());
  // A bus without a portal: GNOME's setting answers.
  EXPECT_EQ(read_desktop_dark(), false);
  // The portal starts out dark while GNOME's setting is light; further down the two are swapped,
  // so the portal is seen to win both ways.
  FakePortal portal(bus.address());
  EXPECT_EQ(read_desktop_dark(), true);
  portal.value = 2;
  set_gnome_scheme("prefer-dark");
  EXPECT_EQ(read_desktop_dark(), false);
  // A portal without a preference leaves it to GNOME's setting.
  portal.value = 0;
  EXPECT_EQ(read_desktop_dark(), true);
}

TEST_F(ColourSchemeTest, AChangeOnTheDesktopIsPickedUpAndReported) {
  SessionBus bus;
  ASSERT_FALSE(bus.address().empty());
  FakePortal portal(bus.address());
  portal.value = 2;
  std::atomic<int> changes{0};
  DesktopColourScheme scheme([&] { ++changes; }, 50ms);
  // Ends at the first answer, even a light one, since this tests whether the optional holds a
  // value. It waits at most two seconds.
  for (int tries = 0; tries < 100 && !scheme.dark(); ++tries) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(scheme.dark(), false);
  // Counted after the first answer, so the test does not depend on whether that one was reported.
  const int before = changes.load();
  portal.value = 1;
  for (int tries = 0; tries < 100 && scheme.dark() != true; ++tries) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(scheme.dark(), true);
  // One change on the desktop gives exactly one report, however often the setting is read.
  EXPECT_EQ(changes.load(), before + 1);
}

}  // namespace
}  // namespace quorvel_gui::platform
