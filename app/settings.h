// Start-up settings: built-in defaults, "gorvath.cfg", GORVATH_<KEY> environment
// overrides and the settings options of the command line, in that order.
#pragma once
#include <cstddef>

#define SETTINGS_FILE "gorvath.cfg"
#define SETTINGS_WII_DATA_SIZE 512
#define SETTINGS_LANGUAGE_COUNT 8
#define SETTINGS_SMAA_LEVELS 5
#define SETTINGS_LINE_MAX 1023  // characters of a settings-file line that are read

struct Settings {
  int width;
  int height;
  int fullscreen;
  int vsync;
  int ao;
  float ao_radius;
  int aniso;
  int mips;
  int smaa;
  int msaa;
  int profile_autoload;
  int language;
  int four_players;
  char wii_data[SETTINGS_WII_DATA_SIZE];
};

// The settings options of the command line, in the same record: -1 (ao_radius -1.0, wii_data
// empty) means not given.
typedef Settings SettingsOverrides;

struct WindowState;

void options_init(SettingsOverrides* o);
// 1 when argv[*index] is a settings option (the index is advanced past its value), else 0.
int options_parse_arg(SettingsOverrides* o, int argc, char** argv, int* index);

void settings_defaults(Settings* s);
// Fills the record: defaults, then "gorvath.cfg" (only when read_file), environment, overrides.
void settings_load(Settings* s, const SettingsOverrides* o, int read_file);
// Reads the settings file at `path` over the record; -1 when it does not open.
int settings_read_file(Settings* s, const char* path);
// 1 when the key is one of the thirteen (also when its value was refused), else 0.
int settings_set_key(Settings* s, const char* key, const char* value);
// Writes one key into a settings file, keeping every other line; 0 or -1.
int settings_write_key(const char* path, const char* key, const char* value);
// Writes the eight keys the options screens change; 0 or -1.
int settings_save(const Settings* s, const char* path);
const char* settings_language_name(int index);
const char* settings_smaa_name(int level);
// Rounding rules shared by the keys, the options and the options screens.
int settings_round_aniso(int n);
int settings_round_msaa(int n);

// Graphics operations that need the window (settings_graphics.cpp).
void settings_apply(Settings* s, WindowState* w);
void settings_print_graphics(const Settings* s);
int settings_hotkeys(Settings* s, WindowState* w);
void settings_describe(const Settings* s, char* out, size_t cap);
void settings_apply_from_menu(Settings* s, WindowState* w, const Settings* chosen);
