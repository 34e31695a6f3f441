// The monster's own property sets ("MiscData", "MonsterFx" of the file named after its model)
// read at set-up, the foot script functions through the chain, effect slots on helper points
// and the rage effect.
#include "common/trace.h"
#include "monster/health.h"
#include "monster/footsteps.h"
#include "monster/monster_nodes.h"
#include "monster/monster_props.h"
#include "monster/monster_slot.h"
#include "monster/script_events.h"
#include "render/fx/effect_manager.h"
#include "tests/forge/forge_effects.h"
#include "tests/forge/hostile_numbers.h"
#include "tests/monster/sample_monster.h"
#include "render/fx/effect_library.h"
#include "world/monster_anim.h"
#include "world/world_animate.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

TEST(MonsterProps, FileNameIsTheModelNameWithoutItsExtension) {
  const std::string long_name(70, 'm');
  struct Case {
    const char* model;
    int result;
    std::string file;
  } cases[] = {
      {"Bruntle.mdl", 0, "Bruntle"},
      {"big.monster.mdl", 0, "big.monster"},
      {"Plain", 0, "Plain"},
      {long_name.c_str(), 0, std::string(63, 'm')},
      {"", -1, ""},
      {nullptr, -1, ""},
  };
  for (const Case& c : cases) {
    char out[MONSTER_PROPS_FILE_CHARS];
    EXPECT_EQ(monster_props_file_name(c.model, out), c.result) << (c.model ? c.model : "null");
    EXPECT_EQ(std::string(out), c.file) << (c.model ? c.model : "null");
  }
}

// The sample character with the given property sets, set up in slot 0.
struct PropsWorld {
  CharacterWorld w;
  std::unique_ptr<MonsterSlot> slot{new MonsterSlot{}};
  ~PropsWorld() { monster_release(slot.get()); }
  void set_up(const ForgeProps& props) {
    ForgeCharacter c = forge_sample_character("Bruntle");
    c.props = props;
    w.open_character(c);
    ASSERT_EQ(w.spawn("Bruntle"), 0);
    w.world->player_count = 1;
    monster_setup(slot.get(), w.world);
    ASSERT_EQ(slot->set_up, 1);
  }
};

TEST(MonsterProps, SetUpReadsTheSetsOrKeepsTheDefaults) {
  const std::string long_lift(40, 'L');
  ForgeProps sample = forge_sample_monster_props();
  ForgeProps misc_only;
  {
    const int m = forge_props_add_set(&misc_only, "MiscData");
    forge_props_float(&misc_only, m, "DisableFootDrag", 1.0f);
    forge_props_float(&misc_only, m, "Use3LinkFootIK", 1.0f);
    forge_props_float(&misc_only, m, "FootIKDragHeightScale", 2.0f);
    forge_props_float(&misc_only, m, "RTWSmoothFactor", 0.5f);
    forge_props_float(&misc_only, m, "IsFemale", 1.0f);
    forge_props_string(&misc_only, m, "LiftNodeName", long_lift);
  }
  ForgeProps impact_only;
  forge_props_string(&impact_only, forge_props_add_set(&impact_only, "MonsterFx"), "GroundImpactFx", "thud.edf");
  struct Case {
    const char* what;
    const ForgeProps* props;
    int chain, drag_disabled;
    float drag_scale, root_base;
    const char* fx[FOOTFX_COUNT];
    const char* rage;
    std::string lift;
    int female;
  } cases[] = {
      {"sample", &sample, 3, 0, 1.0f, 0.7f,
       {"smoke_puff.edf", "smoke_puff.edf", "dust_burst.edf", "dust_burst.edf"}, "smoke_puff.edf", "Helper R Hand", 0},
      {"only MiscData", &misc_only, 4, 1, 2.0f, 0.5f,
       {"footfall.edf", "footfall_water.edf", "footfall_big.edf", "footfall_big_water.edf"}, "",
       std::string(31, 'L'), 1},
      {"only a ground impact", &impact_only, 0, 0, 1.0f, 0.7f, {"", "", "thud.edf", ""}, "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PropsWorld m;
    m.set_up(*c.props);
    MonsterSlot* slot = m.slot.get();
    if (!slot->set_up) continue;
    EXPECT_EQ(slot->feet.chain_length, c.chain);
    EXPECT_EQ(slot->foot_ik.hook.enabled, c.chain != 0);
    EXPECT_EQ(slot->feet.drag_disabled, c.drag_disabled);
    EXPECT_FLOAT_EQ(slot->feet.drag_scale, c.drag_scale);
    EXPECT_FLOAT_EQ(slot->feet.root_base, c.root_base);
    for (int i = 0; i < FOOTFX_COUNT; i++) EXPECT_STREQ(slot->foot_fx.names[i], c.fx[i]) << i;
    EXPECT_STREQ(slot->rage_fx_name, c.rage);
    EXPECT_EQ(std::string(slot->lift_node_name), c.lift);
    EXPECT_EQ(monster_is_female(slot, m.w.world), c.female);
  }
}

// The foot drag's height scale at each hostile number is read held within a thousand, no number
// as the default 1, so that a dragged foot's lift stays a number.
TEST(MonsterProps, AHostileFootDragScaleIsReadHeld) {
  for (float v : HOSTILE_FLOATS) {
    SCOPED_TRACE(v);
    ForgeProps misc;
    forge_props_float(&misc, forge_props_add_set(&misc, "MiscData"), "FootIKDragHeightScale", v);
    PropsWorld m;
    m.set_up(misc);
    const MonsterSlot* slot = m.slot.get();
    ASSERT_TRUE(slot->set_up);
    EXPECT_TRUE(std::fabs(slot->feet.drag_scale) <= 1000.0f) << slot->feet.drag_scale;
    if (std::isnan(v)) {
      EXPECT_EQ(slot->feet.drag_scale, 1.0f);
    }
  }
}

TEST(MonsterProps, WithoutAPropertyFileTheSetsAreEmpty) {
  PropsWorld m;
  m.set_up(ForgeProps{});
  MonsterSlot* slot = m.slot.get();
  ASSERT_EQ(slot->set_up, 1);
  EXPECT_EQ(slot->graph.model_name, nullptr);
  const PropertySet none = monster_get_properties(slot, m.w.world, "MiscData");
  EXPECT_EQ(none.data, nullptr);
  EXPECT_EQ(slot->feet.chain_length, 0);
  EXPECT_STREQ(slot->foot_fx.names[FOOTFX_GROUND_STEP], "footfall.edf");
  EXPECT_STREQ(slot->rage_fx_name, "");
  // A set the file lacks is empty too.
  slot->graph.model_name = "Bruntle.mdl";
  EXPECT_EQ(monster_get_properties(slot, m.w.world, "NoSuchSet").data, nullptr);
  slot->graph.model_name = nullptr;
}

// The sample monster posed in its rest pose, with effects, standing still in the walk node
// (whose flags allow planting).
struct FootScripts : SampleMonster {
  ForgeSampleEffects fx;
  void SetUp() override {
    feet_suppress(0);
    feet_reset_drag_limit();
    SampleMonster::SetUp();
    w.world->effect_manager = fx.manager;
    instances_update(&w.world->scene, 0.0, 0);
    slot->player.node = 1;  // Walk
    ASSERT_NE(slot->graph.nodes[1].flags & FOOT_PLANT_NODES, 0u);
  }
  void TearDown() override {
    SampleMonster::TearDown();
    feet_reset_drag_limit();
    unsetenv("GORVATH_TRACE");
    trace_reread();
  }
  void call(const char* name, float a0) {
    MoveEvent e{};
    e.type = MOVE_EVENT_SCRIPT;
    e.name = name;
    e.values[0] = a0;
    monster_script_event(slot.get(), w.world, &e);
  }
  std::string traced(const char* name, float a0) {
    setenv("GORVATH_TRACE", "1", 1);
    trace_reread();
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    call(name, a0);
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(FootScripts, ContextHoldsTheFeetGroundAndNode) {
  FootContext c;
  monster_foot_context(slot.get(), w.world, &c);
  // Facing +y at the origin, the left foot (foot 0) is on the -x side and stands on the street.
  EXPECT_LT(c.foot[0][0], 0.0f);
  EXPECT_GT(c.foot[1][0], 0.0f);
  EXPECT_NEAR(c.facing[0], 0.0f, 1e-6f);
  EXPECT_NEAR(c.facing[1], 1.0f, 1e-6f);
  EXPECT_EQ(c.ground, 0.0f);
  EXPECT_EQ(c.in_water, 0);
  EXPECT_EQ(c.node_flags, slot->graph.nodes[1].flags);
  EXPECT_EQ(c.rest_valid, 1);
  EXPECT_NEAR(c.rest[0][0], c.foot[0][0], 1e-4f);
  // Mirrored, foot 0 is the right foot's node.
  slot->mirrored = 1;
  FootContext m;
  monster_foot_context(slot.get(), w.world, &m);
  EXPECT_EQ(m.mirrored, 1);
  EXPECT_NEAR(m.rest[0][0], c.rest[1][0], 1e-4f);
}

TEST_F(FootScripts, CancelFootStepPlantsAndFootStepLetsGo) {
  // A non-zero foot argument blocks the plant.
  call("Monsters::cancelFootStep", 1.0f);
  EXPECT_EQ(slot->feet.planted, -1);
  call("Monsters::cancelFootStep", 0.0f);
  const int planted = slot->feet.planted;
  ASSERT_GE(planted, 0);
  const FootRecord* p = &slot->feet.feet[planted];
  EXPECT_TRUE(p->flags & FOOT_PLANTED);
  EXPECT_FLOAT_EQ(p->target_weight, 1.0f);
  EXPECT_FLOAT_EQ(p->plant[2], slot->feet.rest_height);
  EXPECT_TRUE(slot->feet.feet[1 - planted].flags & FOOT_LIFTING);
  // The foot step of that side lets it go.
  call("Monsters::footStep", (float)planted);
  EXPECT_FALSE(slot->feet.feet[planted].flags & FOOT_PLANTED);
  EXPECT_EQ(slot->feet.feet[planted].target_weight, 0.0f);

  // Out of the planting nodes, or moving, nothing is planted.
  monster_feet_release(slot.get());
  slot->feet.planted = -1;
  slot->player.node = 0;  // Idle
  call("Monsters::cancelFootStep", 0.0f);
  EXPECT_EQ(slot->feet.planted, -1);
  slot->player.node = 1;
  slot->steer_velocity[1] = 2.0f;
  call("Monsters::cancelFootStep", 0.0f);
  EXPECT_EQ(slot->feet.planted, -1);
  // An airborne mode set by a move event lets a planted foot go.
  slot->steer_velocity[1] = 0.0f;
  call("Monsters::cancelFootStep", 0.0f);
  ASSERT_GE(slot->feet.planted, 0);
  MoveEvent mode{};
  mode.type = MOVE_EVENT_MODE;
  mode.value = 1;
  monster_script_event(slot.get(), w.world, &mode);
  EXPECT_EQ(slot->feet.planted, -1);
  EXPECT_EQ(slot->feet.feet[0].flags & FOOT_PLANTED, 0u);
  EXPECT_EQ(slot->feet.feet[1].flags & FOOT_PLANTED, 0u);
}

TEST_F(FootScripts, FootPlantStartsTheFootstepEffectOnlyStandingStill) {
  const std::string out = traced("Monsters::footPlant", 1.0f);
  FootContext c;
  monster_foot_context(slot.get(), w.world, &c);
  char line[128];
  std::snprintf(line, sizeof line, "  footfall smoke_puff.edf at %.1f %.1f 0.0\n", c.foot[1][0], c.foot[1][1]);
  EXPECT_NE(out.find(line), std::string::npos) << out;
  EXPECT_EQ(slot->feet.planted, -1);  // the effect only: no foot is planted
  slot->velocity[0] = 1.0f;
  EXPECT_EQ(traced("Monsters::footPlant", 1.0f).find("footfall"), std::string::npos);
  slot->velocity[0] = 0.0f;
  feet_suppress(1);
  EXPECT_EQ(traced("Monsters::footPlant", 1.0f).find("footfall"), std::string::npos);
  feet_suppress(0);
}

// What a player sees of the two foot script functions: a footPlant event puts the footstep
// effect where the foot it names treads and leaves the feet to the clip; a cancelFootStep event
// (foot argument 0) plants the foot ahead, which then stays behind while the monster moves on.
TEST_F(FootScripts, AFootfallShowsWhereTheFootTreadsAndACancelledStepHoldsTheFoot) {
  WorldScene* scene = &w.world->scene;
  auto pose_after_moving = [&](float forward) {
    slot->y += forward;  // facing +y
    mslot_set_position(scene, 0, slot->x, slot->y, slot->z, slot->heading);
    monster_feet_arm(slot.get(), w.world, 1.0f / 30.0f);
    instances_update(scene, 0.0, 0);
  };
  auto foot_at = [&](const char* node, float out[3]) {
    Mat4 m;
    ASSERT_EQ(mslot_node_matrix(scene, 0, node, &m), 0) << node;
    for (int i = 0; i < 3; i++) out[i] = m.m[12 + i];
  };
  FootContext c;
  monster_foot_context(slot.get(), w.world, &c);

  call("Monsters::footPlant", 1.0f);
  int effects = 0;
  for (const EffectInstance& e : fx.manager->instances) {
    if (!e.live) continue;
    effects++;
    EXPECT_STREQ(e.definition->name, "smoke_puff");
    EXPECT_FLOAT_EQ(e.position[0], c.foot[1][0]);
    EXPECT_FLOAT_EQ(e.position[1], c.foot[1][1]);
    EXPECT_FLOAT_EQ(e.position[2], 0.0f);  // on the street
  }
  EXPECT_EQ(effects, 1);
  // The feet go on with the clip: a step forward carries both along.
  pose_after_moving(0.5f);
  float left[3], right[3];
  foot_at("Bip01 L Foot", left);
  foot_at("Bip01 R Foot", right);
  EXPECT_NEAR(left[1], c.foot[0][1] + 0.5f, 1e-3f);
  EXPECT_NEAR(right[1], c.foot[1][1] + 0.5f, 1e-3f);

  // Planted: the foot ahead (the left at rest) keeps its place as the monster moves on.
  pose_after_moving(-0.5f);
  monster_foot_context(slot.get(), w.world, &c);
  call("Monsters::cancelFootStep", 0.0f);
  ASSERT_EQ(slot->feet.planted, 0);
  pose_after_moving(0.5f);
  foot_at("Bip01 L Foot", left);
  // The leg is told to put it back where it stood (its weight blending in from the free
  // step's 0) and holds it behind.
  const FootIkRecord* r = scene->monster_rows[0].foot_ik;
  ASSERT_NE(r, nullptr);
  EXPECT_GT(r->left_weight, 0.0f);
  EXPECT_LT(r->left_target.y, 0.0f);
  EXPECT_NEAR(left[0], c.foot[0][0], 1e-3f);
  EXPECT_LT(left[1], c.foot[0][1] + 0.4f);
}

TEST_F(FootScripts, EffectSlotStartsOnItsHelperPointAndFollowsIt) {
  MoveEvent e{};
  e.type = MOVE_EVENT_EFFECT;
  e.name = "smoke_puff";
  e.values[0] = 1.0f;
  e.value = 1;  // helper point 1: the left fist
  monster_script_event(slot.get(), w.world, &e);
  ASSERT_EQ(slot->script_effect_live, 0x2u);
  EXPECT_EQ(slot->script_effect_points[1], 1);
  const EffectHandle h = slot->script_effects[1];
  EXPECT_TRUE(fx_is_alive(fx.manager, h));
  monster_attached_effects_follow(slot.get(), w.world);
  EXPECT_EQ(slot->script_effect_live, 0x2u);
  // A second start in the same slot replaces the first.
  monster_script_event(slot.get(), w.world, &e);
  EXPECT_EQ(slot->script_effect_live, 0x2u);
  EXPECT_NE(slot->script_effects[1], h);
  // A slot without a helper point starts nothing; a0 = 0 only stops.
  e.value = 5;
  monster_script_event(slot.get(), w.world, &e);
  EXPECT_EQ(slot->script_effect_live, 0x2u);
  e.value = 1;
  e.values[0] = 0.0f;
  monster_script_event(slot.get(), w.world, &e);
  EXPECT_EQ(slot->script_effect_live, 0u);
}

// A mirrored monster's effect slot starts on the twin of the slot's helper point and keeps to
// that point when the monster mirrors back (helper 0 on the right fist, its twin 1 on the left).
TEST_F(FootScripts, AMirroredEffectSlotKeepsToTheTwinItStartedOn) {
  MoveEvent e{};
  e.type = MOVE_EVENT_EFFECT;
  e.name = "smoke_puff";
  e.values[0] = 1.0f;
  e.value = 0;
  slot->mirrored = 1;
  monster_script_event(slot.get(), w.world, &e);
  ASSERT_EQ(slot->script_effect_live, 0x1u);
  EXPECT_EQ(slot->script_effect_points[0], 1);
  slot->mirrored = 0;  // as a node start takes a cleared mirror request
  monster_attached_effects_follow(slot.get(), w.world);
  float left[3], right[3], axes[9];
  ASSERT_EQ(monster_helper_matrix(slot.get(), w.world, 1, left, axes), 0);
  ASSERT_EQ(monster_helper_matrix(slot.get(), w.world, 0, right, axes), 0);
  ASSERT_GT(std::fabs(left[0] - right[0]) + std::fabs(left[1] - right[1]) + std::fabs(left[2] - right[2]), 1.0f);
  const EffectInstance* in = &fx.manager->instances[slot->script_effects[0] & 0xFF];
  for (int r = 0; r < 3; r++) EXPECT_NEAR(in->position[r], left[r], 1e-4f) << r;
}

TEST_F(FootScripts, RageEffectStartsAtTheHeadAndEndsWithTheRage) {
  setenv("GORVATH_TRACE", "1", 1);
  trace_reread();
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  slot->energy_state.energy = 100.0f;
  monster_rage_start_sequence(slot.get(), w.world, 0);
  ASSERT_EQ(slot->rage_effect_running, 1);
  const EffectHandle h = slot->rage_effect;
  EXPECT_TRUE(fx_is_alive(fx.manager, h));
  monster_attached_effects_follow(slot.get(), w.world);
  EXPECT_EQ(slot->rage_effect_running, 1);
  int steps = 0;
  while (slot->energy_state.raging && steps < 30 * 40) {
    monster_rage_tick(slot.get(), w.world, 1.0f / 30.0f);
    steps++;
  }
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NEAR(steps, 25 * 30, 2);
  EXPECT_EQ(slot->rage_effect_running, 0);
  EXPECT_NE(out.find("  rage effect smoke_puff.edf -> "), std::string::npos) << out;
  EXPECT_NE(out.find("  the rage ends\n"), std::string::npos);
  // Without a "RageFx" nothing starts.
  slot->rage_fx_name[0] = '\0';
  monster_rage_effect(slot.get(), w.world, 1);
  EXPECT_EQ(slot->rage_effect_running, 0);
}

// Armed fire effects start on the nodes the model has; the sample has none of the three, so
// the trio runs without effects.
TEST_F(FootScripts, ArmedFireEffectsRunEvenWithoutTheirNodes) {
  slot->fire_state = 1;
  slot->fire_effects[0] = slot->fire_effects[1] = slot->fire_effects[2] = 7;
  monster_attached_effects_follow(slot.get(), w.world);
  EXPECT_EQ(slot->fire_state, 2);
  for (int32_t h : slot->fire_effects) EXPECT_EQ(h, -1);
  monster_stop_fire_effects(slot.get(), w.world);
  EXPECT_EQ(slot->fire_state, 0);
}

}  // namespace
