// Big, well-formed-looking inputs for the game-data readers: a reader's work and memory stay in
// proportion to its input, however its counts and offsets are chosen.
#include "data/bundle.h"

#include "data/byte_reader.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Property data whose sets overlap: a chain of sets 24 bytes apart, each claiming 20,000
// properties, half of them references to the next set. The big-endian conversion walks each
// set once and stops once the sets claim more properties than the header could hold apart.
TEST(DataLargeInput, PropertyDataOfOverlappingSetsConvertsInLinearWork) {
  const uint32_t size = 1u << 20;
  ForgeBytes header(size, 0);
  forge_set_u32(&header, 28, 1, 1);   // one top-level set
  forge_set_u32(&header, 36, 40, 1);  // the set table
  forge_set_u32(&header, 40, 48, 1);  // its entry: the first set
  for (uint32_t at = 48; at + 24 <= size; at += 24) {
    forge_set_u32(&header, at + 4, 24, 1);            // every other property: a reference 24 on
    forge_set_u32(&header, at + 8, 20000, 1);         // the property count of a set here
    forge_set_u32(&header, at + 20, 0x03000000u, 1);  // a reference property's type byte
  }
  ForgeBundle fb;
  forge_bundle_init(&fb, 1);
  forge_bundle_add(&fb, "props", 22, header);
  ForgeBytes file = forge_bundle_build(&fb);
  Bundle b;
  int opened = -1;
  double s = forge_seconds([&] { opened = forge_bundle_open(&b, file); });
  ASSERT_EQ(opened, 0);
  // The first set is converted whole.
  const uint8_t* h = b.items[0].header_data;
  EXPECT_EQ(load_u32le(h + 28), 1u);
  EXPECT_EQ(load_u32le(h + 48 + 8), 20000u);
  EXPECT_EQ(load_u32le(h + 48 + 20 + 8), 24u);
  EXPECT_LT(s, forge_time_bound(file.size()));
  bundle_close(&b);
}

// Ten thousand skeleton items whose rows all name one 256 KB header: the header is converted
// once, not once per item.
TEST(DataLargeInput, ItemsSharingOneHeaderConvertItOnce) {
  const uint32_t header_size = 256u << 10, items = 10000;
  ForgeBytes header(header_size, 0);
  for (uint32_t at = 28; at + 4 <= header_size; at += 4) forge_set_u32(&header, at, at, 1);
  ForgeBundle fb;
  forge_bundle_init(&fb, 1);
  forge_bundle_add(&fb, "skel", 3, header);
  ForgeBytes file = forge_bundle_build(&fb);
  // Point further rows at the first item's header: copy its row and type row.
  uint32_t dir = load_u32be(&file[FORGE_BUNDLE_AT_DIRECTORY]);
  uint32_t types = load_u32be(&file[dir + 4]);
  ForgeBytes row(&file[dir + 24], &file[dir + 24] + 18), type_row(&file[types], &file[types] + 16);
  ForgeBytes rows, type_rows;
  for (uint32_t i = 0; i < items; i++) {
    rows.insert(rows.end(), row.begin(), row.end());
    type_rows.insert(type_rows.end(), type_row.begin(), type_row.end());
  }
  uint32_t new_dir = (uint32_t)file.size();
  file.insert(file.end(), &file[dir], &file[dir] + 24);
  file.insert(file.end(), rows.begin(), rows.end());
  uint32_t new_types = (uint32_t)file.size();
  file.insert(file.end(), type_rows.begin(), type_rows.end());
  store_u32be(&file[FORGE_BUNDLE_AT_DIRECTORY], new_dir);
  store_u16be(&file[new_dir + 2], (uint16_t)items);
  store_u32be(&file[new_dir + 4], new_types);
  Bundle b;
  int opened = -1;
  double s = forge_seconds([&] { opened = forge_bundle_open(&b, file); });
  ASSERT_EQ(opened, 0);
  ASSERT_EQ(b.item_count, items);
  EXPECT_EQ(load_u32le(b.items[items - 1].header_data + 100), 100u);  // converted once
  EXPECT_LT(s, forge_time_bound(file.size()));
  bundle_close(&b);
}

// Monster move data whose 4,096 lists all name one long list and whose 4,096 record groups all
// name one group of 4,096 records: the passes stop at the header's end and mark shared numbers
// once.
TEST(DataLargeInput, MonsterDataWithSharedListsAndGroups) {
  const uint32_t size = 140000;
  ForgeBytes header(size, 0);
  forge_set_u32(&header, 0, 11, 1);
  forge_set_u32(&header, 2644, 3000, 1);   // the node table; its first node at 0 (none)
  forge_set_u32(&header, 2668, 4096, 1);   // 16-bit lists
  forge_set_u32(&header, 2676, 4000, 1);
  forge_set_u32(&header, 2680, 4096, 1);   // record groups
  forge_set_u32(&header, 2688, 24000, 1);
  for (uint32_t i = 0; i < 4096; i++) {
    forge_set_u32(&header, 4000 + 4 * i, 21000, 1);
    forge_set_u32(&header, 24000 + 4 * i, 41000, 1);
  }
  store_u16be(&header[21000 + 12], 60000);  // the shared list's length
  forge_set_u32(&header, 41000, 4096, 1);   // the shared group: 4,096 records from 0
  ForgeBundle fb;
  forge_bundle_init(&fb, 1);
  for (const char* name : {"A_MONSTER_DATA", "B_MONSTER_DATA", "C_MONSTER_DATA", "D_MONSTER_DATA",
                           "E_MONSTER_DATA", "F_MONSTER_DATA"})
    forge_bundle_add(&fb, name, 2, header);
  ForgeBytes file = forge_bundle_build(&fb);
  Bundle b;
  int opened = -1;
  double s = forge_seconds([&] { opened = forge_bundle_open(&b, file); });
  ASSERT_EQ(opened, 0);
  EXPECT_EQ(load_u16le(b.items[5].header_data + 21000 + 12), 60000u);
  EXPECT_LT(s, forge_time_bound(file.size()));
  bundle_close(&b);
}

// Skin data whose 4,096 bone records all name one range of 20,000 weight entries: the range is
// rewritten once.
TEST(DataLargeInput, SkinRecordsSharingTheirWeights) {
  const uint32_t size = 2u << 20, base = 600000, n = 20000;
  ForgeBytes header(size, 0);
  forge_set_u32(&header, 52, 4096, 1);
  forge_set_u32(&header, 56, 64, 1);
  for (uint32_t i = 0; i < 4096; i++) {
    forge_set_u32(&header, 64 + 140 * i + 132, n, 1);
    forge_set_u32(&header, 64 + 140 * i + 136, base, 1);
  }
  for (uint32_t j = 0; j < n; j++) forge_set_u32(&header, base + 72 * j, j, 1);
  ForgeBundle fb;
  forge_bundle_init(&fb, 1);
  forge_bundle_add(&fb, "skin", 25, header);
  ForgeBytes file = forge_bundle_build(&fb);
  Bundle b;
  int opened = -1;
  double s = forge_seconds([&] { opened = forge_bundle_open(&b, file); });
  ASSERT_EQ(opened, 0);
  EXPECT_EQ(load_u32le(b.items[0].header_data + base + 64 * 7), 7u);  // the 64-byte entries, once
  EXPECT_LT(s, forge_time_bound(file.size()));
  bundle_close(&b);
}
