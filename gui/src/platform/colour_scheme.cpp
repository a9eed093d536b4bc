#include "quorvel/gui/platform/colour_scheme.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <gio/gio.h>

namespace quorvel_gui::platform {

namespace {

constexpr int kBusTimeoutMs = 500;

template <class T, void (*Free)(T*)>
struct GFree {
  void operator()(T* value) const {
    if (value) Free(value);
  }
};
void unref_connection(GDBusConnection* connection) {
  g_object_unref(connection);
}
using Connection = std::unique_ptr<GDBusConnection, GFree<GDBusConnection, unref_connection>>;
using Variant = std::unique_ptr<GVariant, GFree<GVariant, g_variant_unref>>;
using Error = std::unique_ptr<GError, GFree<GError, g_error_free>>;

// The session bus named by the environment, or the usual socket of the user's runtime folder.
// GLib's own lookup would start a bus through dbus-launch when there is none.
std::optional<std::string> session_bus_address() {
  if (const char* address = ::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
    return std::string(address);
  }
  const char* runtime = ::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return std::nullopt;
  const std::string socket = std::string(runtime) + "/bus";
  if (::access(socket.c_str(), R_OK | W_OK) != 0) return std::nullopt;
  return "unix:path=" + socket;
}

std::optional<bool> from_portal() {
  const auto address = session_bus_address();
  if (!address) return std::nullopt;
  GError* raw = nullptr;
  Connection bus(g_dbus_connection_new_for_address_sync(
      address->c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw));
  Error failed(raw);
  if (!bus) return std::nullopt;
  // "Read" rather than the newer "ReadOne": older portals have only it. Its answer wraps the
  // value in one variant more.
  Variant reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "org.freedesktop.portal.Settings", "Read",
      g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr, &raw));
  failed.reset(raw);
  if (!reply) return std::nullopt;
  Variant value(g_variant_get_child_value(reply.get(), 0));
  for (int depth = 0;
       value && depth < 4 && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_VARIANT); ++depth) {
    value.reset(g_variant_get_variant(value.get()));
  }
  if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_UINT32)) return std::nullopt;
  return portal_prefers_dark(g_variant_get_uint32(value.get()));
}

std::optional<bool> from_gsettings() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return std::nullopt;
  GSettingsSchema* schema =
      g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
  if (!schema) return std::nullopt;
  std::optional<bool> dark;
  // A schema without the key would abort the program on reading it.
  if (g_settings_schema_has_key(schema, "color-scheme")) {
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    gchar* value = g_settings_get_string(settings, "color-scheme");
    if (value) dark = gsettings_prefers_dark(value);
    g_free(value);
    g_object_unref(settings);
  }
  g_settings_schema_unref(schema);
  return dark;
}

}  // namespace

std::optional<bool> portal_prefers_dark(uint32_t value) {
  if (value == 1) return true;
  if (value == 2) return false;
  return std::nullopt;
}

std::optional<bool> gsettings_prefers_dark(std::string_view value) {
  if (value == "prefer-dark") return true;
  if (value == "prefer-light") return false;
  return std::nullopt;
}

std::optional<bool> read_desktop_dark() {
  if (auto dark = from_portal()) return dark;
  return from_gsettings();
}

namespace {

int read_state() {
  try {
    if (const auto dark = read_desktop_dark()) return *dark ? 1 : 0;
  } catch (...) {
    // Nothing read counts as no preference.
  }
  return -1;
}

}  // namespace

DesktopColourScheme::DesktopColourScheme(std::function<void()> changed,
                                         std::chrono::milliseconds every) {
  // The first answer is there before the first frame, so the window never starts in the wrong
  // colours.
  state_ = read_state();
  thread_ = std::thread([this, changed = std::move(changed), every] { run(changed, every); });
}

DesktopColourScheme::~DesktopColourScheme() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

std::optional<bool> DesktopColourScheme::dark() const {
  const int state = state_.load();
  if (state < 0) return std::nullopt;
  return state == 1;
}

void DesktopColourScheme::run(std::function<void()> changed, std::chrono::milliseconds every) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (wake_.wait_for(lock, every, [this] { return stopping_; })) return;
    lock.unlock();
    const int state = read_state();
    if (state_.exchange(state) != state && changed) {
      try {
        changed();
      } catch (...) {
        // A wake-up that failed only delays the redraw.
      }
    }
    lock.lock();
  }
}

}  // namespace quorvel_gui::platform
