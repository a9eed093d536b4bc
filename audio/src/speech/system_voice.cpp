/*
 * Speaks text and lists voices by running flite or espeak-ng as child processes. generate_system
 * picks the program from the voice id, looks the id up in that program's own listing, feeds the
 * text through a pipe and reads back the WAV file the child wrote into a temporary folder.
 * system_voices captures the listings, and system_voice_choices turns them into ids that
 * generate_system accepts: "flite:" plus a name for flite, a bare language or file for espeak-ng.
 * Each child that starts is waited for, after the parent has closed its end of the pipe.
 */
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "quorvel/core/fd.hpp"
#include "quorvel/core/spawn.hpp"
#include "quorvel/core/unicode.hpp"
#include "speech_internal.hpp"

namespace quorvel_audio::voice {

using quorvel_core::fail;
using quorvel_core::fail_os;
using quorvel_core::UniqueFd;

namespace {

constexpr const char* flite_program = "/usr/bin/flite";
constexpr const char* espeak_program = "/usr/bin/espeak-ng";
constexpr std::string_view flite_prefix = "flite:";

bool installed(const char* program) {
  return ::access(program, X_OK) == 0;
}

// A temporary folder removed with everything in it when it goes out of scope.
struct TempFolder {
  std::filesystem::path path;
  ~TempFolder() {
    std::error_code ignored;
    // The error_code overload is used because an exception leaving a destructor would end the
    // process.
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
};

struct Child {
  pid_t pid = -1;
  UniqueFd input;   // the child's standard input, when asked for
  UniqueFd output;  // the child's standard output, when asked for
};

// Starts `argv` with standard error (and standard output unless read) on /dev/null.
Result<Child> spawn(const std::vector<std::string>& argv, bool with_input, bool read_output) {
  int in_pipe[2] = {-1, -1};
  int out_pipe[2] = {-1, -1};
  if (with_input && ::pipe2(in_pipe, O_CLOEXEC) != 0) return fail_os("Create a pipe", errno);
  // Each pipe end gets an owner at once, so a failure further down closes it. O_CLOEXEC matters
  // too: a child that inherited the write end of its own input would never see that input end.
  UniqueFd in_read(in_pipe[0]), in_write(in_pipe[1]);
  if (read_output && ::pipe2(out_pipe, O_CLOEXEC) != 0) return fail_os("Create a pipe", errno);
  UniqueFd out_read(out_pipe[0]), out_write(out_pipe[1]);

  const quorvel_core::ChildStreams streams{
      .input = with_input ? in_read.get() : quorvel_core::kNullStream,
      .output = read_output ? out_write.get() : quorvel_core::kNullStream,
      .error = quorvel_core::kNullStream};
  auto pid = quorvel_core::spawn_child(argv, streams);
  if (!pid) return fail_os("Start " + argv[0], pid.error());
  Child child;
  child.pid = *pid;
  // Only the parent's ends move into the result. The child's ends close here on return, and
  // run_for_output depends on that: while the parent still held a write end, its read would never
  // report the end of the output.
  child.input = std::move(in_write);
  child.output = std::move(out_read);
  return child;
}

// Returns the raw waitpid status, to be taken apart with WIFEXITED and WEXITSTATUS. The call also
// reaps the child, so it can be made only once per pid.
Result<int> wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail_os("Wait for the voice program", errno);
  }
  return status;
}

// Writes to a pipe without letting a closed reader raise SIGPIPE on this process.
bool write_to_pipe(int fd, std::string_view bytes) {
  sigset_t pipe_signal, previous;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  // With SIGPIPE blocked for this thread, a write to a closed pipe returns EPIPE and leaves the
  // signal pending instead of delivering it.
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  bool ok = true;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    // A pipe may take only part of the bytes, so the loop goes on with the rest.
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  // A SIGPIPE left pending would be delivered as soon as the old mask returns, so it is consumed
  // first; the zero timeout keeps this from waiting when there is none. If the caller already had
  // SIGPIPE blocked, a pending one may be the caller's own and stays.
  if (!ok && !sigismember(&previous, SIGPIPE)) {
    const timespec zero{0, 0};
    while (sigtimedwait(&pipe_signal, nullptr, &zero) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return ok;
}

// flite's own voices are plain names; anything else (a path or URL) would make it load a file.
bool flite_voice_name(std::string_view name) {
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

Result<std::string> run_for_output(const std::vector<std::string>& argv) {
  auto child = spawn(argv, false, true);
  if (!child) return fail(std::move(child.error()));
  std::string output;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(child->output.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    output.append(buffer, static_cast<size_t>(got));
  }
  // The output is read to its end before the wait. In the other order, a child with more output
  // than the pipe holds would block on writing while this process blocked on waiting.
  child->output.reset();
  auto status = wait_for(child->pid);
  if (!status) return fail(std::move(status.error()));
  return output;
}

// Copies each sequence whose lead byte and continuation bytes fit together, and puts U+FFFD in
// place of a byte that starts none. For the bytes 61 C3 28, "a" is kept, C3 announces two bytes
// but 28 is no continuation, so C3 is replaced, and the scan resumes at 28, which is kept as "(".
std::string valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    size_t length = byte < 0x80         ? 1
                    : (byte >> 5) == 6  ? 2
                    : (byte >> 4) == 14 ? 3
                    : (byte >> 3) == 30 ? 4
                                        : 0;
    // A sequence cut off by the end of the text fails here, before the loop below could index past
    // it.
    bool ok = length > 0 && i + length <= text.size();
    for (size_t k = 1; ok && k < length; ++k) {
      ok = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    }
    if (ok) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out.append("\xEF\xBF\xBD");
      ++i;
    }
  }
  return out;
}

// One voice line of `espeak-ng --voices`: "Pty Language Age/Gender VoiceName File [Other]".
struct EspeakVoice {
  std::string language, name, file;
};

std::vector<EspeakVoice> espeak_voices(std::string_view listing) {
  std::vector<EspeakVoice> voices;
  std::istringstream lines{std::string(listing)};
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string priority, gender;
    EspeakVoice voice;
    // Extraction succeeds only with at least one character, so language, name and file are never
    // empty; system_voice_choices relies on this when it calls front(). Lines with fewer than five
    // fields are skipped, and further columns are ignored.
    if (!(fields >> priority >> voice.language >> gender >> voice.name >> voice.file)) continue;
    if (priority.empty() || !std::all_of(priority.begin(), priority.end(),
                                         [](char c) { return c >= '0' && c <= '9'; })) {
      continue;  // the header line
    }
    voices.push_back(std::move(voice));
  }
  return voices;
}

// Both programs quietly fall back to their default voice for a name they do not know, and
// espeak-ng to no variant for a variant it does not know, so the whole id is looked up in their
// own lists first: the voice, and the variant after "+" ("en+f3") among the variant files.
Result<bool> known_system_voice(bool flite, const std::string& name) {
  if (flite) {
    auto listed = run_for_output({flite_program, "-lv"});
    if (!listed) return fail(std::move(listed.error()));
    const auto colon = listed->find("Voices available:");
    if (colon == std::string::npos) return false;
    // 17 is the length of "Voices available:", so the names start right behind the colon.
    std::istringstream names(listed->substr(colon + 17));
    std::string listed_name;
    while (names >> listed_name) {
      if (listed_name == name) return true;
    }
    return false;
  }
  const auto plus = name.find('+');
  // Without a "+", plus is npos and base is the whole name. "en+f3" gives the base "en" and,
  // below, the variant "f3".
  const std::string base = name.substr(0, plus);
  auto listed = run_for_output({espeak_program, "--voices"});
  if (!listed) return fail(std::move(listed.error()));
  const auto voices = espeak_voices(*listed);
  const bool voice_known = std::any_of(voices.begin(), voices.end(), [&](const EspeakVoice& v) {
    // An id may be a language or a file, as system_voice_choices hands out, or a voice name.
    // Entries with the language "variant" are left out so that a variant cannot pass as a voice by
    // itself.
    return v.language != "variant" && (base == v.language || base == v.name || base == v.file);
  });
  if (!voice_known) return false;
  if (plus == std::string::npos) return true;

  const std::string variant = name.substr(plus + 1);
  auto variants = run_for_output({espeak_program, "--voices=variant"});
  if (!variants) return fail(std::move(variants.error()));
  for (const EspeakVoice& v : espeak_voices(*variants)) {
    // Variant files are listed as "!v/NAME"; the id names them by NAME.
    if (v.file.starts_with("!v/") && v.file.substr(3) == variant) return true;
  }
  return false;
}

}  // namespace

Result<fragment::Fragment> generate_system(const Voice& voice, std::string_view text) {
  std::error_code ec;
  const auto base = std::filesystem::temp_directory_path(ec);
  if (ec) return fail_os("Find the temporary folder", ec.value());
  // mkdtemp overwrites the six X characters in place, so pattern holds the real folder name
  // afterwards.
  std::string pattern = (base / "quorvel-voice-XXXXXX").string();
  if (!::mkdtemp(pattern.data()))
    return fail_os("Create a temporary folder in " + base.string(), errno);
  // From here every return removes the folder, so the WAV file has to be read before this function
  // ends.
  TempFolder folder{pattern};
  const std::string output = (folder.path / "dialogue.wav").string();

  // "flite:kal" selects flite with the name "kal", and "en+f3" selects espeak-ng. An empty id
  // takes flite when it is installed and espeak-ng otherwise, with no voice argument in either
  // case.
  const bool flite =
      voice.id.rfind(flite_prefix, 0) == 0 || (voice.id.empty() && installed(flite_program));
  std::vector<std::string> argv;
  if (flite) {
    argv = {flite_program};
    const std::string name =
        voice.id.empty() ? std::string() : voice.id.substr(flite_prefix.size());
    if (!voice.id.empty()) {
      // The empty name needs its own test because all_of is true for an empty range.
      if (name.empty() || !flite_voice_name(name)) return fail("Choose an installed system voice");
      argv.insert(argv.end(), {"-voice", name});
    }
    argv.insert(argv.end(), {"-o", output});
  } else {
    argv = {espeak_program};
    if (!voice.id.empty()) argv.insert(argv.end(), {"-v", voice.id});
    argv.insert(argv.end(), {"-w", output, "--stdin"});
  }

  if (!voice.id.empty()) {
    const std::string name = flite ? voice.id.substr(flite_prefix.size()) : voice.id;
    auto known = known_system_voice(flite, name);
    if (!known) return fail(std::move(known.error()));
    if (!*known) return fail("Check the installed system voice");
  }

  // The child's output is not piped, so the parent can write the whole text without having to
  // drain anything in between.
  auto child = spawn(argv, true, false);
  if (!child) return fail(std::move(child.error()));
  if (!child->input) {
    (void)wait_for(child->pid);
    return fail("Speech input unavailable");
  }
  const bool written = write_to_pipe(child->input.get(), text);
  // Closing the pipe tells the child that the text is complete. It must come before the wait, or a
  // child reading to the end of its input would never exit.
  child->input.reset();
  auto status = wait_for(child->pid);
  if (!status) return fail(std::move(status.error()));
  // The exit code means something only after a normal exit, hence the order of the tests. A failed
  // write counts as failure even if the child then exits with 0.
  if (!written || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
    return fail("Check the installed system voice");
  }
  auto clip = Clip::read(output);
  if (!clip) return fail(std::move(clip.error()));
  return fragment::Fragment(std::move(*clip), std::nullopt, voice.to_value());
}

std::vector<VoiceChoice> system_voice_choices(std::string_view flite_output,
                                              std::string_view espeak_output) {
  std::vector<VoiceChoice> choices;
  // flite: "Voices available: kal awb ...", all English.
  {
    const std::string text = valid_utf8(flite_output);
    const auto colon = text.find("Voices available:");
    if (colon != std::string::npos) {
      std::istringstream names(text.substr(colon + 17));
      std::string name;
      while (names >> name) {
        if (!flite_voice_name(name)) continue;
        choices.push_back({std::string(flite_prefix) + name, name + " \u00B7 en_US"});
      }
    }
  }
  // espeak-ng: a voice is named by its language, unless another voice file shares that
  // language; then by its file, which espeak-ng also takes and which names it alone.
  {
    const auto voices = espeak_voices(valid_utf8(espeak_output));
    // True when another file has the same language. If "en-gb" is listed for files a and b, the
    // ids become "a" and "b"; a language listed for one file only keeps its language as the id.
    const auto shared = [&](const EspeakVoice& voice) {
      return std::any_of(voices.begin(), voices.end(), [&](const EspeakVoice& other) {
        return other.language == voice.language && other.file != voice.file;
      });
    };
    for (const EspeakVoice& voice : voices) {
      if (voice.language.front() == '-') continue;
      const std::string& id = shared(voice) ? voice.file : voice.language;
      if (id.front() == '-') continue;
      choices.push_back({id, voice.name + " \u00B7 " + voice.language});
    }
  }
  std::stable_sort(choices.begin(), choices.end(),
                   [](const VoiceChoice& a, const VoiceChoice& b) { return a.name < b.name; });
  choices.erase(std::unique(choices.begin(), choices.end()), choices.end());
  return choices;
}

Result<std::vector<VoiceChoice>> system_voices() {
  const bool flite = installed(flite_program);
  const bool espeak = installed(espeak_program);
  // One installed program is enough; the output of the other stays empty and adds no voices.
  if (!flite && !espeak) return fail_os("Start " + std::string(espeak_program), ENOENT);
  std::string flite_output, espeak_output;
  if (flite) {
    auto out = run_for_output({flite_program, "-lv"});
    if (!out) return fail(std::move(out.error()));
    flite_output = std::move(*out);
  }
  if (espeak) {
    auto out = run_for_output({espeak_program, "--voices"});
    if (!out) return fail(std::move(out.error()));
    espeak_output = std::move(*out);
  }
  return system_voice_choices(flite_output, espeak_output);
}

}  // namespace quorvel_audio::voice
