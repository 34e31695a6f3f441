// The disc's own files beside the archive: "SYSTEM.CNF" and its boot executable, read loose or
// from a container, the validity test of a game-data path, and whole-file reads. Every
// operation fails quietly; returned buffers belong to the caller, who frees them with free().
#pragma once
#include <cstddef>
#include <cstdint>

#define DISC_BOOT_NAME_MAX 63     // characters kept of a boot name
#define DISC_LOCATOR_PATH 1024
#define DISC_LOCATOR_NAME 68

// One file of the game's source: its holder (the loose file itself or the container), the byte
// offset inside the holder (0 for a loose file), its size (0 when unknown) and its name.
struct DiscFileLocator {
  char path[DISC_LOCATOR_PATH];
  uint64_t offset;
  uint32_t size;
  char name[DISC_LOCATOR_NAME];
};

// The three files of the game's source, in this order.
struct DiscSource {
  DiscFileLocator system_cnf;
  DiscFileLocator boot;
  DiscFileLocator archive;
};

// Reads a whole loose file into a new buffer with one NUL behind it. The file must be 1 byte to
// just under 1 GiB; null otherwise. The size is stored only on success.
uint8_t* file_read_all(const char* path, uint32_t* size);

// True when `path` is usable game data: a file starting with "QVOL", or a container holding a
// "GORVATH.VOL" of at least 16 bytes that starts with "QVOL".
bool gamedata_is_valid(const char* path);

// The boot-name rule: in the text of "SYSTEM.CNF", the name behind the first "BOOT2" and the
// first "cdrom0:" after it (leading "/" and "\" skipped, up to NUL, line end or ";", "\" turned
// into "/", at most 63 characters). True with the name in `out` (cap >= 64); false when there is
// none or it is empty.
bool disc_boot_name(const char* cnf_text, char* out, size_t cap);

// The disc's boot executable for the game-data path: from the container (the boot file that
// "SYSTEM.CNF" names, else "GVEU_100.00"), else a loose "GORVATH.ELF", "GVEU_100.00" or
// "GVUS_101.00" in the path's folder. A new buffer (with a NUL behind the data) or null.
uint8_t* disc_read_boot_elf(const char* data_path, uint32_t* size);

// Fills `source` with where "SYSTEM.CNF", the boot executable and the archive of the game-data
// path lie; true when the path is usable game data.
bool disc_describe_source(const char* path, DiscSource* source);

// The folder part of a path: everything up to and including its last "/" or "\" (the empty
// text when it has neither). False when it does not fit `cap`.
bool disc_folder_part(const char* path, char* out, size_t cap);
