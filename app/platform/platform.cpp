/*
 * Forwards each operating-system request to an installed record of function pointers and answers
 * file queries and folder listings straight from the C library. The record is looked up again at
 * each call, so a swap takes effect from the next one. The per-user folder is built from
 * environment variables read through that record, so swapped ops can redirect it, while the file
 * queries still see the real disk.
 */
#include "app/platform/platform.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

static const PlatformCoreOps* g_core_ops = nullptr;

void platform_set_core_ops(const PlatformCoreOps* ops) { g_core_ops = ops; }

const PlatformCoreOps* platform_core_ops() { return g_core_ops ? g_core_ops : platform_real_core_ops(); }

int platform_current_dir(char* out, size_t cap) { return platform_core_ops()->current_dir(out, cap); }
int platform_set_current_dir(const char* path) { return platform_core_ops()->set_current_dir(path); }
int platform_temp_dir(char* out, size_t cap) { return platform_core_ops()->temp_dir(out, cap); }
int platform_exe_dir(char* out, size_t cap) { return platform_core_ops()->exe_dir(out, cap); }
const char* platform_getenv(const char* name) { return platform_core_ops()->getenv(name); }
int platform_make_dir(const char* path) { return platform_core_ops()->make_dir(path); }
int platform_probe_file(const char* name) { return platform_core_ops()->probe_file(name); }
int platform_has_display() { return platform_core_ops()->has_display(); }
int platform_message_box(int icon, const char* caption, const char* text) {
  return platform_core_ops()->message_box(icon, caption, text);
}
double platform_clock_seconds() { return platform_core_ops()->clock_seconds(); }

int platform_user_dir(char* out, size_t cap) {
  const char* base = platform_getenv("LOCALAPPDATA");
  const char* suffix = "/Wreckhold";
  // LOCALAPPDATA is a Windows variable that is unset here: without the XDG places this system
  // would have no per-user folder, and the settings and profile written there would be lost.
  if (!base || !*base) {
    base = platform_getenv("XDG_DATA_HOME");
    if (!base || !*base) {
      base = platform_getenv("HOME");
      suffix = "/.local/share/Wreckhold";
      if (!base || !*base) return -1;
    }
  }
  // snprintf returns the length it needed without the terminator, so n equal to cap already means
  // a lost character: a 20-character path needs cap 21. On this failure out can hold a cut path.
  int n = std::snprintf(out, cap, "%s%s", base, suffix);
  return (n < 0 || (size_t)n >= cap) ? -1 : 0;
}

int platform_file_exists(const char* path) {
  struct stat st;
  // stat follows symbolic links, so a link to a regular file counts and a dangling link does not.
  return path && *path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

int platform_dir_exists(const char* path) {
  struct stat st;
  return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int platform_path_exists(const char* path) {
  struct stat st;
  return path && *path && stat(path, &st) == 0;
}

int platform_list_dir(const char* folder, std::vector<std::string>* names) {
  names->clear();
  DIR* dir = folder ? opendir(folder) : nullptr;
  if (!dir) return -1;
  while (struct dirent* d = readdir(dir))
    if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0) names->push_back(d->d_name);
  closedir(dir);
  // Bytes compare by value, so "Zoo" comes before "apple".
  std::sort(names->begin(), names->end());
  return 0;
}
