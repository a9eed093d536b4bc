#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "quorvel/core/error.hpp"
#include "quorvel/gui/update/http.hpp"

// Installing a release: the program folder is the folder of the running executable, and it is
// a packaged one when it holds the file "version". A release archive (zip) holds the new program
// folder as "Quorvel/", and its detached Ed25519 signature lies at the archive's address + ".sig".
namespace quorvel_gui::update {

namespace fs = std::filesystem;

inline constexpr const char* kNotPackaged = "Updates install only into the packaged app";
inline constexpr const char* kNoHoldingFolder = "No folder for the app";
inline constexpr const char* kNotSigned = "The download isn’t signed by Quorvel";
inline constexpr const char* kVersionFile = "version";
inline constexpr const char* kProgramFolderName = "Quorvel";

// The web site of the feed and the maker's key, as the build set them.
struct Site {
  std::string feed;        // the site + "/updates.json"
  std::string home;        // the site + "/"
  std::string public_key;  // 64 hex digits, or empty when the build has none
};
Site build_site();

// The running program, symbolic links resolved (from /proc/self/exe); empty when unknown.
fs::path running_executable();

// The packaged program folder that holds `executable`, or "Updates install only into the
// packaged app".
Result<fs::path> program_folder_of(const fs::path& executable);

// Whether `signature` (64 bytes) is the Ed25519 signature of the file's bytes under `public_key`
// (hex); the error says why not.
quorvel_core::Status verify_signature(const fs::path& file, std::string_view signature,
                                      std::string_view public_key);

// Unpacks the zip archive into `folder` (which must already exist), refusing before anything is
// written outside it: every entry lies under "Quorvel/", without ".." or an absolute path, is a
// file, a folder or a link, and a link stays inside "Quorvel/".
quorvel_core::Status unpack_archive(const fs::path& archive, const fs::path& folder);

// Puts `fresh` in the place of `program`, the old folder kept as `backup` (an older backup
// there is removed first). One atomic exchange where the file system offers it; otherwise two
// renames, the first undone when the second fails. `exchange` off forces the two renames.
quorvel_core::Status swap_program_folder(const fs::path& fresh, const fs::path& program,
                                         const fs::path& backup, bool exchange = true);

// The backup of a program folder: "{name}.previous" beside it.
fs::path backup_folder(const fs::path& program);

struct InstallRequest {
  std::string url;
  std::string version;
  fs::path executable;     // the running program
  std::string public_key;  // hex
};

// Downloads, checks and installs the release in place of the program folder of the running
// executable; returns that folder. A failure leaves the old program folder as it was, and the
// work folder beside it goes in every case.
Result<fs::path> install_update(HttpClient& http, const InstallRequest& request);

}  // namespace quorvel_gui::update
