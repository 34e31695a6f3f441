// Named helpers and node effects on the sample character (helpers "fxNode_Fart",
// "fxNode_Belch", "Helper L Hand" and "Helper R Hand", twins of each other), the fart gag, the
// delayed gags, and the body spheres in world space.
#include "monster/monster_nodes.h"
#include "monster/monster_slot.h"
#include "render/fx/effect_manager.h"
#include "tests/forge/forge_effects.h"
#include "tests/monster/sample_monster.h"
#include "world/monster_anim.h"

#include <cmath>
#include <memory>

namespace {

struct MonsterNodes : SampleMonster {
  ForgeSampleEffects fx;
  void SetUp() override {
    SampleMonster::SetUp();
    w.world->effect_manager = fx.manager;
  }
  void TearDown() override {
    monster_stop_node_effects(slot.get(), w.world);
    SampleMonster::TearDown();
  }
  static float distance(const Mat4& a, const Mat4& b) {
    float d = 0;
    for (int i = 0; i < 16; i++) d = std::fmax(d, std::fabs(a.m[i] - b.m[i]));
    return d;
  }
};

TEST_F(MonsterNodes, NamedHelpersAreFoundBySuffixAndTheirTwinsWhenMirrored) {
  Mat4 by_suffix, lower, hand, left;
  ASSERT_EQ(monster_find_node(slot.get(), w.world, "R Hand", &by_suffix), 0);
  ASSERT_EQ(monster_find_node(slot.get(), w.world, "r hand", &lower), 0);
  EXPECT_EQ(distance(by_suffix, lower), 0.0f);
  // The helper sits one unit down the hand node's z axis.
  ASSERT_EQ(mslot_node_matrix(w.scene, 0, "Bip01 R Hand", &hand), 0);
  for (int r = 0; r < 3; r++) EXPECT_NEAR(by_suffix.m[12 + r], hand.m[12 + r] - hand.m[8 + r], 1e-5f);
  ASSERT_EQ(monster_find_node(slot.get(), w.world, "L Hand", &left), 0);
  EXPECT_GT(distance(left, by_suffix), 1.0f);
  slot->mirrored = 1;
  Mat4 twin;
  ASSERT_EQ(monster_find_node(slot.get(), w.world, "R Hand", &twin), 0);
  EXPECT_EQ(distance(twin, left), 0.0f);
  EXPECT_EQ(monster_find_node(slot.get(), w.world, "No Such Helper", &twin), -1);
  // Helper point 0 sits on the right fist, its twin 1 on the left one.
  float p[3], axes[9];
  slot->mirrored = 0;
  ASSERT_EQ(monster_helper_matrix(slot.get(), w.world, 0, p, axes), 0);
  for (int r = 0; r < 3; r++) EXPECT_NEAR(p[r], by_suffix.m[12 + r], 1e-5f);
  EXPECT_EQ(monster_helper_matrix(slot.get(), w.world, 2, p, axes), -1);
}

TEST_F(MonsterNodes, MatrixAxesAreNormalisedWithUnitFallbacks) {
  Mat4 m{};
  m.m[0] = 3.0f;               // x axis of length 3
  m.m[5] = 1e-7f;              // a y axis too short
  m.m[8] = m.m[9] = 1.0f;      // z axis along (1, 1, 0)
  m.m[12] = 4.0f;
  float p[3], a[9];
  matrix_to_position_axes(&m, p, a);
  EXPECT_FLOAT_EQ(a[0], 1.0f);
  EXPECT_FLOAT_EQ(a[4], 1.0f);
  EXPECT_FLOAT_EQ(a[3], 0.0f);
  EXPECT_FLOAT_EQ(a[6], std::sqrt(0.5f));
  EXPECT_FLOAT_EQ(p[0], 4.0f);
}

TEST_F(MonsterNodes, EightNodeEffectsAreTrackedAndFollowTheirNodes) {
  for (int i = 0; i < MONSTER_NODE_EFFECTS + 1; i++) monster_start_node_effect(slot.get(), w.world, "smoke_puff", "fxNode_Fart");
  ASSERT_EQ(slot->node_effect_count, MONSTER_NODE_EFFECTS);
  EXPECT_STREQ(slot->node_effects[7].node, "fxNode_Fart");
  // A skeleton node serves when no helper has the name; a node found nowhere starts nothing,
  // and neither does an effect the library does not have.
  slot->node_effect_count = 0;
  monster_start_node_effect(slot.get(), w.world, "smoke_puff", "Bip01 Head");
  monster_start_node_effect(slot.get(), w.world, "smoke_puff", "Nowhere");
  monster_start_node_effect(slot.get(), w.world, "no_such_effect", "Bip01 Head");
  ASSERT_EQ(slot->node_effect_count, 1);
  const EffectHandle h = slot->node_effects[0].handle;
  EXPECT_TRUE(fx_is_alive(fx.manager, h));

  monster_node_effects_follow(slot.get(), w.world);
  EXPECT_EQ(slot->node_effect_count, 1);
  fx_kill(fx.manager, h);
  monster_node_effects_follow(slot.get(), w.world);
  EXPECT_EQ(slot->node_effect_count, 0);
}

TEST_F(MonsterNodes, TheFartGagSmilesLiftsAndStartsItsEffectDelayedOrAtOnce) {
  monster_do_gag(slot.get(), w.world, "doFart");
  EXPECT_FLOAT_EQ(slot->velocity[2], 20.0f);
  ASSERT_NE(slot->face_playing, nullptr);
  EXPECT_STREQ(slot->face_playing->name, "Expression_Smile");
  monster_do_gag(slot.get(), w.world, "doNothing");
  monster_do_gag(slot.get(), w.world, nullptr);
  EXPECT_FLOAT_EQ(slot->velocity[2], 20.0f);

  // A delayed gag of 2 s fires once, when its timer runs out.
  slot->velocity[2] = 0.0f;
  slot->gag_timers[1] = 2.0f;
  monster_gag_timers_step(slot.get(), w.world, 1.5f);
  EXPECT_FLOAT_EQ(slot->velocity[2], 0.0f);
  monster_gag_timers_step(slot.get(), w.world, 0.5f);
  EXPECT_FLOAT_EQ(slot->velocity[2], 20.0f);
  EXPECT_EQ(slot->gag_timers[1], 0.0f);
  monster_gag_timers_step(slot.get(), w.world, 1.0f);
  EXPECT_FLOAT_EQ(slot->velocity[2], 20.0f);
}

TEST_F(MonsterNodes, BodySpheresSkipBadNodesAndMirrorAcrossTheModel) {
  float s[MONSTER_BODY_SPHERES][4];
  // The sample's body, head and fist.
  ASSERT_EQ(monster_body_spheres(slot.get(), w.world, s), 3);
  EXPECT_FLOAT_EQ(s[0][3], 5.0f);
  EXPECT_FLOAT_EQ(s[1][3], 3.0f);
  EXPECT_FLOAT_EQ(s[2][3], 2.0f);
  slot->graph.spheres[0].node = 99;  // outside the skeleton: skipped without a gap
  slot->graph.spheres[1].x = 2.0f;
  ASSERT_EQ(monster_body_spheres(slot.get(), w.world, s), 2);
  EXPECT_FLOAT_EQ(s[0][3], 3.0f);
  const float x = s[0][0];
  EXPECT_GT(std::fabs(x), 1.0f);
  slot->mirrored = 1;
  ASSERT_EQ(monster_body_spheres(slot.get(), w.world, s), 2);
  EXPECT_NEAR(s[0][0], -x, 1e-5f);
  slot->set_up = 0;
  EXPECT_EQ(monster_body_spheres(slot.get(), w.world, s), 0);
  slot->set_up = 1;
}

}  // namespace
