/*
 * Lays out a bundle in memory from a list of strings and a list of items. Init empties both lists,
 * the string and add functions fill them, and forge_bundle_build writes header, string table,
 * directory, type table and the two data areas in that order. An item holds its name as an index
 * into the strings, so the strings must keep their order once an index has been handed out.
 * Offsets not yet known are written as zero and patched later.
 */
#include "tests/forge/forge_bundle.h"

#include <cstdlib>
#include <cstring>

namespace {

// Exactly 32 characters; the array's closing zero is left out of the file, so the order digit
// follows at position 32.
const char MAGIC[] = "Quillmark Bundle File version 1.";

uint32_t stored_offset(size_t file_position) {
  return (uint32_t)(file_position - FORGE_BUNDLE_OFFSET_ORIGIN);
}

}  // namespace

void forge_bundle_init(ForgeBundle* fb, int big_endian) {
  fb->big_endian = big_endian ? 1 : 0;
  fb->strings.clear();
  fb->items.clear();
}

// Searches from the front, so when forge_bundle_append_string has added a text twice, the lower
// index is returned.
uint32_t forge_bundle_string(ForgeBundle* fb, const std::string& text) {
  for (size_t i = 0; i < fb->strings.size(); i++) {
    if (fb->strings[i] == text) return (uint32_t)i;
  }
  return forge_bundle_append_string(fb, text);
}

uint32_t forge_bundle_append_string(ForgeBundle* fb, const std::string& text) {
  fb->strings.push_back(text);
  return (uint32_t)(fb->strings.size() - 1);
}

size_t forge_bundle_add(ForgeBundle* fb, const std::string& name, uint8_t type,
                        const ForgeBytes& header, const ForgeBytes& bulk, uint8_t sub_type) {
  return forge_bundle_add_indexed(fb, forge_bundle_string(fb, name), type, header, bulk, sub_type);
}

size_t forge_bundle_add_indexed(ForgeBundle* fb, uint32_t name, uint8_t type,
                                const ForgeBytes& header, const ForgeBytes& bulk, uint8_t sub_type) {
  // Both parts are copied into the item, so the caller may reuse its buffers afterwards.
  ForgeBundleItem item;
  item.name = name;
  item.type = type;
  item.sub_type = sub_type;
  item.header = header;
  item.bulk = bulk;
  fb->items.push_back(item);
  return fb->items.size() - 1;
}

ForgeBytes forge_bundle_build(const ForgeBundle* fb) {
  const int be = fb->big_endian;
  ForgeBytes out;
  // File header.
  forge_put_bytes(&out, MAGIC, 32);
  forge_put_u8(&out, be ? '4' : '3');
  forge_put_zeros(&out, 15);
  forge_put_u32(&out, be ? 1400 : 1300, be);
  forge_put_u32(&out, 0, be);  // string table, patched below
  forge_put_u32(&out, 0, be);  // directory, patched below
  forge_put_zeros(&out, FORGE_BUNDLE_HEADER_SIZE - out.size());

  // String table: little-endian in both orders, offsets from the table's start.
  size_t table = out.size();
  forge_set_u32(&out, FORGE_BUNDLE_AT_STRING_TABLE, stored_offset(table), be);
  size_t n = fb->strings.size();
  forge_put_u32(&out, (uint32_t)n, 0);
  // Texts begin after the count and one offset per string: with "ab" and "c" the first offset is 4
  // + 8 = 12 and the second 12 + 3 = 15, counting the zero that ends "ab".
  size_t text_at = 4 + 4 * n;
  for (const std::string& s : fb->strings) {
    forge_put_u32(&out, (uint32_t)text_at, 0);
    text_at += s.size() + 1;
  }
  for (const std::string& s : fb->strings) forge_put_cstr(&out, s.c_str());
  forge_align(&out, 16);

  // Directory and item rows.
  size_t dir = out.size();
  forge_set_u32(&out, FORGE_BUNDLE_AT_DIRECTORY, stored_offset(dir), be);
  size_t count = fb->items.size();
  forge_put_u16(&out, 0, be);
  forge_put_u16(&out, (uint16_t)count, be);
  forge_put_u32(&out, 0, be);  // type table
  forge_put_u32(&out, 0, be);  // area A
  forge_put_u32(&out, 0, be);
  forge_put_u32(&out, 0, be);  // area B
  forge_put_u32(&out, 0, be);
  // Parts are packed in their areas, each starting on 16 bytes.
  std::vector<uint32_t> header_at(count), bulk_at(count);
  uint32_t a = 0, b = 0;
  for (size_t i = 0; i < count; i++) {
    header_at[i] = a;
    // This rounding must match the padding written after each part below: a 20-byte header takes
    // 32 bytes, so the next item's header starts at 32, while the row still records the size as
    // 20.
    a += (uint32_t)((fb->items[i].header.size() + 15) & ~(size_t)15);
    bulk_at[i] = b;
    b += (uint32_t)((fb->items[i].bulk.size() + 15) & ~(size_t)15);
  }
  for (size_t i = 0; i < count; i++) {
    forge_put_u16(&out, 0, be);
    forge_put_u32(&out, header_at[i], be);
    forge_put_u32(&out, (uint32_t)fb->items[i].header.size(), be);
    forge_put_u32(&out, bulk_at[i], be);
    forge_put_u32(&out, (uint32_t)fb->items[i].bulk.size(), be);
  }
  forge_align(&out, 16);

  // Type table.
  size_t types = out.size();
  for (const ForgeBundleItem& it : fb->items) {
    forge_put_u16(&out, 0, be);
    forge_put_u8(&out, it.type);
    forge_put_u8(&out, it.sub_type);
    forge_put_u32(&out, it.name, be);
    forge_put_zeros(&out, 8);
  }
  forge_align(&out, 16);

  size_t area_a = out.size();
  for (const ForgeBundleItem& it : fb->items) {
    forge_put_bytes(&out, it.header.data(), it.header.size());
    forge_align(&out, 16);
  }
  size_t area_b = out.size();
  for (const ForgeBundleItem& it : fb->items) {
    forge_put_bytes(&out, it.bulk.data(), it.bulk.size());
    forge_align(&out, 16);
  }
  // The directory starts with two 16-bit fields, then come the type table's offset at 4, area A's
  // at 8 and area B's at 16.
  forge_set_u32(&out, dir + 4, stored_offset(types), be);
  forge_set_u32(&out, dir + 8, stored_offset(area_a), be);
  forge_set_u32(&out, dir + 16, stored_offset(area_b), be);
  return out;
}

uint8_t* forge_bundle_malloc(const ForgeBytes& file) {
  // malloc(0) may return null, which would look like a failed allocation, so an empty file still
  // gets one byte.
  uint8_t* p = (uint8_t*)std::malloc(file.empty() ? 1 : file.size());
  if (p && !file.empty()) std::memcpy(p, file.data(), file.size());
  return p;
}

int forge_bundle_open(Bundle* b, const ForgeBytes& file) {
  uint8_t* buf = forge_bundle_malloc(file);
  int rc = bundle_open(b, buf, (uint32_t)file.size());
  if (rc != 0) std::free(buf);
  return rc;
}
