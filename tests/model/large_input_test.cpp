// Big, well-formed-looking model items: skeletons, clips, skin and cloth data of several
// megabytes read in time with their size.
#include "model/anim_clip.h"
#include "model/cloth.h"
#include "model/skeleton.h"
#include "model/skin.h"

#include "tests/forge/forge_cloth.h"
#include "tests/forge/forge_skeleton.h"
#include "tests/forge/forge_testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

// A chain of 40,000 bones with a float clip driving every one, and a quantised clip of 20,000
// bones: building, opening and sampling all of them.
TEST(ModelLargeInput, SkeletonsAndClips) {
  const int bones = 40000;
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  uint32_t name = forge_bundle_string(&fb, "Bone");
  ForgeSkeleton skel;
  skel.with_poses = 1;
  for (int i = 0; i < bones; i++) {
    ForgeBone b = {};
    b.parent = i - 1;
    // Only the last bone is called Tip and all the others share one name, so a lookup of Tip can
    // match nothing but the far end of the chain.
    b.name = i == bones - 1 ? forge_bundle_string(&fb, "Tip") : name;
    b.position[2] = 1;
    b.rotation[3] = 1;
    skel.bones.push_back(b);
  }
  forge_bundle_add(&fb, "Long", 3, forge_skeleton_item(skel, 0));
  ForgeFloatClip clip;
  clip.duration = 2;
  for (int i = 0; i < bones; i++) {
    ForgeFloatTrack t;
    t.bone = (uint32_t)i;
    // Each bone's track rises from 1 to 2 along z with an unturned rotation, so offsets simply add
    // up along the chain and the tip's height is easy to predict.
    t.positions = {ForgePositionKey{{0, 0, 1}, {0, 0, 0}}, ForgePositionKey{{0, 0, 2}, {0, 0, 0}}};
    t.rotations = {ForgeRotationKey{{0, 0, 0, 1}, {0, 0, 0, 0}, 0}};
    clip.tracks.push_back(t);
  }
  forge_bundle_add(&fb, "Long_walk", 4, forge_float_clip_item(clip, 0));
  ForgeQuantClip quant;
  quant.duration = 1;
  for (int i = 0; i < 20000; i++) {
    ForgeQuantPositionTrack p;
    p.scale[0] = p.scale[1] = p.scale[2] = 1;
    p.keys = {ForgeQuantPositionKey{forge_time_word(0.5f, 0), {100, 200, 300}}};
    quant.positions.push_back(p);
    float q[4] = {0, 0, 0, 1};
    // A position and a rotation track are added together for each bone, which keeps both lists at
    // 20,000 entries, the track count checked below.
    quant.rotations.push_back({forge_compress_rotation(q, 0), forge_compress_rotation(q, 0.5f)});
  }
  forge_bundle_add(&fb, "Long_run", 4, forge_quant_clip_item(quant, 0));
  // These bytes serve only for their size, which sets the time bound; the items are read through
  // the opened bundle.
  ForgeBytes file = forge_bundle_build(&fb);
  ForgeOpenBundle open(fb);
  Skeleton s = {};
  AnimClip walk = {}, run = {};
  float tip[3] = {};
  // Forging stays outside the timed block. A failed ASSERT inside leaves only the lambda, so the
  // checks after it still run, on structs that were zeroed beforehand.
  double seconds = forge_seconds([&] {
    ASSERT_EQ(anim_clip_open(open.item("Long_walk"), &walk), 0);
    ASSERT_EQ(skel_build(&open.b, open.item("Long"), open.item("Long_walk"), &s), 0);
    ASSERT_EQ(skel_bone_position(&s, &walk, 0, 1.0, "Tip", tip), 0);
    ASSERT_EQ(anim_clip_open(open.item("Long_run"), &run), 0);
    for (uint32_t b = 0; b < run.track_count; b++) {
      float position[3];
      Quat rotation;
      anim_clip_sample(&run, 0.25, b, position, &rotation);
    }
  });
  EXPECT_EQ(s.bone_count, (uint32_t)bones);
  // The sum covers 64 bones, giving 128, and not the whole chain, which would give 80,000.
  EXPECT_FLOAT_EQ(tip[2], 64 * 2.0f);  // the tip and 63 ancestors, each 2 up at the clip's end
  EXPECT_EQ(run.track_count, 20000u);
  EXPECT_LT(seconds, forge_time_bound(file.size()));
  anim_clip_close(&walk);
  anim_clip_close(&run);
  skel_free(&s);
}

// 4 MB of skin and cloth data.
TEST(ModelLargeInput, SkinAndCloth) {
  std::vector<std::vector<ForgeSkinVertex>> pieces(64);
  for (auto& piece : pieces)
    for (int i = 0; i < 1500; i++) piece.push_back(ForgeSkinVertex{{1, 2, 3}, {1, 0, 0, 0}, {0, 0, 0, 0}, 1});
  ForgeBytes skin = forge_skin_item(pieces, 0);
  ForgeClothPiece cloth_piece;
  for (int i = 0; i < 20000; i++) {
    ForgeClothVertex v = {};
    // The vertices form a grid 100 wide and 200 deep: vertex 250 lies at x = 50, z = 2.
    v.position[0] = (float)(i % 100);
    v.position[2] = (float)(i / 100);
    v.weights[0] = 1;
    v.influence_count = 1;
    cloth_piece.vertices.push_back(v);
    // Springs join consecutive indices into one chain, also across row ends, as from vertex 99 to
    // 100; the guard leaves the last vertex without a successor.
    if (i + 1 < 20000) cloth_piece.springs.push_back(ForgeClothSpring{(uint32_t)i, (uint32_t)i + 1, 1, 2, 0.1f, 1});
    // The highest index used is i + 100, so the guard keeps every corner in range: the last
    // triangle starts at 19,898 and reaches 19,998.
    if (i + 101 < 20000) cloth_piece.triangles.insert(cloth_piece.triangles.end(), {(uint32_t)i, (uint32_t)i + 1, (uint32_t)i + 100});
  }
  // The same piece goes in twice, hence 40,000 vertices in the built cloth.
  ForgeBytes cloth = forge_cloth_item(std::vector<ForgeClothPiece>(2, cloth_piece), {}, 0);
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_bundle_add(&fb, "skin", 25, skin);
  forge_bundle_add(&fb, "flag|cloth", 25, cloth);
  ForgeOpenBundle open(fb);
  SkinVertex* vertices = nullptr;
  ClothObject* built = nullptr;
  int count = 0;
  double seconds = forge_seconds([&] {
    count = skin_read(open.item("skin"), &vertices);
    const BundleItem* item = open.item("flag|cloth");
    built = cloth_build(item->header_data, item->header_length);
  });
  EXPECT_EQ(count, 64 * 1500);
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(cloth_vertex_count(built), 40000);
  // One bound covers both reads, so it is taken from the two items' sizes added together.
  EXPECT_LT(seconds, forge_time_bound(skin.size() + cloth.size()));
  free(vertices);
  cloth_free(built);
}
