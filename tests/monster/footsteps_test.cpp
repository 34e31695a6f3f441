// Footstep effect names from property sets, foot planting and dragging, footstep and landing
// effects, the root pull toward a planted foot, and the feet's IK targets and weights.
#include "monster/footsteps.h"

#include "data/props.h"
#include "model/instance.h"
#include "tests/forge/forge_props.h"
#include "tests/forge/forge_props_file.h"
#include "tests/forge/forge_testing.h"
#include "tests/forge/hostile_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

FootFxNames n_defaults() {
  FootFxNames n;
  footfx_defaults(&n);
  return n;
}

struct Feet : ::testing::Test {
  FootState feet;
  void SetUp() override {
    feet_suppress(0);
    feet_reset_drag_limit();
    feet_init(&feet, 0);
    feet.rest_height = 1.0f;
  }
  void TearDown() override {
    feet_suppress(0);
    feet_reset_drag_limit();
  }
  // A monster at the origin facing +y, standing still in a planting node; foot 0 ahead.
  static FootContext context() {
    FootContext c{};
    c.foot[0][0] = -1.0f;
    c.foot[0][1] = 2.0f;
    c.foot[1][0] = 1.0f;
    c.foot[1][1] = -2.0f;
    c.facing[1] = 1.0f;
    c.ground = 5.0f;
    c.node_flags = 0x10;
    c.rest[0][0] = -1.0f;
    c.rest[1][0] = 1.0f;
    c.rest_valid = 1;
    return c;
  }
  // The leg IK's report for it: both legs measured, foot 1 posed beside and above, halfway
  // through a cross-fade, one step since the last solve.
  static FootIkContext ik_context() {
    FootIkContext k{};
    k.ground = 5.0f;
    k.valid[0] = k.valid[1] = 1;
    k.pose[1][0] = 1.0f;
    k.pose[1][2] = 5.0f;
    k.rest[0][2] = 7.0f;
    k.reach[0] = k.reach[1] = 100.0f;
    k.fade_left = 0.1f;
    k.fade_total = 0.2f;
    k.steps = 1.0f;
    return k;
  }
};

TEST(FootFx, NamesComeFromTheSetOrKeepTheirDefaults) {
  FootFxNames n;
  footfx_defaults(&n);
  EXPECT_STREQ(n.names[FOOTFX_GROUND_STEP], "footfall.edf");
  EXPECT_STREQ(n.names[FOOTFX_WATER_IMPACT], "footfall_big_water.edf");
  EXPECT_EQ(footfx_from_props(&n, PropertySet{}), 0);  // no "MonsterFx": all four defaults
  EXPECT_STREQ(n.names[FOOTFX_WATER_STEP], "footfall_water.edf");

  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  ForgeProps fp;
  int only_impact = forge_props_add_set(&fp, "OnlyImpact");
  forge_props_string(&fp, only_impact, "GroundImpactFx", "thud.edf");
  int long_name = forge_props_add_set(&fp, "Long");
  forge_props_string(&fp, long_name, "GroundFootStepFx", std::string(70, 'a'));
  forge_props_add_to_bundle(&fb, &fp, "fx");
  ForgeOpenBundle ob(fb);
  PropertyData pd;
  ASSERT_EQ(props_bind(&pd, &ob.b), 0);

  EXPECT_EQ(footfx_from_props(&n, props_find_set_by_name(&pd, "OnlyImpact")), 1);
  EXPECT_STREQ(n.names[FOOTFX_GROUND_IMPACT], "thud.edf");
  EXPECT_STREQ(n.names[FOOTFX_GROUND_STEP], "");  // no footstep effects
  EXPECT_STREQ(n.names[FOOTFX_WATER_STEP], "");
  EXPECT_STREQ(n.names[FOOTFX_WATER_IMPACT], "");
  EXPECT_EQ(footfx_from_props(&n, props_find_set_by_name(&pd, "Long")), 1);
  EXPECT_EQ(std::string(n.names[FOOTFX_GROUND_STEP]), std::string(63, 'a'));

  // Foot IK: three bones, four with "Use3LinkFootIK"; none without a set.
  ForgeProps misc;
  int three = forge_props_add_set(&misc, "Three");
  forge_props_float(&misc, three, "RTWSmoothFactor", 0.4f);
  int four = forge_props_add_set(&misc, "Four");
  forge_props_int(&misc, four, "Use3LinkFootIK", 1);
  forge_props_float(&misc, four, "FootIKDragHeightScale", 2.0f);
  ForgeBundle mb;
  forge_bundle_init(&mb, 0);
  forge_props_add_to_bundle(&mb, &misc, "misc");
  ForgeOpenBundle mob(mb);
  PropertyData mpd;
  ASSERT_EQ(props_bind(&mpd, &mob.b), 0);
  FootState f;
  feet_init(&f, 0);
  feet_configure(&f, props_find_set_by_name(&mpd, "Three"), nullptr);
  EXPECT_EQ(f.chain_length, 3);
  EXPECT_FLOAT_EQ(f.root_base, 0.4f);
  EXPECT_FLOAT_EQ(f.drag_scale, 1.0f);
  feet_configure(&f, props_find_set_by_name(&mpd, "Four"), nullptr);
  EXPECT_EQ(f.chain_length, 4);
  EXPECT_FLOAT_EQ(f.drag_scale, 2.0f);
  feet_configure(&f, PropertySet{}, nullptr);
  EXPECT_EQ(f.chain_length, 0);
}

// The rest height is the model-space height of the first node whose name ends in the right
// foot's name, in any letter case, and that has a bind transform; 0 when there is none.
TEST(FootRest, TheRightFootsBindHeightIsFoundIgnoringCase) {
  // A bind transform of a node at (1, 2, h) turned 90 degrees about x: it maps model space into
  // the node's space, so its translation is -R^T (1, 2, h).
  auto bind = [](float h) {
    Mat4 m{};
    m.m[0] = 1.0f;
    m.m[6] = -1.0f;
    m.m[9] = 1.0f;
    m.m[12] = -1.0f;
    m.m[13] = -h;
    m.m[14] = 2.0f;
    m.m[15] = 1.0f;
    return m;
  };
  struct Node {
    const char* name;
    float height;  // below 0: no bind transform
  };
  struct Case {
    const char* what;
    std::vector<Node> nodes;
    float rest;
  } cases[] = {
      {"the name itself", {{"Bip01 R Foot", 3.0f}}, 3.0f},
      {"another letter case", {{"Bip01 Pelvis", 9.0f}, {"BIP01 r FOOT", 3.0f}}, 3.0f},
      {"after a prefix", {{"Rig Bip01 R Foot", 2.5f}}, 2.5f},
      {"the first with a bind transform",
       {{"Bip01 R Foot", -1.0f}, {"Bip01 R Foot", 4.0f}, {"bip01 r foot", 5.0f}},
       4.0f},
      {"a name that only contains it", {{"Bip01 R Foot Nub", 3.0f}}, 0.0f},
      {"the left foot only", {{"Bip01 L Foot", 3.0f}}, 0.0f},
      {"a node without a name", {{nullptr, 3.0f}}, 0.0f},
  };
  for (const Case& k : cases) {
    std::vector<SkeletonNode> nodes(k.nodes.size());
    for (size_t i = 0; i < nodes.size(); i++) {
      nodes[i].parent = -1;
      nodes[i].name = k.nodes[i].name;
      nodes[i].has_bind_transform = k.nodes[i].height >= 0.0f;
      if (nodes[i].has_bind_transform) nodes[i].bind_transform = bind(k.nodes[i].height);
      nodes[i].mirror_partner = (int32_t)i;
    }
    ModelInstance inst{};
    inst.skeleton.nodes = nodes.data();
    inst.skeleton.bone_count = (uint32_t)nodes.size();
    FootState f;
    feet_init(&f, 0);
    f.rest_height = -7.0f;
    feet_configure(&f, PropertySet{}, &inst);
    EXPECT_FLOAT_EQ(f.rest_height, k.rest) << k.what;
  }
}

TEST_F(Feet, NoFootIsPlantedWhenBlockedSuppressedMovingOrOutsidePlantingNodes) {
  struct Case {
    const char* what;
    int blocked, suppressed;
    uint32_t flags;
    float vz;
  } cases[] = {{"blocked", 1, 0, 0x10, 0}, {"flow sequence", 0, 1, 0x10, 0}, {"node", 0, 0, 0x8, 0},
               {"moving", 0, 0, 0x10, 0.01f}};
  const FootFxNames names = n_defaults();
  for (const Case& k : cases) {
    FootContext c = context();
    c.node_flags = k.flags;
    c.velocity[2] = k.vz;
    feet_suppress(k.suppressed);
    EXPECT_EQ(foot_plant(&feet, k.blocked, &c), -1) << k.what;
    EXPECT_EQ(feet.planted, -1) << k.what;
    FootFxRequest r;
    if (k.suppressed || k.vz != 0) {
      EXPECT_EQ(footstep_fx(&names, 0, &c, &r), 0) << k.what;
    }
  }
}

TEST_F(Feet, TheFootAheadIsPlantedAndTheOtherDraggedWithALimitedLift) {
  FootContext c = context();
  EXPECT_EQ(foot_plant(&feet, 0, &c), 0);
  EXPECT_EQ(feet.planted, 0);
  const FootRecord* p = &feet.feet[0];
  EXPECT_EQ(p->flags & FOOT_PLANTED, FOOT_PLANTED);
  EXPECT_FLOAT_EQ(p->plant[0], -1.0f);
  EXPECT_FLOAT_EQ(p->plant[1], 2.0f);
  EXPECT_FLOAT_EQ(p->plant[2], 6.0f);  // ground + rest height
  const FootRecord* d = &feet.feet[1];
  EXPECT_EQ(d->flags & (FOOT_PLANTED | FOOT_LIFTING), FOOT_LIFTING);
  // It would rest at (1, 2): 4 away, lift 0.333 x 4 = 1.332, under the limit 3 x 1.
  EXPECT_NEAR(d->lift_height, 1.332f, 1e-4f);
  // A far drag is capped at 3 x the first dragging monster's rest height, scaled.
  feet.drag_scale = 2.0f;
  c.foot[1][1] = -40.0f;
  foot_plant(&feet, 0, &c);
  EXPECT_FLOAT_EQ(feet.feet[1].lift_height, 6.0f);
  // Mirrored: the other record is planted; with drag disabled the dragged foot lets go.
  FootState m;
  feet_init(&m, 1);
  c.mirrored = 1;
  EXPECT_EQ(foot_plant(&m, 0, &c), 1);
  EXPECT_EQ(m.feet[0].target_weight, 0.0f);
  EXPECT_EQ(m.feet[0].flags, 0u);
}

TEST_F(Feet, FootstepAndLandingEffectsPickGroundOrWater) {
  FootFxNames n = n_defaults();
  FootContext c = context();
  FootFxRequest r;
  ASSERT_EQ(footstep_fx(&n, 1, &c, &r), 1);
  EXPECT_STREQ(r.name, "footfall.edf");
  EXPECT_FLOAT_EQ(r.position[1], -2.0f);
  EXPECT_FLOAT_EQ(r.position[2], 5.0f);
  EXPECT_EQ(r.foot, 1);
  c.in_water = 1;
  c.water_level = 3.5f;
  c.mirrored = 1;
  ASSERT_EQ(footstep_fx(&n, 1, &c, &r), 1);
  EXPECT_STREQ(r.name, "footfall_water.edf");
  EXPECT_FLOAT_EQ(r.position[2], 3.5f);
  EXPECT_EQ(r.foot, 0);
  const float at[3] = {1, 2, 9};
  ASSERT_EQ(landing_fx(&n, at, 4.0f, 0, 0.0f, &r), 1);
  EXPECT_STREQ(r.name, "footfall_big.edf");
  EXPECT_FLOAT_EQ(r.position[2], 4.0f);
  EXPECT_EQ(r.foot, 2);
  n.names[FOOTFX_WATER_IMPACT][0] = '\0';
  EXPECT_EQ(landing_fx(&n, at, 4.0f, 1, 2.0f, &r), 0);
}

TEST_F(Feet, TheRootIsPulledTowardThePlantedFoot) {
  FootContext c = context();
  ASSERT_EQ(foot_plant(&feet, 0, &c), 0);
  // The clip has carried foot 0 one unit forward of its plant point.
  const float pose[2][3] = {{-1.0f, 3.0f, 0.0f}, {1.0f, -2.0f, 0.0f}};
  float at[3] = {0, 0, 0};
  EXPECT_EQ(feet_root_pull(&feet, 0x8, pose, at, 0.0f, 1.0f), 1);
  EXPECT_NEAR(at[1], -0.3f, 1e-5f);  // (1 - 0.7) of the way back
  EXPECT_EQ(at[0], 0.0f);
  // Inside a planting node the pull ends and the planted foot is forgotten.
  EXPECT_EQ(feet_root_pull(&feet, 0x10, pose, at, 0.0f, 1.0f), 0);
  EXPECT_EQ(feet.planted, -1);
}

// A "RTWSmoothFactor" that is no number, negative or beyond 1 is held within 0..1 where it is
// read (no number: the default 0.7): the pull takes the root at most onto the planted foot's
// line, never past it, and its position stays a number. A "Use3LinkFootIK" of no number leaves
// the short leg chain, as a missing one does.
TEST_F(Feet, AHostileRootSmoothingPullsAtMostToThePlantedFoot) {
  for (float base : HOSTILE_FLOATS) {
    SCOPED_TRACE(base);
    ForgeProps misc;
    const int set = forge_props_add_set(&misc, "Misc");
    forge_props_float(&misc, set, "RTWSmoothFactor", base);
    forge_props_float(&misc, set, "Use3LinkFootIK", base);
    std::unique_ptr<ForgePropsFile> file = forge_props_open(misc);
    ASSERT_TRUE(file);
    feet_init(&feet, 0);
    feet.rest_height = 1.0f;
    feet_configure(&feet, props_find_set_by_name(&file->pd, "Misc"), nullptr);
    EXPECT_FLOAT_EQ(feet.root_base, std::isnan(base) ? 0.7f : std::fmin(std::fmax(base, 0.0f), 1.0f));
    EXPECT_EQ(feet.chain_length, std::isnan(base) ? 3 : 4);  // the long leg is a switch, off with no number
    FootContext c = context();
    ASSERT_EQ(foot_plant(&feet, 0, &c), 0);
    const float pose[2][3] = {{-1.0f, 3.0f, 0.0f}, {1.0f, -2.0f, 0.0f}};
    float at[3] = {0, 0, 0};
    feet_root_pull(&feet, 0x8, pose, at, 0.0f, 3.0f);
    EXPECT_GE(at[1], -1.0f);  // the foot is one unit ahead of its plant point
    EXPECT_LE(at[1], 0.0f);
    EXPECT_EQ(at[0], 0.0f);
  }
}

TEST_F(Feet, IkTargetsFollowThePlantAndADraggedFootDropsWhenTheFadeEnds) {
  FootContext c = context();
  ASSERT_EQ(foot_plant(&feet, 0, &c), 0);
  FootIkContext k = ik_context();
  float w[2];
  Vec3 t[2];
  feet_ik_update(&feet, &k, w, t);
  EXPECT_FLOAT_EQ(w[0], 1.0f);
  EXPECT_FLOAT_EQ(t[0].x, -1.0f);
  EXPECT_FLOAT_EQ(t[0].y, 2.0f);
  EXPECT_FLOAT_EQ(t[0].z, 6.0f);
  // Halfway through the fade the dragged foot is lifted by its whole lift height.
  EXPECT_NEAR(t[1].z, 6.0f + 1.332f, 1e-4f);
  EXPECT_FLOAT_EQ(w[1], 1.0f);
  // A plant point beyond the leg's reach is pulled to it.
  k.reach[0] = 1.0f;
  feet_ik_update(&feet, &k, w, t);
  EXPECT_NEAR(feet.feet[0].smoothed[2], 6.0f + 0.5f * (7.0f - 1.0f / std::sqrt(6.0f) - 6.0f), 1e-4f);
  // The fade has ended: the dragged foot stops lifting and its weight blends to 0.
  k.fade_left = 0.0f;
  feet_ik_update(&feet, &k, w, t);
  EXPECT_EQ(feet.feet[1].flags & FOOT_LIFTING, 0u);
  EXPECT_EQ(feet.feet[1].target_weight, 0.0f);
  for (int i = 0; i < 40; i++) feet_ik_update(&feet, &k, w, t);
  EXPECT_EQ(w[1], 0.0f);
  // A leg the IK did not measure gets nothing; the other is still solved, until neither is.
  k.valid[1] = 0;
  feet_ik_update(&feet, &k, w, t);
  EXPECT_FLOAT_EQ(w[0], 1.0f);
  EXPECT_EQ(w[1], 0.0f);
  k.valid[0] = 0;
  feet_ik_update(&feet, &k, w, t);
  EXPECT_EQ(w[0], 0.0f);
  k.valid[0] = k.valid[1] = 1;
  // Without foot IK nothing is given.
  feet.chain_length = 0;
  feet_ik_update(&feet, &k, w, t);
  EXPECT_EQ(w[0], 0.0f);
}

// The feet keep the powers their smoothing works out; a solve with kept powers gives the bits
// of one that works every power out afresh, as the steps, the bases and the plant change.
TEST_F(Feet, KeptPowersSolveAsFreshOnes) {
  FootContext c = context();
  ASSERT_EQ(foot_plant(&feet, 0, &c), 0);
  FootState fresh = feet;
  FootIkContext k = ik_context();
  k.position[0] = 2.0f;
  k.heading = 30.0f;
  k.pose[0][1] = 2.0f;
  struct Solve {
    float steps;
    float weight_base;  // of a planted foot
    float point_base;   // of a free foot
    float root_base;
    int release;        // the planted foot is let go before this solve
  };
  // Each base changes once while the steps stay; the plant is let go so that the weight blends.
  const Solve solves[] = {
      {1.0f, 0.5f, 0.7f, 0.7f, 0},  {1.0f, 0.5f, 0.7f, 0.7f, 0},  {1.0f, 0.5f, 0.7f, 0.6f, 0},
      {2.5f, 0.5f, 0.7f, 0.6f, 0},  {2.5f, 0.5f, 0.9f, 0.6f, 0},  {1.0f, 0.5f, 0.9f, 0.6f, 1},
      {1.0f, 0.5f, 0.9f, 0.6f, 0},  {1.0f, 0.25f, 0.9f, 0.6f, 0}, {0.5f, 0.25f, 0.9f, 0.6f, 0},
      {0.5f, 0.25f, 0.8f, 0.6f, 0},
  };
  const float pose[2][3] = {{-1.0f, 3.0f, 0.0f}, {1.0f, -2.0f, 0.0f}};
  for (const Solve& s : solves) {
    SCOPED_TRACE(&s - solves);
    k.steps = s.steps;
    k.pose[1][0] += 0.5f;  // the free foot's target moves, so its smoothing matters
    for (FootState* f : {&feet, &fresh}) {
      f->weight_base_planted = s.weight_base;
      f->point_base_free = s.point_base;
      f->root_base = s.root_base;
      if (s.release) foot_release(f, 0, 0);
    }
    std::memset(fresh.powers, 0, sizeof fresh.powers);  // nothing kept: every power afresh
    float w[2], fw[2];
    Vec3 t[2], ft[2];
    feet_ik_update(&feet, &k, w, t);
    feet_ik_update(&fresh, &k, fw, ft);
    EXPECT_EQ(std::memcmp(w, fw, sizeof w), 0);
    EXPECT_EQ(std::memcmp(t, ft, sizeof t), 0);
    EXPECT_EQ(std::memcmp(feet.feet, fresh.feet, sizeof feet.feet), 0);
    float at[3] = {0, 0, 0}, fat[3] = {0, 0, 0};
    std::memset(fresh.powers, 0, sizeof fresh.powers);
    EXPECT_EQ(feet_root_pull(&feet, 0, pose, at, k.heading, s.steps),
              feet_root_pull(&fresh, 0, pose, fat, k.heading, s.steps));
    EXPECT_EQ(std::memcmp(at, fat, sizeof at), 0);
    feet.planted = fresh.planted = 0;  // the pull forgets a foot it cannot pull toward
    if (s.release) {  // a planted foot again, whose weight blends up
      feet.feet[0].flags |= FOOT_PLANTED;
      fresh.feet[0].flags |= FOOT_PLANTED;
      feet.feet[0].target_weight = fresh.feet[0].target_weight = 1.0f;
    }
  }
}

}  // namespace

// The monster's foot-IK hook on the sample character: armed by each step, it hands the feet's
// solve to the leg IK once, in the monster's frame.
#include "monster/monster_slot.h"
#include "monster/monster_step.h"
#include "tests/monster/sample_monster.h"

#include <memory>

namespace {

struct MonsterFeet : SampleMonster {
  void SetUp() override {
    feet_suppress(0);
    feet_reset_drag_limit();
    set_up_at(10, 20, 90);
  }
  void TearDown() override {
    SampleMonster::TearDown();
    feet_reset_drag_limit();
  }
};

TEST_F(MonsterFeet, TheArmedHookSolvesOncePerStepInTheMonstersFrame) {
  // The sample's "MiscData" asks for a leg IK of three bones.
  EXPECT_EQ(slot->feet.chain_length, 3);
  monster_step(slot.get(), w.world, 1.0f / 30.0f, 0);
  FootIkRecord* r = w.scene->monster_rows[0].foot_ik;
  ASSERT_EQ(r, &slot->foot_ik.record);
  EXPECT_EQ(slot->foot_ik.hook.pending, 1);
  EXPECT_EQ(slot->foot_ik.hook.enabled, 1);

  // The left foot planted 2 units ahead of the monster.
  slot->feet.feet[0].flags = FOOT_PLANTED;
  slot->feet.feet[0].target_weight = 1.0f;
  slot->feet.feet[0].plant[0] = 8.0f;  // heading 90: ahead is -x
  slot->feet.feet[0].plant[1] = 20.0f;
  slot->feet.planted = 0;
  r->left_valid = r->right_valid = 1;
  r->left_chain_length = r->right_chain_length = 100.0f;
  r->callback(r->user_data, r);
  EXPECT_FLOAT_EQ(r->left_weight, 1.0f);
  EXPECT_NEAR(r->left_target.x, 0.0f, 1e-4f);
  EXPECT_NEAR(r->left_target.y, 2.0f, 1e-4f);
  EXPECT_EQ(r->right_weight, 0.0f);
  // Once per arming: a second pose of the same step leaves the record alone.
  r->left_weight = 0.25f;
  r->callback(r->user_data, r);
  EXPECT_EQ(r->left_weight, 0.25f);
}

}  // namespace
