/*
 * Checks how a cloth gets from the world bundle and property sets into the instance table. The
 * Town fixture packs a forged bundle and property file into a temporary archive, opens them as
 * world files and owns an empty InstanceTable. cloth_create_from_props looks up a shape name's
 * cloth and shape items, binds them, reads the wind set and adds an instance, a mesh and a draw
 * item with a SkinState. cloth_attach_bits does this for the cloth bits a property set lists,
 * placing each by its own offset. Little-endian shapes bring their particle indices with them,
 * while big-endian ones are matched by position.
 */
#include "model/cloth_setup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/archive.h"
#include "model/cloth.h"
#include "model/instance.h"
#include "tests/forge/forge_city.h"
#include "tests/forge/forge_cloth.h"
#include "tests/forge/forge_props_file.h"
#include "tests/forge/forge_shape.h"
#include "tests/forge/hostile_numbers.h"
#include "world/world_files.h"

namespace {

ForgeClothVertex at(float x, float y, float z) {
  ForgeClothVertex v = {};
  v.position[0] = x;
  v.position[1] = y;
  v.position[2] = z;
  return v;
}

// Four particles of a square, the top two pinned.
ForgeClothPiece square() {
  ForgeClothPiece p;
  p.vertices = {at(0, 0, 0), at(1, 0, 0), at(0, 0, -1), at(1, 0, -1)};
  p.vertices[0].flags = p.vertices[1].flags = 1;
  p.triangles = {0, 2, 1, 1, 2, 3};
  return p;
}

ForgeClothStrip strip(std::vector<uint16_t> indices, std::vector<float> fourth) {
  ForgeClothStrip s = {};
  s.material = 3;
  s.flags = 0x100;
  s.indices = indices;
  s.fourth = fourth;
  for (size_t j = 0; j < indices.size(); j++) {
    // In steps of 1/4096 this makes u = j / 4, so strip vertex 3 reads 0.75.
    s.uv.push_back((int16_t)(1024 * (int)j));
    s.uv.push_back(0);
  }
  return s;
}

// The world bundle: "Flag" (three cloth pieces, the shape's second piece does not bind),
// "Banner" (cloth without shape), "Loose" (shape without cloth), "Broken" (cloth that does not
// build) and "Unbound" (no shape piece binds).
ForgeBytes world_bundle() {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  ForgeBytes h, d;
  // Each square has four particles, so index 9 in the second strip is out of range and that piece
  // alone fails to bind. The single vertex of the third strip binds without making a triangle.
  forge_cloth_shape({strip({0, 2, 1, 3}, {0, 0, 1, 1}), strip({0, 9, 1}, {0, 0, 1}), strip({0}, {})}, &h, &d);
  forge_bundle_add(&fb, "Flag|cloth", 25, forge_cloth_item({square(), square(), square()}, {}, 0));
  // The name's case differs from the cloth item's, and the test asks for "flag": the lookups must
  // ignore case.
  forge_bundle_add(&fb, "FLAG|", 0, h, d);
  forge_bundle_add(&fb, "Banner|cloth", 25, forge_cloth_item({square()}, {}, 0));
  forge_bundle_add(&fb, "Loose|", 0, h, d);
  ForgeBytes broken = forge_cloth_item({square()}, {}, 0);
  // Cuts the item off inside its data. The shape added next is the one that works for "Flag", so
  // the cloth is what makes this name fail.
  broken.resize(80);
  forge_bundle_add(&fb, "Broken|cloth", 25, broken);
  forge_bundle_add(&fb, "Broken|", 0, h, d);
  ForgeBytes h2, d2;
  forge_cloth_shape({strip({0, 7, 1}, {0, 0, 1})}, &h2, &d2);
  forge_bundle_add(&fb, "Unbound|cloth", 25, forge_cloth_item({square()}, {}, 0));
  forge_bundle_add(&fb, "Unbound|", 0, h2, d2);
  return forge_bundle_build(&fb);
}

// The same "Flag" in a big-endian world bundle: a decoded shape of three vertices.
ForgeBytes wii_world_bundle() {
  ForgeBundle fb;
  forge_bundle_init(&fb, 1);
  forge_bundle_add(&fb, "Flag|cloth", 25, forge_cloth_item({square()}, {}, 1));
  ForgeWiiSubmesh s{};
  s.material = 0;
  s.indices_per_vertex = 1;
  // No point lies exactly on a particle of the square, so matching has to take the nearest: (0.9,
  // 0.1, -1.1) belongs to particle 3 at (1, 0, -1).
  const float pos[3][3] = {{0.9f, 0.1f, -1.1f}, {0.1f, 0, 0.2f}, {1.2f, 0, 0}};
  for (const auto& p : pos) {
    ForgeWiiVertex v{};
    std::memcpy(v.pos, p, sizeof v.pos);
    s.vertices.push_back(v);
  }
  forge_gx_command(&s.display_list, FORGE_GX_TRIANGLES, {0, 1, 2}, 0, 1);
  forge_put_u8(&s.display_list, 0);
  ForgeBytes h, d;
  forge_shape_wii(0, {s}, &h, &d);
  forge_bundle_add(&fb, "Flag|", 0, h, d);
  return forge_bundle_build(&fb);
}

// The wind set's keys, in the order of ClothWind's members.
const char* const WIND_KEYS[8] = {"HorizontalWindDirFreq", "HorizontalWindForce", "HorizontalWindForceFreq",
                                  "HorizontalWindMinAngle", "HorizontalWindMaxAngle", "VerticalWindFreq",
                                  "VerticalWindForce", "TimeOffset"};

// "Pole" lists ten cloth bits: bit 0 offset by (1, 2, 3), bit 1 with an 11-number offset,
// bit 2 without a cloth reference, bit 3 naming a missing definition, bit 4 a definition
// without a shape; the rest plain. "Gusty" carries every wind key.
ForgeBytes town_props() {
  ForgeProps fp;
  forge_props_add_set(&fp, "WorldData");
  int def = forge_props_add_set(&fp, "FlagDef");
  forge_props_string(&fp, def, "Shape|Shape", "Flag");
  forge_props_add_set(&fp, "NoShapeDef");
  int pole = forge_props_add_set(&fp, "Pole");
  for (int i = 0; i < 10; i++) {
    int bit = forge_props_add_set(&fp, "Bit" + std::to_string(i), 0);
    forge_props_ref(&fp, pole, "ClothBit|", bit);
    // Leaves the bit in the list without a reference, so it still uses up one of the places that
    // are read.
    if (i == 2) continue;
    forge_props_string(&fp, bit, "ClothRef|Name", i == 3 ? "Nowhere" : i == 4 ? "NoShapeDef" : "FlagDef");
    if (i <= 1) {
      int list = forge_props_add_set(&fp, "Offset" + std::to_string(i), 0);
      forge_props_ref(&fp, bit, "ClothOffset", list);
      // Nine numbers of rotation, here the identity, then the translation. Bit 1 stops after 11,
      // which makes its whole offset unusable, not just the last number.
      const float numbers[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3};
      for (int k = 0; k < (i == 0 ? 12 : 11); k++) forge_props_float(&fp, list, "N", numbers[k], FORGE_PROP_LIST_ELEMENT);
    }
  }
  int gusty = forge_props_add_set(&fp, "Gusty");
  for (int k = 0; k < 8; k++) forge_props_float(&fp, gusty, WIND_KEYS[k], 0.5f + (float)k);
  return forge_props_file(fp);
}

// Member order counts: the archive is built first and destroyed last, since the world files are
// opened from it. The constructor can't use ASSERT, which returns from a void function, so a test
// checks files itself before going on.
struct Town {
  ForgeTempArchive archive;
  WorldFiles* files = nullptr;
  InstanceTable* table = nullptr;
  PropertySetFinder finder{};
  explicit Town(const ForgeBytes& bundle)
      : archive({{"Town.bdp", bundle}, {"Town_Props.bdp", town_props()}}) {
    EXPECT_EQ(0, archive.result);
    files = world_files_open(&archive.archive, "Town");
    // Zeroed memory is the empty table that the create calls append to.
    table = (InstanceTable*)std::calloc(1, sizeof(InstanceTable));
    finder = world_files_finder(files);
  }
  ~Town() {
    // Frees the table's contents first, then its own block, and both before the world files close,
    // because the table's meshes point at the world bundle.
    instance_table_free(table);
    std::free(table);
    world_files_close(files);
  }
  const Bundle* bundle() { return files ? &files->world_bundle : nullptr; }
  PropertySet set(const char* name) {
    PropertySet s;
    world_files_find_set(&s, files, name);
    return s;
  }
};

Mat4 moved(float x, float y, float z) {
  Mat4 m;
  mat4_from_z_rotation(&m, x, y, z, 0);
  return m;
}

}  // namespace

TEST(ClothSetup, LittleEndianShapeUsesStoredBindings) {
  Town t(world_bundle());
  ASSERT_NE(nullptr, t.files);
  Mat4 place = moved(10, 20, 30);
  SkinState* skin = nullptr;
  ASSERT_EQ(0, cloth_create_from_props(t.bundle(), t.table, "flag", t.set("Gusty"), &place, &skin));
  ASSERT_NE(nullptr, skin);
  ASSERT_EQ(1, t.table->instance_count);
  EXPECT_EQ(1, t.table->instances[0].posed_every_frame);
  EXPECT_EQ(30.0f, t.table->instances[0].world_matrix.m[14]);
  ASSERT_EQ(1, t.table->draw_item_count);
  const DrawItem& d = t.table->draw_items[0];
  EXPECT_EQ(skin, d.skin);
  // -1 stands for no node: the draw item is tied to its instance and its skin.
  EXPECT_EQ(-1, d.node);
  EXPECT_EQ(0, d.instance);
  EXPECT_EQ(&t.files->world_bundle, t.table->meshes[d.mesh].bundle);
  // Piece 1 does not bind (index 9): the mesh holds pieces 0 and 2.
  const ShapeMeshList& list = t.table->meshes[d.mesh].list;
  ASSERT_EQ(2u, list.mesh_count);
  EXPECT_EQ(3u, list.meshes[0].material);
  ASSERT_EQ(4u, list.meshes[0].vertex_count);
  ASSERT_EQ(2u, list.meshes[0].triangle_count);
  EXPECT_EQ(3u, list.meshes[0].triangles[5]);
  EXPECT_EQ(0.75f, list.meshes[0].texcoords[6]);  // u of strip vertex 3
  // The z of strip vertex 3 is 0 although particle 3 rests at -1: the mesh does not start out with
  // the rest pose.
  EXPECT_EQ(0.0f, list.meshes[0].positions[11]);
  ASSERT_EQ(1u, list.meshes[1].vertex_count);
  // Four vertices of piece 0 and one of piece 2. The map runs on across both meshes and holds
  // particle numbers of the whole cloth.
  ASSERT_EQ(5u, skin->vertex_count);
  const int32_t map[5] = {0, 2, 1, 3, 8};  // piece 2 starts at particle 8
  for (int i = 0; i < 5; i++) EXPECT_EQ(map[i], skin->cloth_map[i]) << i;
  ASSERT_NE(nullptr, skin->cloth);
  // The cloth keeps all three pieces, 3 x 4 particles, including the one that is not drawn.
  EXPECT_EQ(12, cloth_vertex_count(skin->cloth));
  EXPECT_EQ(1, skin->wind_on);
  EXPECT_EQ(0.5f, skin->wind.direction_frequency);
  EXPECT_EQ(4.5f, skin->wind.max_angle);
  EXPECT_EQ(7.5f, skin->wind.time_offset);
}

TEST(ClothSetup, MissingPartsCreateNothing) {
  Town t(world_bundle());
  ASSERT_NE(nullptr, t.files);
  Mat4 place = moved(0, 0, 0);
  for (const char* shape : {"Banner", "Loose", "Broken", "Unbound", "Nothing"}) {
    SCOPED_TRACE(shape);
    // A non-null marker that is never followed; the failing call must replace it with null.
    SkinState* skin = (SkinState*)&t;
    EXPECT_EQ(-1, cloth_create_from_props(t.bundle(), t.table, shape, PropertySet{}, &place, &skin));
    EXPECT_EQ(nullptr, skin);
  }
  // Checked after all five names, so a failure that left a half-made instance behind would show.
  EXPECT_EQ(0, t.table->instance_count);
  EXPECT_EQ(0, t.table->draw_item_count);
  EXPECT_EQ(-1, cloth_create_from_props(t.bundle(), t.table, nullptr, PropertySet{}, &place, nullptr));
}

TEST(ClothSetup, DefaultWindAndOffsets) {
  Town t(world_bundle());
  ASSERT_NE(nullptr, t.files);
  Mat4 place = moved(0, 0, 0);
  SkinState* skin = nullptr;
  ASSERT_EQ(0, cloth_create_from_props(t.bundle(), t.table, "Flag", PropertySet{}, &place, &skin));
  const ClothWind want = {1.0f, 10.0f, 3.0f, 0.0f, 6.28f, 2.0f, 10.0f, 0.0f};
  // Comparing bytes demands exactly these defaults and works because the struct is eight floats in
  // a row.
  EXPECT_EQ(0, std::memcmp(&want, &skin->wind, sizeof want));

  Mat4 m;
  PropertySet pole = t.set("Pole");
  Property bits[10];
  ASSERT_EQ(10u, props_find_all(pole, "ClothBit|", nullptr, bits, 10));
  cloth_offset_from_props(&m, props_value_set(pole, bits[0]));
  EXPECT_EQ(1.0f, m.m[0]);
  EXPECT_EQ(2.0f, m.m[13]);
  EXPECT_EQ(3.0f, m.m[14]);
  EXPECT_EQ(0.0f, m.m[3]);
  EXPECT_EQ(1.0f, m.m[15]);
  Mat4 identity;
  mat4_identity(&identity);
  // m still holds bit 0's translation, so the fallback must write the whole identity and not
  // merely leave m alone.
  cloth_offset_from_props(&m, props_value_set(pole, bits[1]));  // 11 numbers
  EXPECT_EQ(0, std::memcmp(&identity, &m, sizeof m));
  cloth_offset_from_props(&m, PropertySet{});
  EXPECT_EQ(0, std::memcmp(&identity, &m, sizeof m));
}

// A wind set's numbers and a cloth offset at each hostile number are read held: frequencies,
// angles, forces and the time offset each within its range (the widest the data's distances or
// seconds), the offset's numbers as distances, no number as the default (the offset's as 0).
TEST(ClothSetup, HostileWindAndOffsetNumbersReadHeld) {
  Town t(world_bundle());
  ASSERT_NE(nullptr, t.files);
  for (float v : HOSTILE_FLOATS) {
    SCOPED_TRACE(v);
    ForgeProps fp;
    const int wind = forge_props_add_set(&fp, "Wind");
    for (const char* key : WIND_KEYS) forge_props_float(&fp, wind, key, v);
    const int bit = forge_props_add_set(&fp, "Bit");
    const int list = forge_props_add_set(&fp, "Offset", 0);
    forge_props_ref(&fp, bit, "ClothOffset", list);
    for (int k = 0; k < 12; k++) forge_props_float(&fp, list, "N", v, FORGE_PROP_LIST_ELEMENT);
    // The sets found below belong to this file, so it has to stay open until the end of the round.
    std::unique_ptr<ForgePropsFile> file = forge_props_open(fp);
    ASSERT_TRUE(file);
    Mat4 place = moved(0, 0, 0);
    SkinState* skin = nullptr;
    ASSERT_GE(cloth_create_from_props(t.bundle(), t.table, "Flag", props_find_set_by_name(&file->pd, "Wind"), &place,
                                      &skin),
              0);
    // Walks the struct as an array from its first member, which needs the eight floats to stay
    // adjacent and in the order of WIND_KEYS. A NaN fails the check too, as it compares false with
    // any limit.
    const float* w = &skin->wind.direction_frequency;
    for (int k = 0; k < 8; k++)
      EXPECT_TRUE(std::fabs(w[k]) <= std::fmax(DATA_DISTANCE_MAX, DATA_SECONDS_MAX)) << WIND_KEYS[k] << ": " << w[k];
    if (std::isnan(v)) {
      const ClothWind want = {1.0f, 10.0f, 3.0f, 0.0f, 6.28f, 2.0f, 10.0f, 0.0f};
      EXPECT_EQ(0, std::memcmp(&want, &skin->wind, sizeof want));
    }
    Mat4 m;
    cloth_offset_from_props(&m, props_find_set_by_name(&file->pd, "Bit"));
    for (int k = 0; k < 16; k++) EXPECT_TRUE(std::fabs(m.m[k]) <= DATA_DISTANCE_MAX) << k << ": " << m.m[k];
    if (std::isnan(v)) {
      // The list has its full 12 numbers, so it is read, unlike the 11-number one, and each NaN in
      // it becomes 0.
      EXPECT_EQ(m.m[12], 0.0f);
    }
  }
}

// Ten bits: only the first eight are read, and of those the three without a usable
// definition make nothing; each cloth is its own object.
TEST(ClothSetup, AttachBitsMakesOneInstancePerUsableBit) {
  Town t(world_bundle());
  ASSERT_NE(nullptr, t.files);
  Mat4 place = moved(100, 0, 0);
  // Bits 8 and 9 are usable as well, so reading all ten would make seven instances. Skipped bits
  // leave no gap in the table: bit 5 becomes instance 2.
  cloth_attach_bits(&t.finder, t.bundle(), t.table, t.set("Pole"), &place);
  ASSERT_EQ(5, t.table->instance_count);  // bits 0, 1, 5, 6, 7
  // The placement's 100 plus bit 0's offset of 1. Bit 1's short offset counts as the identity, so
  // instance 1 stays at 100.
  EXPECT_EQ(101.0f, t.table->instances[0].world_matrix.m[12]);
  EXPECT_EQ(3.0f, t.table->instances[0].world_matrix.m[14]);
  EXPECT_EQ(100.0f, t.table->instances[1].world_matrix.m[12]);
  EXPECT_EQ(0.0f, t.table->instances[1].world_matrix.m[14]);
  ASSERT_EQ(5, t.table->draw_item_count);
  // Both come from the same definition, yet they must not share a cloth or a mesh, since each
  // moves on its own.
  EXPECT_NE(t.table->draw_items[0].skin->cloth, t.table->draw_items[1].skin->cloth);
  EXPECT_NE(t.table->draw_items[0].mesh, t.table->draw_items[1].mesh);
}

TEST(ClothSetup, BigEndianShapeFollowsNearestParticles) {
  Town t(wii_world_bundle());
  ASSERT_NE(nullptr, t.files);
  Mat4 place = moved(0, 0, 0);
  SkinState* skin = nullptr;
  ASSERT_EQ(0, cloth_create_from_props(t.bundle(), t.table, "Flag", PropertySet{}, &place, &skin));
  ASSERT_EQ(3u, skin->vertex_count);
  // The nearest particles by squared distance: 0.03 to particle 3, 0.05 to particle 0 and 0.04 to
  // particle 1.
  EXPECT_EQ(3, skin->cloth_map[0]);
  EXPECT_EQ(0, skin->cloth_map[1]);
  EXPECT_EQ(1, skin->cloth_map[2]);
  const ShapeMeshList& list = t.table->meshes[t.table->draw_items[0].mesh].list;
  ASSERT_EQ(1u, list.mesh_count);
  EXPECT_EQ(1u, list.meshes[0].triangle_count);
}
