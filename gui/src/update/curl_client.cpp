/*
 * Fetches a URL over HTTPS with libcurl, either into a string or into a file. `get` and `download`
 * each set up a Sink and hand it to `perform`, which configures one easy handle and runs it on the
 * calling thread. libcurl then calls `take` with the body and `keep_going` for progress, and both
 * can end the transfer by their return value. The stop flag is read before the start and during
 * the run, so setting it ends a running transfer with an error.
 */
#include <curl/curl.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "quorvel/core/fd.hpp"
#include "quorvel/gui/update/http.hpp"

namespace quorvel_gui::update {

using quorvel_core::fail;
using quorvel_core::fail_os;

namespace {

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

// Where a body goes: into `text`, or written to `fd`, never past `limit` bytes.
struct Sink {
  uint64_t limit = 0;
  uint64_t received = 0;
  std::string text;
  // Negative means the body goes to `text`. The descriptor is borrowed; `download` keeps
  // ownership.
  int fd = -1;
  std::filesystem::path file;
  // Set by `take`, whose return value can't tell libcurl why it stopped.
  std::optional<quorvel_core::Error> failure;
};

size_t take(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t bytes = size * count;
  // The subtraction can't wrap, because `received` never passes `limit`. With a limit of 10 and 8
  // received, 2 more bytes fit, while a block of 3 is refused before any of it is stored.
  if (bytes > sink->limit - sink->received) {
    sink->failure = quorvel_core::Error::message("The download is larger than expected");
    return 0;  // ends the transfer with a write error
  }
  sink->received += bytes;
  if (sink->fd < 0) {
    sink->text.append(data, bytes);
  } else if (auto written = quorvel_core::write_all(sink->fd, {data, bytes}, sink->file);
             !written) {
    sink->failure = std::move(written.error());
    return 0;
  }
  return bytes;
}

// Holds SIGPIPE back on this thread while a transfer runs: a server that hangs up mid-write
// must end the transfer, not the program. A signal raised meanwhile is taken away unseen.
class PipeSignalBlock {
 public:
  PipeSignalBlock() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
  }
  ~PipeSignalBlock() {
    // If the caller already had SIGPIPE blocked, a pending one may be its own, so it is left
    // alone. Otherwise pending ones are drained before the old mask returns, or they would be
    // delivered at once.
    if (!sigismember(&previous_, SIGPIPE)) {
      const timespec zero{0, 0};
      while (sigtimedwait(&pipe_, nullptr, &zero) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  PipeSignalBlock(const PipeSignalBlock&) = delete;
  PipeSignalBlock& operator=(const PipeSignalBlock&) = delete;

 private:
  sigset_t pipe_{};
  sigset_t previous_{};
};

int keep_going(void* stopped, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(stopped)->load() ? 1 : 0;
}

Status perform(const std::filesystem::path& authorities, const std::atomic<bool>& stopped,
               const std::string& url, Sink& sink) {
  if (stopped) return fail("The program is quitting");
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  Easy easy(curl_easy_init());
  if (!easy) return fail("Could not start an HTTP request");
  CURL* h = easy.get();
  char message[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, message);
  // Keeps libcurl from using signals, which matters in a program with threads. libcurl then no
  // longer ignores SIGPIPE itself, hence the PipeSignalBlock around the transfer.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!authorities.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, authorities.c_str());
  // Without this, the body of a 404 page would arrive as if it were the requested file.
  curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L);
  // A stalled transfer ends; a slow but moving download of a large archive does not.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, take);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  // libcurl calls the progress function only when this is 0.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, keep_going);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(&stopped));
  const CURLcode code = [h] {
    PipeSignalBlock quiet;
    return curl_easy_perform(h);
  }();
  // Checked before `code`, which would only say that writing failed.
  if (sink.failure) return fail(std::move(*sink.failure));
  if (code != CURLE_OK) return fail(message[0] ? message : curl_easy_strerror(code));
  return {};
}

}  // namespace

CurlClient::CurlClient(std::filesystem::path authorities) : authorities_(std::move(authorities)) {}

Result<std::string> CurlClient::get(const std::string& url, uint64_t limit) {
  Sink sink;
  sink.limit = limit;
  if (auto done = perform(authorities_, stopped_, url, sink); !done)
    return tl::unexpected(done.error());
  return std::move(sink.text);
}

Status CurlClient::download(const std::string& url, const std::filesystem::path& file,
                            uint64_t limit) {
  quorvel_core::UniqueFd out(
      ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!out) return fail_os("Cannot create " + file.string(), errno);
  Sink sink;
  sink.limit = limit;
  sink.fd = out.get();
  sink.file = file;
  if (auto done = perform(authorities_, stopped_, url, sink); !done) return done;
  // An error while closing fails the download too. After any failure the partly written file stays
  // for the caller to remove.
  return out.close(file);
}

}  // namespace quorvel_gui::update
