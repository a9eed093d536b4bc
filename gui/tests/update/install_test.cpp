/*
 * Runs the updater from feed to installed folder against a real HTTPS server, with archives and
 * signatures made on the spot. The fixture lays out an old program folder and remembers its tree;
 * a test publishes a zip and perhaps a signature, calls install_update, then compares the folder
 * and its neighbours with what they should be. Refused downloads must leave the tree exactly as
 * remembered. The last test calls swap_program_folder directly, to reach a rename that fails
 * halfway.
 */
#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>
#include <sys/stat.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "https_server.hpp"
#include "quorvel/gui/update/feed.hpp"
#include "quorvel/gui/update/install.hpp"
#include "support/project_fixture.hpp"

namespace quorvel_gui::update {
namespace {

using quorvel_core::test_support::read_file;
using quorvel_core::test_support::TempFolder;
using quorvel_core::test_support::write_file;
using testing::HttpsServer;
using testing::TestAuthority;

struct Entry {
  std::string path;
  std::string data;  // a file's bytes, or a link's target
  enum Kind { file, folder, link } kind = file;
};

// A zip archive of `entries`, made with libarchive.
std::string zip(const std::vector<Entry>& entries) {
  std::string bytes;
  std::unique_ptr<archive, int (*)(archive*)> writer(archive_write_new(), archive_write_free);
  archive_write_set_format_zip(writer.get());
  // Stops libarchive from padding the last block, so the string ends where the zip does.
  archive_write_set_bytes_in_last_block(writer.get(), 1);
  archive_write_open(
      writer.get(), &bytes, nullptr,
      [](archive*, void* out, const void* data, size_t size) -> la_ssize_t {
        // The callback appends each piece to `bytes` and reports all of it as written; a smaller
        // count would tell libarchive that some is left over.
        static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
        return static_cast<la_ssize_t>(size);
      },
      nullptr);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    // A fixed time keeps the archive from depending on the clock.
    archive_entry_set_mtime(entry, 1700000000, 0);
    if (e.kind == Entry::folder) {
      archive_entry_set_filetype(entry, AE_IFDIR);
      archive_entry_set_perm(entry, 0755);
    } else if (e.kind == Entry::link) {
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_perm(entry, 0777);
      archive_entry_set_symlink(entry, e.data.c_str());
    } else {
      archive_entry_set_filetype(entry, AE_IFREG);
      // Gives "Quorvel/quorvel-studio" its executable bit, which the install test looks for
      // afterwards.
      archive_entry_set_perm(entry, e.path.ends_with("studio") ? 0755 : 0644);
      // The size belongs in the header, so it must be set before the header is written.
      archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
    }
    archive_write_header(writer.get(), entry);
    if (e.kind == Entry::file) archive_write_data(writer.get(), e.data.data(), e.data.size());
    archive_entry_free(entry);
  }
  // Closing writes the zip's central directory into `bytes`. Left to the writer's deleter, that
  // would happen only after the return value is formed.
  archive_write_close(writer.get());
  return bytes;
}

// A complete release whose two links both stay inside the folder: lib/current names its neighbour,
// and bin/studio goes up one level from bin, which is still Quorvel. The refusals for links that
// lead out must not catch these.
std::vector<Entry> release_entries(const std::string& version) {
  return {{"Quorvel/", "", Entry::folder},
          {"Quorvel/quorvel-studio", "new studio " + version},
          {"Quorvel/version", version + "\n"},
          {"Quorvel/lib/libquorvel.so", "library"},
          {"Quorvel/lib/current", "libquorvel.so", Entry::link},
          {"Quorvel/bin/studio", "../quorvel-studio", Entry::link}};
}

// A fresh signing key pair for each object, so two objects stand for two different signers.
struct Keys {
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key{};
  Keys() {
    // sodium_init returns 1 when the library was already set up, as happens from the second object
    // on; only a negative value is a failure.
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(public_key.data(), secret_key.data());
  }
  std::string hex() const {
    // Two digits for each byte and one place for the ending NUL: a 32-byte key needs 65
    // characters.
    std::array<char, 2 * crypto_sign_PUBLICKEYBYTES + 1> text{};
    sodium_bin2hex(text.data(), text.size(), public_key.data(), public_key.size());
    return text.data();
  }
  // Makes a detached signature, the raw bytes alone without the message, which is what publish()
  // serves as the .sig file.
  std::string sign(const std::string& bytes) const {
    std::string signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                         secret_key.data());
    return signature;
  }
};

// Every file below a folder with its bytes (a link as "-> target"), for comparing trees.
std::map<std::string, std::string> tree(const fs::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code error;
  // With the error code, a folder that cannot be opened gives the end iterator and so an empty map
  // instead of an exception.
  for (auto it = fs::recursive_directory_iterator(folder, error);
       it != fs::recursive_directory_iterator(); ++it) {
    const auto relative = fs::relative(it->path(), folder).string();
    // Asked first because is_regular_file follows links: a link to a file would otherwise be
    // listed with its target's bytes, and a changed link could go unnoticed.
    if (it->is_symlink()) {
      files[relative] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      files[relative] = read_file(it->path());
    } else {
      // Folders are listed too, so an empty one that appears or vanishes shows up in a comparison.
      files[relative] = "/";
    }
  }
  return files;
}

// A packaged program folder of version 0.1.0 in a scratch holding folder, a test authority and
// an HTTPS server with its certificate, and the maker's keys.
class InstallTest : public ::testing::Test {
 protected:
  InstallTest()
      : authority(certificates.path()),
        server(authority.certificate("server"), authority.key("server")),
        client(authority.authority) {
    program = apps.path() / "Quorvel";
    write_file(program / "quorvel-studio", "old studio");
    fs::permissions(program / "quorvel-studio", fs::perms(0755));
    write_file(program / "version", "0.1.0\n");
    write_file(program / "lib" / "libquorvel.so", "old library");
    // Taken last, when the old program folder is complete, since the tests compare against it.
    before = tree(program);
  }

  // Publishes an archive at /q.zip, signed by `keys` unless `signed_by` is null.
  std::string publish(const std::string& bytes, const Keys* signed_by) {
    server.put("/q.zip", bytes);
    // A null signer leaves an earlier signature in place, so a test that publishes more than once
    // has to remove it first.
    if (signed_by) server.put("/q.zip.sig", signed_by->sign(bytes));
    return server.base() + "/q.zip";
  }

  Result<fs::path> install(const std::string& url, const std::string& version) {
    // The updater is told the path of the program file, and the tests expect the folder around it
    // to be replaced.
    return install_update(client, {url, version, program / "quorvel-studio", maker.hex()});
  }

  // Nothing but the program folder (and perhaps a backup) beside it.
  std::vector<std::string> holder_listing() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(apps.path())) {
      names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so the names are sorted to compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  // The order of these members matters: they are built from top to bottom, so the folder exists
  // before the authority writes into it, and the certificates exist before the server and the
  // client are given their paths.
  TempFolder certificates;
  TempFolder apps;
  TestAuthority authority;
  HttpsServer server;
  CurlClient client;
  Keys maker;
  fs::path program;
  std::map<std::string, std::string> before;
};

TEST_F(InstallTest, TheCheckFindsANewerVersionOverHttps) {
  ASSERT_TRUE(authority.made && server.ready());
  server.put("/updates.json", R"({"releases": [
      {"version": "0.1.0", "url": "https://127.0.0.1/old.zip"},
      {"version": "0.2.0", "url": "https://127.0.0.1/new.zip", "notes": ["Faster"]}]})");
  auto feed = fetch_feed(client, server.base() + "/updates.json");
  ASSERT_TRUE(feed) << feed.error().joined();
  // The result points into feed->releases, so the feed has to outlive it. Only 0.2.0 is left
  // because 0.1.0 is not above the current version.
  const auto newer = newer_releases(feed->releases);
  ASSERT_EQ(newer.size(), 1u);
  EXPECT_EQ(newer[0]->version, "0.2.0");
  EXPECT_EQ(newer[0]->notes, std::vector<std::string>{"Faster"});

  // The server has no such file and answers 404, which must surface as an error and not as an
  // empty feed.
  auto missing = fetch_feed(client, server.base() + "/nothing.json");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().text().find("404"), std::string::npos) << missing.error().text();
}

TEST_F(InstallTest, TheClientVerifiesThePeerAndTheHostAndSpeaksOnlyHttps) {
  ASSERT_TRUE(authority.made && server.ready());
  server.put("/updates.json", R"({"releases": []})");
  const std::string url = server.base() + "/updates.json";
  // Shows that the address works with the right client, so the refusals below come from what each
  // of them changes.
  ASSERT_TRUE(fetch_feed(client, url));

  CurlClient system_authorities;  // does not know the test authority
  auto unknown = fetch_feed(system_authorities, url);
  ASSERT_FALSE(unknown);
  EXPECT_NE(unknown.error().text().find("certificate"), std::string::npos)
      << unknown.error().text();

  // This certificate is signed by the authority the client knows but names other.test, while the
  // address is 127.0.0.1. The chain is good and just the host check can refuse it.
  HttpsServer stranger(authority.certificate("stranger"), authority.key("stranger"));
  ASSERT_TRUE(stranger.ready());
  stranger.put("/updates.json", R"({"releases": []})");
  auto wrong_host = fetch_feed(client, stranger.base() + "/updates.json");
  ASSERT_FALSE(wrong_host);
  EXPECT_NE(wrong_host.error().text().find("host name"), std::string::npos)
      << wrong_host.error().text();

  // A client of its own, because the shared one is still needed below.
  CurlClient stopped(authority.authority);
  stopped.stop();
  auto quitting = fetch_feed(stopped, url);
  ASSERT_FALSE(quitting);
  EXPECT_EQ(quitting.error().text(), "The program is quitting");

  // Keeps what follows the last colon, the port and path such as "4433/updates.json", so the same
  // server is asked with plain http. The error must name the scheme.
  auto plain = fetch_feed(client, "http://127.0.0.1:" + url.substr(url.rfind(':') + 1));
  ASSERT_FALSE(plain);
  EXPECT_NE(plain.error().text().find("\"http\""), std::string::npos) << plain.error().text();
}

TEST_F(InstallTest, ACorrectlySignedArchiveInstallsAndKeepsTheOldFolder) {
  ASSERT_TRUE(authority.made && server.ready());
  const auto url = publish(zip(release_entries("0.2.0")), &maker);
  auto installed = install(url, "0.2.0");
  ASSERT_TRUE(installed) << installed.error().joined();
  EXPECT_EQ(*installed, program);

  EXPECT_EQ(read_file(program / "quorvel-studio"), "new studio 0.2.0");
  EXPECT_EQ(read_file(program / "version"), "0.2.0\n");
  // Reads through the bin/studio link, which proves that it was restored and leads to the new
  // program.
  EXPECT_EQ(read_file(program / "bin" / "studio"), "new studio 0.2.0");
  EXPECT_EQ(fs::read_symlink(program / "lib" / "current"), "libquorvel.so");
  EXPECT_EQ(fs::status(program / "quorvel-studio").permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);
  // The backup must match the whole old tree, links and folders included.
  EXPECT_EQ(tree(apps.path() / "Quorvel.previous"), before);
  // Also shows that no working folder stays behind beside the program.
  EXPECT_EQ(holder_listing(), (std::vector<std::string>{"Quorvel", "Quorvel.previous"}));

  // The next update replaces the older backup.
  const auto next = publish(zip(release_entries("0.3.0")), &maker);
  // The backup now holds 0.2.0: the 0.1.0 tree kept by the first install has made way.
  ASSERT_TRUE(install(next, "0.3.0"));
  EXPECT_EQ(read_file(program / "version"), "0.3.0\n");
  EXPECT_EQ(read_file(apps.path() / "Quorvel.previous" / "version"), "0.2.0\n");
}

TEST_F(InstallTest, ABadDownloadInstallsNothingAndSaysWhy) {
  ASSERT_TRUE(authority.made && server.ready());
  // Signs correctly but with a key the updater is not given, so the signature is well formed and
  // still must not match.
  Keys stranger;
  const auto with = [](std::vector<Entry> entries, const Entry& extra) {
    entries.push_back(extra);
    return entries;
  };
  const auto good = release_entries("0.2.0");
  // An absolute path in another scratch folder, where an escaped file could be looked for without
  // touching anything else.
  const std::string outside = (certificates.path() / "x").string();
  // From the path cases on, the archives are signed by the maker, so the refusal must come from
  // the contents. For links, the target counts from the link's own folder: "../../x" in
  // Quorvel/lib climbs to Quorvel and then out of it, and "lib/../.." in Quorvel enters lib and
  // climbs out the same way. In the "is not newer" case the feed and the archive agree on 0.1.0,
  // so it is the version already installed that rules it out.
  const struct {
    const char* name;
    std::vector<Entry> entries;
    const Keys* signer;
    const char* feed_version;
    std::string error;
  } cases[] = {
      {"unsigned", good, nullptr, "0.2.0",
       "The download isn’t signed by Quorvel: The requested URL returned error: 404"},
      {"signed by another key", good, &stranger, "0.2.0",
       "The download isn’t signed by Quorvel: The signature does not match the download"},
      {"holds ../x", with(good, {"../x", "escaped"}), &maker, "0.2.0",
       "The download holds a path with \"..\": ../x"},
      {"holds Quorvel/../../x", with(good, {"Quorvel/../../x", "escaped"}), &maker, "0.2.0",
       "The download holds a path with \"..\": Quorvel/../../x"},
      {"holds an absolute path", with(good, {outside, "escaped"}), &maker, "0.2.0",
       "The download holds an absolute path: " + outside},
      {"holds a file beside the folder", with(good, {"Other/x", "stray"}), &maker, "0.2.0",
       "The download holds Other/x outside the Quorvel folder"},
      {"links out", with(good, {"Quorvel/lib/out", "../../x", Entry::link}), &maker, "0.2.0",
       "The download holds a link that leads out: Quorvel/lib/out -> ../../x"},
      {"links to an absolute path", with(good, {"Quorvel/etc", "/etc", Entry::link}), &maker,
       "0.2.0", "The download holds a link that leads out: Quorvel/etc -> /etc"},
      {"links out through a name", with(good, {"Quorvel/up", "lib/../..", Entry::link}), &maker,
       "0.2.0", "The download holds a link that leads out: Quorvel/up -> lib/../.."},
      {"is the wrong version", release_entries("0.3.0"), &maker, "0.2.0",
       "The download is version 0.3.0, expected 0.2.0"},
      {"is not newer", release_entries("0.1.0"), &maker, "0.1.0",
       "The download is version 0.1.0, expected 0.1.0"},
      {"has no version",
       {{"Quorvel/quorvel-studio", "new"}},
       &maker,
       "0.2.0",
       "The download has no Quorvel/version file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the signature of the case before, which would otherwise still be served to an
    // unsigned one. Removing a path that is not there does nothing.
    server.remove("/q.zip.sig");
    const auto url = publish(zip(c.entries), c.signer);
    auto installed = install(url, c.feed_version);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().joined(), c.error);
    // Checked after each case, and the cases share one program folder, so each starts from the
    // untouched tree.
    EXPECT_EQ(tree(program), before);
    EXPECT_EQ(holder_listing(), std::vector<std::string>{"Quorvel"});
    EXPECT_FALSE(fs::exists(outside));
  }
}

TEST_F(InstallTest, OnlyAPackagedProgramFolderIsReplaced) {
  // Holds the program file alone, without the version file and lib folder that the fixture's
  // packaged folder has.
  TempFolder loose;
  write_file(loose.path() / "quorvel-studio", "built here");
  auto installed = install_update(
      client, {"https://127.0.0.1/q.zip", "0.2.0", loose.path() / "quorvel-studio", maker.hex()});
  ASSERT_FALSE(installed);
  // The error is about the folder and not about a failed download, although this test publishes
  // nothing at the address.
  EXPECT_EQ(installed.error().joined(), kNotPackaged);
  EXPECT_EQ(install_update(client, {"https://127.0.0.1/q.zip", "0.2.0", {}, maker.hex()})
                .error()
                .joined(),
            kNotPackaged);
}

// The archive and its signature are the same kind that install correctly above; what differs is
// the key argument. The refusal must leave the program folder as it was.
TEST_F(InstallTest, WithoutAKeyInTheBuildNothingCountsAsSigned) {
  ASSERT_TRUE(authority.made && server.ready());
  const auto url = publish(zip(release_entries("0.2.0")), &maker);
  auto installed = install_update(client, {url, "0.2.0", program / "quorvel-studio", ""});
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().joined(),
            "The download isn’t signed by Quorvel: This build has no key to check updates with");
  EXPECT_EQ(tree(program), before);
}

TEST(SwapTest, TwoRenamesRollBackWhenTheSecondFails) {
  TempFolder holder;
  const auto program = holder.path() / "Quorvel";
  const auto fresh = holder.path() / "work" / "Quorvel";
  write_file(program / "version", "old");
  write_file(fresh / "version", "new");

  // The new folder is gone before the second rename: the old one is put back.
  const auto missing = holder.path() / "work" / "gone";
  // The old folder has already moved to the backup name when the move of the missing one fails. It
  // must return to its place, and the backup name must be free again.
  auto failed = swap_program_folder(missing, program, backup_folder(program), false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(read_file(program / "version"), "old");
  EXPECT_FALSE(fs::exists(backup_folder(program)));

  // The same call with a folder that exists, which also shows that the failed attempt left nothing
  // in the way.
  ASSERT_TRUE(swap_program_folder(fresh, program, backup_folder(program), false));
  EXPECT_EQ(read_file(program / "version"), "new");
  EXPECT_EQ(read_file(backup_folder(program) / "version"), "old");
}

}  // namespace
}  // namespace quorvel_gui::update
