// The fake backend for unit tests: folders, environment, display and clock are set by the
// test, and every message box is recorded instead of shown.
#pragma once
#include "app/platform/platform.h"

#define FAKE_MAX_ENV 32
#define FAKE_MAX_BOXES 16

struct FakeBox {
  int icon;
  char caption[64];
  char text[1024];
};

struct FakePlatform {
  char current_dir[1024];
  char temp_dir[1024];
  char exe_dir[1024];
  char env_names[FAKE_MAX_ENV][64];
  char env_values[FAKE_MAX_ENV][512];
  int env_count;
  int probe_fails;        // probe_file answers -1 when set
  int display;            // has_display answer
  int change_dir_real;    // set_current_dir also changes the process's folder
  double clock;           // clock_seconds answer
  FakeBox boxes[FAKE_MAX_BOXES];
  int box_count;
  int make_dir_count;
};

// Installs the fake backend with a zeroed state and returns it; platform_fake_uninstall
// restores the real backend.
FakePlatform* platform_fake_install();
void platform_fake_uninstall();
FakePlatform* platform_fake_state();
void platform_fake_setenv(const char* name, const char* value);  // null value removes it
