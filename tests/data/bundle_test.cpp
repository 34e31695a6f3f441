/*
 * Tests opening, refusing, converting and searching bundles, using small files built in memory.
 * sample_content describes a file in a chosen byte order, forge_bundle_build turns the description
 * into bytes, and open_copy opens a malloc'd copy and returns the result code beside the Bundle.
 * After a successful open the buffer belongs to the bundle, so the test must end with
 * bundle_close; after a failed one open_copy has already freed it. The lookup tests build
 * directories of their own, because the answers depend on item order and repeated names.
 */
#include "data/bundle.h"
#include "data/byte_reader.h"
#include "tests/forge/forge_bundle.h"

#include "data/names.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The numbers fill 16 bytes (4 + 4 + 4 * 2); resize then cuts the header to the wanted length or
// pads it with zeros.
ForgeBytes texture_header(int be, size_t length) {
  ForgeBytes h;
  forge_put_u32(&h, 64, be);
  forge_put_u32(&h, 0x01020304, be);
  for (uint16_t v = 1; v <= 4; v++) forge_put_u16(&h, (uint16_t)(0x1100 + v), be);
  h.resize(length);
  return h;
}

// The same content in either byte order.
ForgeBundle sample_content(int be) {
  // Covers the cases that a comparison of both orders needs: a sub type, one name shared by two
  // items of different types, items with no data at all, and a string that no item uses.
  ForgeBundle fb;
  forge_bundle_init(&fb, be);
  ForgeBytes raw = {'h', 'e', 'l', 'l', 'o', 0};
  ForgeBytes bulk = {1, 2, 3, 4, 5, 6, 7};
  forge_bundle_add(&fb, "Notes", BUNDLE_RAW, raw, bulk, 7);
  forge_bundle_add(&fb, "Crate", BUNDLE_TEXTURE, texture_header(be, 16), bulk, 3);
  forge_bundle_add(&fb, "Crate", BUNDLE_MATERIAL, ForgeBytes(), ForgeBytes());
  forge_bundle_add(&fb, "Empty", BUNDLE_RAW, ForgeBytes(), ForgeBytes());
  forge_bundle_append_string(&fb, "unused");
  return fb;
}

struct Opened {
  Bundle b;
  int rc;
};

// Opens a fresh malloc'd copy of `file`; frees it itself when the open fails.
Opened open_copy(const ForgeBytes& file, size_t size) {
  // The size passed to the open is separate from the length of the copy. The buffer is freed only
  // on failure, since freeing it after a success would leave the bundle's pointers dangling.
  Opened o;
  uint8_t* buf = forge_bundle_malloc(file);
  o.rc = bundle_open(&o.b, buf, (uint32_t)size);
  if (o.rc != 0) std::free(buf);
  return o;
}

Opened open_copy(const ForgeBytes& file) { return open_copy(file, file.size()); }

}  // namespace

TEST(Bundle, BothByteOrdersOpenToTheSameItems) {
  ForgeBundle le_fb = sample_content(0), be_fb = sample_content(1);
  Opened le = open_copy(forge_bundle_build(&le_fb));
  Opened be = open_copy(forge_bundle_build(&be_fb));
  ASSERT_EQ(le.rc, 0);
  ASSERT_EQ(be.rc, 0);
  EXPECT_EQ(le.b.big_endian, 0u);
  EXPECT_EQ(be.b.big_endian, 1u);
  ASSERT_EQ(le.b.string_count, be.b.string_count);
  // Strings are compared by index and not just as a set, because items refer to their names by
  // index.
  for (uint32_t i = 0; i < le.b.string_count; i++) EXPECT_STREQ(bundle_string(&le.b, i), bundle_string(&be.b, i));
  ASSERT_EQ(le.b.item_count, 4u);
  ASSERT_EQ(be.b.item_count, 4u);
  for (uint32_t i = 0; i < 4; i++) {
    const BundleItem& l = le.b.items[i];
    const BundleItem& g = be.b.items[i];
    EXPECT_EQ(l.number, i);
    EXPECT_EQ(g.number, i);
    EXPECT_EQ(l.type, g.type);
    EXPECT_EQ(l.sub_type, g.sub_type);
    EXPECT_EQ(l.name, g.name);
    EXPECT_EQ(l.header_length, g.header_length);
    EXPECT_EQ(l.bulk_length, g.bulk_length);
    EXPECT_EQ(l.big_endian, 0);
    EXPECT_EQ(g.big_endian, 1);
    // Checked before the contents: an empty part must be null in both bundles, and the comparisons
    // below run only on parts that exist.
    EXPECT_EQ(l.header_data == nullptr, g.header_data == nullptr);
    if (l.header_data) {
      EXPECT_EQ(std::memcmp(l.header_data, g.header_data, l.header_length), 0) << i;
    }
    if (l.bulk_data) {
      EXPECT_EQ(std::memcmp(l.bulk_data, g.bulk_data, l.bulk_length), 0) << i;
    }
  }
  EXPECT_EQ(le.b.items[0].sub_type, 7);
  EXPECT_EQ(load_u32le(be.b.items[1].header_data + 4), 0x01020304u);  // texture header converted
  EXPECT_EQ(le.b.items[3].header_data, nullptr);  // zero lengths give null parts
  EXPECT_EQ(le.b.items[3].bulk_data, nullptr);
  EXPECT_STREQ(bundle_string(&be.b, 0), "Notes");
  // An index past the string table gives an empty string, not null, so callers can use the result
  // directly.
  EXPECT_STREQ(bundle_string(&be.b, 99), "");
  bundle_close(&le.b);
  bundle_close(&be.b);
  bundle_close(&be.b);  // a zeroed record closes again harmlessly
}

TEST(Bundle, RefusesBadHeaders) {
  struct Case {
    const char* what;
    int big_endian;
    // A null spoil leaves the bytes alone and a size_cut of 0 keeps the whole file, so each case
    // damages one thing. The number at 48 has to suit the byte order: 1400 is refused in a
    // little-endian file and 1300 in a big-endian one. Written in the other order, 1400 (0x578)
    // reads as 0x78050000.
    void (*spoil)(ForgeBytes*);
    size_t size_cut;
  } cases[] = {
      {"shorter than 96 bytes", 0, nullptr, 95},
      {"wrong magic", 0, [](ForgeBytes* f) { (*f)[10] ^= 0x20; }, 0},
      {"magic's final dot", 1, [](ForgeBytes* f) { (*f)[31] = '!'; }, 0},
      {"unknown byte-order digit", 0, [](ForgeBytes* f) { (*f)[32] = '5'; }, 0},
      {"little-endian with 1400", 0, [](ForgeBytes* f) { forge_set_u32(f, 48, 1400, 0); }, 0},
      {"big-endian with 1300", 1, [](ForgeBytes* f) { forge_set_u32(f, 48, 1300, 1); }, 0},
      {"format in the other order", 1, [](ForgeBytes* f) { forge_set_u32(f, 48, 1400, 0); }, 0},
  };
  for (const Case& c : cases) {
    ForgeBundle fb = sample_content(c.big_endian);
    ForgeBytes file = forge_bundle_build(&fb);
    if (c.spoil) c.spoil(&file);
    if (c.size_cut) file.resize(c.size_cut);
    Opened o = open_copy(file);
    EXPECT_EQ(o.rc, -1) << c.what;
    // A refused open leaves no buffer in the record, so the record never refers to memory that
    // open_copy has freed.
    EXPECT_EQ(o.b.file_buffer, nullptr) << c.what;
  }
}

TEST(Bundle, ConvertedBufferIsNotOpenedAgain) {
  ForgeBundle fb = sample_content(1);
  ForgeBytes file = forge_bundle_build(&fb);
  Opened o = open_copy(file);
  ASSERT_EQ(o.rc, 0);
  Bundle again;
  // The open converts in place, so a second pass would swap the numbers back: the 64 in the
  // texture header would read as 0x40000000. The refused open takes no ownership, and only the
  // first bundle is closed.
  EXPECT_EQ(bundle_open(&again, o.b.file_buffer, o.b.file_size), -1);
  EXPECT_EQ(load_u32le(o.b.items[1].header_data), 64u);  // still converted once
  bundle_close(&o.b);
}

TEST(Bundle, LookupsByNameAndType) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  ForgeBytes one = {1}, two = {2};
  forge_bundle_add(&fb, "Mat", BUNDLE_MATERIAL, one);
  forge_bundle_add(&fb, "Mat", BUNDLE_MATERIAL, two);
  forge_bundle_add(&fb, "Walk", BUNDLE_CLIP, one);
  forge_bundle_add(&fb, "Walk", BUNDLE_CLIP, two);
  forge_bundle_add(&fb, "Tex", BUNDLE_TEXTURE, one);
  forge_bundle_add(&fb, "Tex", BUNDLE_TEXTURE, two);
  // The literal is split because a hex escape takes in every hex digit that follows, and the C of
  // Crate is one. The lookup below finds the name without its leading 0x13 byte, and bundle_string
  // returns it without that byte.
  forge_bundle_add(&fb, "\x13" "Crate", BUNDLE_RAW, one);
  forge_bundle_add_indexed(&fb, 1000, BUNDLE_RAW, one);  // name beyond the string table
  Opened o = open_copy(forge_bundle_build(&fb));
  ASSERT_EQ(o.rc, 0);
  const Bundle* b = &o.b;
  int32_t mat = bundle_find_name(b, "MAT"), walk = bundle_find_name(b, "walk"), tex = bundle_find_name(b, "Tex");
  ASSERT_GE(mat, 0);
  ASSERT_GE(walk, 0);
  EXPECT_EQ(bundle_find_item(b, mat, BUNDLE_MATERIAL)->number, 1);  // materials: the later one
  EXPECT_EQ(bundle_find_item(b, tex, BUNDLE_TEXTURE)->number, 5);   // textures: the later one
  EXPECT_EQ(bundle_find_item(b, walk, BUNDLE_CLIP)->number, 2);     // other types: the earlier one
  EXPECT_EQ(bundle_find_item(b, walk, BUNDLE_MATERIAL), nullptr);
  // Item 7 does carry this name index and type, but an index outside the string table matches
  // nothing.
  EXPECT_EQ(bundle_find_item(b, 1000, BUNDLE_RAW), nullptr);
  // Without a type the later item wins: 3 here, where the lookup by name and type above gives 2
  // for the same name.
  EXPECT_EQ(bundle_item_by_name(b, walk)->number, 3);
  EXPECT_EQ(bundle_item_by_name(b, 1000), nullptr);
  int32_t crate = bundle_find_name(b, "CRATE");
  ASSERT_GE(crate, 0);
  EXPECT_STREQ(bundle_string(b, crate), "Crate");
  // The whole name has to match; a prefix finds nothing.
  EXPECT_EQ(bundle_find_name(b, "Crat"), -1);
  EXPECT_EQ(bundle_find_name(b, nullptr), -1);
  bundle_close(&o.b);
}

// The name indexes answer what a scan in the data's order answers: the first string equal
// ignoring case, and per name and type the first item in directory order (the last one for
// materials and textures). Names repeat in other cases and as duplicate strings; some items
// name strings beyond the table.
TEST(Bundle, IndexedLookupsMatchAScanInOrder) {
  const char* const pool[] = {"Crate", "CRATE", "crate", "Tower", "tower|Bip01", "", "Lamp", "LAMP", "\x13Sign"};
  const uint8_t types[] = {BUNDLE_STATIC_SHAPE, BUNDLE_RAW, BUNDLE_CLIP, BUNDLE_MATERIAL, BUNDLE_TEXTURE,
                           BUNDLE_SKINNED_SHAPE};
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  // A fixed seed with wrapping unsigned arithmetic draws the same names and types on each run, so
  // a mismatch can be reproduced.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int i = 0; i < 40; i++) forge_bundle_append_string(&fb, pool[next(sizeof pool / sizeof *pool)]);
  for (int i = 0; i < 300; i++) {
    // About one item in ten gets a name index from 40 to 42, while the table holds only indexes 0
    // to 39.
    uint32_t name = next(10) == 0 ? 40 + next(3) : next(40);  // a few beyond the table
    forge_bundle_add_indexed(&fb, name, types[next(sizeof types)], ForgeBytes{(uint8_t)i});
  }
  Opened o = open_copy(forge_bundle_build(&fb));
  ASSERT_EQ(o.rc, 0);
  const Bundle* b = &o.b;

  const char* const asked[] = {"crate", "CrAtE", "TOWER", "tower|bip01", "", "lamp", "Sign", "\x13Sign", "Crates"};
  for (const char* text : asked) {
    int32_t want = -1;
    // The loop stops at the first match, which gives the lowest index among duplicates; want stays
    // -1 when nothing matches, as for "Crates".
    for (uint32_t i = 0; i < b->string_count && want < 0; i++)
      if (names_equal_nocase(b->strings[i], text)) want = (int32_t)i;
    EXPECT_EQ(bundle_find_name(b, text), want) << "'" << text << "'";
  }
  for (uint32_t name = 0; name < 44; name++) {
    for (uint8_t type : types) {
      const BundleItem* want = nullptr;
      // Names 40 to 43 fail the table check at once, so null is expected for them even where items
      // carry those indexes.
      for (uint32_t i = 0; name < b->string_count && i < b->item_count; i++) {
        if (b->items[i].name != name || b->items[i].type != type) continue;
        want = &b->items[i];
        // For materials and textures the scan goes on and each match replaces the one before,
        // leaving the last; other types stop at the first.
        if (type != BUNDLE_MATERIAL && type != BUNDLE_TEXTURE) break;
      }
      EXPECT_EQ(bundle_find_item(b, name, type), want) << "name " << name << " type " << (int)type;
    }
  }
  bundle_close(&o.b);
}
