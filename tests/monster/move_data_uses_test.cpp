// Numbers of the move data (and of the clips the moves play) whose use takes one side, or less
// than the family's range, played in the sample block: each at a value outside its use, with its
// neighbours as the sample writes them, and at the ends of its use. An event's time outside its
// move fires as one without a time; an attack's damage below none takes nothing off; a reaction
// clip's root or two clips' roots far from the body move the monster by nothing; a monster
// shrunk to 1e-30 keeps a body, and one shrunk below the scale that takes new moves still plays
// its own; a turn rate beyond a step's whole angle or below 0 turns nothing; a hit reaction of a
// day ends within the longest move.
#include "building/damage_grid.h"
#include "monster/health.h"
#include "monster/monster_slot.h"
#include "monster/monster_step.h"
#include "monster/move_player.h"
#include "monster/script_events.h"
#include "tests/common/float_bits.h"
#include "tests/monster/hostile_moves.h"
#include "world/collision.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr float DEG = 57.29578f;
const uint32_t ROOT_BONE = 0;  // the sample skeleton's "Bip01", the root the moves sample

// A clip of the sample character whose root stands at height `z` throughout.
void add_root_clip(ForgeCharacter* c, const char* name, float z) {
  ForgeCharClip clip = forge_character_clip(*c, name, 1.0f);
  ForgeCharTrack& root = clip.tracks[ROOT_BONE];
  root.positions = {{0.0f, {0.0f, 0.0f, z}}, {1.0f, {0.0f, 0.0f, z}}};
  c->clips.push_back(clip);
}

// A node appended to the graph (its index), playing `clip` for `duration` and following on to
// Idle; every action the sample leaves without a node (the hit reactions, the landing) plays it.
int add_reaction(ForgeMoveGraph* g, const char* name, const char* clip, float duration) {
  ForgeMoveNode n;
  n.name = name;
  n.clip = clip;
  n.duration = duration;
  n.follow_on = IDLE;
  g->nodes.push_back(n);
  const int node = (int)g->nodes.size() - 1;
  g->action_nodes.push_back(node);
  for (int32_t& entry : g->default_row)
    if (entry < 0) entry = (int32_t)g->action_nodes.size() - 1;
  return node;
}

struct MoveDataUses : HostileMoves {
  // The edited block, played past its intro.
  void play(const std::function<void(ForgeMoveGraph*)>& edit, int players = 1, int bots = 0) {
    HostileMoves::play(edit, players, bots);
    until_play();
  }
  void TearDown() override {
    edit_character = nullptr;
    HostileMoves::TearDown();
  }
  // The first player's monster before the front building's face, facing it, punches once (square
  // pressed while it stands idle) and plays on, kept there, for `n` frames in all; the building's
  // hit points it left.
  int punch_front(int n) {
    MonsterSlot* s = slot(0);
    const DamageGrid* g = &world()->scene.buildings[front_building()].grid;
    bool punched = false;
    for (int i = 0; i < n; i++) {
      s->x = g->box_min.x + 7.5f;
      s->y = g->box_min.y - 6.0f;
      s->heading = 0.0f;
      world()->step.players_centre_x = s->x;
      std::memset(s->input.pressed, 0, sizeof s->input.pressed);
      if (!punched && s->player.node == IDLE && i % 4 == 0) s->input.pressed[SQUARE] = 1;
      frames(1);
      punched = punched || s->player.node == PUNCH;
    }
    EXPECT_TRUE(punched);
    return g->building_hp;
  }
};

// The punch's wall hit timed outside the punch (a fraction of it beyond 0..1): it fires as an
// event without a time does, when the punch is entered, and the building before the monster takes
// the blow. At 5e4, -5e4 or just past the end it lay in no span the punch plays, and no punch of
// the monster ever reached a building. At the ends of the punch it fires there.
TEST_F(MoveDataUses, AnEventTimedOutsideItsMoveStillFires) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float time : {5e4f, -5e4f, 1.001f, -0.001f, nan, 1.0f, 0.0f}) {
    SCOPED_TRACE(time);
    play([time](ForgeMoveGraph* g) { g->events[g->nodes[PUNCH].event_first + 1].time = time; });
    const MoveEvent* wall_hit = &slot(0)->graph.nodes[PUNCH].events[1];
    ASSERT_NE(wall_hit->name, nullptr);
    ASSERT_STREQ(wall_hit->name, "Monsters::hitBuildingFront");
    EXPECT_EQ(wall_hit->time, time >= 0.0f && time <= 1.0f ? time : 0.0f);
    const int hp = world()->scene.buildings[front_building()].grid.building_hp;
    EXPECT_LT(punch_front(40), hp);
    MoveDataUses::TearDown();
  }
}

// A punch of damage below 0, or beyond the hit points the data gives, lands on the monster in front
// (its hit mask says so) and takes nothing off: the blow healed it by up to 1000, and a boss or a
// unit alike. At the ends of the damage's use the blow takes off what it says.
TEST_F(MoveDataUses, AnAttackOfDamageBelowNoneTakesNothing) {
  const struct {
    float damage, taken;
  } rows[] = {{-1000.0f, 0.0f}, {-0.001f, 0.0f}, {MDATA_HIT_POINTS_MAX + 1.0f, 0.0f},
              {0.0f, 0.0f},     {10.0f, 10.0f},  {MDATA_HIT_POINTS_MAX, MDATA_HIT_POINTS_MAX}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.damage);
    play(
        [&r](ForgeMoveGraph* g) {
          ForgeMoveEvent& attack = g->events[g->nodes[PUNCH].event_first];
          attack.fields.push_back({44, 4, bits_of(r.damage), ""});
        },
        2);
    frames(10);
    MonsterSlot *a = slot(0), *v = slot(1);
    a->x = 0.0f, a->y = 0.0f, a->heading = 0.0f;
    v->x = -3.2f, v->y = 3.0f, v->heading = 180.0f;
    v->health = 100.0f;
    a->input.pressed[SQUARE] = 1;
    for (int i = 0; i < 40 && !(a->attacks[0].hit_mask & 2); i++) {
      frames(1);
      a->input.pressed[SQUARE] = 0;
      v->x = a->x - 3.2f, v->y = a->y + 3.0f;
    }
    ASSERT_TRUE(a->attacks[0].hit_mask & 2) << "the punch did not land";
    EXPECT_EQ(v->health, std::fmax(100.0f - r.taken, 0.0f));
    MoveDataUses::TearDown();
  }
}

// A computer monster hit in the air plays a reaction whose clip's root stands far below the
// skeleton's rest: the blow raises it by nothing, where it lifted it 5e4 units (the height ceiling
// holds only players' monsters) and it fell for minutes. A root within the body's reach raises it
// by as much, at once (the reaction blends in over no time).
TEST_F(MoveDataUses, AReactionsRootFarFromTheRestRaisesNothing) {
  const struct {
    float root_z, rise;
  } rows[] = {{-5e4f, 0.0f}, {5e4f, 0.0f}, {-(MDATA_BODY_REACH + 0.01f), 0.0f}, {-(MDATA_BODY_REACH - 0.01f), MDATA_BODY_REACH - 0.01f}, {0.0f, 0.0f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.root_z);
    edit_character = [&r](ForgeCharacter* c) { add_root_clip(c, "react_far", r.root_z); };
    play([](ForgeMoveGraph* g) { add_reaction(g, "React_Air", "react_far", 0.5f); }, 2, 1);
    MonsterSlot* v = slot(1);
    ASSERT_TRUE(v->planner_driven || v->control_kind == CONTROL_COMPUTER);
    frames(30);
    v->mode = 1;
    v->z = 20.0f;
    v->velocity[0] = v->velocity[1] = v->velocity[2] = 0.0f;
    const float push[3] = {0.0f, 0.0f, 0.0f}, from[3] = {v->x, v->y - 5.0f, v->z};
    monster_take_hit(v, world(), "Tank", 1.0f, 0, push, from);
    EXPECT_NEAR(v->z - 20.0f, r.rise, 0.01f);
    float highest = v->z;
    for (int i = 0; i < 90; i++, frames(1)) highest = std::fmax(highest, v->z);
    EXPECT_LT(highest, 20.0f + MDATA_BODY_REACH + 1.0f);
    MoveDataUses::TearDown();
  }
}

// The punch carries its clip's root over into the idle that follows (flag 0x40000), and its clip's
// root stands far from the idle's: the change moves the monster by nothing, where it moved it by
// the whole difference in one step (5e4 units up, held only at the height ceiling). A difference
// within the body's reach moves it by as much, and the ground then takes it back down.
TEST_F(MoveDataUses, TwoClipsRootsFarApartCarryNothingOver) {
  const struct {
    float root_z;
    bool carried;
  } rows[] = {{5e4f, false}, {-5e4f, false}, {MDATA_BODY_REACH + 0.01f, false}, {MDATA_BODY_REACH - 0.01f, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.root_z);
    edit_character = [&r](ForgeCharacter* c) { add_root_clip(c, "far_root", r.root_z); };
    play([](ForgeMoveGraph* g) {
      g->nodes[PUNCH].clip = "far_root";
      g->nodes[PUNCH].flags |= 0x40000;
    });
    MonsterSlot* s = slot(0);
    frames(10);
    s->input.pressed[SQUARE] = 1;
    frames(1);
    s->input.pressed[SQUARE] = 0;
    ASSERT_EQ(s->player.node, PUNCH);
    float highest = s->z, lowest = s->z;
    for (int i = 0; i < 40; i++, frames(1)) {
      highest = std::fmax(highest, s->z);
      lowest = std::fmin(lowest, s->z);
    }
    EXPECT_EQ(s->player.node, IDLE);
    EXPECT_GT(lowest, -1.0f);
    if (r.carried) {
      EXPECT_GT(highest, 0.5f * r.root_z);  // eased toward the ground from where it was carried
    } else {
      EXPECT_LT(highest, 1.0f);
    }
    MoveDataUses::TearDown();
  }
}

// A move shrinks the monster to 1e-30: its collision body stays the smallest body, and set a hair
// before a building's face it is pushed clear of it, where the point it was stood against the wall
// (and slipped into any gap of the row).
TEST_F(MoveDataUses, AMonsterShrunkToNothingKeepsABody) {
  play([](ForgeMoveGraph* g) {
    const float shrink[4] = {1e-30f, 0.0f, 0.0f, 0.0f};
    add_events(g, IDLE, {forge_move_event_script(0.0f, "Monsters::setScale", shrink)});
  });
  frames(45);  // Idle has looped: its entry events have fired
  MonsterSlot* s = slot(0);
  ASSERT_EQ(s->scale, 1e-30f);
  CollisionProbe probe;
  monster_standing_probe(s, &probe);
  EXPECT_EQ(probe.radius, MDATA_BODY_MIN);
  EXPECT_EQ(probe.half_height, MDATA_BODY_MIN);
  const DamageGrid* g = &world()->scene.buildings[front_building()].grid;
  s->x = 0.5f * (g->box_min.x + g->box_max.x);
  s->y = g->box_min.y - 0.5f * MDATA_BODY_MIN;
  s->heading = 0.0f;
  world()->step.players_centre_x = s->x;
  frames(3);
  EXPECT_LE(s->y, g->box_min.y - 0.9f * MDATA_BODY_MIN);
}

// Shrunk below the scale that takes new moves (0.3), the monster still plays its own moves: the
// stick walks it. Brought down, it takes no death move, and it comes back once it has been down
// past its time, at its whole size.
TEST_F(MoveDataUses, AShrunkMonsterPlaysItsMovesAndComesBackWhole) {
  play([](ForgeMoveGraph* g) {
    const float shrink[4] = {0.1f, 0.0f, 0.0f, 0.0f};
    add_events(g, WALK, {forge_move_event_script(0.0f, "Monsters::setScale", shrink)});
  });
  MonsterSlot* s = slot(0);
  frames(10);
  s->input.left_y = -1.0f;
  frames(40);  // turned to the stick, it walks
  ASSERT_EQ(s->player.node, WALK);
  ASSERT_EQ(s->scale, 0.1f);
  s->input.left_y = 0.0f;
  frames(10);
  EXPECT_EQ(s->player.node, IDLE);
  const float push[3] = {0.0f, 0.0f, 0.0f}, from[3] = {s->x, s->y - 5.0f, s->z};
  monster_take_hit(s, world(), "Tank", 1000.0f, 0, push, from);
  ASSERT_TRUE(s->dead);
  frames(5);
  EXPECT_NE(s->player.node, name_list_find(&s->graph, "Death"));
  int frame = 0;
  for (; frame < (int)((MONSTER_RESPAWN_OVERDUE + 5.0f) / DT) && s->dead; frame++) frames(1);
  EXPECT_FALSE(s->dead) << frame;
  EXPECT_EQ(s->scale, 1.0f);
}

// The walk's turn rate beyond what a step turns without passing the stick, or below 0: walking with
// the stick across the facing, the monster's heading never swings past the stick nor turns away
// from it (at 60 a second, twice a step's whole angle at 30 steps a second, it swung across the
// stick every step; at -5 it turned its back). At the rate's end it turns onto the stick.
TEST_F(MoveDataUses, ATurnRateBeyondAStepsWholeAngleOrBelowNoneTurnsNothing) {
  const struct {
    float rate;
    bool turns;
  } rows[] = {{60.0f, false}, {1e4f, false}, {-5.0f, false}, {MDATA_TURN_RATE_MAX + 0.01f, false},
              {MDATA_TURN_RATE_MAX, true},  {4.0f, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.rate);
    play([&r](ForgeMoveGraph* g) { g->nodes[WALK].turn_rate = r.rate; });
    MonsterSlot* s = slot(0);
    s->energy_state.cheat_flags |= ENERGY_CHEAT_NO_DAMAGE;  // no blow (the block's tank) cuts the walk short
    frames(10);
    s->input.left_x = 1.0f;  // across the facing
    bool walked = false;
    float least = 180.0f;
    for (int i = 0; i < 45; i++) {
      const float wx = s->camera_right[0], wy = s->camera_right[1];
      auto angle = [&]() {
        const float h = s->heading / DEG;
        const float d = (-std::sin(h) * wx + std::cos(h) * wy) / std::hypot(wx, wy);
        return std::acos(std::fmax(-1.0f, std::fmin(1.0f, d))) * DEG;
      };
      const float before = angle(), heading = s->heading;
      const bool walking = s->player.node == WALK;
      frames(1);
      if (!walking || s->player.node != WALK) continue;
      walked = true;
      const float after = angle();
      float turned = std::fabs(s->heading - heading);
      turned = std::fmin(turned, 360.0f - turned);
      EXPECT_LE(turned, MDATA_TURN_RATE_MAX * DT * before + 0.5f) << i;
      EXPECT_LE(after, before + 0.5f) << i;
      least = std::fmin(least, after);
    }
    EXPECT_TRUE(walked);
    if (r.turns) {
      EXPECT_LT(least, MDATA_TURN_RATE_MAX * DT * DEG);  // a turn stops short of the stick by its step's share
    } else {
      EXPECT_GT(least, 80.0f);
    }
    MoveDataUses::TearDown();
  }
}

// Every hit reaction lasts a day and nothing but its end leaves it: a blow that leaves the monster
// standing holds it there no longer than the longest move, where it stood frozen for the day.
TEST_F(MoveDataUses, AHitReactionOfADayEndsWithinTheLongestMove) {
  for (float duration : {DATA_SECONDS_MAX, MDATA_MOVE_MAX + 0.01f, MDATA_MOVE_MAX}) {
    SCOPED_TRACE(duration);
    int reaction = -1;
    play([&reaction, duration](ForgeMoveGraph* g) { reaction = add_reaction(g, "React", "idle", duration); });
    MonsterSlot* s = slot(0);
    frames(10);
    const float push[3] = {0.0f, 0.0f, 0.0f}, from[3] = {s->x, s->y + 5.0f, s->z};
    monster_take_hit(s, world(), "Tank", 1.0f, 1, push, from);  // a medium hit (kind 0 is action 0, the idle)
    ASSERT_GT(s->health, 0.0f);
    s->energy_state.cheat_flags |= ENERGY_CHEAT_NO_DAMAGE;  // no later blow (the block's tank) cuts it short
    frames(2);
    ASSERT_EQ(s->player.node, reaction);
    frames((int)((MDATA_MOVE_MAX - 1.0f) / DT));
    EXPECT_EQ(s->player.node, reaction) << "ended before its length";
    frames((int)(2.0f / DT));
    EXPECT_NE(s->player.node, reaction);
    MoveDataUses::TearDown();
  }
}

}  // namespace
