// Big-endian header conversion: each item type's header, written in big-endian order, must
// read after the open exactly as the same numbers written little-endian.
#include "data/bundle.h"
#include "data/byte_reader.h"
#include "tests/forge/forge_bundle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Writes numbers at chosen positions in one byte order.
struct HeaderWriter {
  // The buffer starts zeroed at its full size, so a position that no call writes reads as 0 in
  // either byte order. Where two calls cover the same position the later one wins; the builders
  // below fill a range first and then overwrite its counts and offsets.
  ForgeBytes bytes;
  int be;
  HeaderWriter(int big_endian, size_t size) : bytes(size, 0), be(big_endian) {}
  void u32(size_t at, uint32_t v) { forge_set_u32(&bytes, at, v, be); }
  void u16(size_t at, uint16_t v) {
    if (be) {
      store_u16be(&bytes[at], v);
    } else {
      store_u16le(&bytes[at], v);
    }
  }
  void u8(size_t at, uint8_t v) { bytes[at] = v; }
  // Distinct 32-bit numbers over [a, b).
  void words(size_t a, size_t b) {
    // The value carries its position: at 8 it is 0xA0080808, whose outer bytes differ, so a missed
    // swap or a shifted word shows up. The bound skips a tail shorter than four bytes.
    for (size_t x = a; x + 4 <= b; x += 4) u32(x, 0xA0000000u + (uint32_t)x * 0x10101u);
  }
  void shorts(size_t a, size_t b) {
    for (size_t x = a; x + 2 <= b; x += 2) u16(x, (uint16_t)(0xB000u + x * 0x101u));
  }
  void bytes_at(size_t a, size_t b) {
    // Single bytes are the same in both orders, so these ranges catch a conversion that swaps what
    // it must leave alone.
    for (size_t x = a; x < b; x++) u8(x, (uint8_t)(0x40 + x));
  }
};

typedef ForgeBytes (*HeaderFn)(int be);

ForgeBytes texture_header(int be) {
  HeaderWriter h(be, 16);
  h.words(0, 8);
  h.shorts(8, 16);
  return h.bytes;
}

ForgeBytes texture_header_10(int be) {  // two 32-bit numbers and one 16-bit number
  HeaderWriter h(be, 10);
  h.words(0, 8);
  h.shorts(8, 10);
  return h.bytes;
}

ForgeBytes material_header(int be) {  // kind 6 with the UV transform
  HeaderWriter h(be, 78);
  h.u16(0, 0x1234);
  h.u8(2, 6);
  h.u8(3, 0x77);
  h.u32(4, 0x100);  // in big-endian order, bit 0 of the byte at 6: UV transform present
  h.words(8, 56);
  h.shorts(56, 62);
  // These four words start at 62, which is not a multiple of 4, so they are only matched if the
  // conversion swaps at the exact offset and not on a 4-byte grid.
  h.words(62, 78);
  return h.bytes;
}

ForgeBytes material_header_50(int) {  // too short: stays as it is
  // The order is fixed to big-endian whatever the caller asks for, because the expected result is
  // the input itself.
  HeaderWriter h(1, 50);
  h.words(0, 48);
  return h.bytes;
}

ForgeBytes skeleton_header(int be) {
  HeaderWriter h(be, 96);
  h.bytes_at(0, 28);
  h.words(28, 96);
  h.u32(28, 60);
  h.u32(32, 3);   // bones: a 16-bit pair table of 6 bytes rounded to 8
  h.u32(56, 80);  // at 80
  // Four 16-bit numbers for three bones: the padding number at 86 is swapped like the rest, and
  // words resume at 88.
  h.shorts(80, 88);
  return h.bytes;
}

ForgeBytes clip_header(int be) {  // encoding 2 with two records in each list
  HeaderWriter h(be, 128);
  h.bytes_at(0, 28);
  h.words(28, 40);
  h.u32(32, 2);
  h.shorts(40, 44);
  h.words(44, 68);
  h.u32(44, 2);    // records per list
  h.u32(52, 68);   // words over [68, 76)
  h.u32(56, 76);   // first list
  h.u32(60, 116);  // second list
  h.words(68, 76);
  // Records vary in length. The first takes 16 bytes plus 8 for its one key, 76 + 16 + 8 = 100, so
  // the second starts at 100 and, with no keys, ends at 116 where the second list begins.
  h.words(76, 88);
  h.bytes_at(88, 92);
  h.u8(89, 1);  // one key
  h.shorts(92, 100);
  h.words(100, 112);
  h.bytes_at(112, 116);
  h.u8(113, 0);
  // A record here is 2 bytes plus 8 per key: 116 + 2 + 8 = 126 puts the second one at 126, and its
  // key count of 0 ends the header at 128.
  h.bytes_at(116, 118);
  h.u8(117, 1);
  h.shorts(118, 126);
  h.bytes_at(126, 128);
  h.u8(127, 0);
  return h.bytes;
}

ForgeBytes string_table_header(int be) {
  HeaderWriter h(be, 104);
  h.bytes_at(0, 28);
  h.words(28, 84);
  h.u32(36, 2);   // entries per table
  // Eleven table offsets sit at 40 to 80. All are cleared first, so that only tables 1 and 10
  // exist; each holds two 4-byte entries, and the bytes from 100 on belong to no table and must
  // stay unswapped.
  for (size_t k = 0; k <= 10; k++) h.u32(40 + 4 * k, 0);
  h.u32(44, 84);  // table 1
  h.words(84, 92);
  h.u32(80, 92);  // table 10, the last
  h.words(92, 100);
  h.bytes_at(100, 104);
  return h.bytes;
}

struct ConvertCase {
  const char* what;
  uint8_t type;
  const char* name;
  HeaderFn header;
};

// Builds a bundle with a single item, so the header under test is item 0. On success the buffer
// goes to the bundle and the result points into it, so callers compare before bundle_close. On
// failure the buffer is freed here and null comes back, with nothing to close.
const uint8_t* open_header(Bundle* b, const ForgeBytes& header, uint8_t type, const char* name, int be) {
  ForgeBundle fb;
  forge_bundle_init(&fb, be);
  forge_bundle_add(&fb, name, type, header, ForgeBytes{9, 8, 7});
  ForgeBytes file = forge_bundle_build(&fb);
  uint8_t* buf = forge_bundle_malloc(file);
  if (bundle_open(b, buf, (uint32_t)file.size()) != 0) {
    std::free(buf);
    return nullptr;
  }
  return b->items[0].header_data;
}

}  // namespace

TEST(BundleConvert, HeadersReadAsTheirLittleEndianForm) {
  const ConvertCase cases[] = {
      {"texture", BUNDLE_TEXTURE, "Tex", texture_header},
      {"texture of 10 bytes", BUNDLE_TEXTURE, "Tex", texture_header_10},
      {"material with UV transform", BUNDLE_MATERIAL, "Mat", material_header},
      {"skeleton", BUNDLE_SKELETON, "Skel", skeleton_header},
      {"clip, encoding 2", BUNDLE_CLIP, "Walk", clip_header},
      {"string table", BUNDLE_STRING_TABLE, "Strings", string_table_header},
  };
  for (const ConvertCase& c : cases) {
    ForgeBytes want = c.header(0);
    Bundle b;
    const uint8_t* got = open_header(&b, c.header(1), c.type, c.name, 1);
    ASSERT_NE(got, nullptr) << c.what;
    // Comparing byte by byte lets a failure name the offset of the field that was converted
    // wrongly.
    for (size_t i = 0; i < want.size(); i++) EXPECT_EQ(got[i], want[i]) << c.what << " byte " << i;
    EXPECT_EQ(std::memcmp(b.items[0].bulk_data, "\x09\x08\x07", 3), 0) << c.what;  // bulk untouched
    bundle_close(&b);
  }
}

TEST(BundleConvert, UnconvertedHeadersStayAsTheyAre) {
  // Three cases reuse the texture header, which the test above expects to be converted under the
  // texture type, so here only the type or name can be what prevents it.
  const ConvertCase cases[] = {
      {"material shorter than 56 bytes", BUNDLE_MATERIAL, "Mat", material_header_50},
      {"raw item", BUNDLE_RAW, "Notes", texture_header},
      {"shape", BUNDLE_STATIC_SHAPE, "Shape", texture_header},
      {"monster data in lower case", BUNDLE_RAW, "foo_monster_data", texture_header},
  };
  for (const ConvertCase& c : cases) {
    ForgeBytes want = c.header(1);
    Bundle b;
    const uint8_t* got = open_header(&b, want, c.type, c.name, 1);
    ASSERT_NE(got, nullptr) << c.what;
    EXPECT_EQ(std::memcmp(got, want.data(), want.size()), 0) << c.what;
    bundle_close(&b);
  }
}

TEST(BundleConvert, MonsterDataByExactSuffix) {
  auto header = [](int be) {
    HeaderWriter h(be, 2800);
    // The offsets chain: 2644 leads to the table at 2700, whose count and first-node offset are at
    // 2744 and 2748, and the node fills 2752 to 2796.
    h.words(0, 2752);
    h.u32(0, 11);      // version
    h.u32(2644, 2700);  // node table
    h.u32(2744, 1);     // one node
    h.u32(2748, 2752);  // first node
    for (uint32_t at : {2628u, 2636u, 2656u, 2668u, 2680u, 2692u}) h.u32(at, 0);  // no other records
    h.words(2752, 2764);
    h.shorts(2764, 2768);
    h.u16(2766, 0);  // no links
    h.words(2768, 2776);
    h.bytes_at(2776, 2792);
    h.words(2792, 2796);
    return h.bytes;
  };
  for (const char* name : {"FOO_MONSTER_DATA", "MONSTER_DATA", "foo_monster_data", "FOO_MONSTER_DATAX"}) {
    // The suffix match respects case and must reach the end of the name; a name that is nothing
    // but the suffix counts too.
    int converted = std::strcmp(name, "foo_monster_data") != 0 && std::strcmp(name, "FOO_MONSTER_DATAX") != 0;
    ForgeBytes want = header(converted ? 0 : 1);
    Bundle b;
    const uint8_t* got = open_header(&b, header(1), BUNDLE_RAW, name, 1);
    ASSERT_NE(got, nullptr) << name;
    EXPECT_EQ(std::memcmp(got, want.data(), 2796), 0) << name;
    bundle_close(&b);
  }
}

TEST(BundleConvert, SkinWeightsBecome64ByteEntries) {
  // The bone record takes 140 bytes from 64, so the weight entries start at 204. They are 72 bytes
  // each in the file and 64 after the open.
  const size_t base = 64 + 140;
  ForgeBytes h(base + 2 * 72, 0);
  forge_set_u32(&h, 52, 1, 1);      // one bone record
  forge_set_u32(&h, 56, 64, 1);     // at 64
  forge_set_u32(&h, 64 + 132, 2, 1);  // two weight entries
  forge_set_u32(&h, 64 + 136, (uint32_t)base, 1);
  for (int j = 0; j < 2; j++) {
    uint8_t* e = &h[base + 72 * j];
    for (int x = 0; x < 24; x += 4) store_u32be(e + x, 0x100 * j + x);
    for (int x = 24; x < 32; x++) e[x] = 0xEE;  // dropped
    for (int x = 32; x < 52; x += 4) store_u32be(e + x, 0x200 * j + x);
    for (int x = 52; x < 60; x += 2) store_u16be(e + x, (uint16_t)(0x300 * j + x));
    e[60] = 0x61;
    e[61] = 0x62;
    store_u16be(e + 62, (uint16_t)(0x400 * j + 62));
    store_u32be(e + 64, 0x500 * j + 64);
    store_u32be(e + 68, 0x500 * j + 68);
  }
  Bundle b;
  const uint8_t* got = open_header(&b, h, BUNDLE_SKIN_DATA, "Skin", 1);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(load_u32le(got + 52), 1u);
  EXPECT_EQ(load_u32le(got + 64 + 136), (uint32_t)base);
  for (uint32_t j = 0; j < 2; j++) {
    // Converted entries are packed from the same base: the second moves from 204 + 72 = 276 to 204
    // + 64 = 268.
    const uint8_t* e = got + base + 64 * j;
    for (uint32_t x = 0; x < 24; x += 4) EXPECT_EQ(load_u32le(e + x), 0x100 * j + x);
    // Fields after the dropped bytes move down by 8, so the word now at 24 carries the number
    // written at 32.
    for (uint32_t x = 24; x < 44; x += 4) EXPECT_EQ(load_u32le(e + x), 0x200 * j + x + 8);
    for (uint32_t x = 44; x < 52; x += 2) EXPECT_EQ(load_u16le(e + x), 0x300 * j + x + 8);
    EXPECT_EQ(e[52], 0x61);
    EXPECT_EQ(e[53], 0x62);
    EXPECT_EQ(load_u16le(e + 54), 0x400 * j + 62);
    EXPECT_EQ(load_u32le(e + 56), 0x500 * j + 64);
    EXPECT_EQ(load_u32le(e + 60), 0x500 * j + 68);
  }
  bundle_close(&b);
}
