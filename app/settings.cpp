#include "app/settings.h"

#include "app/platform/platform.h"
#include "common/save_file.h"
#include "common/text_number.h"
#include "common/whole_number.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

static const char* const k_language_names[SETTINGS_LANGUAGE_COUNT] = {
    "japanese", "english", "french", "spanish", "german", "italian", "dutch", "portuguese"};
static const char* const k_smaa_names[SETTINGS_SMAA_LEVELS] = {"off", "low", "medium", "high", "ultra"};
static const char* const k_keys[] = {"window", "fullscreen", "vsync", "ao", "ao_radius", "aniso", "mips",
                                     "smaa", "msaa", "profile_autoload", "language", "four_players", "wii_data"};
static const int k_key_count = (int)(sizeof k_keys / sizeof k_keys[0]);

const char* settings_language_name(int index) {
  return (index >= 0 && index < SETTINGS_LANGUAGE_COUNT) ? k_language_names[index] : "english";
}

const char* settings_smaa_name(int level) {
  if (level < 0) level = 0;
  if (level > 4) level = 4;
  return k_smaa_names[level];
}

// A decimal integer as the C library reads it: leading blanks and a sign, stop at the first
// other character, no digits gives 0; one beyond the int range takes its nearer end.
static int read_int(const char* text) {
  int32_t v = 0;
  text_read_whole(text, INT32_MIN, INT32_MAX, &v);
  return v;
}

// The ambient occlusion's radius, a distance in world units: 1 with it in *out when the text
// starts (after blanks) with a number above 0 and within DATA_DISTANCE_MAX; else 0, and the
// radius stays as it was (no number, an infinity or NaN spelling, 0 or below, or one beyond).
static int read_radius(const char* text, float* out) {
  while (*text == ' ' || *text == '\t') text++;
  double r = 0.0;
  const char* end = text;
  if (!text_read_number(text, &r, &end) || !(r > 0.0 && r <= DATA_DISTANCE_MAX)) return 0;
  *out = (float)r;
  return 1;
}

int settings_round_aniso(int n) {
  if (n > 15) return 16;
  if (n > 7) return 8;
  if (n > 3) return 4;
  if (n < 2) return 1;
  return 2;
}

int settings_round_msaa(int n) {
  if (n > 7) return 8;
  if (n > 3) return 4;
  if (n < 2) return 0;
  return 2;
}

static int parse_smaa(const char* value) {
  for (int i = 0; i < SETTINGS_SMAA_LEVELS; i++)
    if (strcasecmp(value, k_smaa_names[i]) == 0) return i;
  int n = read_int(value);
  return n < 0 ? 0 : (n > 4 ? 4 : n);
}

// The language index of a name or a number below 8; -1 when refused.
static int parse_language(const char* value) {
  for (int i = 0; i < SETTINGS_LANGUAGE_COUNT; i++)
    if (strcasecmp(value, k_language_names[i]) == 0) return i;
  if (std::isdigit((unsigned char)value[0])) {
    int n = read_int(value);
    if (n < SETTINGS_LANGUAGE_COUNT) return n;
  }
  return -1;
}

// Width and height of a "WxH" value with the width in 160..16384 and the height in 120..16384;
// -1 for anything else (a size outside those bounds is refused as no WxH).
static int parse_window(const char* value, int* width, int* height) {
  int32_t w = 0, h = 0;
  const char* p = value;
  if (!text_read_whole(p, INT32_MIN, INT32_MAX, &w, &p) || (*p != 'x' && *p != 'X') ||
      !text_read_whole(p + 1, INT32_MIN, INT32_MAX, &h))
    return -1;
  if (w < 160 || w > 16384 || h < 120 || h > 16384) return -1;
  *width = w;
  *height = h;
  return 0;
}

static void copy_text(char* out, size_t cap, const char* text) { std::snprintf(out, cap, "%s", text); }

void settings_defaults(Settings* s) {
  std::memset(s, 0, sizeof *s);
  s->width = 1280;
  s->height = 720;
  s->fullscreen = 0;
  s->vsync = 1;
  s->ao = 0;
  s->ao_radius = 4.0f;
  s->aniso = 1;
  s->mips = 0;
  s->smaa = 0;
  s->msaa = 0;
  s->profile_autoload = 1;
  s->language = 1;
  s->four_players = 1;
}

int settings_set_key(Settings* s, const char* key, const char* value) {
  if (strcasecmp(key, "window") == 0) {
    if (parse_window(value, &s->width, &s->height) != 0) std::printf("settings: window=%s is not WxH\n", value);
    return 1;
  }
  int* flag = nullptr;
  if (strcasecmp(key, "fullscreen") == 0) flag = &s->fullscreen;
  else if (strcasecmp(key, "vsync") == 0) flag = &s->vsync;
  else if (strcasecmp(key, "ao") == 0) flag = &s->ao;
  else if (strcasecmp(key, "mips") == 0) flag = &s->mips;
  else if (strcasecmp(key, "profile_autoload") == 0) flag = &s->profile_autoload;
  else if (strcasecmp(key, "four_players") == 0) flag = &s->four_players;
  if (flag) {
    *flag = read_int(value) != 0;
    return 1;
  }
  if (strcasecmp(key, "ao_radius") == 0) {
    read_radius(value, &s->ao_radius);
    return 1;
  }
  if (strcasecmp(key, "aniso") == 0) {
    s->aniso = settings_round_aniso(read_int(value));
    return 1;
  }
  if (strcasecmp(key, "msaa") == 0) {
    s->msaa = settings_round_msaa(read_int(value));
    return 1;
  }
  if (strcasecmp(key, "smaa") == 0) {
    s->smaa = parse_smaa(value);
    return 1;
  }
  if (strcasecmp(key, "language") == 0) {
    int lang = parse_language(value);
    if (lang < 0)
      std::printf("settings: language=%s is none of english, french, german, italian, spanish, ...\n", value);
    else
      s->language = lang;
    return 1;
  }
  if (strcasecmp(key, "wii_data") == 0) {
    copy_text(s->wii_data, sizeof s->wii_data, value);
    return 1;
  }
  return 0;
}

static void trim(std::string* t) {
  size_t a = 0, b = t->size();
  while (a < b && std::isspace((unsigned char)(*t)[a])) a++;
  while (b > a && std::isspace((unsigned char)(*t)[b - 1])) b--;
  *t = t->substr(a, b - a);
}

// Reads every line of a text file without its "\n". The "\r" of a CRLF line end is dropped
// too unless `keep_cr` is set (the writers keep it, so a rewritten file keeps its line ends).
static int read_lines(const char* path, std::vector<std::string>* lines, bool keep_cr = false) {
  lines->clear();
  FILE* f = std::fopen(path, "rb");
  if (!f) return -1;
  std::string cur;
  int c;
  bool any = false;
  while ((c = std::fgetc(f)) != EOF) {
    any = true;
    if (c == '\n') {
      if (!keep_cr && !cur.empty() && cur.back() == '\r') cur.pop_back();
      lines->push_back(cur);
      cur.clear();
      any = false;
    } else {
      cur.push_back((char)c);
    }
  }
  if (any) {
    if (!keep_cr && !cur.empty() && cur.back() == '\r') cur.pop_back();
    lines->push_back(cur);
  }
  std::fclose(f);
  return 0;
}

int settings_read_file(Settings* s, const char* path) {
  std::vector<std::string> lines;
  if (read_lines(path, &lines) != 0) return -1;
  int known = 0;
  for (std::string line : lines) {
    // A line counts up to its first 1,023 characters. The rest of a longer line is dropped, not
    // read as a line of its own: the tail of a long comment would otherwise set a key.
    if (line.size() > SETTINGS_LINE_MAX) line.resize(SETTINGS_LINE_MAX);
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    trim(&key);
    trim(&value);
    if (settings_set_key(s, key.c_str(), value.c_str()))
      known++;
    else
      std::printf("settings: %s has no key %s\n", path, key.c_str());
  }
  std::printf("settings: %s (%d keys)\n", path, known);
  return 0;
}

void settings_load(Settings* s, const SettingsOverrides* o, int read_file) {
  settings_defaults(s);
  if (read_file) settings_read_file(s, SETTINGS_FILE);
  for (int i = 0; i < k_key_count; i++) {
    char name[32];
    std::snprintf(name, sizeof name, "GORVATH_%s", k_keys[i]);
    for (char* p = name; *p; p++) *p = (char)std::toupper((unsigned char)*p);
    const char* v = platform_getenv(name);
    if (v && *v) settings_set_key(s, k_keys[i], v);
  }
  if (!o) return;
  if (o->width != -1) {
    s->width = o->width;
    s->height = o->height;
  }
  if (o->fullscreen != -1) s->fullscreen = o->fullscreen;
  if (o->vsync != -1) s->vsync = o->vsync;
  if (o->ao != -1) s->ao = o->ao;
  if (o->ao_radius > 0.0f) s->ao_radius = o->ao_radius;
  if (o->aniso != -1) s->aniso = o->aniso;
  if (o->mips != -1) s->mips = o->mips;
  if (o->smaa != -1) s->smaa = o->smaa;
  if (o->msaa != -1) s->msaa = o->msaa;
  if (o->profile_autoload != -1) s->profile_autoload = o->profile_autoload;
  if (o->language >= 0) s->language = o->language;
  if (o->four_players != -1) s->four_players = o->four_players;
  if (o->wii_data[0]) copy_text(s->wii_data, sizeof s->wii_data, o->wii_data);
}

void options_init(SettingsOverrides* o) {
  o->width = o->height = -1;
  o->fullscreen = o->vsync = o->ao = -1;
  o->ao_radius = -1.0f;
  o->aniso = o->mips = o->smaa = o->msaa = -1;
  o->profile_autoload = o->language = o->four_players = -1;
  o->wii_data[0] = 0;
}

// The settings options that take a value, in the order options_parse_arg handles them.
static const char* const k_value_options[] = {"--ao-radius", "--smaa", "--msaa",     "--aniso",
                                              "--vsync",     "--wii",  "--language", "--window"};
static const int k_value_option_count = (int)(sizeof k_value_options / sizeof k_value_options[0]);

int options_parse_arg(SettingsOverrides* o, int argc, char** argv, int* index) {
  int i = *index;
  if (i < 0 || i >= argc || !argv[i]) return 0;
  const char* a = argv[i];
  struct FlagOption {
    const char* name;
    int SettingsOverrides::*field;
    int value;
  };
  static const FlagOption flags[] = {
      {"--ao", &SettingsOverrides::ao, 1},
      {"--noao", &SettingsOverrides::ao, 0},
      {"--mips", &SettingsOverrides::mips, 1},
      {"--nomips", &SettingsOverrides::mips, 0},
      {"--fullscreen", &SettingsOverrides::fullscreen, 1},
      {"--windowed", &SettingsOverrides::fullscreen, 0},
      {"--autoload", &SettingsOverrides::profile_autoload, 1},
      {"--noautoload", &SettingsOverrides::profile_autoload, 0},
      {"--four-players", &SettingsOverrides::four_players, 1},
      {"--no-four-players", &SettingsOverrides::four_players, 0},
  };
  for (const FlagOption& f : flags) {
    if (std::strcmp(a, f.name) == 0) {
      o->*(f.field) = f.value;
      return 1;
    }
  }
  int which = -1;
  for (int k = 0; k < k_value_option_count; k++)
    if (std::strcmp(a, k_value_options[k]) == 0) which = k;
  if (which < 0 || i + 1 >= argc) return 0;
  const char* v = argv[i + 1];
  switch (which) {
    case 0:
      read_radius(v, &o->ao_radius);
      break;
    case 1: o->smaa = parse_smaa(v); break;
    case 2: o->msaa = settings_round_msaa(read_int(v)); break;
    case 3: o->aniso = settings_round_aniso(read_int(v)); break;
    case 4: o->vsync = read_int(v) != 0; break;
    case 5: copy_text(o->wii_data, sizeof o->wii_data, v); break;
    case 6: {
      int lang = parse_language(v);
      if (lang < 0)
        std::printf("--language %s is none of english, french, german, ...\n", v);
      else
        o->language = lang;
      break;
    }
    case 7: {
      int w, h;
      if (parse_window(v, &w, &h) != 0) {
        std::printf("--window %s is not WxH\n", v);
      } else {
        o->width = w;
        o->height = h;
      }
      break;
    }
  }
  *index = i + 1;
  return 1;
}

// The lines a writer keeps: those of a regular file (a device or FIFO in its place is written
// to, not read, and counts as empty), with their line ends.
static void read_old_lines(const char* path, std::vector<std::string>* lines) {
  struct stat st;
  lines->clear();
  if (stat(path, &st) == 0 && S_ISREG(st.st_mode)) read_lines(path, lines, true);
}

// Writes the lines as one saved file (common/save_file.h), so a failed write leaves the user's
// settings as they were.
static int write_lines_atomically(const char* path, const std::vector<std::string>& lines) {
  SaveFile save;
  if (save_open(&save, path, ".XXXXXX", 1) != 0) return -1;
  for (const std::string& l : lines) {
    if (std::fwrite(l.data(), 1, l.size(), save.file) != l.size() || std::fputc('\n', save.file) == EOF) {
      save_discard(&save);
      return -1;
    }
  }
  return save_finish(&save);
}

// A line read with its "\r" kept, split into its text and its "\r" ("" for an LF line end).
static std::string line_text(const std::string& line) {
  return !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
}

static const char* line_cr(const std::string& line) { return !line.empty() && line.back() == '\r' ? "\r" : ""; }

// Lines added at the end take the line end of the file's last line.
static const char* appended_cr(const std::vector<std::string>& lines) {
  return lines.empty() ? "" : line_cr(lines.back());
}

// The comment that survives a rewrite: " " and the old line's text from its "#".
static std::string kept_comment(const std::string& line) {
  size_t hash = line.find('#');
  std::string comment;
  if (hash != std::string::npos) {
    comment.push_back(' ');
    comment.append(line, hash, std::string::npos);
  }
  return comment;
}

static size_t skip_blanks(const std::string& l, size_t i) {
  while (i < l.size() && (l[i] == ' ' || l[i] == '\t')) i++;
  return i;
}

static bool line_sets_key(const std::string& line, const char* key) {
  size_t i = 0;
  while (i < line.size() && std::isspace((unsigned char)line[i])) i++;
  size_t n = std::strlen(key);
  if (n == 0 || line.size() - i < n || strncasecmp(line.c_str() + i, key, n) != 0) return false;
  size_t after = i + n;
  if (after >= line.size()) return false;
  char c = line[after];
  if (c != '=' && !std::isspace((unsigned char)c)) return false;
  after = skip_blanks(line, after);
  return after < line.size() && line[after] == '=';
}

int settings_write_key(const char* path, const char* key, const char* value) {
  std::vector<std::string> lines, out;
  read_old_lines(path, &lines);
  bool done = false;
  for (const std::string& line : lines) {
    std::string l = line_text(line);
    if (!line_sets_key(l, key)) {
      out.push_back(line);
    } else if (!done) {
      out.push_back(std::string(key) + "=" + value + kept_comment(l) + line_cr(line));
      done = true;
    }
  }
  if (!done) out.push_back(std::string(key) + "=" + value + appended_cr(lines));
  if (write_lines_atomically(path, out) != 0) {
    std::printf("settings: could not write %s\n", path);
    return -1;
  }
  std::printf("settings: %s=%s written to %s\n", key, value, path);
  return 0;
}

int settings_save(const Settings* s, const char* path) {
  static const char* const names[8] = {"fullscreen", "vsync", "ao", "smaa", "msaa", "aniso", "mips", "language"};
  char values[8][32];
  std::snprintf(values[0], 32, "%d", s->fullscreen);
  std::snprintf(values[1], 32, "%d", s->vsync);
  std::snprintf(values[2], 32, "%d", s->ao);
  std::snprintf(values[3], 32, "%s", settings_smaa_name(s->smaa));
  std::snprintf(values[4], 32, "%d", s->msaa);
  std::snprintf(values[5], 32, "%d", s->aniso);
  std::snprintf(values[6], 32, "%d", s->mips);
  std::snprintf(values[7], 32, "%s", settings_language_name(s->language));

  std::vector<std::string> lines, out;
  read_old_lines(path, &lines);
  bool held[8] = {};
  for (const std::string& line : lines) {
    std::string l = line_text(line);
    size_t i = skip_blanks(l, 0);
    size_t end = i;
    while (end < l.size() && l[end] != ' ' && l[end] != '\t' && l[end] != '=' && l[end] != '#') end++;
    size_t eq = skip_blanks(l, end);
    int which = -1;
    if (eq < l.size() && l[eq] == '=') {
      for (int k = 0; k < 8; k++)
        if (std::strlen(names[k]) == end - i && strncasecmp(l.c_str() + i, names[k], end - i) == 0) which = k;
    }
    if (which < 0) {
      out.push_back(line);
    } else if (!held[which]) {
      out.push_back(std::string(names[which]) + "=" + values[which] + kept_comment(l) + line_cr(line));
      held[which] = true;
    }
  }
  for (int k = 0; k < 8; k++)
    if (!held[k]) out.push_back(std::string(names[k]) + "=" + values[k] + appended_cr(lines));
  if (write_lines_atomically(path, out) != 0) {
    std::printf("settings: could not write %s\n", path);
    return -1;
  }
  std::printf("settings: %s written\n", path);
  return 0;
}
