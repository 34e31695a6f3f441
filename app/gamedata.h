// Finding the player's game data at start-up, remembering the choice in "disc.txt" in the
// per-user folder, the first-start dialogs (the game data and the Wii data folder), and the check
// that the data comes from a supported release of the game.
#pragma once
#include <cstddef>
#include <cstdint>

#include "data/archive.h"

#define GAMEDATA_PATH_MAX 1024          // path buffers of this module, with their NUL
#define GAMEDATA_MEMORY_LINE_MAX 1023   // bytes of the memory file's first line that are read

// Searches the places in order and returns true with the first usable path in `out`:
// $GORVATH_VOL (taken untested when set and not empty), GORVATH.VOL in build/disc, the working
// folder, data and the program's folder; disc images (*.iso holding GORVATH.VOL) in the program's
// folder, the working folder and data; GORVATH.VOL, then disc images, in the per-user folder; the
// path remembered in "disc.txt" when still valid. Silent; false when nothing was found.
bool gamedata_discover(char* out, size_t size);

// Writes folder + "/GORVATH.VOL" (the bare name for ".") into `out` and returns true when that
// file opens for reading.
bool gamedata_try_vol(const char* folder, char* out, size_t size);

// True with the path of the disc image in `folder` that holds GORVATH.VOL; among several, the
// name that sorts first byte-wise. Names must end in ".iso" (any case) after at least one char.
bool gamedata_try_images(const char* folder, char* out, size_t size);

// True with the path remembered in "disc.txt" when it names valid game data.
bool gamedata_recall(char* out, size_t size);

// Writes `path` and a line feed into "disc.txt" (creating the per-user folder); true on success.
bool gamedata_remember(const char* path);

// Writes the path of "disc.txt" into `out` (GAMEDATA_PATH_MAX bytes), or the empty text when
// there is no per-user folder.
void gamedata_memory_path(char* out);

// The text naming the search places, for the "Found no game data" message and the disc dialog:
// the fixed places and this system's per-user folder (platform_user_dir), when there is one.
const char* gamedata_search_places();

// The first-start disc dialog: an OK/Cancel box explaining what is needed, then the open-file
// dialog until a valid file is chosen (remembered with gamedata_remember). True with the path.
// False when the player cancelled (g_app_user_told is then set: a dialog was shown) or when the
// box could not be shown at all (g_app_user_told untouched: the caller reports "Found no game
// data").
bool gamedata_ask_user(char* out, size_t size);

// The first-start Wii question: a Yes/No box, then the folder picker until a folder holding Game
// (or DATA/files/Game, or files/Game) is chosen. True with the chosen folder; false when the
// player declined or cancelled, or the dialogs could not be shown. `asked`, when given, is false
// when the question box itself could not be shown (no display, no dialog program).
bool wiidata_ask_user(char* out, size_t size, bool* asked = nullptr);

// Converts a path from a dialog into the form files are opened with. Paths are bytes here, so
// this copies; false when the path is empty or does not fit `size`.
bool path_to_ansi(const char* path, char* out, size_t size);

// The text of "SYSTEM.CNF" (NUL-terminated; the caller frees it), or null: from the container
// named by `data_path` when the archive lies inside one (base offset not 0), else the file
// "SYSTEM.CNF" beside the loose archive.
char* disc_read_system_cnf(const char* data_path, const Archive* archive);

// The edition check: 1 for a supported release; else 0 with the warning text in `message`
// ("%s is not a supported release, ...: <reason>.\nThe viewer may not work with it.").
// It reads the boot name and the version in "SYSTEM.CNF"; data without one passes.
int disc_check_release(const char* data_path, const Archive* archive, char* message, size_t size);

// The release region from the boot name in "SYSTEM.CNF": 0 US ("GVUS"), 1 Europe ("GVEU", and
// whenever there is no boot name), 2 any other.
int disc_region(const char* data_path, const Archive* archive);
