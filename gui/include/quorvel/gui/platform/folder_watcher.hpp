#pragma once

#include "quorvel/gui/model/seams.hpp"

namespace quorvel_gui::platform {

// inotify on the folder itself (no subfolders), read by one thread per watch.
class InotifyWatcher final : public FolderWatcher {
 public:
  Result<std::unique_ptr<Watch>> watch(
      const std::filesystem::path& folder,
      std::function<void(const std::filesystem::path&)> on_change) override;
};

}  // namespace quorvel_gui::platform
