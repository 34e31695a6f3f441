#include "app/cmdline.h"

#include "common/text_number.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

const char* const k_default_monsters[4] = {"Bruntle", "Mossica", "Togwin", "Kelpin"};

// A decimal whole number at the start of the word (leading blanks and a sign allowed, reading
// stops at the first other character), saturated to an int; no digits give 0.
static int read_int(const char* t) {
  int32_t v = 0;
  text_read_whole(t, INT32_MIN, INT32_MAX, &v);
  return v;
}

// A 32-bit seed: decimal, hexadecimal after "0x" or octal after a leading 0. One beyond 32 bits
// (or with a sign) is no seed, 0, as no number is.
static uint32_t read_seed(const char* t) {
  while (std::isspace((unsigned char)*t)) t++;
  if (!(*t >= '0' && *t <= '9')) return 0;
  errno = 0;
  const unsigned long long v = std::strtoull(t, nullptr, 0);
  return errno == 0 && v <= 0xFFFFFFFFull ? (uint32_t)v : 0;
}

// A decimal fraction at the start of the word, after blanks; no number gives 0, and so does one
// too large for a double (no time, count or view is infinite).
static double read_fraction(const char* t) {
  while (*t == ' ' || *t == '\t') t++;
  double v = 0.0;
  const char* end = t;
  if (!text_read_number(t, &v, &end) || !std::isfinite(v)) return 0.0;
  return v;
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
    else if (v && std::strcmp(a, "--players") == 0) c->player_count = read_int(v);
    else if (v && std::strcmp(a, "--bots") == 0) c->bot_count = read_int(v);
    else if (v && std::strcmp(a, "--clip") == 0) c->debug_clip = read_int(v);
    else if (v && std::strcmp(a, "--time") == 0) c->debug_time = read_fraction(v);
    else if (v && std::strcmp(a, "--walk") == 0) {
      std::snprintf(c->walk_script, sizeof c->walk_script, "right %s", v);
      c->script = c->walk_script;
    } else if (v && std::strcmp(a, "--do") == 0) c->script = v;
    else if (v && std::strcmp(a, "--lang") == 0) {
      const int lang = read_int(v);
      // A language the string tables do not have leaves the choice to the settings.
      c->language = (lang >= 0 && lang < GAME_LANGUAGE_COUNT) ? lang : -1;
      c->language_refused = lang >= GAME_LANGUAGE_COUNT ? v : nullptr;
    } else if (v && std::strcmp(a, "--card-free-kb") == 0) c->card_free_kb = read_int(v);
    else if (v && std::strcmp(a, "--profile") == 0) c->profile_path = v;
    else if (v && std::strcmp(a, "--cheat") == 0) c->cheat_text = v;
    else if (v && std::strcmp(a, "--play") == 0) {
      c->game_type = play_type(v);
      c->play_given = 1;
    } else if (i + 5 < argc && std::strcmp(a, "--cam") == 0) {
      // The next five words, whatever they are; with fewer "--cam" is no option.
      for (int k = 0; k < 5; k++) c->cam[k] = (float)read_fraction(argv[i + 1 + k]);
      c->cam_given = 1;
      i += 5;
      continue;
    } else if (v && std::strcmp(a, "--ap-log") == 0) c->ap_log = v;
    else if (v && std::strcmp(a, "--movelog") == 0) c->movelog_path = v;
    else if (v && std::strcmp(a, "--ap-shots") == 0) c->ap_shots = v;
    else if (v && std::strcmp(a, "--ap-minutes") == 0) c->ap_minutes = read_fraction(v);
    else if (v && std::strcmp(a, "--ap-blocks") == 0) c->ap_blocks = read_int(v);
    else if (v && std::strcmp(a, "--ap-cities") == 0) c->ap_cities = read_int(v);
    else if (v && std::strcmp(a, "--ap-demos") == 0) c->ap_demos = read_int(v);
    else if (v && std::strcmp(a, "--ap-stuck") == 0) c->ap_stuck = read_fraction(v);
    else if (v && std::strcmp(a, "--ap-block-time") == 0) c->ap_block_time = read_fraction(v);
    else if (v && std::strcmp(a, "--ap-city") == 0) c->ap_city = v;
    else if (v && std::strcmp(a, "--ap-seed") == 0) {
      // Decimal, hexadecimal after "0x" or octal after a leading 0.
      c->ap_seed = read_seed(v);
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
