// Finding and reading files inside the two containers the game data may arrive in: an ISO 9660
// disc image, or a ZIP file that carries the disc's files under "assets/". Only stored ZIP
// members are read; nothing is decompressed and nothing is written. Every operation fails
// quietly (false, 0 or null) and leaves no state behind; the callers report.
#pragma once
#include <cstdint>
#include <cstdio>

#define CONTAINER_SECTOR_SIZE 2048
#define CONTAINER_PREFIX_MAX 128                // ZIP prefixes of this many characters or more are refused
#define CONTAINER_ZIP_COMMENT_MAX 1024          // longest ZIP comment searched for the end record
#define CONTAINER_ZIP_DIRECTORY_MAX (16u << 20) // largest central directory read
#define CONTAINER_READ_LIMIT (1u << 30)         // files read whole must be smaller than 1 GiB
#define CONTAINER_LIST_NAME_MAX 255             // longest bare member name a folder listing hands on

// Callback of the ZIP walk: the member's name (not terminated) and its length, the byte offset of
// its data in the ZIP file and its size. A non-zero result stops the walk and becomes its result.
typedef int (*ContainerEntryFn)(void* user, const char* name, uint32_t name_length, uint64_t data_offset,
                                uint32_t size);
// Callback of the ZIP folder listing: the bare member name (NUL-terminated), data offset and size.
typedef void (*ContainerListFn)(void* user, const char* name, uint64_t data_offset, uint32_t size);

// User data of container_match_entry: the wanted member-name length; receives offset and size.
struct ContainerMatch {
  uint32_t name_length;
  uint64_t data_offset;
  uint32_t size;
};

// User data of container_zip_list_entry.
struct ContainerZipList {
  uint32_t prefix_length;
  ContainerListFn fn;
  void* user;
  uint32_t count;
};

// True when the seek to `offset` succeeded and exactly `count` bytes were read into `buffer`.
bool container_read_at(FILE* file, uint64_t offset, void* buffer, uint64_t count);

// True when the open file is an ISO 9660 image, or a ZIP file holding "assets/GORVATH.VOL".
bool container_probe(FILE* file);

// Finds `path` (components split at "/" and "\", case ignored) inside an ISO 9660 image, or
// "assets/" + path inside a ZIP file. True with the byte offset and size of the file's data.
// In an ISO image an empty path gives the root directory; a path not found in an image is final.
bool container_find_file(FILE* file, const char* path, uint64_t* offset, uint32_t* size);

// Walks the ZIP's central directory and offers every stored member whose name starts with
// `prefix` (case ignored) and whose data lies inside the file. The first non-zero callback
// result, else 0 (also for anything that is not a readable ZIP).
int container_zip_walk(FILE* file, const char* prefix, ContainerEntryFn fn, void* user);

// Lists the stored members lying directly in the ZIP folder "assets/" + folder (folder ends in
// "/", as "wii/Game/"), handing each bare name to `fn`. Returns the number listed.
uint32_t container_zip_list(FILE* file, const char* folder, ContainerListFn fn, void* user);

// The ContainerEntryFn behind container_zip_list (user data: ContainerZipList). Always goes on.
int container_zip_list_entry(void* user, const char* name, uint32_t name_length, uint64_t data_offset,
                             uint32_t size);

// The ContainerEntryFn of the exact-name search (user data: ContainerMatch): a member of the
// wanted length is the one; stores its offset and size and stops the walk with 1.
int container_match_entry(void* user, const char* name, uint32_t name_length, uint64_t data_offset,
                          uint32_t size);

// Reads `path` from the container into a new buffer with one NUL behind the data (caller frees).
// The file must be smaller than 1 GiB and lie inside the container. Null on any failure; the size
// is stored only on success.
uint8_t* container_read_file(FILE* file, const char* path, uint32_t* size);

// Size of an open file in bytes, or -1. Leaves the position anywhere.
int64_t container_file_size(FILE* file);

// Opens a regular file for binary reading (null for folders, devices and missing files).
FILE* container_open_file(const char* path);
