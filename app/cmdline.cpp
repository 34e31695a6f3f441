#include "app/cmdline.h"

#include "common/text_number.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

const char* const k_default_monsters[4] = {"Bruntle", "Mossica", "Togwin", "Kelpin"};

// The whole word as a whole number, saturated to an int; false (and *out untouched) when the
// word is not a number from its first character to its last.
static bool whole_int(const char* t, int* out) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(t, &end, 10);
  if (end == t || *end != 0 || !((*t >= '0' && *t <= '9') || *t == '-' || *t == '+')) return false;
  *out = v > 0x7fffffffL ? 0x7fffffff : v < -0x7fffffffL - 1 ? -0x7fffffff - 1 : (int)v;
  return true;
}

// The whole word as a decimal number (no infinity or NaN spellings); false when it is none.
static bool whole_fraction(const char* t, double* out) {
  const char* end = t;
  double v = 0.0;
  if (!text_read_number(t, &v, &end) || *end != 0) return false;
  *out = v;
  return true;
}

// A number option's value: read into *out, or the option and its word noted as the first
// refused one (the run ends with exit code 2).
static void take_int(CommandLine* c, const char* option, const char* v, int* out) {
  if (!whole_int(v, out) && !c->bad_number_option) {
    c->bad_number_option = option;
    c->bad_number_value = v;
  }
}

static void take_fraction(CommandLine* c, const char* option, const char* v, double* out) {
  if (!whole_fraction(v, out) && !c->bad_number_option) {
    c->bad_number_option = option;
    c->bad_number_value = v;
  }
}

int cmdline_is_city_name(const char* word) {
  if (!word) return 0;
  for (const char* name : k_city_names)
    if (strcasecmp(word, name) == 0) return 1;
  return 0;
}

static int play_type(const char* v) {
  if (strcasecmp(v, "kingcity") == 0) return GAME_TYPE_KING_CITY;
  if (strcasecmp(v, "kingworld") == 0) return GAME_TYPE_KING_WORLD;
  if (strcasecmp(v, "timed") == 0) return GAME_TYPE_TIMED;
  return GAME_TYPE_CAMPAIGN;
}

void cmdline_parse(CommandLine* c, SettingsOverrides* o, int argc, char** argv) {
  std::memset(c, 0, sizeof *c);
  c->player_count = 1;
  c->debug_clip = -1;
  c->language = -1;
  c->card_free_kb = -1;
  c->game_type = GAME_TYPE_CAMPAIGN;
  c->positional[2] = "1";
  c->word_count = argc > 1 ? argc - 1 : 0;

  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    const char* v = (i + 1 < argc) ? argv[i + 1] : nullptr;  // the value word, when there is one
    bool took_value = true;
    if (v && std::strcmp(a, "--shot") == 0) c->shot_file = v;
    else if (v && std::strcmp(a, "--monster") == 0) c->monster_names[0] = v;
    else if (v && std::strncmp(a, "--monster", 9) == 0 && a[9] >= '1' && a[9] <= '4' && a[10] == 0)
      c->monster_names[a[9] - '1'] = v;
    else if (v && std::strcmp(a, "--players") == 0) take_int(c, a, v, &c->player_count);
    else if (v && std::strcmp(a, "--bots") == 0) take_int(c, a, v, &c->bot_count);
    else if (v && std::strcmp(a, "--clip") == 0) take_int(c, a, v, &c->debug_clip);
    else if (v && std::strcmp(a, "--time") == 0) take_fraction(c, a, v, &c->debug_time);
    else if (v && std::strcmp(a, "--walk") == 0) {
      std::snprintf(c->walk_script, sizeof c->walk_script, "right %s", v);
      c->script = c->walk_script;
    } else if (v && std::strcmp(a, "--do") == 0) c->script = v;
    else if (v && std::strcmp(a, "--lang") == 0) {
      int lang = -1;
      take_int(c, a, v, &lang);
      // A language the string tables do not have leaves the choice to the settings.
      c->language = (lang >= 0 && lang < GAME_LANGUAGE_COUNT) ? lang : -1;
      if (c->language < 0 && whole_int(v, &lang)) c->language_refused = v;
    } else if (v && std::strcmp(a, "--card-free-kb") == 0) take_int(c, a, v, &c->card_free_kb);
    else if (v && std::strcmp(a, "--profile") == 0) c->profile_path = v;
    else if (v && std::strcmp(a, "--cheat") == 0) c->cheat_text = v;
    else if (v && std::strcmp(a, "--play") == 0) {
      c->game_type = play_type(v);
      c->play_given = 1;
    } else if (std::strcmp(a, "--cam") == 0) {
      // Five numbers; fewer (the next option, or the end, comes first) are refused.
      int k = 0;
      double n = 0.0;
      for (; k < 5 && i + 1 + k < argc && whole_fraction(argv[i + 1 + k], &n); k++) c->cam[k] = (float)n;
      if (k == 5) c->cam_given = 1;
      else c->cam_short = 1;
      i += k;
      continue;
    } else if (v && std::strcmp(a, "--ap-log") == 0) c->ap_log = v;
    else if (v && std::strcmp(a, "--movelog") == 0) c->movelog_path = v;
    else if (v && std::strcmp(a, "--ap-shots") == 0) c->ap_shots = v;
    else if (v && std::strcmp(a, "--ap-minutes") == 0) take_fraction(c, a, v, &c->ap_minutes);
    else if (v && std::strcmp(a, "--ap-blocks") == 0) take_int(c, a, v, &c->ap_blocks);
    else if (v && std::strcmp(a, "--ap-cities") == 0) take_int(c, a, v, &c->ap_cities);
    else if (v && std::strcmp(a, "--ap-demos") == 0) take_int(c, a, v, &c->ap_demos);
    else if (v && std::strcmp(a, "--ap-stuck") == 0) take_fraction(c, a, v, &c->ap_stuck);
    else if (v && std::strcmp(a, "--ap-block-time") == 0) take_fraction(c, a, v, &c->ap_block_time);
    else if (v && std::strcmp(a, "--ap-city") == 0) c->ap_city = v;
    else if (v && std::strcmp(a, "--ap-seed") == 0) {
      // Decimal, or hexadecimal after "0x".
      char* end = nullptr;
      const unsigned long seed = std::strtoul(v, &end, 0);
      if (end != v && *end == 0 && *v != '-') c->ap_seed = (uint32_t)seed;
      else if (!c->bad_number_option) {
        c->bad_number_option = a;
        c->bad_number_value = v;
      }
    }
    else {
      took_value = false;
      if (std::strcmp(a, "--night") == 0) c->night = 1;
      else if (std::strcmp(a, "--nofog") == 0) c->nofog = 1;
      else if (std::strcmp(a, "--mute") == 0) c->mute = 1;
      else if (std::strcmp(a, "--dumptex") == 0) c->dumptex = 1;
      else if (std::strcmp(a, "--nohud") == 0) c->nohud = 1;
      else if (std::strcmp(a, "--newprofile") == 0) c->new_profile = 1;
      else if (std::strcmp(a, "--shell") == 0) c->shell = 1;
      else if (std::strcmp(a, "--autoplay") == 0) c->autoplay = 1;
      else {
        int index = i;
        if (o && options_parse_arg(o, argc, argv, &index)) {
          i = index;
        } else if (c->positional_count < CMDLINE_MAX_POSITIONAL) {
          c->positional[c->positional_count++] = a;
        }
        continue;
      }
    }
    if (took_value) i++;
  }
}

// The options of the program main above that take a value ("--cam" takes five).
static const char* const k_value_options[] = {
    "--shot",     "--monster",  "--monster1",   "--monster2",   "--monster3",   "--monster4",   "--players",
    "--bots",     "--clip",     "--time",       "--walk",       "--do",         "--lang",       "--card-free-kb",
    "--profile",  "--cheat",    "--play",       "--cam",        "--ap-log",     "--movelog",    "--ap-shots",
    "--ap-minutes", "--ap-blocks", "--ap-cities", "--ap-demos", "--ap-stuck", "--ap-block-time", "--ap-city",
    "--ap-seed"};

int cmdline_takes_value(const char* word) {
  for (const char* name : k_value_options)
    if (std::strcmp(word, name) == 0) return 1;
  return options_takes_value(word);
}

const char* cmdline_stray_option(const CommandLine* c, int* lost_value) {
  for (int i = 0; i < c->positional_count; i++) {
    const char* w = c->positional[i];
    if (w && w[0] == '-' && w[1] == '-') {
      if (lost_value) *lost_value = cmdline_takes_value(w);
      return w;
    }
  }
  return nullptr;
}

int cmdline_frontend_mode(const CommandLine* c, int is_gui) {
  if (c->shell) return 1;
  if (!is_gui) return 0;
  if (c->word_count == 0) return 1;
  return c->word_count == 1 && c->positional_count == 1 && c->positional[0][0] != '-' &&
         !cmdline_is_city_name(c->positional[0]);
}

int cmdline_has_shot_word(int argc, char** argv) {
  for (int i = 1; i < argc; i++)
    if (argv[i] && std::strcmp(argv[i], "--shot") == 0) return 1;
  return 0;
}
