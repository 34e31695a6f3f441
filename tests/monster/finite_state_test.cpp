// A monster's state stays in the finite numbers however large or unnumbered what it is handed:
// a knock-back of a weapon too strong for a float launches it, it lands where it was and plays
// on; a playing speed that is no number holds its moves for the speed's time, after which they
// go on; a root motion that is not finite leaves it where it stood. Each through the running
// game's step, for a player who presses nothing and a computer monster.
//
// The same for move data at hostile values, each written into the sample monster's own move
// graph and played in the sample block: body spheres of any radius, attack and variant words at
// the ends of the int range, a negative length entered at its share, blend times no step counts
// down, lengths that are no number on the way back from a death, speeds far beyond any real
// one, expressions that start themselves, and a shake and a body circle that are no number.
#include "game/game_animate.h"
#include "game/world_step.h"
#include "building/damage_grid.h"
#include "monster/attacks.h"
#include "monster/health.h"
#include "monster/monster_slot.h"
#include "monster/monster_step.h"
#include "monster/node_clip.h"
#include "monster/script_events.h"
#include "world/camera_shake.h"
#include "world/collision.h"
#include "tests/common/float_bits.h"
#include "tests/forge/forge_hostile.h"
#include "tests/forge/forge_props_edit.h"
#include "tests/monster/hostile_moves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

const float INF_F = std::numeric_limits<float>::infinity();
const float NAN_F = std::numeric_limits<float>::quiet_NaN();
const float DT = 1.0f / 30.0f;

struct FiniteState : SampleBlockGame {
  void SetUp() override { load(2, 1); }
  Game* game() { return &g_game.play; }
  MonsterSlot* slot(int k) { return &g_game.play.slots[k]; }
  static bool finite(const MonsterSlot* s) {
    return std::isfinite(s->x) && std::isfinite(s->y) && std::isfinite(s->z) && std::isfinite(s->heading) &&
           std::isfinite(s->velocity[0]) && std::isfinite(s->velocity[1]) && std::isfinite(s->velocity[2]) &&
           std::isfinite(s->player.time);
  }
  // Steps the game, each step checking both monsters' state; false at the first that is not
  // finite.
  bool steps(int n) {
    for (int i = 0; i < n; i++) {
      world_step(game(), DT, 0.75f);
      for (int k = 0; k < 2; k++)
        if (!finite(slot(k))) {
          ADD_FAILURE() << "monster " << k << " not finite at step " << i;
          return false;
        }
    }
    return true;
  }
};

TEST_F(FiniteState, AnInfiniteKnockbackLandsAndANanSpeedMovesOn) {
  ASSERT_TRUE(steps(30));
  for (int k = 0; k < 2; k++) {
    MonsterSlot* s = slot(k);
    const float push[3] = {INF_F, 0.0f, INF_F};
    const float from[3] = {s->x - 1.0f, s->y, s->z};
    monster_take_hit(s, &game()->world, "Tank", 1.0f, 2, push, from);
    // The power-up's speed factor, for its 20 seconds.
    monster_energy_set_pair(&s->energy_state, NAN_F, 20.0f);
  }
  ASSERT_TRUE(steps(3 * 30));
  for (int k = 0; k < 2; k++) EXPECT_NE(slot(k)->mode, 1) << "monster " << k << " still in the air";
  // Past the speed's time the moves go on: the move time runs again.
  ASSERT_TRUE(steps(18 * 30));
  float times[2];
  int nodes[2];
  for (int k = 0; k < 2; k++) times[k] = slot(k)->player.time, nodes[k] = slot(k)->player.node;
  ASSERT_TRUE(steps(3 * 30));
  for (int k = 0; k < 2; k++)
    EXPECT_TRUE(slot(k)->player.time != times[k] || slot(k)->player.node != nodes[k]) << "monster " << k;
}

TEST_F(FiniteState, ARootMotionThatIsNotFiniteKeepsThePlace) {
  ASSERT_TRUE(steps(30));
  MonsterSlot* s = slot(0);
  s->root_motion[0] = INF_F;
  s->root_motion[2] = NAN_F;
  const float x = s->x, z = s->z;
  ASSERT_TRUE(steps(1));
  EXPECT_NEAR(s->x, x, 1.0f);
  EXPECT_NEAR(s->z, z, 1.0f);
}

// ---- Move data at hostile values ----------------------------------------------------------

// Body spheres of radius 2e5, collision centres 2e5 to the side and ahead, a move that grows
// the monster 2e4 times over 1e7 s, and a car whose "CollisionRadius" is 2e5: the monsters'
// spheres, centres and scale are held to what a monster's body can be, the growth ends within
// the longest blend, and they stay in the street.
TEST_F(HostileMoves, BodiesOfAnyRadiusPlayOn) {
  ForgeSampleCityExtras extras;
  extras.edit_props = [](const std::string&, ForgeProps* fp) { forge_edit_float(fp, "SampleCar", "CollisionRadius", 2e5f); };
  play(
      [](ForgeMoveGraph* g) {
        for (ForgeBodySphere& b : g->spheres) b.radius = 2e5f;
        g->tuning[FORGE_TUNING_COLLISION_RIGHT] = g->tuning[FORGE_TUNING_COLLISION_FACING] = 2e5f;
        const float grow[4] = {2e4f, 1e7f, 0, 0};
        add_events(g, JUMP, {forge_move_event_script(0.0f, "Monsters::setScale", grow)});
      },
      2, 1, extras);
  frames(30);
  for (int k = 0; k < 2; k++) {
    const MoveGraphNode* jump = &slot(k)->graph.nodes[JUMP];
    monster_script_event(slot(k), world(), &jump->events[jump->event_count - 1]);
  }
  frames((int)(MDATA_BLEND_MAX / DT) + 2);
  for (int k = 0; k < 2; k++) {
    EXPECT_EQ(slot(k)->scale, MDATA_SCALE_MAX) << k;
    float spheres[MONSTER_BODY_SPHERES][4];
    const int n = monster_collision_spheres(slot(k), world(), spheres, MONSTER_BODY_SPHERES);
    ASSERT_GT(n, 0);
    for (int i = 0; i < n; i++) EXPECT_LE(spheres[i][3], MDATA_BODY_REACH) << k;
    EXPECT_LE(std::fabs(slot(k)->x), 75.0f) << k;
    EXPECT_TRUE(slot(k)->y >= -32.0f && slot(k)->y <= 80.0f) << k << " " << slot(k)->y;
  }
  // Pushed towards a corner of the street facing any way, the centre at its reach both to the
  // side and ahead keeps the feet within the reach of the walk bounds.
  MonsterSlot* m = slot(0);
  for (int h = 0; h < 360; h += 15) {
    m->x = -200.0f, m->y = -200.0f, m->heading = (float)h;
    frames(2);
    EXPECT_GE(m->x, BLOCK_WALK_MIN_X - MDATA_BODY_REACH - 0.5f) << h;
    EXPECT_GE(m->y, BLOCK_WALK_MIN_Y - MDATA_BODY_REACH - 0.5f) << h;
  }
}

// Collision and body circles of radius and height 1e-30 are too small to be a body and read as
// the default body, as none does: set a hair before a building's front, the monster is pushed a
// default radius clear of it, where a point would stand against the wall (and pass through
// any gap in the row).
TEST_F(HostileMoves, CirclesTooSmallToBeABodyAreTheDefaultBody) {
  play([](ForgeMoveGraph* g) {
    for (int t : {FORGE_TUNING_COLLISION_RADIUS, FORGE_TUNING_COLLISION_HEIGHT, FORGE_TUNING_BODY_RADIUS,
                  FORGE_TUNING_BODY_HEIGHT})
      g->tuning[t] = 1e-30f;
    g->tuning[FORGE_TUNING_COLLISION_RIGHT] = g->tuning[FORGE_TUNING_COLLISION_FACING] = 0.0f;
  });
  frames(10);
  MonsterSlot* s = slot(0);
  const float sc = s->scale > 0.0f ? s->scale : 1.0f;
  CollisionProbe probe;
  monster_standing_probe(s, &probe);
  EXPECT_FLOAT_EQ(probe.radius, sc * MONSTER_DEFAULT_RADIUS);
  EXPECT_FLOAT_EQ(probe.half_height, sc * MONSTER_DEFAULT_HEIGHT);
  const DamageGrid* g = &world()->scene.buildings[front_building()].grid;
  s->x = 0.5f * (g->box_min.x + g->box_max.x);
  s->y = g->box_min.y - 0.5f;
  s->heading = 0.0f;
  world()->step.players_centre_x = s->x;
  frames(3);
  EXPECT_LE(s->y, g->box_min.y - 0.9f * sc * MONSTER_DEFAULT_RADIUS);
}

// The punch's level at the int range's end lands on a standing monster, which the blow brings
// down while a variant event has set its variant there: its death is the default row's.
TEST_F(HostileMoves, AttackAndVariantWordsAtTheIntRangesEnds) {
  play(
      [](ForgeMoveGraph* g) {
        ForgeMoveEvent& attack = g->events[g->nodes[PUNCH].event_first];
        attack.fields.push_back({36, 4, (uint32_t)INT32_MAX, ""});  // level
        for (uint32_t at : {100u, 104u, 108u, 112u}) attack.fields.push_back({at, 4, (uint32_t)INT32_MIN, ""});
        add_events(g, IDLE, {forge_move_event_value(23, 0.0f, (uint32_t)INT32_MAX)});
      },
      2);
  frames(45);  // Idle has looped: its entry events have fired
  MonsterSlot *a = slot(0), *v = slot(1);
  ASSERT_EQ(v->variant, MDATA_MAX_VARIANTS);
  a->x = 0.0f, a->y = 0.0f, a->heading = 0.0f;
  v->x = -3.2f, v->y = 3.0f, v->heading = 180.0f;
  v->health = 5.0f;  // the punch brings it down
  a->input.pressed[SQUARE] = 1;
  for (int i = 0; i < 40 && !v->dead; i++) {
    frames(1);
    a->input.pressed[SQUARE] = 0;
    v->x = a->x - 3.2f, v->y = a->y + 3.0f;
  }
  ASSERT_TRUE(v->dead);
  frames(3);
  EXPECT_EQ(v->player.node, name_list_find(&v->graph, "Death"));
}

// A walk whose length is far below 0, entered at the share of its length the idle had played,
// at 60 steps a second: the walk ends, and with the stick let go the monster stands idle again.
TEST_F(HostileMoves, ANegativeLengthEnteredAtItsShareEnds) {
  play([](ForgeMoveGraph* g) {
    g->nodes[WALK].duration = -1e30f;
    g->nodes[IDLE].transitions[0].flags |= FORGE_TRANS_SCALE_TIME;
  });
  const float step = 1.0f / 60.0f;
  MonsterSlot* s = slot(0);
  frames(20, step);
  s->input.left_y = -1.0f;
  for (int i = 0; i < 60 && s->player.node != WALK; i++) frames(1, step);
  ASSERT_EQ(s->player.node, WALK);
  s->input.left_y = 0.0f;
  frames(60, step);
  EXPECT_EQ(s->player.node, IDLE);
}

// Every node blends in over 1e7 s, so that a hit's turn lasts that long: the turn is over within
// the longest blend, and the monster turns with the stick again.
TEST_F(HostileMoves, AHitsTurnEndsWithinTheLongestBlend) {
  play([](ForgeMoveGraph* g) {
    for (ForgeMoveNode& n : g->nodes) n.blend_in = 1e7f;
    // Every hit reaction plays Turn.
    g->action_nodes.push_back(TURN);
    for (int32_t& entry : g->default_row)
      if (entry < 0) entry = (int32_t)g->action_nodes.size() - 1;
  });
  MonsterSlot* s = slot(0);
  frames(10);
  const float push[3] = {0.0f, 8.0f, 0.0f}, from[3] = {s->x, s->y - 5.0f, s->z};
  monster_take_hit(s, world(), "Tank", 1.0f, 2, push, from);
  ASSERT_GT(s->blow_turn[2], 0.0f);
  frames((int)(MDATA_BLEND_MAX / DT) + 2);
  EXPECT_LE(s->blow_turn[2], 0.0f);
}

// With every node's length no number, the sample's death never reaches the wait that lets it
// respawn: the monster, with lives left, is back once it has been down past its time.
TEST_F(HostileMoves, ADeadMonsterWhoseMovesNeverBringItBackRespawns) {
  play([](ForgeMoveGraph* g) {
    for (ForgeMoveNode& n : g->nodes) n.duration = std::numeric_limits<float>::quiet_NaN();
  });
  MonsterSlot* s = slot(0);
  frames(10);
  const float no_push[2] = {0.0f, 0.0f};
  monster_apply_hit(s, world(), "Tank", 1000.0f, 0, -1, no_push, 0);
  ASSERT_TRUE(s->dead);
  int frame = 0;
  for (; frame < (int)((MONSTER_RESPAWN_OVERDUE + 5.0f) / DT) && s->dead; frame++) frames(1);
  EXPECT_FALSE(s->dead) << frame;
  EXPECT_GT(s->health, 0.0f);
  frames(30);
  EXPECT_NE(s->player.node, name_list_find(&s->graph, "Death"));
}

// Every node lasts the longest time data can give, so that the reaction to the blow that takes
// the monster's whole health (the sample's: its first node) never ends and the death waits on it:
// the monster, with lives left, is back once it has been out of health past its time.
TEST_F(HostileMoves, AMonsterWhoseHitReactionNeverEndsComesBack) {
  play([](ForgeMoveGraph* g) {
    for (ForgeMoveNode& n : g->nodes) n.duration = DATA_SECONDS_MAX;
  });
  MonsterSlot* s = slot(0);
  frames(10);
  const float push[3] = {0.0f, 1.0f, 0.0f}, from[3] = {s->x, s->y - 5.0f, s->z};
  monster_take_hit(s, world(), "Tank", s->health, 0, push, from);
  ASSERT_FALSE(s->health > 0.0f);
  frames(30);
  ASSERT_FALSE(s->health > 0.0f);
  int frame = 0;
  for (; frame < (int)((MONSTER_RESPAWN_OVERDUE + 5.0f) / DT) && (s->dead || !(s->health > 0.0f)); frame++) frames(1);
  EXPECT_FALSE(s->dead) << frame;
  EXPECT_GT(s->health, 0.0f) << frame;
}

// Every number of the sample's clips at the end of the distance range, so that a clip's root
// travels 5e4 units in a move: the computer monsters climb, and the climbing root carries none of
// them out of the street's height (it rose some 1,250 units in a climb).
TEST_F(HostileMoves, AClipsRootCarriesAClimbingMonsterNoFasterThanAMove) {
  ForgeHostileValue far;
  ASSERT_TRUE(forge_hostile_value_of("distance_max", &far));
  {
    ForgeHostileScope clips(FORGE_HOSTILE_CLIPS, far);
    play([](ForgeMoveGraph*) {}, 4, 4);
  }
  bool climbed = false;
  float highest = 0.0f;
  for (int frame = 0; frame < 8 * 60; frame++) {
    frames(1, 1.0f / 60.0f);
    for (int k = 0; k < world()->player_count && k < 4; k++) {
      if (slot(k)->mode != 5) continue;
      climbed = true;
      highest = std::fmax(highest, slot(k)->z);
    }
  }
  EXPECT_TRUE(climbed);
  EXPECT_LT(highest, 150.0f) << "above the street's height";
}

// Speeds of 3e38 and -3e38 in a jump and an added velocity of the move data, each event as the
// move fires it: the monster is given no speed beyond MDATA_SPEED_MAX, however often the velocity
// is added to; played, it stays in the street.
TEST_F(HostileMoves, SpeedsBeyondAnyRealOneAreHeld) {
  play([](ForgeMoveGraph* g) {
    const float jump[4] = {3e38f, 0, 0, 0}, add[4] = {0, 3e38f, -3e38f, 3e38f}, turned[4] = {1, -3e38f, 3e38f, 3e38f};
    add_events(g, JUMP,
               {forge_move_event_script(0.0f, "Monsters::jumpNorm", jump),
                forge_move_event_script(0.0f, "Monsters::addVelocity", add),
                forge_move_event_script(0.0f, "Monsters::addVelocity", turned)});
    g->nodes[WALK].move_speed = -3e38f;
  });
  MonsterSlot* s = slot(0);
  frames(10);
  const MoveGraphNode* jump = &s->graph.nodes[JUMP];
  for (int round = 0; round < 3; round++)
    for (int32_t i = 0; i < jump->event_count; i++) {
      monster_script_event(s, world(), &jump->events[i]);
      for (float v : s->velocity) EXPECT_LE(std::fabs(v), MDATA_SPEED_MAX) << i;
    }
  s->input.pressed[CROSS] = 1;
  frames(1);
  s->input.pressed[CROSS] = 0;
  s->input.left_y = -1.0f;  // the walk, whose speed is held at none
  frames(90);
  EXPECT_LE(std::fabs(s->x), 75.0f);
  EXPECT_TRUE(s->y >= -32.0f && s->y <= 80.0f) << s->y;
}

// An expression whose entry event starts itself, and two that start each other: the starts
// come to an end, and the face plays one of them.
TEST_F(HostileMoves, ExpressionsThatStartThemselvesComeToAnEnd) {
  for (int mutual = 0; mutual < 2; mutual++) {
    SCOPED_TRACE(mutual ? "two start each other" : "one starts itself");
    play([mutual](ForgeMoveGraph* g) {
      g->expressions.push_back({"Expression_Burp", "face_smile", 1.0f, 0.1f, 0, 0});
      const float smile[4] = {11, 0, 0, 1}, burp[4] = {1, 0, 0, 1};
      // Idle starts Smile; Smile starts itself, or Burp, which starts Smile.
      auto entry = [g](size_t x, const float* code) {
        g->expressions[x].event_first = (uint16_t)g->events.size();
        g->expressions[x].event_count = 1;
        g->events.push_back(forge_move_event_script(0.0f, "Monsters::faceAnim", code));
      };
      entry(0, smile);
      entry(1, mutual ? burp : smile);
      entry(2, smile);
    });
    frames(5);
    const MonsterSlot* s = slot(0);
    ASSERT_NE(s->face_playing, nullptr);
    EXPECT_TRUE(!std::strcmp(s->face_playing->name, "Expression_Smile") ||
                !std::strcmp(s->face_playing->name, "Expression_Burp"));
    EXPECT_EQ(s->face_nesting, 0);
    SampleBlockGameOnDemand::TearDown();
  }
}

// A camera shake and a body circle's radius that are no number, at every idle's start: two
// monsters far apart stay where they stand, and the shake is of no strength.
TEST_F(HostileMoves, AShakeAndABodyRadiusOfNoNumber) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  play(
      [nan](ForgeMoveGraph* g) {
        add_events(g, IDLE,
                   {forge_move_event_value(9, 0.0f, bits_of(nan)), forge_move_event_offsets(15, 0.0f, nan, 0.0f, 0.0f)});
      },
      2);
  frames(10);
  slot(0)->x = -20.0f, slot(1)->x = 20.0f;
  slot(0)->y = slot(1)->y = 0.0f;
  world()->step.players_centre_x = 0.0f;
  frames(45);  // Idle has looped: its entry events have fired
  EXPECT_NEAR(slot(0)->x, -20.0f, 0.01f);
  EXPECT_NEAR(slot(1)->x, 20.0f, 0.01f);
  for (int k : {0, 8}) {
    const CameraShake* c = &world()->camera_shakes[k];
    if (c->curve) {
      EXPECT_EQ(c->scale, 0.0f) << k;
    }
  }
  for (int i = 0; i < WORLD_CAMERA_POSE_FLOATS; i++) EXPECT_TRUE(std::isfinite(world()->camera_pose[i])) << i;
}

// The move data at the ends of its ranges, in the sample block: a maximum health of 3e38 is
// held where blows of one point use it up within a block's play; every clip played at 3e38 times
// its speed still leaves the walk within its length; a shake of 3e38 at every idle's start turns
// the view, which stays a square basis looking the way it looked; and a transition's condition
// arguments of INT32_MAX and no number are held as reaches, and the monsters' mounts ask with
// them.
TEST_F(HostileMoves, TheMoveDataAtItsRangesEndsPlaysThrough) {
  const uint32_t nan_bits = bits_of(NAN_F);
  play(
      [nan_bits](ForgeMoveGraph* g) {
        g->tuning[FORGE_TUNING_T0 + 3] = 3e38f;
        for (ForgeMoveNode& n : g->nodes) {
          n.rate = 3e38f;
          for (ForgeMoveTransition& t : n.transitions)
            t.args[0] = nan_bits, t.args[1] = (uint32_t)INT32_MAX, t.args[2] = bits_of(-3e38f), t.args[3] = nan_bits;
        }
        g->nodes[WALK].duration = 0.5f;
        add_events(g, IDLE, {forge_move_event_value(9, 0.0f, bits_of(3e38f))});
      },
      2);
  MonsterSlot* s = slot(0);
  for (int32_t i = 0; i < s->graph.transition_count; i++) {
    const MoveTransition* t = &s->graph.transitions[i];
    EXPECT_EQ(t->args[0], 0u) << i;
    EXPECT_EQ((int32_t)t->args[1], (int32_t)DATA_DISTANCE_MAX) << i;
    EXPECT_EQ(t->args[2], bits_of(-DATA_DISTANCE_MAX)) << i;
  }
  frames(45);  // Idle has looped: its entry events have fired
  const CameraShake* shake = &world()->camera_shakes[0];
  ASSERT_NE(shake->curve, nullptr);
  EXPECT_EQ(shake->scale, MDATA_SHAKE_MAX);
  float basis[9];
  for (int i = 0; i < 8; i++, frames(1)) {
    cam_shake_apply(world()->camera_pose, world()->camera_pose + 3, world()->camera_shakes, CAM_SHAKE_SLOTS, basis);
    const float* unshaken = world()->camera_pose + 3;
    for (int a = 0; a < 3; a++) {
      float len = 0.0f;
      for (int c = 0; c < 3; c++) len += basis[3 * a + c] * basis[3 * a + c];
      EXPECT_NEAR(len, 1.0f, 1e-3f) << a;
      float along = 0.0f;
      for (int c = 0; c < 3; c++) along += basis[3 * a + c] * basis[3 * ((a + 1) % 3) + c];
      EXPECT_NEAR(along, 0.0f, 1e-3f) << a;
    }
    EXPECT_GT(basis[3] * unshaken[3] + basis[4] * unshaken[4] + basis[5] * unshaken[5], 0.0f) << "still looking ahead";
  }
  // The mounts ask with the held reaches: none is found a reach's height above the roofs.
  s->input.pressed[CIRCLE] = 1;
  frames(1);
  s->input.pressed[CIRCLE] = 0;
  frames(10);
  EXPECT_EQ(s->player.node, IDLE);
  // The walk at 3e38 times its clip's speed ends within its length.
  s->input.left_y = -1.0f;
  for (int i = 0; i < 30 && s->player.node != WALK; i++) frames(1);
  ASSERT_EQ(s->player.node, WALK);
  s->input.left_y = 0.0f;
  frames((int)(0.5f / DT) + 3);
  EXPECT_NE(s->player.node, WALK);
  for (int k = 0; k < 2; k++) {
    EXPECT_TRUE(std::isfinite(slot(k)->x) && std::isfinite(slot(k)->y) && std::isfinite(slot(k)->z)) << k;
    EXPECT_LE(std::fabs(slot(k)->x), 75.0f) << k;
  }
  // The health at the range's end is used up by as many blows of one point.
  ASSERT_EQ(s->health, MDATA_HIT_POINTS_MAX);
  const float no_push[2] = {0.0f, 0.0f};
  for (int i = 1; i < DATA_COUNT_MAX; i++) monster_apply_hit(s, world(), "Tank", 1.0f, 0, -1, no_push, 0);
  EXPECT_FALSE(s->dead);
  monster_apply_hit(s, world(), "Tank", 1.0f, 0, -1, no_push, 0);
  EXPECT_TRUE(s->dead);
}

}  // namespace
