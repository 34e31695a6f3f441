// The real backend: SDL2 for boxes and displays, POSIX for files and folders.
#include "app/platform/platform.h"

#include <SDL2/SDL.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The terminator counts against cap, so a seven-character text needs a cap of at least 8. Text
// that does not fit gives -1 and leaves out untouched, so a caller never gets a shortened path.
static int copy_out(char* out, size_t cap, const char* text) {
  size_t n = std::strlen(text);
  if (!out || n + 1 > cap) return -1;
  std::memcpy(out, text, n + 1);
  return 0;
}

static int real_current_dir(char* out, size_t cap) { return (out && getcwd(out, cap)) ? 0 : -1; }

static int real_set_current_dir(const char* path) { return chdir(path) == 0 ? 0 : -1; }

static int real_temp_dir(char* out, size_t cap) {
  const char* t = std::getenv("TMPDIR");
  if (!t || !*t) t = "/tmp";
  return copy_out(out, cap, t);
}

static int real_exe_dir(char* out, size_t cap) {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return -1;
  // readlink adds no terminator, which is why the call above keeps one byte of buf back for it.
  buf[n] = 0;
  char* slash = std::strrchr(buf, '/');
  if (!slash) return -1;
  // A program directly under the root, such as /game, keeps its slash and gives "/" instead of an
  // empty string; /opt/game gives /opt.
  if (slash == buf) slash[1] = 0; else *slash = 0;
  return copy_out(out, cap, buf);
}

static const char* real_getenv(const char* name) { return std::getenv(name); }

static int real_make_dir(const char* path) {
  if (mkdir(path, 0755) == 0) return 0;
  struct stat st;
  // EEXIST is also reported when a plain file has the name, so only an existing directory counts
  // as success. errno is tested before stat, which could overwrite it.
  return (errno == EEXIST && stat(path, &st) == 0 && S_ISDIR(st.st_mode)) ? 0 : -1;
}

// Shows that a file can be created by creating one and removing it again. O_EXCL makes sure the
// file opened is a new one.
static int real_probe_file(const char* name) {
  int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    // A stale probe from an earlier run: replace it like a create-always would.
    if (errno != EEXIST || unlink(name) != 0) return -1;
    fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
  }
  close(fd);
  unlink(name);
  return 0;
}

static int real_has_display() {
  const char* drv = std::getenv("SDL_VIDEODRIVER");
  // These SDL drivers show nothing on a screen, so they count as no display even when DISPLAY is
  // set.
  if (drv && (std::strcmp(drv, "offscreen") == 0 || std::strcmp(drv, "dummy") == 0)) return 0;
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

static int real_message_box(int icon, const char* caption, const char* text) {
  if (!real_has_display()) return -1;
  Uint32 flags = icon == PLATFORM_BOX_ERROR ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_WARNING;
  return SDL_ShowSimpleMessageBox(flags, caption, text, nullptr) == 0 ? 0 : -1;
}

static double real_clock_seconds() {
  struct timespec ts;
  // The monotonic clock is not moved by changes to the system time; its start is arbitrary, so
  // only differences between two readings mean anything.
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// Filled by position: the entries must stay in the order of the members of PlatformCoreOps.
static const PlatformCoreOps k_real_core_ops = {
    real_current_dir, real_set_current_dir, real_temp_dir, real_exe_dir, real_getenv,
    real_make_dir,    real_probe_file,      real_has_display, real_message_box, real_clock_seconds,
};

const PlatformCoreOps* platform_real_core_ops() { return &k_real_core_ops; }
