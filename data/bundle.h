// Bundle files: a string table and a directory of typed items, each with a header part
// (area A) and a bulk part (area B). Opening parses the file in place, without copying;
// a big-endian bundle has the numbers of its item headers converted in place once.
#pragma once
#include <cstdint>

#include "data/name_index.h"

// Item types and the modules that read them.
enum BundleItemType : uint8_t {
  BUNDLE_STATIC_SHAPE = 0,
  BUNDLE_RAW = 2,           // texts, lists, light files, fonts, monster move data ("...MONSTER_DATA")
  BUNDLE_SKELETON = 3,
  BUNDLE_CLIP = 4,
  BUNDLE_MATERIAL = 6,
  BUNDLE_TEXTURE = 9,
  BUNDLE_PALETTE = 13,
  BUNDLE_MODEL_ENTRY = 16,  // the model's name followed by ".qmk"
  BUNDLE_SKINNED_SHAPE = 17,
  BUNDLE_EFFECT_TEXT = 20,
  BUNDLE_PROPERTY_DATA = 22,
  BUNDLE_STRING_TABLE = 23,
  BUNDLE_GUI_SCREEN = 24,
  BUNDLE_SKIN_DATA = 25,
};

// File layout. Every offset stored in the file header and in the directory (string table,
// directory, type table, area A, area B) counts from the start of the file: this is the
// one place that says so; bundle_file_position turns a stored offset into a file position.
#define BUNDLE_MAGIC "Quillmark Bundle File version 1."
enum : uint32_t {
  BUNDLE_OFFSET_ORIGIN = 0,       // file position that stored offsets count from
  BUNDLE_MIN_SIZE = 96,           // a bundle is at least this long
  BUNDLE_MAGIC_LENGTH = 32,       // magic at 0, no terminator
  BUNDLE_AT_ORDER_DIGIT = 32,     // '3' little-endian, '4' big-endian
  BUNDLE_AT_FORMAT = 48,          // format number, file order
  BUNDLE_AT_STRING_TABLE = 52,    // offset of the string table, file order
  BUNDLE_AT_DIRECTORY = 56,       // offset of the directory, file order
  BUNDLE_FORMAT_LITTLE = 1300,
  BUNDLE_FORMAT_BIG = 1400,
  BUNDLE_DIR_AT_COUNT = 2,        // 16-bit item count
  BUNDLE_DIR_AT_TYPE_TABLE = 4,
  BUNDLE_DIR_AT_AREA_A = 8,
  BUNDLE_DIR_AT_AREA_B = 16,
  BUNDLE_DIR_AT_ROWS = 24,
  BUNDLE_ITEM_ROW_SIZE = 18,      // 2 unread, header offset, header length, bulk offset, bulk length
  BUNDLE_TYPE_ROW_SIZE = 16,      // 2 unread, type, sub-type, name index, 8 unread
};
static inline uint64_t bundle_file_position(uint32_t stored_offset) {
  return (uint64_t)BUNDLE_OFFSET_ORIGIN + stored_offset;
}

// The byte that replaces the byte-order digit of a big-endian buffer once its headers are
// converted, so that opening the same buffer again is refused instead of converting twice.
#define BUNDLE_ORDER_CONVERTED 'c'

// One item of the directory.
struct BundleItem {
  uint16_t number;             // position in the directory
  uint8_t type;                // BundleItemType
  uint8_t sub_type;            // from the type table; meaning belongs to the item's reader
  uint32_t name;               // string index of the item's name
  const uint8_t* header_data;  // area-A part, or null when its length is 0
  const uint8_t* bulk_data;    // area-B part, or null when its length is 0
  uint32_t header_length;
  uint32_t bulk_length;
  uint8_t big_endian;          // copied from the bundle; bulk readers decode big-endian data when set
};

// An opened bundle. Everything points into file_buffer and stays valid while the bundle lives.
struct Bundle {
  uint8_t* file_buffer;        // the whole file; owned (and freed with free()) once opened
  uint32_t file_size;
  const char** strings;        // string i, a leading 0x13 byte already skipped
  uint32_t string_count;
  BundleItem* items;           // directory order
  uint32_t item_count;
  int32_t* name_map;           // per string index: last item of that name (any type), or -1
  int32_t* material_map;       // per string index: last type-6 item of that name, or -1
  int32_t* texture_map;        // per string index: last type-9 item of that name, or -1
  uint32_t big_endian;         // 1 for a big-endian bundle
  const char* dump_label;      // texture-dump category set by the loader; null means "Common"

  // Indexes built once at open, so that lookups by name need no scan.
  NameIndex string_index;      // the strings by their text ignoring case, the first of each
  uint32_t* folded_names;      // per string index: the first string equal to it ignoring case
  uint32_t* name_item_start;   // per string index: where its items start in name_items
  uint32_t* name_items;        // item numbers grouped by name, directory order in each group
  uint32_t* property_sets;     // per string index: the first top-level set of the property
                               // data bound by props_bind whose name folds to it, 0 none
  const uint8_t* property_sets_data;  // the property data that property_sets indexes
};

// Parses `buffer` (size bytes, allocated with malloc) into `b`. Returns 0 when it is a
// bundle: `b` then owns the buffer and bundle_close frees it. Returns -1 with nothing kept
// (the caller still owns and frees the buffer) for a buffer shorter than 96 bytes, a wrong
// magic, an unknown byte-order digit, a format number that does not match the byte order,
// any table, row or item part that lies outside the buffer, a big-endian buffer that an
// earlier open already converted, or an allocation failure.
int bundle_open(Bundle* b, uint8_t* buffer, uint32_t size);

// Frees the file buffer, the strings, the items, the maps and the indexes, and zeroes the
// record.
// A zeroed record may be closed again.
void bundle_close(Bundle* b);

// The text of string `index`, or "" when the index is not below the string count.
const char* bundle_string(const Bundle* b, uint32_t index);

// The last item (any type) whose name is string `name_index`, or null.
const BundleItem* bundle_item_by_name(const Bundle* b, uint32_t name_index);

// The item with name `name_index` and `type`: for materials and textures the last one of
// that name, for any other type the first in directory order; null when there is none or
// the index is not below the string count.
const BundleItem* bundle_find_item(const Bundle* b, uint32_t name_index, uint32_t type);

// The index of the first string equal to `text` ignoring ASCII case, or -1.
int32_t bundle_find_name(const Bundle* b, const char* text);
