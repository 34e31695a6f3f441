// The real dialog backend: zenity started with fork/exec and a fixed argument list.
#include "app/platform/platform_dialog.h"

#include "app/platform/platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Null stands for the real backend, so dialogs work before any set call. The pointer is kept as
// given, with no copy of the table, so an installed table must stay alive while it is in use.
static const PlatformDialogOps* g_dialog_ops = nullptr;

void platform_set_dialog_ops(const PlatformDialogOps* ops) { g_dialog_ops = ops; }

const PlatformDialogOps* platform_dialog_ops() { return g_dialog_ops ? g_dialog_ops : platform_real_dialog_ops(); }

int platform_question(int buttons, const char* caption, const char* text) {
  return platform_dialog_ops()->question(buttons, caption, text);
}

int platform_open_file_dialog(const char* title, const PlatformFileFilter* filters, int filter_count, char* out,
                              size_t cap) {
  return platform_dialog_ops()->open_file(title, filters, filter_count, out, cap);
}

int platform_pick_folder(const char* title, char* out, size_t cap) {
  return platform_dialog_ops()->pick_folder(title, out, cap);
}

// The full path of zenity on the PATH, or the empty text.
static std::string find_zenity() {
  // Entries are tried from left to right and the first executable match wins. Empty entries are
  // skipped: "/usr/bin::/bin" tries /usr/bin/zenity, then /bin/zenity. The last entry sets `end`
  // to the size, so `start` moves past it and the loop ends.
  const char* path = std::getenv("PATH");
  if (!path || !*path) return std::string();
  std::string p(path);
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    if (end > start) {
      std::string candidate = p.substr(start, end - start) + "/zenity";
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return std::string();
}

// Runs zenity with `args` and collects what it prints. Its exit status, or -1 when it could not
// be started (no display, no zenity, no process).
static int run_zenity(const std::vector<std::string>& args, std::string* output) {
  if (!platform_has_display()) return -1;
  std::string program = find_zenity();
  if (program.empty()) return -1;
  std::vector<char*> argv;
  // The pointers borrow the text of `program` and `args`, so neither may change before execv. The
  // list is built before the fork, which leaves the child only system calls to make.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int pipe_fds[2];
  // Close-on-exec keeps both pipe ends out of zenity; the copy dup2 makes as descriptor 1 does not
  // carry the flag and survives the exec.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return -1;
  }
  if (pid == 0) {
    // Zenity's warnings go to /dev/null instead of the program's own stderr.
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      dup2(null_fd, 0);
      dup2(null_fd, 2);
    }
    dup2(pipe_fds[1], 1);
    execv(argv[0], argv.data());
    // Reached only when execv failed. _exit skips the exit handlers and stdio buffers inherited
    // from the parent; 127 is turned into -1 below.
    _exit(127);
  }
  // The parent must drop its write end, or read would never report the end of the output.
  close(pipe_fds[1]);
  char buf[1024];
  for (;;) {
    ssize_t n = read(pipe_fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Reading goes on after the limit, so zenity cannot block on a full pipe; the surplus is
    // dropped. The limit is tested before the append, so the text can pass 8192 bytes by less than
    // one buffer.
    if (output && output->size() < PLATFORM_DIALOG_PATH_MAX * 2) output->append(buf, (size_t)n);
  }
  close(pipe_fds[0]);
  int status = 0;
  // Waiting also reaps the child, which would otherwise stay a zombie; a signal that interrupts
  // the wait only repeats it.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A zenity ended by a signal has no exit status and counts as a failure, not as Cancel.
  if (!WIFEXITED(status)) return -1;
  int code = WEXITSTATUS(status);
  return code == 127 ? -1 : code;
}

// zenity exit 0 is OK or a choice, 1 is Cancel or a closed window; anything else is a failure.
static int zenity_result(int code) { return code == 0 ? 1 : code == 1 ? 0 : -1; }

// Zenity ends the path with a newline, which is stripped first. An empty path, or one that does
// not fit with its NUL, gives -1 and leaves `out` untouched: "/a\n" needs a cap of 3.
static int copy_chosen(const std::string& output, char* out, size_t cap) {
  std::string path = output;
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
  if (path.empty() || path.size() + 1 > cap) return -1;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return 1;
}

static int real_question(int buttons, const char* caption, const char* text) {
  bool yes_no = buttons == PLATFORM_QUESTION_YES_NO;
  // Each argument reaches zenity as it stands, with no shell between, so quotes and spaces need no
  // escaping; --no-markup keeps "<" and "&" in the text literal.
  std::vector<std::string> args = {"--question", "--no-markup", std::string("--title=") + caption,
                                   std::string("--text=") + text,
                                   std::string("--ok-label=") + (yes_no ? "Yes" : "OK"),
                                   std::string("--cancel-label=") + (yes_no ? "No" : "Cancel")};
  int code = run_zenity(args, nullptr);
  return code < 0 ? -1 : zenity_result(code);
}

static int real_open_file(const char* title, const PlatformFileFilter* filters, int filter_count, char* out,
                          size_t cap) {
  std::vector<std::string> args = {"--file-selection", std::string("--title=") + title};
  for (int i = 0; i < filter_count; i++) {
    // zenity's filter is "label | pattern pattern"; "*.*" means every file here.
    std::string patterns;
    std::string p = filters[i].patterns;
    size_t start = 0;
    // Turns the ";" list into zenity's blank-separated one and drops empty parts: "*.dds;*.*"
    // becomes "*.dds *".
    while (start <= p.size()) {
      size_t end = p.find(';', start);
      if (end == std::string::npos) end = p.size();
      std::string one = p.substr(start, end - start);
      if (!one.empty()) {
        if (!patterns.empty()) patterns += ' ';
        // As a glob, "*.*" would hide names without a dot.
        patterns += one == "*.*" ? std::string(1, '*') : one;
      }
      start = end + 1;
    }
    args.push_back(std::string("--file-filter=") + filters[i].label + " | " + patterns);
  }
  std::string output;
  int code = run_zenity(args, &output);
  if (code < 0) return -1;
  int result = zenity_result(code);
  // Only a choice writes to `out`; Cancel returns 0 and a failure -1.
  return result == 1 ? copy_chosen(output, out, cap) : result;
}

static int real_pick_folder(const char* title, char* out, size_t cap) {
  std::vector<std::string> args = {"--file-selection", "--directory", std::string("--title=") + title};
  std::string output;
  int code = run_zenity(args, &output);
  if (code < 0) return -1;
  int result = zenity_result(code);
  return result == 1 ? copy_chosen(output, out, cap) : result;
}

// The entries follow the field order of PlatformDialogOps.
static const PlatformDialogOps k_real_dialog_ops = {real_question, real_open_file, real_pick_folder};

const PlatformDialogOps* platform_real_dialog_ops() { return &k_real_dialog_ops; }
