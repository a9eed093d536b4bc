/*
 * Keeps one API key in the user's keyring through libsecret. Reading, saving and removing all find
 * the entry by the same schema and the same service and account pair, so a save replaces the
 * earlier key. The calls are synchronous and may block while the keyring asks to be unlocked.
 * Failures arrive as a GError, which keyring_error frees and turns into the message shown.
 */
#include "quorvel/gui/platform/key_store.hpp"

#include <libsecret/secret.h>

#include <cstring>
#include <string>

namespace quorvel_gui::platform {

using quorvel_core::fail;

namespace {

constexpr const char* kService = "com.quorvel.desktop.elevenlabs";
// Both an attribute to search by and the label given on saving; with a changed value, keys already
// stored would no longer be found.
constexpr const char* kAccount = "ElevenLabs API Key";
constexpr const char* kNoSecretService =
    "No keyring is running on this computer (no Secret Service on the session bus), so the key "
    "is not stored";

const SecretSchema* schema() {
  // Static, so the pointer handed out stays valid. DONT_MATCH_NAME leaves the match to the two
  // attributes alone, and the entry with a null name ends their list.
  static const SecretSchema value = {"com.quorvel.desktop.elevenlabs",
                                     SECRET_SCHEMA_DONT_MATCH_NAME,
                                     {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                     0,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr};
  return &value;
}

// The keyring's error as ours; the GError is freed. A session without a Secret Service is told
// so plainly: the key is then kept nowhere, by design.
quorvel_core::Error keyring_error(GError* error) {
  // Both codes mean that nobody owns the bus name. They are tested before the GError is freed, and
  // the text is copied for the same reason. A null error is allowed and gives "unknown error".
  const bool no_service =
      error && (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER));
  std::string text = error && error->message ? error->message : "unknown error";
  if (error) g_error_free(error);
  if (no_service) return quorvel_core::Error::message(kNoSecretService);
  return quorvel_core::Error::message("The keyring is not available: " + text);
}

}  // namespace

Result<std::optional<std::string>> SecretKeyStore::read() {
  GError* error = nullptr;
  gchar* found = secret_password_lookup_nonpageable_sync(schema(), nullptr, &error, "service",
                                                         kService, "account", kAccount, nullptr);
  // The error comes first, because a null result alone only means that no key is stored, which is
  // a normal answer.
  if (error) return fail(keyring_error(error));
  if (!found) return std::optional<std::string>();
  std::optional<std::string> key{std::string(found)};
  secret_password_free(found);  // wipes the copy libsecret held
  return key;
}

Status SecretKeyStore::save(std::string_view key) {
  std::string copy(key);
  GError* error = nullptr;
  const gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, kAccount,
                                                     copy.c_str(), nullptr, &error, "service",
                                                     kService, "account", kAccount, nullptr);
  std::memset(copy.data(), 0, copy.size());
  if (error) return fail(keyring_error(error));
  // A refusal without a GError must still reach the caller as a failure.
  if (!stored) return fail(keyring_error(nullptr));
  return {};
}

Status SecretKeyStore::remove() {
  GError* error = nullptr;
  // The returned flag only tells whether something was deleted; removing a key that was never
  // stored therefore succeeds.
  secret_password_clear_sync(schema(), nullptr, &error, "service", kService, "account", kAccount,
                             nullptr);
  if (error) return fail(keyring_error(error));
  return {};
}

}  // namespace quorvel_gui::platform
