// Monster characters: the character list, the spawner in both byte orders (bundles, body clip,
// skinned and cloth meshes), switching the body clip and playing facial clips.
#include "data/bundle.h"
#include "model/cloth.h"
#include "tests/world/character_fixture.h"
#include "world/world_animate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

ForgeCharClip still_clip(const ForgeCharacter& c, const std::string& name, float duration = 1.0f) {
  return forge_character_clip(c, name, duration);
}

TEST(Characters, ListHoldsEachCharacterOnceSortedRegardlessOfCase) {
  ForgeBytes x = {1};
  CharacterWorld w;
  w.open({{"zeta_anims.cmp", x}, {"Bruntle_anims.CMP", x}, {"_anims.cmp", x}, {"Bruntle.cmp", x}, {"b_anims.cmp", x}},
         {{"bruntle_anims.cmg", x}, {"Alpha_anims.cmg", x}, {"Beta_anims.cmp", x}});
  char* names[8];
  int n = characters_list(w.files->archive, names, 8);
  ASSERT_EQ(n, 4);
  const char* want[] = {"Alpha", "b", "Bruntle", "zeta"};
  for (int i = 0; i < n; i++) {
    EXPECT_STREQ(names[i], want[i]);
    free(names[i]);
  }
  // Full after two: the first two found, sorted.
  n = characters_list(w.files->archive, names, 2);
  ASSERT_EQ(n, 2);
  EXPECT_STREQ(names[0], "Bruntle");
  EXPECT_STREQ(names[1], "zeta");
  free(names[0]);
  free(names[1]);
}

class SampleSpawn : public ::testing::TestWithParam<int> {};

// The sample character in either byte order: two skinned draw items, the body bound to its
// bones and the cape to its cloth, and the rest pose skinned back onto the meshes.
TEST_P(SampleSpawn, SpawnsSkinnedAndClothedAtTheRestPose) {
  CharacterWorld w;
  ForgeCharacter c = forge_sample_character("Bruntle");
  w.open_character(c, GetParam());
  ASSERT_EQ(w.spawn("bruntle", -1, 4, 5, 90), 0);
  EXPECT_EQ(w.scene->monster_row_count, 1);
  EXPECT_EQ(w.scene->character_bundle_count, 2);
  EXPECT_STREQ(w.scene->character_bundles[0]->dump_label, "Monsters");
  const MonsterAnimSlot* row = &w.scene->monster_rows[0];
  EXPECT_STREQ(row->clip_name, "SKELETON_01_IDLE");
  EXPECT_EQ(row->neck_node, forge_character_bone(c, "Bip01 Neck"));
  EXPECT_EQ(row->head_node, forge_character_bone(c, "Bip01 Head"));
  ModelInstance* body = w.body();
  EXPECT_EQ(body->skeleton.bone_count, c.bones.size());
  EXPECT_TRUE(body->own_clip_active);
  ASSERT_NE(body->pose, nullptr);
  ASSERT_NE(body->fade_pose, nullptr);
  // Heading 90 puts the model's x axis along the world's y axis.
  EXPECT_NEAR(body->world_matrix.m[0], 0.0f, 1e-6);
  EXPECT_NEAR(body->world_matrix.m[1], 1.0f, 1e-6);
  EXPECT_FLOAT_EQ(body->world_matrix.m[12], 4.0f);
  EXPECT_FLOAT_EQ(body->world_matrix.m[13], 5.0f);

  const InstanceTable* t = &w.scene->render.models;
  ASSERT_EQ(t->draw_item_count, 2);
  instances_skin(w.scene);  // the vertices of a drawn frame
  for (int d = 0; d < 2; d++) {
    const DrawItem* item = &t->draw_items[d];
    ASSERT_NE(item->skin, nullptr);
    EXPECT_EQ(item->node, -1);
    const ShapeMeshList* list = &t->meshes[item->mesh].list;
    const SkinState* skin = item->skin;
    uint32_t v = 0;
    // The idle's first key is the rest pose: skinning gives back the mesh's own positions.
    for (uint32_t s = 0; s < list->mesh_count; s++)
      for (uint32_t i = 0; i < list->meshes[s].vertex_count; i++, v++)
        for (int a = 0; a < 3; a++)
          ASSERT_NEAR(skin->positions[3 * v + a], list->meshes[s].positions[3 * i + a], 2e-3) << d << " " << v;
    EXPECT_EQ(v, skin->vertex_count);
  }
  const SkinState* body_skin = t->draw_items[0].skin;
  EXPECT_EQ(body_skin->cloth, nullptr);
  EXPECT_FLOAT_EQ(body_skin->weights[0], 1.0f);
  const SkinState* cape = t->draw_items[1].skin;
  ASSERT_NE(cape->cloth, nullptr);
  EXPECT_EQ(cloth_vertex_count(cape->cloth), c.cape.columns * c.cape.rows);
  EXPECT_EQ(cape->cloth_initialised, 1);  // the spawn's pose reset the cloth
  for (uint32_t v = 0; v < cape->vertex_count; v++) {
    EXPECT_GE(cape->cloth_map[v], 0) << v;
    EXPECT_EQ(cape->bone_bytes[4 * v], c.cape.bone) << v;  // from the skin data at its place
  }
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, SampleSpawn, ::testing::Values(0, 1));

TEST(Characters, TheBestIdleIsPickedAndOthersNever) {
  ForgeCharacter c = forge_sample_character("Dummy");
  c.move_data = 0;
  c.cape.columns = 0;
  ForgeCharClip alien = still_clip(c, "000SKELETON_1_IDLE");
  alien.extra_tracks = 2;  // another skeleton's clip: never a body clip
  c.clips = {alien, still_clip(c, "SKELETON_3_IDLE_SHORT"), still_clip(c, "000skeleton_12_idle"),
             still_clip(c, "walk")};
  CharacterWorld w;
  w.open_character(c);
  ASSERT_EQ(w.spawn("Dummy"), 0);
  EXPECT_STREQ(w.scene->monster_rows[0].clip_name, "skeleton_12_idle");
  // Clip numbers count only the body clips.
  ASSERT_EQ(w.spawn("Dummy", 2), 1);
  EXPECT_STREQ(w.scene->monster_rows[1].clip_name, "walk");
  ASSERT_EQ(w.spawn("Dummy", 9), 2);
  EXPECT_EQ(w.scene->monster_rows[2].clip_name, nullptr);
  EXPECT_FALSE(w.body(2)->own_clip_active);
  // A clip of another skeleton is installed when named.
  EXPECT_EQ(mslot_set_clip(w.scene, 2, "skeleton_1_idle"), 0);
  EXPECT_STREQ(w.scene->monster_rows[2].clip_name, "SKELETON_1_IDLE");
  EXPECT_EQ(mslot_set_clip(w.scene, 2, "nothing"), -1);
  EXPECT_EQ(mslot_set_clip(w.scene, 3, "walk"), -1);  // a row not in use

  // Without any idle the character stands in its rest pose.
  c.clips = {still_clip(c, "walk"), still_clip(c, "SKELETON_2_IDLE_LONG")};
  CharacterWorld other;
  other.open_character(c);
  ASSERT_EQ(other.spawn("Dummy"), 0);
  EXPECT_FALSE(other.body()->own_clip_active);
}

TEST(Characters, FourRowsEightBundlesAndMissingParts) {
  ForgeCharacter c = forge_sample_character("Dummy");
  c.cape.columns = 0;
  std::vector<ForgeArchiveFile> files;
  forge_character_files(c, 0, &files);
  ForgeCharacter flat = c;
  flat.name = "Flat";
  files.push_back({"Flat_anims.cmp", forge_character_anims(flat, 0)});
  // A model bundle whose skeleton item has sub-type 0 has no usable skeleton.
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_bundle_add(&fb, "Flat_Skeleton", 3, ForgeBytes(64, 0), ForgeBytes(), 0);
  files.push_back({"Flat.cmp", forge_bundle_build(&fb)});
  files.push_back({"Half_anims.cmp", forge_character_anims(flat, 0)});
  CharacterWorld w;
  w.open(files);
  EXPECT_EQ(w.spawn("Flat"), -1);
  EXPECT_EQ(w.spawn("Half"), -1);  // no model bundle
  EXPECT_EQ(w.scene->character_bundle_count, 3);  // the bundles that opened stay
  for (int k = 0; k < 2; k++) EXPECT_EQ(w.spawn("Dummy"), k);
  EXPECT_EQ(w.scene->character_bundle_count, 7);
  EXPECT_EQ(w.spawn("Dummy"), -1);  // the eighth bundle opens, the ninth does not
  EXPECT_EQ(w.scene->character_bundle_count, 8);
  EXPECT_EQ(mslot_bundle_open(w.files->archive, w.scene, "Dummy.cmp"), nullptr);

  // A fifth monster is refused before any bundle is read.
  CharacterWorld four;
  four.open(files);
  for (int k = 0; k < 4; k++) EXPECT_EQ(four.spawn("Dummy"), k);
  EXPECT_EQ(four.spawn("Dummy"), -1);
  EXPECT_EQ(four.scene->monster_row_count, 4);
}

TEST(Characters, ClipBySuffixGivesItsGroundSpeed) {
  ForgeCharacter c = forge_sample_character("Dummy");
  c.cape.columns = 0;
  ForgeCharClip run = still_clip(c, "000SKELETON_07_RUN", 2.0f);
  run.tracks[0].positions = {{0.0f, {0, 0, 0}}, {1.0f, {3, 4, 0}}};
  c.clips = {still_clip(c, "SKELETON_07_RUNNING"), run};
  CharacterWorld w;
  w.open_character(c);
  ASSERT_EQ(w.spawn("Dummy"), 0);
  float speed = -1.0f;
  ASSERT_EQ(mslot_set_clip_suffix(w.scene, 0, "_run", &speed), 0);
  EXPECT_STREQ(w.scene->monster_rows[0].clip_name, "SKELETON_07_RUN");
  EXPECT_NEAR(speed, 2.5f * 0.9999f, 1e-4);
  EXPECT_EQ(mslot_set_clip_suffix(w.scene, 0, "_walk", &speed), -1);
  EXPECT_EQ(mslot_set_clip_suffix(w.scene, 0, "_RUNNING", nullptr), 0);
}

TEST(Characters, FaceClipsMaskTheHeadOrTheNeckRegion) {
  ForgeCharacter c = forge_sample_character("Dummy");
  c.cape.columns = 0;
  ForgeCharBone brow = c.bones[4];
  brow.name = "Bip01 L Brow";
  brow.parent = 0;  // outside the neck region
  c.bones.push_back(brow);
  for (ForgeCharClip& k : c.clips) k.tracks.resize(c.bones.size());
  const int spine = 2, neck = 3, head = 4, left_hand = 7, thigh = 11, browi = (int)c.bones.size() - 1;
  struct Case {
    const char* skeleton;
    int include_head;
    std::vector<int> marked;
  } cases[] = {
      {"Dummy_Skeleton", 1, {head}},
      {"Dummy_Skeleton", 0, {}},
      {"Monster_ZIB_SKELETON", 1, {spine, neck, head, 5, 6, left_hand, 8, 9, 10, browi}},
  };
  for (const Case& k : cases) {
    c.skeleton_item = k.skeleton;
    CharacterWorld w;
    w.open_character(c);
    ASSERT_EQ(w.spawn("Dummy"), 0);
    ASSERT_EQ(mslot_play_face_clip(w.scene, 0, "IDLE", k.include_head), 0);
    const ModelInstance* body = w.body();
    EXPECT_TRUE(body->face_clip_active);
    ASSERT_NE(body->face_mask, nullptr);
    for (int i = 0; i < (int)c.bones.size(); i++) {
      bool want = std::find(k.marked.begin(), k.marked.end(), i) != k.marked.end();
      EXPECT_EQ(body->face_mask[i] != 0, want) << k.skeleton << " node " << i;
    }
    EXPECT_EQ(body->face_mask[thigh], 0);
    EXPECT_EQ(mslot_play_face_clip(w.scene, 0, "missing", 1), -1);
  }
}

}  // namespace

// A body that gets its clip after the animation pass listed the table stays in the pass when it
// stops being a monster's body: a table that keeps its list poses it as one made anew.
TEST(Characters, AClipSetLaterKeepsTheInstanceOnTheKeptActiveList) {
  ForgeCharacter c = forge_sample_character("Bruntle");
  CharacterWorld kept, fresh;
  for (CharacterWorld* w : {&kept, &fresh}) {
    w->open_character(c);
    ASSERT_EQ(w->spawn("Bruntle", 99), 0);  // no body clip of that number: not animated
    ASSERT_EQ(w->body()->own_clip_active, 0);
    instances_update(w->scene, 0.0, 0);
    ASSERT_EQ(mslot_set_clip(w->scene, 0, "walk"), 0);
    w->scene->monster_row_count = 0;  // no longer a body: only its clip keeps it in the pass
  }
  const uint32_t nodes = kept.body()->skeleton.bone_count;
  ASSERT_GT(nodes, 0u);
  for (int frame = 1; frame < 5; frame++) {
    for (CharacterWorld* w : {&kept, &fresh}) {
      if (w == &fresh) w->scene->render.models.active_stale = 1;
      instances_update(w->scene, frame / 30.0, 0);
    }
    EXPECT_EQ(std::memcmp(kept.body()->node_matrices, fresh.body()->node_matrices, nodes * sizeof(Mat4)), 0) << frame;
  }
}
