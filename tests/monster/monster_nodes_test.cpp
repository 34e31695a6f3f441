// Named helpers and node effects on the sample character (helpers "fxNode_Fart",
// "fxNode_Belch", "Helper L Hand" and "Helper R Hand", twins of each other), the fart gag, the
// delayed gags, and the body spheres in world space.
#include "monster/attacks.h"
#include "monster/monster_nodes.h"
#include "monster/monster_slot.h"
#include "render/fx/effect_manager.h"
#include "tests/forge/forge_effects.h"
#include "tests/monster/sample_monster.h"
#include "world/monster_anim.h"

#include <cmath>
#include <cstdio>
#include <cstring>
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

// The lift point: the named helper of the lift node name, else the skeleton node of that name
// (or "Lift_Node"), else the right hand's helper; its axes without the model's scale.
TEST_F(MonsterNodes, TheLiftPointFallsBackFromTheLiftNodeToTheRightHand) {
  struct Case {
    const char* lift_node;  // "" for none
    const char* helper;     // the named helper it comes to, or null
    const char* bone;       // else the skeleton node
  };
  const Case cases[] = {
      {"", "Helper R Hand", nullptr},           // the sample has no "Lift_Node"
      {"fxNode_Belch", "fxNode_Belch", nullptr},
      {"Bip01 Head", nullptr, "Bip01 Head"},
      {"No Such Node", "Helper R Hand", nullptr},
  };
  w.body()->world_matrix.m[0] = w.body()->world_matrix.m[5] = w.body()->world_matrix.m[10] = 2.0f;
  for (const Case& c : cases) {
    snprintf(slot->lift_node_name, sizeof slot->lift_node_name, "%s", c.lift_node);
    Mat4 lift, want;
    ASSERT_EQ(monster_lift_point(slot.get(), w.world, &lift), 0) << c.lift_node;
    ASSERT_EQ(c.helper ? monster_find_node(slot.get(), w.world, c.helper, &want)
                       : mslot_node_matrix(w.scene, 0, c.bone, &want),
              0);
    for (int r = 0; r < 3; r++) EXPECT_NEAR(lift.m[12 + r], want.m[12 + r], 1e-4f) << c.lift_node;
    for (int a = 0; a < 3; a++) {
      const float* v = &lift.m[4 * a];
      EXPECT_NEAR(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 1.0f, 1e-4f) << c.lift_node;
    }
  }
  slot->set_up = 0;  // no move data: no helpers, and the skeleton has no "Lift_Node"
  slot->lift_node_name[0] = 0;
  Mat4 none;
  EXPECT_EQ(monster_lift_point(slot.get(), w.world, &none), -1);
  slot->set_up = 1;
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

// Past the eight tracked node effects a one-shot still plays where it started, but a looping one
// is stopped at once: nothing could stop it later.
TEST_F(MonsterNodes, ALoopingNodeEffectPastTheEightIsStoppedAtOnce) {
  for (int i = 0; i < MONSTER_NODE_EFFECTS; i++) monster_start_node_effect(slot.get(), w.world, FORGE_FX_LOOPING, "fxNode_Fart");
  ASSERT_EQ(slot->node_effect_count, MONSTER_NODE_EFFECTS);
  ASSERT_EQ(fx.looping().size(), (size_t)MONSTER_NODE_EFFECTS);
  monster_start_node_effect(slot.get(), w.world, FORGE_FX_LOOPING, "fxNode_Fart");
  EXPECT_EQ(fx.looping().size(), (size_t)MONSTER_NODE_EFFECTS) << "an untracked looping effect runs on";
  monster_start_node_effect(slot.get(), w.world, "smoke_puff", "fxNode_Fart");
  int live = 0;
  for (const EffectInstance& in : fx.manager->instances) live += in.live != 0;
  EXPECT_EQ(live, MONSTER_NODE_EFFECTS + 1) << "the one-shot plays untracked";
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
  slot->kept_spheres.instance = nullptr;  // who edits the table drops the spheres kept from it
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

// A sphere's centre is the row-by-row sums through the node's matrix, x negated when mirrored,
// then through the frame, to the bit. The values have random signs and magnitudes from 1e-3 to
// 1e7, so that another order of the sums rounds differently somewhere.
TEST(BodySpherePoint, EqualsTheRowByRowSumsToTheBit) {
  uint32_t seed = 12345u;
  auto value = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    const float mantissa = 1.0f + (float)(seed >> 8 & 0xFFFF) / 65536.0f;
    return (seed & 1 ? -mantissa : mantissa) * std::pow(10.0f, (float)((int)(seed >> 24) % 11 - 3));
  };
  Mat4 nodes[2], frame;
  ModelInstance inst{};
  inst.skeleton.bone_count = 2;
  inst.node_matrices = nodes;
  for (int trial = 0; trial < 200; trial++) {
    for (int i = 0; i < 16; i++) {
      nodes[1].m[i] = value();
      frame.m[i] = value();
    }
    const BodySphere b = {value(), value(), value(), 0.0f, 1.0f, 1, 0};
    const int mirrored = trial & 1;
    const float* m = nodes[1].m;
    float p[3], want[3], got[3];
    for (int r = 0; r < 3; r++) p[r] = m[r] * b.x + m[4 + r] * b.y + m[8 + r] * b.z + m[12 + r];
    if (mirrored) p[0] = -p[0];
    const float* w = frame.m;
    for (int r = 0; r < 3; r++) want[r] = w[r] * p[0] + w[4 + r] * p[1] + w[8 + r] * p[2] + w[12 + r];
    ASSERT_EQ(monster_sphere_point(&inst, &b, mirrored, &frame, got), 1);
    ASSERT_EQ(std::memcmp(got, want, sizeof want), 0)
        << "trial " << trial << ": " << got[0] << " " << got[1] << " " << got[2] << " want " << want[0] << " "
        << want[1] << " " << want[2];
  }
  const BodySphere outside = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 2, 0};
  float unused[3];
  EXPECT_EQ(monster_sphere_point(&inst, &outside, 0, &frame, unused), 0);
}

}  // namespace
