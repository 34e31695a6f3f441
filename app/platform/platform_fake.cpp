/*
 * Answers the core platform calls from one static state that a test fills in, so folders,
 * environment, display and clock are under its control. Installing resets that state, routes the
 * core calls here and has the trace switches reread; uninstalling hands the calls back. Folder
 * changes and creation touch the disk only when change_dir_real is set.
 */
#include "app/platform/platform_fake.h"

#include "common/trace.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

static FakePlatform g_fake;

// An empty text fails like a missing buffer, so a test can make a folder lookup fail by emptying
// its field. "/fake/tmp" needs a cap of 10.
static int fake_copy(char* out, size_t cap, const char* text) {
  size_t n = std::strlen(text);
  if (!out || n + 1 > cap || n == 0) return -1;
  std::memcpy(out, text, n + 1);
  return 0;
}

static int fake_current_dir(char* out, size_t cap) { return fake_copy(out, cap, g_fake.current_dir); }

static int fake_set_current_dir(const char* path) {
  // The real change goes first, so a failure leaves the recorded folder as it was.
  if (g_fake.change_dir_real && chdir(path) != 0) return -1;
  std::snprintf(g_fake.current_dir, sizeof g_fake.current_dir, "%s", path);
  return 0;
}

static int fake_temp_dir(char* out, size_t cap) { return fake_copy(out, cap, g_fake.temp_dir); }
static int fake_exe_dir(char* out, size_t cap) { return fake_copy(out, cap, g_fake.exe_dir); }

// The result points into the fake state, so later changes to the environment can alter the text
// behind it.
static const char* fake_getenv(const char* name) {
  for (int i = 0; i < g_fake.env_count; i++)
    if (std::strcmp(g_fake.env_names[i], name) == 0) return g_fake.env_values[i];
  return nullptr;
}

static int fake_make_dir(const char* path) {
  g_fake.make_dir_count++;
  if (!g_fake.change_dir_real) return 0;
  if (mkdir(path, 0755) == 0) return 0;
  struct stat st;
  // A folder that already exists counts as made; a file of that name does not.
  return (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) ? 0 : -1;
}

static int fake_probe_file(const char*) { return g_fake.probe_fails ? -1 : 0; }
static int fake_has_display() { return g_fake.display; }

static int fake_message_box(int icon, const char* caption, const char* text) {
  // Boxes past the limit are dropped, yet the caller sees the same 0.
  if (g_fake.box_count >= FAKE_MAX_BOXES) return 0;
  FakeBox* b = &g_fake.boxes[g_fake.box_count++];
  b->icon = icon;
  std::snprintf(b->caption, sizeof b->caption, "%s", caption);
  std::snprintf(b->text, sizeof b->text, "%s", text);
  return 0;
}

static double fake_clock_seconds() { return g_fake.clock; }

static const PlatformCoreOps k_fake_core_ops = {
    fake_current_dir, fake_set_current_dir, fake_temp_dir, fake_exe_dir, fake_getenv,
    fake_make_dir,    fake_probe_file,      fake_has_display, fake_message_box, fake_clock_seconds,
};

FakePlatform* platform_fake_install() {
  std::memset(&g_fake, 0, sizeof g_fake);
  std::snprintf(g_fake.current_dir, sizeof g_fake.current_dir, "/fake/work");
  std::snprintf(g_fake.temp_dir, sizeof g_fake.temp_dir, "/fake/tmp");
  std::snprintf(g_fake.exe_dir, sizeof g_fake.exe_dir, "/fake/bin");
  // The backend must be in place before the reread, or the switches could still come from the real
  // environment.
  platform_set_core_ops(&k_fake_core_ops);
  trace_reread();  // the switches come from the fake environment now
  return &g_fake;
}

void platform_fake_uninstall() {
  platform_set_core_ops(nullptr);
  trace_reread();
}

FakePlatform* platform_fake_state() { return &g_fake; }

void platform_fake_setenv(const char* name, const char* value) {
  trace_reread();
  for (int i = 0; i < g_fake.env_count; i++) {
    if (std::strcmp(g_fake.env_names[i], name) != 0) continue;
    if (value) {
      std::snprintf(g_fake.env_values[i], sizeof g_fake.env_values[i], "%s", value);
    } else {
      // The last entry fills the gap, so the order is not kept: removing entry 0 of 3 moves entry
      // 2 to the front. Removing the last entry copies it onto itself, which memmove allows.
      g_fake.env_count--;
      std::memmove(g_fake.env_names[i], g_fake.env_names[g_fake.env_count], sizeof g_fake.env_names[i]);
      std::memmove(g_fake.env_values[i], g_fake.env_values[g_fake.env_count], sizeof g_fake.env_values[i]);
    }
    return;
  }
  if (!value || g_fake.env_count >= FAKE_MAX_ENV) return;
  // The sizes 64 and 512 repeat the array bounds in FakePlatform and must change with them.
  std::snprintf(g_fake.env_names[g_fake.env_count], 64, "%s", name);
  std::snprintf(g_fake.env_values[g_fake.env_count], 512, "%s", value);
  g_fake.env_count++;
}
