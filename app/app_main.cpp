#include "app/app_main.h"

#include "app/autoplay.h"
#include "app/autoplay_driver.h"
#include "app/cmdline.h"
#include "app/game_record.h"
#include "monster/move_log.h"
#include "app/gamedata.h"
#include "app/effect_callbacks.h"
#include "app/main_loop.h"
#include "app/move_log_reader.h"
#include "app/pads.h"
#include "common/text_number.h"
#include "common/rng.h"
#include "audio/mixer.h"
#include "building/building.h"
#include "audio/music.h"
#include "audio/sound_bank.h"
#include "render/fx/effect_library.h"
#include "render/texture_pack.h"
#include "render/fx/effect_manager.h"
#include "app/window.h"
#include "app/platform/platform.h"
#include "app/replay.h"
#include "app/scripted_input.h"
#include "app/session.h"
#include "shell/profile.h"
#include "shell/profile_file.h"
#include "shell/profile_progress.h"
#include "app/settings.h"
#include "render/renderer.h"
#include "common/trace.h"
#include "world/characters.h"
#include "world/world.h"
#include "world/world_files.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

int g_app_headless = 0;
int g_app_user_told = 0;
int g_app_log_redirected = 0;
int g_app_is_gui = 0;

#define APP_MESSAGE_SIZE 1024

// The terminal's standard error, kept when the windowed program sends its output to the log
// file (-1 otherwise), and that file's full path: start-up failures are written to both.
static int g_terminal_fd = -1;
static char g_log_path[1100] = "gorvath.log";

// One line to the kept terminal, when there is one.
static void tell_terminal(const char* text) {
  if (g_terminal_fd < 0) return;
  const size_t n = std::strlen(text);
  if (write(g_terminal_fd, text, n) != (ssize_t)n) return;  // a closed terminal is no one to tell
  if (write(g_terminal_fd, "\n", 1) != 1) return;
}

void app_report_problem(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  tell_terminal(text);
  if (g_app_headless) return;
  if (platform_message_box(PLATFORM_BOX_WARNING, "Wreckhold", text) == 0) g_app_user_told = 1;
}

static void report(const char* fmt, ...) {
  char msg[APP_MESSAGE_SIZE];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(msg, sizeof msg, fmt, ap);
  va_end(ap);
  app_report_problem(msg);
}

// Creates a folder and its missing parents; 0 when it exists afterwards.
static int make_dirs(const char* path) {
  char buf[1024];
  if (std::snprintf(buf, sizeof buf, "%s", path) >= (int)sizeof buf) return -1;
  for (char* p = buf + 1; *p; p++) {
    if (*p != '/') continue;
    *p = 0;
    platform_make_dir(buf);
    *p = '/';
  }
  return platform_make_dir(buf);
}

// Started without arguments: stay in a writable folder outside the temporary folder,
// else move to the per-user folder.
static void choose_working_folder() {
  char cur[260], tmp[260];
  bool in_temp = false;
  if (platform_current_dir(cur, sizeof cur) == 0 && platform_temp_dir(tmp, sizeof tmp) == 0) {
    size_t cl = std::strlen(cur), tl = std::strlen(tmp);
    if (tl > 0 && tmp[tl - 1] != '/' && tl < 258) {
      tmp[tl++] = '/';
      tmp[tl] = 0;
    }
    if (cl >= 1 && cl <= 259 && tl >= 4 && tl <= 259) {
      if (cur[cl - 1] != '/' && cl < 259) {
        cur[cl++] = '/';
        cur[cl] = 0;
      }
      in_temp = cl >= tl && strncasecmp(cur, tmp, tl) == 0;
    }
  }
  if (!in_temp && platform_probe_file("gorvath.tmp") == 0) return;
  char user[260];
  if (platform_user_dir(user, sizeof user) != 0) return;
  make_dirs(user);
  platform_set_current_dir(user);
}

static void redirect_to_log() {
  FILE* f = std::fopen("gorvath.log", "w");
  if (!f) return;
  std::fclose(f);
  char folder[1024];
  if (platform_current_dir(folder, sizeof folder) == 0)
    std::snprintf(g_log_path, sizeof g_log_path, "%s%sgorvath.log", folder,
                  folder[0] && folder[std::strlen(folder) - 1] == '/' ? "" : "/");
  g_terminal_fd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  static char out_buffer[1024];
  if (std::freopen("gorvath.log", "a", stdout)) setvbuf(stdout, out_buffer, _IOLBF, sizeof out_buffer);
  if (std::freopen("gorvath.log", "a", stderr)) setvbuf(stderr, nullptr, _IONBF, 0);
  g_app_log_redirected = 1;
}

int app_gui_entry(int argc, char** argv) {
  g_app_is_gui = 1;
  if (argc <= 1) choose_working_folder();
  if (!platform_getenv("GORVATH_CONSOLE") && !cmdline_has_shot_word(argc, argv)) redirect_to_log();
  int result = app_main(argc, argv);
  std::fflush(stdout);
  if (result != 0 && g_terminal_fd >= 0) {
    char line[1200];
    std::snprintf(line, sizeof line, "Wreckhold could not start: %s says why.", g_log_path);
    tell_terminal(line);
  }
  if (result != 0 && !g_app_headless && !g_app_user_told) {
    platform_message_box(PLATFORM_BOX_ERROR, "Wreckhold",
                         g_app_log_redirected ? "Wreckhold could not start. gorvath.log (beside gorvath.cfg) says why."
                                              : "Wreckhold could not start.");
  }
  return result;
}

// Settings language to the game language of the string tables; the European release
// uses the British column for japanese, english, dutch and portuguese.
static int game_language_from_settings(int settings_language, int region) {
  static const int table[SETTINGS_LANGUAGE_COUNT] = {2, 0, 3, 6, 4, 5, 0, 0};
  if (settings_language < 0 || settings_language >= SETTINGS_LANGUAGE_COUNT) settings_language = 1;
  int lang = table[settings_language];
  if (region == 1 && (settings_language == 0 || settings_language == 1 || settings_language == 6 ||
                      settings_language == 7))
    lang = 1;
  return lang;
}

static const char k_no_game_data[] =
    "Found no game data: no GORVATH.VOL, nor a disc image (.iso) with it, in %s.\n"
    "Pass the path to GORVATH.VOL or to the game's disc image, or set GORVATH_VOL.";

// Adds the extracted Wii files to the archive and reads their roster and city list.
static void add_wii_data(GameRecord* g, const char* folder) {
  uint32_t files = archive_add_wii_data(&g->play.archive, folder);
  if (files != 0)
    std::printf("wii data: %s, %u files\n", folder, files);
  else
    std::printf("wii data: %s holds no Game folder (nor DATA/files/Game): not used\n", folder);
  if (archive_find(&g->play.archive, "Dallas.bdp")) g->extra_city_count = 1;
  if (files == 0) return;
  uint32_t size = 0;
  uint8_t* buffer = archive_read(&g->play.archive, "ShellData.bdg", &size);
  if (!buffer) return;
  if (bundle_open(&g->wii_shell_bundle, buffer, size) != 0) {
    std::free(buffer);
    return;
  }
  if (props_bind(&g->wii_shell_props, &g->wii_shell_bundle) != 0) {
    bundle_close(&g->wii_shell_bundle);  // a bundle without property data frees its buffer
    g->wii_shell_props = PropertyData{};
    return;
  }
  roster_load(&g->play.wii_roster, props_find_set_by_name(&g->wii_shell_props, "MonsterData"));
  PropertySet cities = props_find_set_by_name(&g->wii_shell_props, "CityData");
  g->wii_city_count = 0;
  for (int i = 0; i < GAME_MAX_WII_CITIES && cities.offset; i++) {
    char key[16];
    std::snprintf(key, sizeof key, "City%d", i);
    PropertySet city = props_find_set(cities, key);
    const char* name = city.offset ? props_find_string(city, "City") : nullptr;
    if (!name) break;
    g->wii_city_names[g->wii_city_count++] = name;
  }
  if (g->play.wii_roster.count > 0)
    std::printf("wii data: the roster of %d monsters, %d cities\n", g->play.wii_roster.count, g->wii_city_count);
}

// Reads one archive file into a bundle with its label; 1 when it opened.
static int open_bundle(GameRecord* g, const char* name, Bundle* bundle, const char* label) {
  uint32_t size = 0;
  uint8_t* buffer = archive_read(&g->play.archive, name, &size);
  int ok = buffer && bundle_open(bundle, buffer, size) == 0;
  if (buffer && !ok) std::free(buffer);
  bundle->dump_label = label;  // the label is set whether or not the file opened
  return ok;
}

// The effect and GUI bundles, and the extra loose (Wii) ones when there are loose files.
static void load_bundles(GameRecord* g) {
  g->fx_bundle_ok = open_bundle(g, "fx.bdp", &g->fx_bundle, "fx");
  if (archive_find(&g->play.archive, "WorldGui.bdp") && archive_find(&g->play.archive, "CommonGUI.bdp")) {
    g->gui_ok = open_bundle(g, "WorldGui.bdp", &g->world_gui_bundle, "GUI") &&
                open_bundle(g, "CommonGUI.bdp", &g->common_gui_bundle, "GUI");
  }
  if (g->play.archive.loose_count == 0) return;
  static const char* const names[GAME_EXTRA_BUNDLES] = {"fx.bdg", "WorldGui.bdg", "CommonGUI.bdg"};
  static const char* const labels[GAME_EXTRA_BUNDLES] = {"fx", "GUI", "GUI"};
  for (int i = 0; i < GAME_EXTRA_BUNDLES; i++)
    g->extra_opened[i] = open_bundle(g, names[i], &g->extra_bundles[i], labels[i]);
}

// The effect library and the game's effect manager, then the first effect shapes decoded.
static void load_effects(GameRecord* g, const char* data_path) {
  if (!g->fx_bundle_ok) return;
  // The game-data path is kept only with effects: without it the front-end makes no effect
  // library for its screens either.
  size_t path_length = std::strlen(data_path);
  if (path_length >= sizeof g->game_data_path) path_length = sizeof g->game_data_path - 1;
  std::memcpy(g->game_data_path, data_path, path_length);  // a longer path is cut to fit
  g->game_data_path[path_length] = 0;
  const Bundle* banks[2] = {&g->fx_bundle, &g->extra_bundles[0]};
  g->effect_library = fxlib_load(g->game_data_path, banks, g->extra_opened[0] ? 2 : 1);
  if (!g->effect_library) return;
  EffectManager* fx = g->play.world.effect_manager = fx_runtime_new(g->effect_library);
  fx_set_timestep(fx, sim_get_step_time());
  fx_set_shake_callback(fx, fx_cb_camera_shake, g);
  fx_set_sound_callback(fx, fx_cb_sound, g);
  int shapes = fxlib_shape_count(g->effect_library);
  for (int i = 0; i < shapes && i < GAME_EFFECT_SHAPE_GROUPS; i++) {
    const BundleItem* parts[GAME_EFFECT_SHAPE_PARTS];
    int n = fxlib_shape_parts(g->effect_library, i, parts, GAME_EFFECT_SHAPE_PARTS);
    for (int k = 0; k < n && k < GAME_EFFECT_SHAPE_PARTS; k++) {
      SceneMesh* e = &g->effect_shapes[i][g->effect_shape_counts[i]];
      if (shape_decode(parts[k], &e->list) != 0) continue;
      e->bundle = fxlib_shape_bundle(g->effect_library, i);
      g->effect_shape_counts[i]++;
    }
  }
}

// The index of a character name in the character list (letter case ignored), or -1.
static int find_character(const GameRecord* g, const char* name) {
  for (uint32_t k = 0; name && k < g->play.character_count && k < GAME_MAX_CHARACTERS; k++)
    if (g->play.character_names[k] && strcasecmp(g->play.character_names[k], name) == 0) return (int)k;
  return -1;
}

// A --monster name that is no character: one line naming it and the monster used instead.
static void tell_unknown_monster(const GameRecord* g, int player, const char* name, int used) {
  char known[256] = "it has none";
  size_t at = 0;
  for (uint32_t k = 0; k < g->play.character_count && k < GAME_MAX_CHARACTERS && at + 1 < sizeof known; k++) {
    int n = std::snprintf(known + at, sizeof known - at, "%s%s", k ? ", " : "", g->play.character_names[k]);
    if (n < 0) break;
    at += (size_t)n < sizeof known - at ? (size_t)n : sizeof known - at - 1;
  }
  char option[16] = "--monster";
  if (player > 0) std::snprintf(option, sizeof option, "--monster%d", player + 1);
  if (used >= 0)
    std::printf("%s %s is none of the game's monsters (%s): %s instead\n", option, name, known,
                g->play.character_names[used]);
  else
    std::printf("%s %s is none of the game's monsters (%s): no monster instead%s\n", option, name, known,
                player == 0 ? " (the free camera)" : "");
}

// A later player left without a monster plays player 1's, as a game started from the front-end
// fills it: an empty slot would shift the monster rows of the players after it.
static void fill_from_player_1(int players, int out[4]) {
  for (int p = 1; p < players && p < 4; p++)
    if (out[p] == -1) out[p] = out[0];
}

// Each player's monster: its --monster name in the character list, else (for an autoplay
// run, a later player or a game of several players) the first default monster found that no
// earlier player has; a later player left without one plays player 1's. Player 1 of a
// single-player run without a name keeps -1. A name that is no character is told.
static void choose_monsters(const GameRecord* g, const CommandLine* cl, int players, int out[4]) {
  for (int p = 0; p < players && p < 4; p++) {
    out[p] = find_character(g, cl->monster_names[p]);
    if (out[p] == -1 && (cl->autoplay || p != 0 || players >= 2)) {
      for (int d = 0; d < 4 && out[p] == -1; d++) {
        const int index = find_character(g, k_default_monsters[d]);
        if (index < 0) continue;
        int taken = 0;
        for (int q = 0; q < p; q++) taken |= out[q] == index;
        if (!taken) out[p] = index;
      }
    }
  }
  fill_from_player_1(players, out);
  for (int p = 0; p < players && p < 4; p++) {
    const char* name = cl->monster_names[p];
    if (name && find_character(g, name) < 0) tell_unknown_monster(g, p, name, out[p]);
  }
}

static void remember_profile_name(GameRecord* g, const char* name) {
  size_t n = strnlen(name, sizeof g->frontend_profile_name - 1);  // at most 15 characters
  std::memcpy(g->frontend_profile_name, name, n);
  g->frontend_profile_name[n] = 0;
  g->profile_name_flag = 1;
}

// The name field of a profile file that does not check: the 16 bytes at offset 48 of its first
// 80, when they hold a printable name; else "Profile".
static const char* damaged_profile_name(const char* path, char name[16]) {
  uint8_t head[80];
  FILE* f = std::fopen(path, "rb");
  const size_t n = f ? std::fread(head, 1, sizeof head, f) : 0;
  if (f) std::fclose(f);
  if (n != sizeof head) return "Profile";
  std::memcpy(name, head + 48, 15);
  name[15] = 0;
  if (!name[0]) return "Profile";
  for (const char* c = name; *c; c++)
    if (*c < 32 || *c > 126) return "Profile";
  return name;
}

// The profile at launch: defaults, then the save file when the run uses one.
static void load_profile(GameRecord* g, const CommandLine* cl, const Settings* settings) {
  char name[16];
  session_reset_profile_roster(g);
  g->play.profile_in_use = cl->profile_path != nullptr || !cl->shot_file;
  g->profile_autoload = settings->profile_autoload;
  g->four_players = settings->four_players;
  if (!cl->new_profile && g->play.profile_in_use) {
    int r = profile_load(&g->profile, g->profile_path);
    if (r > 0) {
      std::printf("profile %s\n", g->profile_path);
      remember_profile_name(g, g->profile.saved.name);
      if (g->frontend_mode && !g->profile_autoload) {
        session_reset_profile_roster(g);
      } else if (g->frontend_mode) {
        g->profile.autoload = g->profile.saved_flag = g->profile.on_file = g->profile.prompt_done = 1;
        profile_sync_progress(&g->profile);
        std::printf("profile %s loaded at launch (profile_autoload)\n", g->frontend_profile_name);
      } else {
        g->profile.autoload = g->profile.saved_flag = 1;
      }
    } else if (r == 0) {
      // A file that does not check: the front-end shows the name it holds (else "Profile") as a
      // save file found, and the profile starts anew.
      std::printf("profile %s could not be read (it is no profile file, or a damaged one)\n", g->profile_path);
      remember_profile_name(g, damaged_profile_name(g->profile_path, name));
      session_reset_profile_roster(g);
    }
  }
  profile_sync_progress(&g->profile);
}

// "--cheat": six-character codes, each optionally followed by ",".
static void apply_cheats(GameRecord* g, const char* text) {
  if (!text) return;
  while (*text) {
    char code[7] = {};
    std::strncpy(code, text, 6);
    if (profile_apply_cheat_code(&g->profile, code) == 0) std::printf("no cheat %s\n", code);
    if (std::strlen(text) < 7) break;
    text += 6;
    if (*text == ',') text++;
  }
}

// The run's start-up state shared by its phases.
struct StartUp {
  Settings settings;
  SettingsOverrides overrides;
  CommandLine cl;
  WindowState window;
  const char* data_path;
  const char* city_word;
  const char* block_word;
  int block;  // 1-based block number asked for
  AutoplayDriver driver;  // the autoplay menu driver's wanted values
};

// Numbers of the command line outside their option's range: each is clamped, and one line
// says what the run uses instead.
static void tell_clamped_numbers(const CommandLine* cl) {
  const int players = cl->player_count < 1 ? 1 : cl->player_count > 4 ? 4 : cl->player_count;
  if (players != cl->player_count)
    std::printf("--players %d is outside 1 to 4: %d instead\n", cl->player_count, players);
  // The harness and the self-running cheat make every player a computer player whatever the count.
  if (!cl->autoplay && (cl->bot_count < 0 || cl->bot_count > players - 1))
    std::printf("--bots %d is outside 0 to %d (all but player 1 of %d): %d instead\n", cl->bot_count, players - 1,
                players, cl->bot_count < 0 ? 0 : players - 1);
  if (cl->language_refused)
    std::printf("--lang %s is outside 0 to %d: the settings' language instead\n", cl->language_refused,
                GAME_LANGUAGE_COUNT - 1);
}

// The harness's limits below 0: each takes its default (as 0 does), and one line says so.
static void tell_negative_limits(CommandLine* cl) {
  struct Whole {
    const char* option;
    int* value;
    const char* instead;
  };
  const Whole wholes[] = {{"--ap-blocks", &cl->ap_blocks, "no block limit"},
                          {"--ap-cities", &cl->ap_cities, "no city limit"},
                          {"--ap-demos", &cl->ap_demos, "0"}};
  for (const Whole& w : wholes)
    if (*w.value < 0) {
      std::printf("%s %d is below 0: %s instead\n", w.option, *w.value, w.instead);
      *w.value = 0;
    }
  struct Fraction {
    const char* option;
    double* value;
    double instead;
  };
  const Fraction fractions[] = {{"--ap-minutes", &cl->ap_minutes, AUTOPLAY_DEFAULT_MINUTES},
                                {"--ap-stuck", &cl->ap_stuck, AUTOPLAY_DEFAULT_STUCK_SECONDS},
                                {"--ap-block-time", &cl->ap_block_time, AUTOPLAY_DEFAULT_BLOCK_SECONDS}};
  for (const Fraction& f : fractions)
    if (*f.value < 0.0) {
      std::printf("%s %g is below 0: %g instead\n", f.option, *f.value, f.instead);
      *f.value = 0.0;
    }
}

// Options: the command line, "gorvath.cfg" with its environment overrides, and the run's
// flags in the game record. Ends with the settings loaded. 0, or the exit code 2 when the script
// holds a word that is no command (told).
static int start_options(GameRecord* g, StartUp* s, int argc, char** argv) {
  const CommandLine* cl = &s->cl;
  g->play.effects_volume = g->play.music_volume = g->play.music_volume2 = 1.0f;
  g->card_free_space = -1;
  g->play.language = -1;
  g->play.world.left_block = -1;
  g->play.world.block_change_request = -1;
  options_init(&s->overrides);

  cmdline_parse(&s->cl, &s->overrides, argc, argv);
  g_app_headless = cl->shot_file != nullptr;
  char bad[SCRIPT_NAME_SIZE];
  const int script_fault = script_check(cl->script, bad, sizeof bad);
  if (script_fault == 1) {
    report("script: unknown command %s", bad);
    return 2;
  }
  if (script_fault == 2) {
    report("script: menu %s names no menu action (%s)", bad, script_menu_words());
    return 2;
  }
  if (script_fault == 3) {
    report("script: %s", bad);
    return 2;
  }
  tell_clamped_numbers(cl);
  tell_negative_limits(&s->cl);
  g->frontend_mode = cmdline_frontend_mode(cl, g_app_is_gui);
  g->fog_flag = !cl->nofog;
  g->play.no_hud = cl->nohud;
  g->play.results_auto_advance = g_app_headless;
  g->card_free_space = cl->card_free_kb;
  g->profile_path = cl->profile_path ? cl->profile_path : "gorvath_profile.bin";
  g->play.game_type = cl->game_type;
  g->dump_textures = cl->dumptex;
  texpack_set_dump(g->dump_textures);
  if (cl->language >= 0) g->play.language = cl->language;

  if (cl->movelog_path) {
    // A move log that cannot be opened: the run goes on without one and ends with exit code 1.
    g->move_log = std::fopen(cl->movelog_path, "w");
    if (!g->move_log) std::fprintf(stderr, "cannot write %s: %s\n", cl->movelog_path, std::strerror(errno));
    move_log_open(g->move_log, 0, 0, cl->movelog_path);
  }
  settings_load(&s->settings, &s->overrides, cl->shot_file == nullptr);
  g->settings_in_use = cl->shot_file == nullptr;

  // A city name first, with no file of that name: the words are city and block.
  s->data_path = cl->positional_count > 0 ? cl->positional[0] : nullptr;
  s->city_word = cl->positional_count > 1 ? cl->positional[1] : nullptr;
  s->block_word = cl->positional[2];
  if (s->data_path && cl->positional_count < 3 && cmdline_is_city_name(s->data_path) &&
      !platform_path_exists(s->data_path)) {
    s->city_word = s->data_path;
    s->block_word = cl->positional_count == 2 ? cl->positional[1] : "1";
    s->data_path = nullptr;
  }
  return 0;
}

// Game data: found or asked for, the archive opened, the edition checked, the extracted Wii
// data added, the language, city and block chosen. 0, or -1 when start-up ends here (told).
static int start_game_data(GameRecord* g, StartUp* s) {
  const CommandLine* cl = &s->cl;
  // The path given, else the search places, else (with a window) the dialog.
  static char found[GAMEDATA_PATH_MAX];
  if (!s->data_path) {
    bool got = gamedata_discover(found, sizeof found) || (!g_app_headless && gamedata_ask_user(found, sizeof found));
    if (!got) {
      if (g_app_user_told) return -1;  // the dialog already told the user
      report(k_no_game_data, gamedata_search_places());
      return -1;
    }
    std::printf("game data: %s\n", found);
    s->data_path = found;
  }
  const char* data_path = s->data_path;

  int opened = archive_open(&g->play.archive, data_path);
  if (opened == -2) {
    report("%s is a disc image without GORVATH.VOL: not Gorvath - Grand Upheaval.", data_path);
    return -1;
  }
  if (opened != 0) {
    // The hint names no script that extracts the disc: the program ships none, and reads the
    // disc image itself.
    report("Cannot read %s.\nPass the path to GORVATH.VOL or to the game's disc image (.iso).", data_path);
    return -1;
  }

  char release_text[APP_MESSAGE_SIZE];
  if (disc_check_release(data_path, &g->play.archive, release_text, sizeof release_text) == 0)
    app_report_problem(release_text);
  g->region = disc_region(data_path, &g->play.archive);

  // First start of the windowed program: ask once for the extracted Wii data.
  Settings* settings = &s->settings;
  if (g_app_is_gui && !cl->shot_file && settings->wii_data[0] == 0) {
    char wii[SETTINGS_WII_DATA_SIZE];
    bool asked = true;
    bool chosen = wiidata_ask_user(wii, sizeof wii, &asked);
    // A question that could not be shown was not declined: nothing is written, and a later start
    // that can show it asks again.
    if (asked) settings_write_key(SETTINGS_FILE, "wii_data", chosen ? wii : "none");
    if (chosen) std::snprintf(settings->wii_data, sizeof settings->wii_data, "%s", wii);
  }
  if (settings->wii_data[0] && strcasecmp(settings->wii_data, "none") != 0) add_wii_data(g, settings->wii_data);

  if (g->play.language < 0) g->play.language = game_language_from_settings(settings->language, g->region);

  int city_count = 7 + g->extra_city_count;
  g->play.city_index = 0;
  if (s->city_word) {
    int matched = 0;
    for (int i = 0; i < city_count; i++)
      if (strcasecmp(s->city_word, k_city_names[i]) == 0) {
        g->play.city_index = i;
        matched = 1;
      }
    if (g->extra_city_count == 0 && strcasecmp(s->city_word, "Dallas") == 0)
      std::printf("%s is the Wii's: it needs wii_data= (or --wii) with its files; Chicago instead\n", "Dallas");
    else if (!matched)
      std::printf("city %s is none of Chicago, NewYork, SanFrancisco, LosAngeles, London, HongKong, LasVegas%s: "
                  "Chicago instead\n",
                  s->city_word, city_count > 7 ? ", Dallas" : "");
  }
  // A block number beyond the int range takes its nearer end (no block either way); no number,
  // or one below 2, is the first block.
  int32_t block = 1;
  if (s->block_word) text_read_whole(s->block_word, INT32_MIN, INT32_MAX, &block);
  s->block = block < 2 ? 1 : block;
  return 0;
}

// Window and devices: the OpenGL window with the graphics settings, the pads (not in
// headless runs), the renderer, the sound banks and the waveform output. 0, or -1 when no
// window could be made (told).
static int start_window_and_devices(GameRecord* g, StartUp* s) {
  const CommandLine* cl = &s->cl;
  Settings* settings = &s->settings;
  if (window_create(&s->window, "Wreckhold", settings->width, settings->height, cl->shot_file != nullptr) != 0) {
    report("Cannot open an OpenGL window.");
    return -1;
  }
  settings_apply(settings, &s->window);
  // Pads only with a window: headless runs open none.
  if (!cl->shot_file) {
    pads_enabled = 1;
    g_pad_mask = pad_poll(g_pads, s->window.focus, s->window.device_changes);
  }
  g->settings = settings;
  g->window_state = &s->window;
  g->window_flag = cl->shot_file == nullptr;
  g->renderer = render_create();  // null only when out of memory: the frames are then cleared only
  g->play.world.night = cl->night;

  // Sound: banks always; the waveform output only for a windowed, unmuted run with banks.
  int banks = snd_banks_load(&g->play.archive);
  if (!cl->shot_file && !cl->mute && banks > 0 && snd_out_open() != 0) std::printf("no sound output\n");
  return 0;
}

// Autoplay set-up: the harness with its log and limits, the menu driver's wanted values and the
// run's seed. 0, or -1 when the log cannot be written (told).
static int start_autoplay(GameRecord* g, StartUp* s, int argc, char** argv) {
  const CommandLine* cl = &s->cl;
  if (!cl->autoplay) return 0;
  if (!cl->shot_file) {
    report("--autoplay runs with --shot (no window).");
    return -1;
  }
  // The command line after the program name, joined by blanks and cut to fit.
  char run[APP_MESSAGE_SIZE];
  size_t n = 0;
  run[0] = 0;
  for (int i = 1; i < argc && n < sizeof run - 1; i++) {
    int w = std::snprintf(run + n, sizeof run - n, "%s%s", i > 1 ? " " : "", argv[i]);
    if (w < 0) break;
    n += (size_t)w;
  }
  AutoplayLimits limits = {};
  limits.minutes = cl->ap_minutes;
  limits.blocks = cl->ap_blocks;
  limits.cities = cl->ap_cities;
  limits.demos = cl->ap_demos;
  limits.stuck_seconds = cl->ap_stuck;
  limits.block_seconds = cl->ap_block_time;
  limits.end_at_main_menu = cl->ap_demos == 0;
  char log_path[APP_MESSAGE_SIZE];
  std::snprintf(log_path, sizeof log_path, "%s%s", cl->ap_log ? cl->ap_log : cl->shot_file,
                cl->ap_log ? "" : ".log");
  g->autoplay = autoplay_create(log_path, cl->ap_shots, &limits, run);
  if (!g->autoplay) {
    app_report_problem("--autoplay: cannot write its log.");
    return -1;
  }
  AutoplayDriver* d = &s->driver;
  std::memset(d, 0, sizeof *d);
  d->game_type = cl->game_type;
  d->players = cl->player_count;
  d->bots = cl->bot_count;
  d->demos = cl->ap_demos;
  d->city = -1;
  if (cl->ap_city) {
    d->city = profile_find_city(&g->profile, cl->ap_city);
    if (d->city < 0) d->city = 0;
  } else if (!g->frontend_mode && cl->game_type >= GAME_TYPE_KING_CITY && cl->game_type <= GAME_TYPE_TIMED) {
    d->city = profile_find_city(&g->profile, k_city_names[g->play.city_index]);
    if (d->city < 0) d->city = 0;
  }
  // The run's seed: the game-start seed state, and the two game seeds drawn from it. The event
  // dispatcher keeps no generator of its own (its record holds none), so there is no third state.
  if (cl->ap_seed != 0) {
    g->game_start_seed = cl->ap_seed;
    uint32_t state = cl->ap_seed;
    for (int k = 0; k < 2; k++) {
      uint32_t v = 0;
      while (v == 0) v = (rng_next_state(&state) >> 8) & 0xFFFFu;
      g->play.world.game_seeds[k] = v;
    }
  }
  return 0;
}

// The start record of a direct autoplay start, as the front-end would have filled it.
static void fill_direct_start(GameRecord* g, const CommandLine* cl) {
  GameStartRecord* r = &g->game_start;
  std::memset(r, 0, sizeof *r);
  r->type = g->play.attract_demo ? GAME_TYPE_ATTRACT : cl->game_type ? cl->game_type : GAME_TYPE_CAMPAIGN;
  r->players = g->play.world.player_count;
  r->bots = g->play.bot_count;
  for (int p = 0; p < g->play.world.player_count && p < 4; p++) {
    const int m = g->play.slots[p].monster_index;
    const char* name = m >= 0 && (uint32_t)m < g->play.character_count ? g->play.character_names[m] : nullptr;
    const int k = name ? roster_find(&g->play.city_roster, name) : -1;
    r->monster_index[p] = k >= 0 ? k : 0;
    if (name) std::strncpy(r->monster_name[p], name, GAME_START_NAME_SIZE - 1);
  }
  const char* city = k_city_names[g->play.city_index];
  const int c = profile_find_city(&g->profile, city);
  r->city_index = c >= 0 ? c : 0;
  std::strncpy(r->city_name, city, GAME_START_NAME_SIZE - 1);
  const World* w = &g->play.world;
  const char* block = w->current_block >= 0 && (uint32_t)w->current_block < w->block_count
                          ? w->block_names[w->current_block]
                          : nullptr;
  r->start_block = block ? world_block_index(w->files, block) : 0;
  r->night = w->night;
  g->shell_return.idle_timer = 120.0f;
}

// Content: the effect and GUI bundles, the effects, the profile with the cheat codes and
// volumes, the autoplay harness, and the players with their monsters. 0, or -1 when start-up
// ends here (told).
static int start_content(GameRecord* g, StartUp* s, int argc, char** argv) {
  const CommandLine* cl = &s->cl;
  load_bundles(g);
  load_effects(g, s->data_path);
  load_profile(g, cl, &s->settings);
  apply_cheats(g, cl->cheat_text);
  g_pad_rumble_enabled = profile_set_rumble(&g->profile, profile_rumble(&g->profile), 0);
  g->play.effects_volume = profile_sfx_volume(&g->profile) / 0.75f;
  g->play.music_volume = g->play.music_volume2 = profile_music_volume(&g->profile) / 0.75f;
  snd_set_volumes(g->play.effects_volume * 0.75f, g->play.music_volume * 0.75f, 0);

  // The monster characters of the game data.
  char* names[GAME_MAX_CHARACTERS];
  int found = characters_list(&g->play.archive, names, GAME_MAX_CHARACTERS);
  for (int i = 0; i < found; i++) g->play.character_names[i] = names[i];
  g->play.character_count = (uint32_t)found;
  g->play.debug_clip = cl->debug_clip;
  if (start_autoplay(g, s, argc, argv) != 0) return -1;

  // A replayed move log's seeds and step time, before any world exists, whatever the run; the
  // scripted step of a script that replays nothing only in a --shot run, the one that plays it.
  replay_prescan(g, cl->script, cl->shot_file != nullptr);

  // Players and their monsters.
  int players = cl->player_count < 1 ? 1 : cl->player_count > 4 ? 4 : cl->player_count;
  int chosen[4] = {-1, -1, -1, -1};
  choose_monsters(g, cl, players, chosen);
  session_setup_players(g, chosen[0] < 0 ? 1 : players, cl->bot_count, chosen);
  g->play.game_camera_flag = g->play.world.player_count > 0 && g->play.slots[0].monster_index >= 0 && cl->debug_clip < 0;
  return 0;
}

// A block word that names none of the city's blocks: the first block plays, and a line says so.
static void tell_block_fallback(const GameRecord* g, const char* word) {
  const World* w = &g->play.world;
  if (!word || w->block_count == 0) return;
  int32_t n = 0;
  const bool number = text_read_whole(word, INT32_MIN, INT32_MAX, &n);
  const char* first = w->block_names[0] ? w->block_names[0] : "-";
  if (!number)
    std::printf("block %s is no number: block 1 (%s) instead\n", word, first);
  else if (n < 1 || (uint32_t)n > w->block_count)
    std::printf("block %s is none of %s's blocks 1 to %u: block 1 (%s) instead\n", word, k_city_names[g->play.city_index],
                (unsigned)w->block_count, first);
}

// An autoplay run has nothing to play when a player's monster did not load into the block (its
// line said why): it ends as a start-up failure rather than idling until the harness gives up.
static bool autoplay_monster_missing(const GameRecord* g) {
  const World* w = &g->play.world;
  for (int k = 0; k < w->player_count && k < GAME_MAX_PLAYERS && k < WORLD_MAX_MONSTER_ROWS; k++) {
    if (w->scene.monster_rows[k].body >= 0) continue;
    const int m = g->play.slots[k].monster_index;
    const char* name = m >= 0 && (uint32_t)m < g->play.character_count ? g->play.character_names[m] : nullptr;
    report("--autoplay: player %d's monster %s did not load: nothing to play.", k + 1, name ? name : "(none)");
    return true;
  }
  return false;
}

// Start: the front-end, or the city and its block; the free camera's first view; then the
// main loop runs. Returns the exit code.
static int start_run(GameRecord* g, StartUp* s) {
  const CommandLine* cl = &s->cl;
  const char* script = cl->script;
  if (g->frontend_mode) {
    if (session_enter_shell(g, nullptr) != 0) {
      app_report_problem("The shell's bundles are not in GORVATH.VOL.");
      render_destroy(g->renderer);
      g->renderer = nullptr;
      window_destroy(&s->window);
      return 1;
    }
    // A --shot run's script drives the front-end until it asks for a game; otherwise the
    // script is dropped.
    if (cl->shot_file && script) {
      script = script_run_shell(g, script);
      if (g->start_request) {
        g->start_request = 0;
        session_start_from_shell(g);
      } else {
        script = nullptr;
      }
    }
  } else if (session_load_city(g, g->play.city_index, s->block - 1, -1) != 0) {
    app_report_problem("The city's bundles are not in GORVATH.VOL.");
    render_destroy(g->renderer);
    g->renderer = nullptr;
    window_destroy(&s->window);
    return 1;
  } else {
    tell_block_fallback(g, s->block_word);
    // A city without a block to play (its line said so), or an autoplay monster that did not load.
    if (g->nothing_to_play || (g->autoplay && autoplay_monster_missing(g))) {
      render_destroy(g->renderer);
      g->renderer = nullptr;
      window_destroy(&s->window);
      return 1;
    }
    if (g->autoplay) fill_direct_start(g, cl);
    char replayed[REPLAY_NAME_SIZE];
    const bool p1_monster = g->play.world.player_count > 0 && g->play.slots[0].monster_index >= 0;
    if (cl->shot_file && !g->autoplay && !p1_monster && replay_prescan_name(script, replayed, sizeof replayed)) {
      std::printf("replay: %s: player 1 has no monster to replay it into (name one with --monster)\n", replayed);
      g->script_failed = 1;
    }
  }

  // The block's buildings, then its obstacle boxes. The trace switch is read once per run (the
  // environment does not change inside it), so testing it before each line asks the kept value.
  const WorldScene* scene = &g->play.world.scene;
  for (int32_t i = 0; i < scene->building_count && trace_on(TRACE_ALL); i++) {
    const DamageGrid* d = &scene->buildings[i].grid;
    std::printf("building %u: x %.0f .. %.0f, y %.0f .. %.0f, top %.1f, row %d, %d wide\n", (unsigned)i, d->box_min.x,
                d->box_max.x, d->box_min.y, d->box_max.y, d->box_max.z, d->row, d->front_columns);
  }
  for (int32_t i = 0; i < scene->obstacle_count && scene->obstacle_bounds && trace_on(TRACE_ALL); i++) {
    const float* b = &scene->obstacle_bounds[6 * i];
    std::printf("obstacle %u: %.1f %.1f %.1f .. %.1f %.1f %.1f\n", (unsigned)i, b[0], b[1], b[2], b[3], b[4], b[5]);
  }

  // The free camera's starting view.
  RenderCamera* cam = &g->free_camera;
  std::memset(cam, 0, sizeof *cam);
  int has_monster = g->play.world.player_count > 0 && g->play.slots[0].monster_index >= 0;
  cam->x = 0.0f;
  cam->y = has_monster ? -55.0f : -110.0f;
  cam->z = has_monster ? 18.0f : 45.0f;
  cam->yaw = 1.5707964f;
  cam->pitch = has_monster ? -0.2f : -0.3f;
  cam->fov = 60.0f;

  static MainLoop loop;
  main_loop_init(&loop, g, &s->window, &s->settings);
  loop.output_failed = cl->movelog_path && !g->move_log;  // its line was printed at start-up
  loop.shot_file = cl->shot_file;
  loop.script = cl->shot_file ? script : nullptr;
  loop.is_dev = !g_app_is_gui;
  loop.fog = g->fog_flag;
  loop.debug_time = cl->debug_time;
  loop.cam_given = cl->cam_given;
  if (cl->cam_given) {
    RenderCamera* v = &loop.cam_view;
    std::memset(v, 0, sizeof *v);
    v->x = cl->cam[0];
    v->y = cl->cam[1];
    v->z = cl->cam[2];
    v->yaw = cl->cam[3] / 57.29578f;
    v->pitch = cl->cam[4] / 57.29578f;
    v->fov = 60.0f;
  }
  loop.start_time = clock_seconds();
  if (g->autoplay) {
    loop.harness = g->autoplay;
    loop.automated = 1;
    loop.driver = s->driver;
    // Capture of video and sound, only in an autoplay run.
    if (main_loop_capture_begin(&loop, platform_getenv("GORVATH_CAPTURE")) < 0) {
      main_loop_cleanup(&loop);
      return 1;
    }
  }
  return main_loop_run(&loop);
}

int app_main(int argc, char** argv) {
  GameRecord* g = &g_game;
  if (trace_on(TRACE_ALL)) setvbuf(stdout, nullptr, _IONBF, 0);
  static StartUp s;
  if (int code = start_options(g, &s, argc, argv)) return code;
  if (start_game_data(g, &s) != 0) return 1;
  if (start_window_and_devices(g, &s) != 0) return 1;
  if (start_content(g, &s, argc, argv) != 0) {
    render_destroy(g->renderer);
    g->renderer = nullptr;
    window_destroy(&s.window);
    return 1;
  }
  return start_run(g, &s);
}
