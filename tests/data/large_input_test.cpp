// Big, well-formed-looking inputs for the game-data readers: a reader's work and memory stay in
// proportion to its input, however its counts and offsets are chosen.
#include "data/bundle.h"

#include "data/archive.h"
#include "data/byte_reader.h"
#include "data/props.h"
#include "data/shape.h"
#include "data/texture.h"
#include "tests/forge/forge_archive.h"
#include "tests/forge/forge_city.h"
#include "tests/forge/forge_containers.h"
#include "tests/forge/forge_props.h"
#include "tests/forge/forge_shape.h"
#include "tests/forge/forge_testing.h"
#include "tests/forge/forge_texture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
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
  for (char c = 'A'; c <= 'L'; c++) forge_bundle_add(&fb, std::string(1, c) + "_MONSTER_DATA", 2, header);
  ForgeBytes file = forge_bundle_build(&fb);
  Bundle b;
  int opened = -1;
  double s = forge_seconds([&] { opened = forge_bundle_open(&b, file); });
  ASSERT_EQ(opened, 0);
  EXPECT_EQ(load_u16le(b.items[11].header_data + 21000 + 12), 60000u);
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

// A million string-table entries that all name one 4 MB string: each is checked against the
// buffer's last NUL, not by scanning the run again.
TEST(DataLargeInput, StringsSharingOneLongRun) {
  const uint32_t strings = 1000000, run = 4u << 20;
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_bundle_add(&fb, "item", 9, ForgeBytes(16, 0));
  ForgeBytes file = forge_bundle_build(&fb);
  // A new string table at the end: its offsets all point at one long string behind it.
  uint32_t table = (uint32_t)file.size();
  forge_put_u32(&file, strings, 0);
  for (uint32_t i = 0; i < strings; i++) forge_put_u32(&file, 4 + 4 * strings, 0);
  file.resize(file.size() + run, 'x');
  file.push_back(0);
  store_u32le(&file[FORGE_BUNDLE_AT_STRING_TABLE], table);
  Bundle b;
  int opened = -1;
  double s = forge_seconds([&] { opened = forge_bundle_open(&b, file); });
  ASSERT_EQ(opened, 0);
  EXPECT_EQ(b.string_count, strings);
  EXPECT_EQ(std::strlen(bundle_string(&b, strings - 1)), (size_t)run);
  EXPECT_LT(s, forge_time_bound(file.size()));
  bundle_close(&b);
  // Without a NUL behind it the table is refused, however many entries name the run.
  file.back() = 'x';
  EXPECT_NE(forge_bundle_open(&b, file), 0);
}

// A 4 MB archive of 100,000 files opens, and its last file is read by name.
TEST(DataLargeInput, ArchiveOfManyFiles) {
  std::vector<ForgeArchiveFile> files;
  for (int i = 0; i < 100000; i++) files.push_back({"file" + std::to_string(i) + ".dat", ForgeBytes(8, (uint8_t)i)});
  ForgeBytes vol = forge_archive(files);
  ForgeTempDir dir("bigvol");
  forge_put_bytes(dir / "GORVATH.VOL", vol);
  Archive a;
  uint8_t* data = nullptr;
  uint32_t n = 0;
  double s = forge_seconds([&] {
    ASSERT_EQ(archive_open(&a, (dir / "GORVATH.VOL").c_str()), 0);
    data = archive_read(&a, "FILE99999.DAT", &n);
  });
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(n, 8u);
  EXPECT_EQ(data[0], (uint8_t)99999);
  EXPECT_LT(s, forge_time_bound(vol.size()));
  free(data);
  archive_close(&a);
}

// A disc image of 3,000 files: the archive is found through the image's directory.
TEST(DataLargeInput, DiscImageOfManyFiles) {
  if (!forge_have_iso_tool()) GTEST_SKIP() << "no genisoimage or xorriso";
  ForgeTempDir dir("bigdisc");
  ForgeBytes vol = forge_archive({{"a.txt", ForgeBytes(4, 'a')}});
  for (int i = 0; i < 3000; i++) forge_put_bytes(dir / ("disc/F" + std::to_string(i) + ".BIN"), ForgeBytes(4, 1));
  forge_put_bytes(dir / "disc/GORVATH.VOL", vol);
  ASSERT_EQ(forge_make_iso(dir / "disc", dir / "disc.iso"), 0);
  Archive a;
  double s = forge_seconds([&] { ASSERT_EQ(archive_open(&a, (dir / "disc.iso").c_str()), 0); });
  EXPECT_EQ(a.entry_count, 1u);
  EXPECT_LT(s, forge_time_bound((size_t)std::filesystem::file_size(dir / "disc.iso")));
  archive_close(&a);
}

// A ZIP of 20,000 Wii files: its listing adds every Wii file once.
TEST(DataLargeInput, ZipOfManyWiiFiles) {
  if (!forge_have_tool("python3")) GTEST_SKIP() << "no python3";
  ForgeTempDir dir("bigzip");
  ForgeBytes vol = forge_archive({{"a.txt", ForgeBytes(4, 'a')}});
  forge_put(dir / "zip.py",
            "import sys, zipfile\n"
            "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:\n"
            "    for i in range(20000):\n"
            "        z.writestr('assets/wii/Game/file%d.bdp' % i, b'wiidata' * 20)\n");
  ASSERT_EQ(forge_run({"python3", dir / "zip.py", dir / "wii.zip"}), 0);
  forge_put_bytes(dir / "GORVATH.VOL", vol);
  Archive a;
  ASSERT_EQ(archive_open(&a, (dir / "GORVATH.VOL").c_str()), 0);
  uint32_t added = 0;
  double s = forge_seconds([&] { added = archive_add_wii_data(&a, (dir / "wii.zip").c_str()); });
  EXPECT_EQ(added, 20000u);
  EXPECT_LT(s, forge_time_bound((size_t)std::filesystem::file_size(dir / "wii.zip")));
  archive_close(&a);
}

// Textures and shapes of a 4 MB bundle decode in time with their size.
TEST(DataLargeInput, BigTexturesAndShapes) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  std::vector<uint16_t> pixels(1024 * 1024, forge_ps2_rgba16(1, 2, 3, 1));
  forge_bundle_add(&fb, "big", 9, forge_texture_ps2_header(2, 0, 1024, 1024, 0), forge_ps2_pixels16(pixels));
  ForgePs2Submesh sub = {};
  sub.stream_flags = FORGE_PS2_NORMALS | FORGE_PS2_TEXCOORDS;
  for (int i = 0; i < 30000; i++) {
    ForgePs2Vertex v = {};
    v.pos[0] = (float)(i & 1);
    v.pos[1] = (float)(i / 2);
    v.fourth = i >= 2 ? 1.0f : 0.0f;
    sub.vertices.push_back(v);
  }
  ForgeBytes header, bulk;
  forge_shape_ps2(0, std::vector<ForgePs2Submesh>(4, sub), &header, &bulk);
  forge_bundle_add(&fb, "strip|Shape", 0, header, bulk);
  ForgeBytes file = forge_bundle_build(&fb);
  ForgeOpenBundle open(fb);
  uint8_t* rgba = nullptr;
  int w = 0, h = 0;
  ShapeMeshList list = {};
  double s = forge_seconds([&] {
    ASSERT_EQ(texture_decode_rgba(&open.b, open.item("big"), &rgba, &w, &h), 0);
    ASSERT_EQ(shape_decode(open.item("strip|Shape"), &list), 0);
  });
  EXPECT_EQ(w, 1024);
  ASSERT_EQ(list.mesh_count, 4u);
  EXPECT_EQ(list.meshes[3].triangle_count, 29998u);
  EXPECT_LT(s, forge_time_bound(file.size()));
  free(rgba);
  mesh_list_free(&list);
}

// 4 MB of property data in sets of 60,000 properties: the conversion, a lookup and a listing
// take time in proportion.
TEST(DataLargeInput, BigPropertySets) {
  ForgeProps fp;
  for (int k = 0; k < 5; k++) {
    int big = forge_props_add_set(&fp, forge_numbered("Big", (unsigned)k));
    for (int i = 0; i < 60000; i++) forge_props_int(&fp, big, forge_numbered("P", (unsigned)(i % 1000)), i);
  }
  int list = forge_props_add_set(&fp, "List");
  for (int i = 0; i < 60000; i++) forge_props_int(&fp, list, "E", i, FORGE_PROP_LIST_ELEMENT);
  ForgeBytes file = forge_props_file(fp, 1);  // big-endian: the conversion walks it all
  Bundle b;
  ASSERT_EQ(forge_bundle_open(&b, file), 0);
  PropertyData pd;
  ASSERT_EQ(props_bind(&pd, &b), 0);
  Property found;
  std::vector<Property> elements(60000);
  uint32_t listed = 0;
  double s = forge_seconds([&] {
    PropertySet set = props_find_set_by_name(&pd, "Big4");
    ASSERT_EQ(props_find(set, "P999", &found), 1);
    listed = props_list_kind2(props_find_set_by_name(&pd, "List"), elements.data(), 60000);
  });
  EXPECT_EQ(found.value, 999u);
  EXPECT_EQ(listed, 60000u);
  EXPECT_LT(s, forge_time_bound(file.size()));
  bundle_close(&b);
}
