/*
 * Reports changes to the direct entries of one folder through inotify. Each watch owns a thread
 * that sleeps in poll on two descriptors: the inotify queue and an eventfd that serves only to
 * stop it. The callback runs on that thread, so whatever it touches must be ready for that.
 * Destroying the watch signals the eventfd and joins, after which no callback runs any more.
 */
#include "quorvel/gui/platform/folder_watcher.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "quorvel/core/fd.hpp"

namespace quorvel_gui::platform {

namespace {

using quorvel_core::UniqueFd;

class InotifyWatch final : public Watch {
 public:
  InotifyWatch(UniqueFd inotify, UniqueFd stop, std::filesystem::path folder,
               std::function<void(const std::filesystem::path&)> on_change)
      : inotify_(std::move(inotify)), stop_(std::move(stop)) {
    // Started in the body, once both descriptors are in place, since run uses them at once.
    thread_ = std::thread([this, folder = std::move(folder), on_change = std::move(on_change)] {
      run(folder, on_change);
    });
  }

  ~InotifyWatch() override {
    // An eventfd takes exactly eight bytes, and a value above zero makes it readable, which ends
    // the poll. The join waits for a callback in progress, so on_change must not destroy its own
    // watch.
    const uint64_t one = 1;
    (void)!::write(stop_.get(), &one, sizeof one);
    thread_.join();
  }

 private:
  void run(const std::filesystem::path& folder,
           const std::function<void(const std::filesystem::path&)>& on_change) {
    // Aligned as inotify_event wants; large enough for several events with long names.
    alignas(inotify_event) std::array<char, 64 * 1024> buffer;
    std::array<pollfd, 2> waiting{{{inotify_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}}};
    while (true) {
      if (::poll(waiting.data(), waiting.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return;  // the watch is gone; the tick's periodic look still finds changes
      }
      // Looked at before the queue, so a stop wins over changes still waiting.
      if (waiting[1].revents) return;
      if (!(waiting[0].revents & POLLIN)) {
        // An error or hang-up without data would make poll return at once forever, so the thread
        // ends.
        if (waiting[0].revents) return;
        continue;
      }
      const ssize_t size = ::read(inotify_.get(), buffer.data(), buffer.size());
      if (size <= 0) {
        if (size < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return;
      }
      // Records vary in length: a 16-byte header, then event.len bytes of zero-padded name. For
      // "a.wav" with len 16 the next record starts 32 bytes on, and strnlen cuts the name back to
      // 5.
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= size;) {
        inotify_event event;
        std::memcpy(&event, buffer.data() + at, sizeof event);
        const ssize_t next = at + static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        if (next > size) break;
        // Events about the folder itself carry no name and are passed over.
        if (event.len > 0 && !(event.mask & IN_Q_OVERFLOW)) {
          const char* name = buffer.data() + at + sizeof(inotify_event);
          try {
            on_change(folder / std::string(name, ::strnlen(name, event.len)));
          } catch (...) {
            // A failing callback must not end the program from this thread.
          }
        }
        at = next;
      }
    }
  }

  UniqueFd inotify_;
  UniqueFd stop_;
  std::thread thread_;
};

}  // namespace

Result<std::unique_ptr<Watch>> InotifyWatcher::watch(
    const std::filesystem::path& folder,
    std::function<void(const std::filesystem::path&)> on_change) {
  UniqueFd inotify(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (!inotify) return quorvel_core::fail_os("Cannot watch " + folder.string(), errno);
  // IN_ONLYDIR makes the call fail when the path is not a folder. Subfolders are not watched
  // within.
  constexpr uint32_t kEvents = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO |
                               IN_MOVED_FROM | IN_DELETE | IN_ATTRIB | IN_ONLYDIR;
  if (::inotify_add_watch(inotify.get(), folder.c_str(), kEvents) < 0) {
    return quorvel_core::fail_os("Cannot watch " + folder.string(), errno);
  }
  UniqueFd stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!stop) return quorvel_core::fail_os("Cannot watch " + folder.string(), errno);
  // A thread that cannot be started leaves the project without a watcher, not the program.
  try {
    return std::unique_ptr<Watch>(
        new InotifyWatch(std::move(inotify), std::move(stop), folder, std::move(on_change)));
  } catch (const std::system_error& error) {
    return quorvel_core::fail("Cannot watch " + folder.string() + ": " + error.what());
  } catch (const std::bad_alloc&) {
    return quorvel_core::fail("Cannot watch " + folder.string() + ": out of memory");
  }
}

}  // namespace quorvel_gui::platform
