// Texture packs and texture dumps. Every decoded texture has a 64-bit content key; a PNG file
// under "mods/textures" whose name carries a key replaces the texture of that key, and with
// dumping on every texture is written once as "mods/dump/<category>/<w>x<h>_<key>.png".
// The state is file-scope and starts lazily on first use. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

enum {
  TEXPACK_PATH_MAX = 260,          // paths hold at most 259 characters
  TEXPACK_TABLE_START = 256,       // table capacity at first use
  TEXPACK_CATEGORY_MAX = 63,       // characters kept of a category name
  TEXPACK_SCAN_MAX_DEPTH = 7,      // folders are entered from depths 0..7: 8 levels below the start
};

// The letter the texture cache hashes in front of its textures.
#define TEXPACK_LETTER_TEXTURE 0x54

// One slot: key 0 is empty; path is an owned copy, or null (dump table).
struct TexturePackSlot {
  uint64_t key;
  char* path;
};

// Open addressing with linear probing; capacity is a power of two (0 before first use).
struct TexturePackTable {
  TexturePackSlot* slots;
  uint32_t capacity;
  uint32_t count;
};

// FNV-1a over the letter, width and height (4 bytes little-endian each) and `size` bytes of
// pixels; never 0.
uint64_t texpack_key(uint8_t letter, const uint8_t* pixels, size_t size, int width, int height);
// Category under which dumps are filed; null or empty means "Common"; cut to 63 characters.
void texpack_set_category(const char* name);
const char* texpack_category();  // part of the interface; nothing in the program asks for it
void texpack_set_dump(int on);
// Starts when needed; 1 when dumping is on or at least one replacement file was found.
int texpack_is_active();
// Reads the working folder and scans the pack folders; runs once (later calls do nothing).
void texpack_init();
// Forgets the start, both tables, the dump count and the settings, so the next use starts
// again (tests, and a clean end of the program).
void texpack_reset();
// The replacement of a key as a new RGBA8 buffer (free() it) with its size, or null.
// Alpha mode 0 unchanged, 1 opaque, 2 cut at alpha 128.
uint8_t* texpack_load_replacement(uint64_t key, int alpha_mode, int* out_width, int* out_height);
// Uploads into the bound GL texture with a full mip chain; overwrites `pixels` with the levels.
void texpack_upload_mipmapped(uint8_t* pixels, int width, int height, int alpha_mode);
// Loads and uploads the replacement of a key into the bound texture: 1 done, 0 none.
int texpack_apply(uint64_t key, int alpha_mode);
// Writes the texture once per key when dumping is on.
void texpack_dump(uint64_t key, const uint8_t* pixels, int width, int height);
// Inserts a key with a copy of `path` (may be null); a key already present changes nothing.
// 0, or -1 when memory runs out.
int texpack_table_insert(TexturePackTable* table, uint64_t key, const char* path);
// The slot of a key, or null.
const TexturePackSlot* texpack_table_find(const TexturePackTable* table, uint64_t key);
void texpack_table_free(TexturePackTable* table);
// Collects the replacement-named files of `folder` and its sub-folders into `table`.
void texpack_scan_dir(TexturePackTable* table, const char* folder, int depth);
// 1 when `name` is a replacement file name, with its key (0 read as 1).
int texpack_parse_name(const char* name, uint64_t* key);
