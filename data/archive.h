// The game-data archive "GORVATH.VOL" (header magic "QVOL"), loose or inside a container, plus
// the extra loose files of the Wii version. Files are looked up by name (ASCII case ignored) and
// every read returns a fresh buffer that the caller frees with free().
//
// Archive layout (little-endian u32): "QVOL", unused, entry count N, name-block size S, then N
// directory rows (data offset from the archive's start, size, unused), then the name block:
// unused u32, N name offsets from the block's start, NUL-terminated names.
#pragma once
#include <cstdint>
#include <cstdio>

#define ARCHIVE_HEADER_SIZE 16
#define ARCHIVE_ROW_SIZE 12
#define ARCHIVE_LOOSE_FIRST_CAPACITY 256   // the loose list's first allocation; it doubles after
#define ARCHIVE_FALLBACK_NAME_MAX 255      // longest name that tries the ".bdg"/".cmg" fallback
#define ARCHIVE_SCAN_PATH_MAX 1023         // longest folder path the Wii folder scan builds

// One file: in the archive (path null) or a loose file (path names its holder file).
struct ArchiveEntry {
  const char* name;  // archive: inside the name block (maybe ""); loose: inside the entry's allocation
  uint32_t offset;   // archive: from the archive's start; loose: inside the holder (0 for a plain file)
  uint32_t size;     // bytes
  char* path;        // null for archive entries; loose: the holder's path (owns the allocation)
};

// The opened archive. A zeroed record is the closed state; several may exist at once.
struct Archive {
  FILE* data_file;               // the archive file or the container holding it, kept open
  ArchiveEntry* entries;         // the directory, in file order
  uint32_t entry_count;
  char* name_block;              // the name block with one NUL appended
  uint64_t base_offset;          // the archive's first byte inside data_file (0 when loose)
  ArchiveEntry* loose_entries;   // extra loose files, in the order added
  uint32_t loose_count;          // 0: no extra data
  uint64_t data_size;            // size of data_file at open; reads must lie inside it
};

// Opens the archive at `path`: a loose "GORVATH.VOL", an ISO 9660 image holding it, or a ZIP
// holding "assets/GORVATH.VOL". 0 on success; -1 when the file cannot be used (unreadable, neither
// archive nor container, truncated or inconsistent directory); -2 when it is a container without
// a usable archive (missing, shorter than 16 bytes, or not starting with "QVOL"). On failure the
// record is left closed (zeroed).
int archive_open(Archive* archive, const char* path);

// Frees everything the archive holds, closes its file and zeroes the record.
void archive_close(Archive* archive);

// The entry named `name` (ASCII case ignored): the directory first, then the loose files; a
// missing name of 4 to 255 characters ending in ".bdp" or ".cmp" is then tried among the loose
// files only with its last letter changed to "g". Null when absent. An entry with a null path
// lies in the archive itself (read at base_offset + offset from data_file).
const ArchiveEntry* archive_find(const Archive* archive, const char* name);

// Reads the file found by archive_find into a new buffer (at least 1 byte, no terminator added)
// and stores its size through `size` when given. Null when missing or unreadable.
uint8_t* archive_read(Archive* archive, const char* name, uint32_t* size);

// As archive_read, but only the first loose file of that name, without the name fallback.
uint8_t* archive_read_loose(Archive* archive, const char* name, uint32_t* size);

// Adds the Wii files found at `path` to the (empty) loose list: a ZIP with stored members in
// assets/wii/Game/ (then also Shell/ and Audio/), or a folder whose root (the folder, its
// DATA/files or its files) holds Game, Shell and Audio. Returns the loose count afterwards
// (0 when nothing was found). Call at most once per archive.
uint32_t archive_add_wii_data(Archive* archive, const char* path);

// Appends one loose entry held by `holder_path` at `data_offset`, named `name`; `separator` is
// "/" for a file in a folder (the path becomes holder/name) or NUL for a container member.
// `capacity` is the caller's record of the list's capacity, updated when the list grows.
// A member that cannot be added (no memory, data offset beyond 32 bits) is skipped.
void archive_add_container_member(Archive* archive, uint32_t* capacity, const char* holder_path, const char* name,
                                  uint32_t size, uint64_t data_offset, char separator);

// User data of archive_add_zip_member.
struct ArchiveZipAdd {
  Archive* archive;
  uint32_t capacity;
  const char* zip_path;
};

// The ContainerListFn that adds each listed ZIP member as a loose entry (user: ArchiveZipAdd).
void archive_add_zip_member(void* user, const char* name, uint64_t data_offset, uint32_t size);
