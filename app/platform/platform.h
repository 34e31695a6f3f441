// The platform layer: the few operating-system services the portable code needs.
// Each area is a record of function pointers; the real backend (SDL2 and Linux) is
// installed by default and tests swap in the fake backend (platform_fake.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum PlatformBoxIcon { PLATFORM_BOX_WARNING = 0, PLATFORM_BOX_ERROR = 1, PLATFORM_BOX_QUESTION = 2 };

// Files, folders, environment and message boxes.
struct PlatformCoreOps {
  int (*current_dir)(char* out, size_t cap);          // 0 or -1
  int (*set_current_dir)(const char* path);           // 0 or -1
  int (*temp_dir)(char* out, size_t cap);             // 0 or -1
  int (*exe_dir)(char* out, size_t cap);              // 0 or -1
  const char* (*getenv)(const char* name);            // null when unset
  int (*make_dir)(const char* path);                  // 0 when made or already there
  int (*probe_file)(const char* name);                // create exclusively in the current folder and delete; 0 or -1
  int (*has_display)(void);                           // 1 when a box or window can be shown
  int (*message_box)(int icon, const char* caption, const char* text);  // 0 shown, -1 not shown
  double (*clock_seconds)(void);                      // monotonic seconds
};

void platform_set_core_ops(const PlatformCoreOps* ops);  // null restores the real backend
const PlatformCoreOps* platform_core_ops();
const PlatformCoreOps* platform_real_core_ops();

int platform_current_dir(char* out, size_t cap);
int platform_set_current_dir(const char* path);
int platform_temp_dir(char* out, size_t cap);
int platform_exe_dir(char* out, size_t cap);
const char* platform_getenv(const char* name);
int platform_make_dir(const char* path);
int platform_probe_file(const char* name);
int platform_has_display();
int platform_message_box(int icon, const char* caption, const char* text);
double platform_clock_seconds();

// The per-user folder: $LOCALAPPDATA/Wreckhold, else $XDG_DATA_HOME/Wreckhold,
// else ~/.local/share/Wreckhold. 0, or -1 when no base folder is known or it does not fit.
int platform_user_dir(char* out, size_t cap);

// Plain file queries through the C library (not part of the swappable ops).
int platform_file_exists(const char* path);  // 1 for a regular file
int platform_dir_exists(const char* path);   // 1 for a folder
int platform_path_exists(const char* path);  // 1 for anything
// The names of a folder's entries but "." and "..", sorted by their bytes, so that a scan does
// not depend on the order the system lists them in. 0, or -1 (names empty) when it does not open.
int platform_list_dir(const char* folder, std::vector<std::string>* names);
