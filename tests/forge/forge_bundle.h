// Bundle writer: a string table and a directory of typed items, in either byte order.
// Any item type can be added as raw bytes: the caller writes the item's header part
// (area A) in the bundle's byte order and its bulk part (area B) as the format wants it.
//
//   ForgeBundle fb;
//   forge_bundle_init(&fb, /*big_endian=*/1);
//   ForgeBytes header;
//   forge_put_u32(&header, 64, fb.big_endian);       // numbers in the bundle's order
//   forge_bundle_add(&fb, "Crate", 9, header, pixels);
//   ForgeBytes file = forge_bundle_build(&fb);
//   Bundle b;
//   forge_bundle_open(&b, file);                    // or bundle_open on forge_bundle_malloc(file)
#pragma once
#include "tests/forge/forge_io.h"
#include "data/bundle.h"

#include <string>
#include <vector>

// Fixed positions of the file header (the stored offsets all count from the start of the
// file; FORGE_BUNDLE_OFFSET_ORIGIN is the one place that says so for the writer).
enum : uint32_t {
  FORGE_BUNDLE_OFFSET_ORIGIN = 0,
  FORGE_BUNDLE_HEADER_SIZE = 96,
  FORGE_BUNDLE_AT_ORDER_DIGIT = 32,
  FORGE_BUNDLE_AT_FORMAT = 48,
  FORGE_BUNDLE_AT_STRING_TABLE = 52,
  FORGE_BUNDLE_AT_DIRECTORY = 56,
};

struct ForgeBundleItem {
  uint32_t name;       // string index of the item's name
  uint8_t type;        // item type (BundleItemType value)
  uint8_t sub_type;
  ForgeBytes header;   // area-A part, numbers already in the bundle's byte order
  ForgeBytes bulk;     // area-B part
};

struct ForgeBundle {
  int big_endian;                    // 1: "4" and format 1400, numbers in big-endian order
  std::vector<std::string> strings;  // the string table, in index order
  std::vector<ForgeBundleItem> items;  // directory order
};

void forge_bundle_init(ForgeBundle* fb, int big_endian);
// Index of `text` in the string table, added at the end when not present (exact match).
uint32_t forge_bundle_string(ForgeBundle* fb, const std::string& text);
// Appends `text` to the string table even when it is already there; its index.
uint32_t forge_bundle_append_string(ForgeBundle* fb, const std::string& text);
// Adds an item named `name` (the string is added when needed); returns its directory index.
size_t forge_bundle_add(ForgeBundle* fb, const std::string& name, uint8_t type,
                        const ForgeBytes& header, const ForgeBytes& bulk = ForgeBytes(),
                        uint8_t sub_type = 0);
// Adds an item whose name is string index `name` as it stands (may be out of range).
size_t forge_bundle_add_indexed(ForgeBundle* fb, uint32_t name, uint8_t type,
                                const ForgeBytes& header, const ForgeBytes& bulk = ForgeBytes(),
                                uint8_t sub_type = 0);
// The whole file.
ForgeBytes forge_bundle_build(const ForgeBundle* fb);
// A malloc'd copy of `file` (at least one byte), as bundle_open and bundle_close expect.
uint8_t* forge_bundle_malloc(const ForgeBytes& file);
// Opens a malloc'd copy of `file` into `b` (bundle_close frees it); frees the copy itself when
// the open fails. bundle_open's result.
int forge_bundle_open(Bundle* b, const ForgeBytes& file);
