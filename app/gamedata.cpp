/*
 * Locates the game archive, either loose or inside a disc image, and checks which release it comes
 * from. A silent search tries an environment variable, then a list of folders, then the path
 * remembered from an earlier start. The disc dialog asks until a file validates and then writes
 * that memory; a similar dialog picks the Wii folder but stores nothing here. The release and
 * region checks both read SYSTEM.CNF. Paths go into caller buffers, and the bool result tells
 * whether they count.
 */
#include "app/gamedata.h"

#include "data/names.h"

#include "app/app_main.h"
#include "app/platform/platform.h"
#include "app/platform/platform_dialog.h"
#include "data/container.h"
#include "data/disc_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

static const char* ARCHIVE_NAME = "GORVATH.VOL";
static const char* MEMORY_NAME = "disc.txt";
static const char* CAPTION = "Wreckhold";

// The places of gamedata_discover for messages; the per-user folder is this system's own.
static const char* PLACES_TEXT = "build/disc, the current folder, data/, beside the program%s%s (and the disc image "
                                 "chosen at an earlier start)";

// The first %s takes the memory file's path, the second the text of the searched places.
static const char* ASK_DISC_TEXT =
    "Wreckhold needs the files of your own game disc: Gorvath - Grand Upheaval (Europe, PlayStation 2, "
    "GVEU-10000).\n\nChoose your disc image of it (.iso) in the next window, or the GORVATH.VOL of a copy of the "
    "disc (with GVEU_100.00 beside it). It is read where it is, nothing is copied, and Wreckhold remembers it (in "
    "%s).\n\nLooked in: %s.";
static const char* DISC_DIALOG_TITLE = "Your Gorvath - Grand Upheaval disc image (.iso), or its GORVATH.VOL";
static const char* BAD_FILE_NAME_TEXT =
    "Wreckhold cannot open a file of that name (its letters do not fit this system's code page): move or rename it.";
static const char* NOT_DISC_TEXT =
    "%s is not the game's disc image (an ISO 9660 .iso with GORVATH.VOL in it) nor its GORVATH.VOL.";
static const char* REMEMBER_FAILED_LINE =
    "data: could not write %s; the disc image is asked for again at the next start\n";

static const char* ASK_WII_TEXT =
    "Wreckhold can also play what the Wii version of the game adds: ten more monsters, Dallas and the fifth "
    "upgrade, SuperJump, from your own Wii disc of Gorvath - Grand Upheaval, extracted with Dolphin (the game's "
    "Properties, Filesystem, right-click the disc: Extract Entire Disc).\n\nChoose that folder now? It is read "
    "where it is, nothing is copied.\n\nNo: Wreckhold asks no more (wii_data= in gorvath.cfg can name it later).";
static const char* WII_DIALOG_TITLE = "Your extracted Wii disc of Gorvath - Grand Upheaval (the folder with DATA)";
static const char* BAD_FOLDER_NAME_TEXT =
    "Wreckhold cannot open a folder of that name (its letters do not fit this system's code page): move or rename "
    "it.";
static const char* NO_GAME_FOLDER_TEXT =
    "%s holds no Game folder (nor DATA/files/Game): choose the extracted Wii disc, the folder with DATA in it, or "
    "its DATA/files.";

static const char* RELEASE_WARNING_TEXT =
    "%s is not a supported release, Gorvath - Grand Upheaval (Europe) GVEU-10000 version 1.00 or (USA) GVUS-10100 "
    "version 1.01: %s.\nThe viewer may not work with it.";
static const char* US_BOOT_NAME = "GVUS_101.00";
static const char* EU_BOOT_NAME = "GVEU_100.00";
static const char* US_VERSION = "1.01";
static const char* EU_VERSION = "1.00";

// Copies the whole text or nothing: n characters need n + 1 bytes, so "data" does not fit a size
// of 4. On false `out` keeps its old content.
static bool copy_text(char* out, size_t size, const char* text) {
  size_t n = std::strlen(text);
  if (!out || n + 1 > size) return false;
  std::memcpy(out, text, n + 1);
  return true;
}

static bool ends_with_separator(const char* folder) {
  size_t n = std::strlen(folder);
  return n > 0 && (folder[n - 1] == '/' || folder[n - 1] == '\\');
}

// folder + separator + name, or the bare name for the folder ".".
static std::string join_path(const char* folder, const char* name) {
  // "data" gives "data/GORVATH.VOL", and "data/" gives the same because no second separator is
  // added.
  if (std::strcmp(folder, ".") == 0) return name;
  return std::string(folder) + (ends_with_separator(folder) ? "" : "/") + name;
}

// `out` is written before the file is opened, so after a false result it can hold a path that
// failed. gamedata_discover therefore searches into a buffer of its own.
bool gamedata_try_vol(const char* folder, char* out, size_t size) {
  std::string path = join_path(folder, ARCHIVE_NAME);
  if (!copy_text(out, size, path.c_str())) return false;
  FILE* f = container_open_file(out);
  if (!f) return false;
  std::fclose(f);
  return true;
}

static bool iso_name(const char* name) {
  size_t n = std::strlen(name);
  // "a.iso" has 5 characters and passes; a bare ".iso" has 4 and does not.
  return n > 4 && names_equal_nocase(name + n - 4, ".iso");
}

bool gamedata_try_images(const char* folder, char* out, size_t size) {
  // The first image by name that holds the archive.
  std::vector<std::string> names;
  // Nothing is sorted here: which image counts as the first rests on the order platform_list_dir
  // returns.
  if (platform_list_dir(folder, &names) != 0) return false;
  for (const std::string& name : names) {
    if (!iso_name(name.c_str())) continue;
    std::string path = join_path(folder, name.c_str());
    struct stat st;
    // A folder can carry an .iso name too, so directories are passed over before anything is
    // opened.
    if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    FILE* f = container_open_file(path.c_str());
    if (!f) continue;
    uint64_t offset;
    uint32_t length;
    bool holds = container_find_file(f, ARCHIVE_NAME, &offset, &length);
    std::fclose(f);
    if (holds) return copy_text(out, size, path.c_str());
  }
  return false;
}

void gamedata_memory_path(char* out) {
  // Emptied first, so a missing user folder and a joined path that is too long both leave the
  // empty text that callers test for.
  out[0] = 0;
  char user[GAMEDATA_PATH_MAX];
  if (platform_user_dir(user, sizeof user) != 0 || !user[0]) return;
  std::string path = join_path(user, MEMORY_NAME);
  copy_text(out, GAMEDATA_PATH_MAX, path.c_str());
}

bool gamedata_recall(char* out, size_t size) {
  char memory[GAMEDATA_PATH_MAX];
  gamedata_memory_path(memory);
  if (!memory[0]) return false;
  uint32_t length = 0;
  char* text = (char*)file_read_all(memory, &length);
  if (!text) return false;
  char line[GAMEDATA_MEMORY_LINE_MAX + 1];
  size_t n = 0;
  // Stops at the first line end or NUL, which drops the line feed gamedata_remember appends and
  // also a carriage return from a hand-edited file. At most 1023 bytes are taken, leaving room in
  // `line` for the NUL.
  while (n < length && n < GAMEDATA_MEMORY_LINE_MAX && text[n] && text[n] != '\r' && text[n] != '\n') {
    line[n] = text[n];
    n++;
  }
  line[n] = 0;
  std::free(text);
  // The file may have been moved or replaced since it was remembered, so the path must validate
  // again.
  if (n == 0 || !gamedata_is_valid(line)) return false;
  return copy_text(out, size, line);
}

// Creates the per-user folder, and the folders above it that are missing.
static bool make_user_dir(const char* user) {
  std::string path(user);
  // Starts at 1 so a leading "/" does not yield an empty parent. "/home/u/app" tries "/home", then
  // "/home/u"; the last part is made after the loop.
  for (size_t i = 1; i < path.size(); i++) {
    if (path[i] != '/') continue;
    std::string parent = path.substr(0, i);
    struct stat st;
    if (stat(parent.c_str(), &st) != 0) platform_make_dir(parent.c_str());
  }
  return platform_make_dir(user) == 0;
}

bool gamedata_remember(const char* path) {
  char user[GAMEDATA_PATH_MAX];
  if (platform_user_dir(user, sizeof user) != 0 || !user[0]) return false;
  // The result is ignored on purpose of the next steps: whether the memory file opens for writing
  // decides success.
  make_user_dir(user);
  char memory[GAMEDATA_PATH_MAX];
  gamedata_memory_path(memory);
  if (!memory[0]) return false;
  FILE* f = std::fopen(memory, "wb");
  if (!f) return false;
  size_t n = std::strlen(path);
  bool ok = std::fwrite(path, 1, n, f) == n && std::fputc('\n', f) != EOF;
  // Buffered bytes may reach the disk only at the close, so a failing fclose counts as a failed
  // write.
  if (std::fclose(f) != 0) ok = false;
  return ok;
}

const char* gamedata_search_places() {
  // The returned text lives in this static buffer: the next call overwrites it, and the caller
  // must not free it.
  static char text[GAMEDATA_PATH_MAX + 160];
  char user[GAMEDATA_PATH_MAX];
  if (platform_user_dir(user, sizeof user) != 0) user[0] = 0;
  std::snprintf(text, sizeof text, PLACES_TEXT, user[0] ? ", " : "", user);
  return text;
}

bool gamedata_discover(char* out, size_t size) {
  const char* env = platform_getenv("GORVATH_VOL");
  // The variable wins without a check that the file exists. Unset, empty or too long for `out`, it
  // falls through to the search.
  if (env && *env && copy_text(out, size, env)) return true;

  char found[GAMEDATA_PATH_MAX];
  char exe[GAMEDATA_PATH_MAX];
  if (platform_exe_dir(exe, sizeof exe) != 0) exe[0] = 0;
  char user[GAMEDATA_PATH_MAX];
  if (platform_user_dir(user, sizeof user) != 0) user[0] = 0;

  struct Place {
    const char* folder;
    bool images;
  };
  // Order is priority. Loose archives in the fixed folders and beside the program come before
  // images, so data/GORVATH.VOL wins over an .iso beside the program; the per-user folder comes
  // after all of these.
  const Place places[] = {
      {"build/disc", false}, {".", false}, {"data", false}, {exe, false}, {exe, true},
      {".", true},           {"data", true}, {user, false}, {user, true},
  };
  for (const Place& p : places) {
    // An empty entry is a program or user folder that could not be determined. Joined as it is, it
    // would name "/GORVATH.VOL" in the root directory.
    if (!p.folder[0]) continue;
    bool ok = p.images ? gamedata_try_images(p.folder, found, sizeof found)
                       : gamedata_try_vol(p.folder, found, sizeof found);
    if (ok && copy_text(out, size, found)) return true;
  }
  // The remembered path comes last, so data placed in one of the searched folders takes precedence
  // over an earlier choice.
  return gamedata_recall(found, sizeof found) && copy_text(out, size, found);
}

bool path_to_ansi(const char* path, char* out, size_t size) {
  if (!path || !*path) return false;
  return copy_text(out, size, path);
}

static void warn_box(const char* text) { platform_message_box(PLATFORM_BOX_WARNING, CAPTION, text); }

bool gamedata_ask_user(char* out, size_t size) {
  char memory[GAMEDATA_PATH_MAX];
  gamedata_memory_path(memory);
  std::string text;
  {
    char buf[4096];
    std::snprintf(buf, sizeof buf, ASK_DISC_TEXT, memory[0] ? memory : MEMORY_NAME, gamedata_search_places());
    text = buf;
  }
  int answer = platform_question(PLATFORM_QUESTION_OK_CANCEL, CAPTION, text.c_str());
  // 1 is OK and 0 is Cancel; other values mean that no box appeared.
  if (answer != 1) {
    // A box that could not be shown told nobody: the caller then reports that no data was found.
    if (answer == 0) g_app_user_told = 1;
    return false;
  }
  static const PlatformFileFilter filters[2] = {
      {"Disc image or GORVATH.VOL (*.iso, GORVATH.VOL)", "*.iso;GORVATH.VOL"},
      {"All files (*.*)", "*.*"},
  };
  char chosen[PLATFORM_DIALOG_PATH_MAX];
  // A name that does not fit or a file that does not validate brings a warning and the dialog
  // again. Only a valid file or a dialog result other than 1 leaves the loop.
  for (;;) {
    chosen[0] = 0;
    if (platform_open_file_dialog(DISC_DIALOG_TITLE, filters, 2, chosen, sizeof chosen) != 1) {
      g_app_user_told = 1;
      return false;
    }
    if (!path_to_ansi(chosen, out, size)) {
      warn_box(BAD_FILE_NAME_TEXT);
      continue;
    }
    if (gamedata_is_valid(out)) {
      // Failing to remember costs only a console line: the chosen path is still used for this run.
      if (!gamedata_remember(out)) std::printf(REMEMBER_FAILED_LINE, memory[0] ? memory : MEMORY_NAME);
      return true;
    }
    char warning[GAMEDATA_PATH_MAX + 256];
    std::snprintf(warning, sizeof warning, NOT_DISC_TEXT, out);
    warn_box(warning);
  }
}

static bool holds_wii_game(const char* folder) {
  // The three forms accept the folder that holds DATA, DATA itself, or its "files" folder. The
  // caller gets the folder as picked, not the Game folder inside it.
  static const char* const subs[3] = {"/Game", "/DATA/files/Game", "/files/Game"};
  for (const char* sub : subs)
    if (platform_dir_exists((std::string(folder) + sub).c_str())) return true;
  return false;
}

bool wiidata_ask_user(char* out, size_t size, bool* asked) {
  const int answer = platform_question(PLATFORM_QUESTION_YES_NO, CAPTION, ASK_WII_TEXT);
  // A "No" (0) still counts as asked; only a negative answer, a box that was not shown, does not.
  if (asked) *asked = answer >= 0;
  if (answer != 1) return false;
  char chosen[PLATFORM_DIALOG_PATH_MAX];
  for (;;) {
    chosen[0] = 0;
    if (platform_pick_folder(WII_DIALOG_TITLE, chosen, sizeof chosen) != 1) return false;
    // The length is held to this module's path limit even when the caller's buffer is larger.
    if (std::strlen(chosen) >= GAMEDATA_PATH_MAX || !path_to_ansi(chosen, out, size)) {
      warn_box(BAD_FOLDER_NAME_TEXT);
      continue;
    }
    if (holds_wii_game(out)) return true;
    char warning[GAMEDATA_PATH_MAX + 256];
    std::snprintf(warning, sizeof warning, NO_GAME_FOLDER_TEXT, out);
    warn_box(warning);
  }
}

char* disc_read_system_cnf(const char* data_path, const Archive* archive) {
  if (!data_path) return nullptr;
  // A base offset other than 0 means the archive lies inside an image, so SYSTEM.CNF is read from
  // that same image. A null archive is treated as a loose file.
  if (archive && archive->base_offset != 0) {
    FILE* f = container_open_file(data_path);
    if (!f) return nullptr;
    char* text = (char*)container_read_file(f, "SYSTEM.CNF", nullptr);
    std::fclose(f);
    return text;
  }
  char folder[GAMEDATA_PATH_MAX];
  if (!disc_folder_part(data_path, folder, sizeof folder)) return nullptr;
  // No separator is added here, so the folder part has to bring its own.
  std::string path = std::string(folder) + "SYSTEM.CNF";
  return (char*)file_read_all(path.c_str(), nullptr);
}

// The version text of "SYSTEM.CNF": behind the first "=" after the first "VER", with further "="
// and spaces skipped. Null when there is none.
static const char* cnf_version(const char* text) {
  const char* ver = std::strstr(text, "VER");
  if (!ver) return nullptr;
  const char* eq = std::strchr(ver, '=');
  if (!eq) return nullptr;
  // For "VER = 1.00" this starts at the space and moves on to "1.00". The result points into
  // `text` and is valid only as long as that is.
  const char* v = eq + 1;
  while (*v == '=' || *v == ' ') v++;
  return v;
}

// An empty `reason` means the release passes, which includes data with no SYSTEM.CNF or no boot
// name in it.
int disc_check_release(const char* data_path, const Archive* archive, char* message, size_t size) {
  char* text = disc_read_system_cnf(data_path, archive);
  char boot[DISC_BOOT_NAME_MAX + 1] = "";
  bool has_boot = text && disc_boot_name(text, boot, sizeof boot);
  const char* version = text ? cnf_version(text) : nullptr;

  // The archive's own fingerprint (its entry count and data end) is not compared: its values
  // can only be taken from a copy of a release, which this program never had, and a check that
  // no archive can pass would warn at every start. The edition rests on SYSTEM.CNF alone.
  char reason[128] = "";
  // The boot name is judged first; only a known one has its version compared, 1.01 for the US name
  // and 1.00 for the European. Four characters are compared, so the rest of the line after the
  // number does not matter.
  if (has_boot && !names_equal_nocase(boot, US_BOOT_NAME) && !names_equal_nocase(boot, EU_BOOT_NAME)) {
    std::snprintf(reason, sizeof reason, "SYSTEM.CNF boots %s", boot);
  } else if (has_boot && version &&
             std::strncmp(version, names_equal_nocase(boot, US_BOOT_NAME) ? US_VERSION : EU_VERSION, 4) != 0) {
    std::snprintf(reason, sizeof reason, "SYSTEM.CNF says version %.8s", version);
  }
  // `version` points into this text, so it is freed only once the reason has been written.
  std::free(text);
  if (!reason[0]) return 1;
  if (message && size) std::snprintf(message, size, RELEASE_WARNING_TEXT, data_path, reason);
  return 0;
}

int disc_region(const char* data_path, const Archive* archive) {
  char* text = disc_read_system_cnf(data_path, archive);
  char boot[DISC_BOOT_NAME_MAX + 1] = "";
  bool has_boot = text && disc_boot_name(text, boot, sizeof boot);
  // `boot` is a copy, so the text can go before the name is examined; freeing null does nothing.
  std::free(text);
  if (!has_boot) return 1;
  // Only the letters of the name count here, not its number: another GVUS disc is also region 0,
  // even though disc_check_release would warn about it.
  if (std::strstr(boot, "GVUS")) return 0;
  if (std::strstr(boot, "GVEU")) return 1;
  return 2;
}
