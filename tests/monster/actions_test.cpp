// Monster actions without a model: energy gains and caps, the rage and its update, roar costs
// and ability queries, the faces a wall hit strikes, the script-function chain, the script
// events that act on the slot alone, attack records, the grab search and the window cell.
#include "building/building.h"
#include "building/damage_grid.h"
#include "monster/attacks.h"
#include "monster/building_hits.h"
#include "monster/health.h"
#include "monster/monster_slot.h"
#include "monster/script_events.h"
#include "render/fx/effect_manager.h"
#include "tests/forge/forge_effects.h"
#include "world/world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace {

struct Slots {
  World* world = (World*)calloc(1, sizeof(World));
  std::unique_ptr<MonsterSlot[]> s{new MonsterSlot[GAME_MAX_PLAYERS]{}};
  explicit Slots(int players = 1) {
    world->player_count = players;
    for (int i = 0; i < GAME_MAX_PLAYERS; i++) {
      s[i].player_index = i;
      s[i].set_up = i < players;
      s[i].scale = 1.0f;
      s[i].health = 200.0f;
      s[i].requested_action = -1;
      for (int& h : s[i].holds) h = -1;
      s[i].holds[HOLD_REQUESTED_NODE] = 0;
      monster_actions_reset(&s[i]);
    }
  }
  ~Slots() { free(world); }
};

MoveEvent script(const char* name, float a0 = 0, float a1 = 0, float a2 = 0, float a3 = 0) {
  MoveEvent e{};
  e.type = MOVE_EVENT_SCRIPT;
  e.name = name;
  e.values[0] = a0;
  e.values[1] = a1;
  e.values[2] = a2;
  e.values[3] = a3;
  return e;
}

TEST(Energy, WallHitAndPickupGainsAndTheirCaps) {
  struct Case {
    const char* what;
    int pickup, raging, airborne, blocked;
    float before, gain;
    float after;
    int full;
  } cases[] = {
      {"wall hit fills", 0, 0, 0, 0, 98, 2, 100, 1},
      {"airborne wall hit", 0, 0, 1, 0, 98, 2, 99, 0},
      {"wall hit while another rages", 0, 0, 0, 1, 98, 22, 99.9f, 0},
      {"wall hit while raging", 0, 1, 0, 0, 50, 2, 50, 0},
      {"pickup while another rages", 1, 0, 0, 1, 90, 30, 99.9f, 1},
      {"raging eats", 1, 1, 0, 0, 60, 30, 60, 0},
      {"big pickup restarts the rage", 1, 1, 0, 0, 60, 100, 100, 1},
  };
  for (const Case& c : cases) {
    EnergyRecord e;
    monster_energy_init(&e);
    e.energy = c.before;
    e.raging = c.raging;
    float health = 100;
    const int r = c.pickup ? monster_energy_add_pickup(&e, &health, 200, 0, c.gain, c.blocked)
                           : energy_gain_from_damage(&e, 1, c.gain, c.airborne, c.blocked);
    EXPECT_FLOAT_EQ(e.energy, c.after) << c.what;
    EXPECT_EQ(r, c.full) << c.what;
  }
  EnergyRecord e;
  monster_energy_init(&e);
  float dead = 0;
  EXPECT_EQ(monster_energy_add_pickup(&e, &dead, 200, 50, 100, 0), 0);  // no health: no gain
  EXPECT_FLOAT_EQ(e.energy, 0);
  EXPECT_FLOAT_EQ(dead, 0);
}

TEST(Energy, RageRunsTwentyFiveSecondsAndEndsInTheUpdateThatRunsOut) {
  EnergyRecord e;
  monster_energy_init(&e);
  monster_rage_start(&e, 0);
  EXPECT_FLOAT_EQ(e.multiplier, 1.33f);
  int steps = 0, ended = 0;
  while (!ended && steps < 1000) {
    ended = monster_rage_update(&e, 0.1f, 100);
    steps++;
  }
  EXPECT_EQ(ended, 1);
  EXPECT_NEAR(steps, 250, 1);  // the last update drains three times as much
  EXPECT_FLOAT_EQ(e.energy, 0);
  EXPECT_EQ(e.raging, 0);
  EXPECT_FLOAT_EQ(e.multiplier, 1.0f);
}

// The rage's last phase: once its time is down to the threshold the energy drains three times as
// fast, and the rage ends when the energy is down to the threshold; health gone ends it at once.
TEST(Energy, RageTimeOverDrainAndEnd) {
  struct Case {
    const char* what;
    float rage_time, energy, dt, health;
    int ended;
    float energy_after, rage_time_after;
  } cases[] = {
      // 0.002 - 0.001 lands on the threshold exactly: the time is over, the drain tripled.
      {"time reaches the threshold", 2 * RAGE_END_THRESHOLD, 50, RAGE_END_THRESHOLD, 100, 0,
       50 - 3 * RAGE_END_THRESHOLD * 4, 0},
      {"time left", 1.0f, 50, 0.5f, 100, 0, 48, 0.5f},
      {"time left: a remainder below the threshold is 0", 1.0f, 0.01f, 0.1f, 100, 0, 0, 0.9f},
      {"energy at the threshold", 0, RAGE_END_THRESHOLD, 0, 100, 1, 0, 0},
      {"energy above the threshold", 0, 2 * RAGE_END_THRESHOLD, 0, 100, 0, 2 * RAGE_END_THRESHOLD, 0},
      {"death with time left", 10, 50, 0.1f, 0, 1, 0, 0},
      {"death after the time", 0, 50, 0.1f, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    EnergyRecord e;
    monster_energy_init(&e);
    monster_rage_start(&e, 0);
    e.rage_time = c.rage_time;
    e.energy = c.energy;
    EXPECT_EQ(monster_rage_update(&e, c.dt, c.health), c.ended) << c.what;
    EXPECT_NEAR(e.energy, c.energy_after, 1e-5f) << c.what;
    EXPECT_FLOAT_EQ(e.rage_time, c.rage_time_after) << c.what;
    EXPECT_EQ(e.raging, !c.ended) << c.what;
  }
}

// A pickup leaves at least 1 health and at most the maximum; a rage cannot start while one
// runs; a monster at full energy, raging or not, holds the others' energy below full.
TEST(Energy, PickupHealthRageStartAndTheCap) {
  struct Case {
    float health, gain, after;
  } cases[] = {{5, -10, 1}, {190, 20, 200}, {50, 10, 60}};
  for (const Case& c : cases) {
    EnergyRecord e;
    monster_energy_init(&e);
    float health = c.health;
    monster_energy_add_pickup(&e, &health, 200, c.gain, 0, 0);
    EXPECT_FLOAT_EQ(health, c.after) << c.health << " " << c.gain;
  }
  EnergyRecord e;
  monster_energy_init(&e);
  e.energy = ENERGY_FULL;
  EXPECT_EQ(monster_ability_query(&e, "Monsters::canStartRage"), 1);
  e.raging = 1;
  EXPECT_EQ(monster_ability_query(&e, "Monsters::canStartRage"), 0);
  e.raging = 0;
  e.energy = ENERGY_BLOCKED_CAP;
  EXPECT_EQ(monster_ability_query(&e, "Monsters::canStartRage"), 0);

  struct Other {
    const char* what;
    int set_up, raging;
    float energy;
    int blocked;
  } others[] = {
      {"full", 1, 0, ENERGY_FULL, 1},        {"raging", 1, 1, 50, 1},
      {"nearly full", 1, 0, 99.8f, 0},       {"not in the game", 0, 1, ENERGY_FULL, 0},
  };
  for (const Other& o : others) {
    Slots t(2);
    t.s[1].set_up = o.set_up;
    t.s[1].energy_state.raging = o.raging;
    t.s[1].energy_state.energy = o.energy;
    EXPECT_EQ(monster_energy_blocked(&t.s[0], t.world), o.blocked) << o.what;
    t.s[0].energy_state.energy = 90;
    monster_add_health_energy(&t.s[0], t.world, 0, 30);
    EXPECT_FLOAT_EQ(t.s[0].energy_state.energy, o.blocked ? ENERGY_BLOCKED_CAP : ENERGY_FULL) << o.what;
  }
}

TEST(Energy, RoarCostsAndAbilityQueries) {
  EnergyRecord e;
  monster_energy_init(&e);
  e.energy = 25;
  EXPECT_FLOAT_EQ(monster_use_roar_energy(&e, "Wendock::useRoarEnergy"), 0);
  e.energy = 10;
  e.ability_mask = 0;
  EXPECT_EQ(monster_ability_query(&e, "Monsters::hasRoarEnergy"), 0);
  EXPECT_EQ(monster_ability_query(&e, "Pontu::hasRoarEnergy"), 0);
  e.ability_mask = ABILITY_ROAR_ATTACK;
  EXPECT_EQ(monster_ability_query(&e, "Pontu::HASROARENERGY"), 1);  // the function part ignores case
  EXPECT_EQ(monster_ability_query(&e, "Monsters::hasRoarEnergy"), 0);
  EXPECT_EQ(monster_ability_query(&e, "Monsters::hasJumpSmash"), 0);
  e.cheat_flags = ENERGY_CHEAT_ALL_UPGRADES;
  EXPECT_EQ(monster_ability_query(&e, "Monsters::hasJumpSmash"), 1);
  e.raging = 1;
  EXPECT_EQ(monster_ability_query(&e, "Monsters::hasRoarEnergy"), 1);
  EXPECT_EQ(monster_ability_query(&e, "Monsters::inRageMode"), 1);
  EXPECT_EQ(monster_ability_query(&e, "Monsters::canFly"), -1);
  EXPECT_FLOAT_EQ(monster_use_roar_energy(&e, "Monsters::useRoarEnergy"), 15);  // nothing spent
  EXPECT_FLOAT_EQ(e.energy, 10);
}

TEST(Energy, FactorByNamespaceAndTheRageStartRequestsItsAction) {
  EXPECT_FLOAT_EQ(hit_energy_factor("Zorrel::hitBuildingFront"), 1.0f);
  EXPECT_FLOAT_EQ(hit_energy_factor("Marrowby::hitBuildingFront"), 3.5f);
  EXPECT_FLOAT_EQ(hit_energy_factor("Monsters::hitBuildingFront"), 2.0f);
  EXPECT_FLOAT_EQ(hit_energy_factor(nullptr), 2.0f);

  Slots t(2);
  MonsterSlot* s = &t.s[0];
  s->energy_state.energy = 90;
  monster_add_health_energy(s, t.world, 5, 20);
  EXPECT_EQ(s->energy_state.raging, 1);
  EXPECT_EQ(s->requested_action, MONSTER_ACTION_RAGE);
  EXPECT_FLOAT_EQ(s->energy, 100);      // the HUD copy
  EXPECT_FLOAT_EQ(s->energy_state.multiplier, 1.33f);  // the moves play faster
  EXPECT_FLOAT_EQ(s->health, 200);      // capped at the maximum
  // The second monster is now blocked: a pickup to 120 leaves 99.9 and still starts its rage.
  MonsterSlot* o = &t.s[1];
  o->energy_state.energy = 90;
  monster_add_health_energy(o, t.world, 0, 30);
  EXPECT_FLOAT_EQ(o->energy_state.energy, 99.9f);
  EXPECT_EQ(o->energy_state.raging, 1);
}

TEST(Hits, DamageStopsAtZeroHealthAndKills) {
  Slots t;
  MonsterSlot* s = &t.s[0];
  s->health = 30;
  const float push[2] = {0, 0};
  monster_apply_hit(s, t.world, "monster 2", 50, 1, -1, push, 0);
  EXPECT_FLOAT_EQ(s->health, 0);
  EXPECT_EQ(s->dead, 1);
  EXPECT_EQ(s->requested_action, MONSTER_ACTION_DEATH);

  // A blow that asks for a reaction and takes the last health: the reaction stays requested
  // and death waits for it.
  Slots u;
  MonsterSlot* r = &u.s[0];
  r->health = 30;
  monster_apply_hit(r, u.world, "monster 2", 50, 1, 19, push, 0);
  EXPECT_FLOAT_EQ(r->health, 0);
  EXPECT_EQ(r->requested_action, 19);
  EXPECT_EQ(r->dead, 0);
}

TEST(BuildingHits, FaceByAttackKindHeadingAndMirror) {
  struct Case {
    int kind;
    float heading;
    int mirrored, face;
  } cases[] = {{6, 200, 0, 0}, {6, 90, 0, 1}, {6, 30, 0, 2}, {7, 330, 0, 2}, {3, 0, 1, 1}, {0, 0, 0, 0},
               {2, 123, 1, 2},  {5, 0, 0, 2},  {-1, 0, 1, 0}, {8, 0, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(monster_hit_face(c.kind, c.heading, c.mirrored), c.face) << c.kind << " " << c.heading;
}

TEST(ScriptChain, NamesReachTheirEntryInChainOrder) {
  const char* chain[SCRIPT_FUNCTION_COUNT] = {
      "Monsters::jumpNull", "Monsters::jumpNorm", "Monsters::jumpLow", "Monsters::jumpDrop",
      "Monsters::jumpHighMonster", "Monsters::addVelocity", "Monsters::doFart", "Monsters::doBarf",
      "Monsters::addPeople", "Monsters::gainHealth", "Monsters::disableGravity", "Monsters::didDoubleJump",
      "Monsters::footStep", "Monsters::footPlant", "Monsters::cancelFootStep", "Monsters::setMirrorState",
      "Monsters::faceAnim", "Monsters::prepareToMount", "Monsters::mountBuilding", "Monsters::unmountBuilding",
      "Monsters::attachHand", "Monsters::detachHand", "Monsters::transferMount", "Monsters::setScale",
      "Monsters::startRespawn", "Monsters::becomeHuman", "Monsters::doGrabPerson", "Monsters::doGrabObject",
      "Monsters::grabBoulder", "Monsters::throwObject", "Monsters::doGrabPowerup", "Monsters::useRoarEnergy",
      "Tuskel::eatPerson", "Dorvik::crazyDorvik", "Monsters::fireWeapon", "Monsters::changeMountRail",
      "Monsters::transitionFromBuildingTop", "Monsters::hitBuildingFront", "Monsters::damageRoof"};
  for (int i = 0; i < SCRIPT_FUNCTION_COUNT; i++) EXPECT_EQ(script_function_entry(chain[i]), i + 1) << chain[i];
  struct Case {
    const char* name;
    int entry;
  } cases[] = {
      {"Zorrel::hitBuildingFront", 38},  {"Throg::fireWeapon", 35},     {"Pontu::destroyPowerup", 31},
      {"Fang::checkForHazard", 31},      {"Wendock::useRoarEnergy", 32}, {"Zorrel::damageRoofNow", 39},
      {"X::doGrabPowerup::damageRoof", 31},  // the earlier entry wins
      {"monsters::jumpNorm", 0},          // whole names compare case-sensitively
      {"Monsters::jumpNorm2", 0},         {"Zorrel::jumpNorm", 0},        {"Monsters::eatPerson", 0},
      {"", 0},                            {nullptr, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(script_function_entry(c.name), c.entry) << (c.name ? c.name : "null");
}

// A character file's move-event arguments are floats that the events take as whole numbers (a
// flag, a foot, a hand, a kind of hit): one that is no number, infinite or beyond the int range
// is taken as a whole number, NaN as 0 (no undefined conversion under the sanitizers).
TEST(ScriptEvents, HostileArgumentsAreTakenAsWholeNumbers) {
  const float inf = std::numeric_limits<float>::infinity();
  const float values[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 3e9f, -3e9f};
  const char* const names[] = {"Monsters::addVelocity", "Monsters::gainHealth",   "Monsters::footStep",
                               "Monsters::footPlant",   "Monsters::cancelFootStep", "Monsters::faceAnim",
                               "Monsters::attachHand",  "Monsters::detachHand",   "Monsters::hitBuildingFront"};
  for (const char* name : names)
    for (float v : values)
      for (int arg = 0; arg < 4; arg++) {
        SCOPED_TRACE(testing::Message() << name << " argument " << arg << " = " << v);
        Slots t;
        MonsterSlot* s = &t.s[0];
        float a[4] = {0, 0, 0, 0};
        a[arg] = v;
        MoveEvent e = script(name, a[0], a[1], a[2], a[3]);
        monster_script_event(s, t.world, &e);  // the sanitizers stop an undefined conversion
      }
  // addVelocity's first argument picks the monster's axes: NaN takes the world's, as 0 does.
  Slots t;
  MonsterSlot* s = &t.s[0];
  s->heading = 90;
  MoveEvent e = script("Monsters::addVelocity", std::numeric_limits<float>::quiet_NaN(), 2, 3, 4);
  monster_script_event(s, t.world, &e);
  EXPECT_FLOAT_EQ(s->velocity[0], 2);
  EXPECT_FLOAT_EQ(s->velocity[1], 3);
}

TEST(ScriptEvents, JumpsHealthAndSlotFields) {
  Slots t;
  MonsterSlot* s = &t.s[0];
  s->heading = 90;
  s->mirrored = 1;
  MoveEvent e = script("Monsters::jumpNorm", 5);
  monster_script_event(s, t.world, &e);
  EXPECT_FLOAT_EQ(s->velocity[0], -5);  // independent of the heading
  EXPECT_FLOAT_EQ(s->velocity[1], 0);
  EXPECT_FLOAT_EQ(s->velocity[2], 22);
  s->mirrored = 0;
  e = script("Monsters::addVelocity", 1, 2, 3, 4);  // lateral 2 and forward 3 at heading 90
  monster_script_event(s, t.world, &e);
  EXPECT_NEAR(s->velocity[0], -5 - 3, 1e-5);  // facing (-1, 0), right (0, 1)
  EXPECT_NEAR(s->velocity[1], 2, 1e-5);
  EXPECT_FLOAT_EQ(s->velocity[2], 26);

  e = script("Monsters::gainHealth", 500);
  monster_script_event(s, t.world, &e);
  EXPECT_FLOAT_EQ(s->health, 200);  // no move data: the maximum is 200
  s->health = 0;
  e = script("Tuskel::eatPerson");
  monster_script_event(s, t.world, &e);
  EXPECT_FLOAT_EQ(s->health, 0);

  MoveEvent v{};
  v.type = MOVE_EVENT_VARIANT;
  v.value = 2;
  monster_script_event(s, t.world, &v);
  EXPECT_EQ(s->variant, 2);
  v.type = MOVE_EVENT_BODY;
  v.values[0] = 1;
  v.values[1] = 2;
  MoveEventWord r;
  r.f = 3.5f;
  v.value = r.u;
  monster_script_event(s, t.world, &v);
  EXPECT_FLOAT_EQ(s->body_adjust[2], 3.5f);
  v.type = 24;  // beyond the last type: ignored
  v.value = 7;
  monster_script_event(s, t.world, &v);
  EXPECT_EQ(s->variant, 2);

  e = script("Monsters::setScale", 0.25f, 0);
  monster_script_event(s, t.world, &e);
  EXPECT_FLOAT_EQ(s->scale, 0.25f);
  monster_request_action(s, t.world, MONSTER_ACTION_RAGE);  // too small for moves
  EXPECT_EQ(s->requested_action, -1);

  s->velocity[2] = 0;
  e = script("Monsters::doFart");
  monster_script_event(s, t.world, &e);
  EXPECT_FLOAT_EQ(s->velocity[2], 20);  // the gag's hop
}

// The effect slot comes from the data: a negative one is ignored like one of 32 or more (it
// indexes the slot table and shifts the live mask).
TEST(ScriptEvents, EffectSlotOutsideTheTableIsIgnored) {
  ForgeSampleEffects fx;
  ASSERT_NE(fx.manager, nullptr);
  Slots t;
  t.world->effect_manager = fx.manager;
  MonsterSlot* s = &t.s[0];
  s->script_effect_live = 0xFFFFFFFFu;
  MoveEvent e{};
  e.type = MOVE_EVENT_EFFECT;
  for (int32_t n : {-1, -32, 32, 1000}) {
    e.value = (uint32_t)n;
    monster_script_event(s, t.world, &e);
    EXPECT_EQ(s->script_effect_live, 0xFFFFFFFFu) << n;
  }
  e.value = 31;  // a slot of the table with a0 = 0 only stops it
  monster_script_event(s, t.world, &e);
  EXPECT_EQ(s->script_effect_live, 0x7FFFFFFFu);
}

TEST(Attacks, LaterAttackOnASharedNodeWinsAndRefillingClearsTheHits) {
  Slots t;
  MonsterSlot* s = &t.s[0];
  s->graph.attack_count = 2;
  s->graph.attack_node_counts[0] = 2;
  s->graph.attack_nodes[0][0] = 5;
  s->graph.attack_nodes[0][1] = 6;
  s->graph.attack_node_counts[1] = 1;
  s->graph.attack_nodes[1][0] = 6;
  MoveEvent a{};
  a.type = MOVE_EVENT_ATTACK;
  a.values[0] = 1;
  a.values[1] = 10;
  a.value = 0x1;
  monster_script_event(s, t.world, &a);
  s->attacks[0].hit_mask = 0x2;
  a.values[1] = 25;
  a.value = 0x2;
  monster_script_event(s, t.world, &a);
  EXPECT_EQ(s->attack_active, 0x3u);
  EXPECT_EQ(monster_attack_for_node(s, 6), 1);
  EXPECT_FLOAT_EQ(s->attacks[monster_attack_for_node(s, 6)].strength, 25);
  EXPECT_EQ(monster_attack_for_node(s, 5), 0);
  EXPECT_EQ(monster_attack_for_node(s, 7), -1);
  a.values[0] = 0;  // off: the records stay
  monster_script_event(s, t.world, &a);
  EXPECT_EQ(monster_attack_for_node(s, 6), 0);
  EXPECT_EQ(s->attacks[0].hit_mask, 0x2);
  a.values[0] = 1;
  a.value = 0x1;
  monster_script_event(s, t.world, &a);
  EXPECT_EQ(s->attacks[0].hit_mask, 0);
  EXPECT_EQ(s->attacks[0].serial, 3u);
}

// Each module is asked with the reach the earlier ones left and accepts a candidate at exactly
// that reach (as the people's search does): a later module wins a tie, and a street object
// within the reach left wins outright.
TEST(Grab, LaterKindWinsTiesAndTheStreetObjectTakesTheReachLeft) {
  const float N = -1;
  struct Case {
    const char* what;
    float nearest[GRAB_KINDS];
    float reach;
    int winner;
  } cases[] = {
      {"person and vehicle at 8", {8, N, N, 8, N, N}, 15, GRAB_VEHICLE},
      {"street object at 8 beats both", {8, N, N, 8, N, 8}, 15, GRAB_STREET},
      {"street object at 9 is beyond the reach left", {8, N, N, 8, N, 9}, 15, GRAB_VEHICLE},
      {"nearer person stays", {5, N, N, 8, N, N}, 15, GRAB_PERSON},
      {"half scale reaches 7.5", {8, N, N, N, N, N}, 7.5f, -1},
      {"nothing", {N, N, N, N, N, N}, 15, -1},
      {"street alone", {N, N, N, N, N, 14}, 15, GRAB_STREET},
  };
  for (const Case& c : cases) {
    GrabSearch s = {c.reach, -1, -1};
    for (int k = 0; k < GRAB_KINDS; k++) {
      const int found = c.nearest[k] >= 0 && c.nearest[k] <= s.reach ? 100 + k : -1;
      monster_grab_offer(&s, k, found, c.nearest[k]);
    }
    EXPECT_EQ(s.kind, c.winner) << c.what;
    if (c.winner >= 0) {
      EXPECT_EQ(s.index, 100 + c.winner) << c.what;
    }
  }
  Slots t;
  t.s[0].scale = 0.0f;
  EXPECT_FLOAT_EQ(monster_grab_reach(&t.s[0]), 15.0f);
  t.s[0].scale = 0.5f;
  EXPECT_FLOAT_EQ(monster_grab_reach(&t.s[0]), 7.5f);
}

TEST(Grab, EatingGainsAndTheDelayedGagTakesAFreeTimer) {
  Slots t;
  MonsterSlot* s = &t.s[0];
  s->health = 100;
  monster_add_health_energy(s, t.world, 20, 10);
  EXPECT_FLOAT_EQ(s->health, 120);
  EXPECT_FLOAT_EQ(s->energy, 10);
  s->gag_timers[0] = 1.0f;
  monster_arm_gag_timer(s);
  EXPECT_FLOAT_EQ(s->gag_timers[1], 2.0f);
  s->gag_timers[2] = s->gag_timers[3] = 0.5f;
  monster_arm_gag_timer(s);  // every timer runs: none changes
  EXPECT_FLOAT_EQ(s->gag_timers[0], 1.0f);
  EXPECT_FLOAT_EQ(s->gag_timers[1], 2.0f);
  EXPECT_FLOAT_EQ(s->gag_timers[3], 0.5f);
}

// The window grab looks only at the building's standing storeys.
TEST(Grab, WindowCellChecksTheStoreyAgainstTheStoreyCount) {
  Slots t;
  Building* b = (Building*)calloc(1, sizeof(Building));
  bdmg_init(&b->grid, vec3(0, 10, 0), vec3(20, 30, 12), 4, 4, 2);
  b->grid.state = BUILDING_STANDING;
  t.world->scene.buildings = b;
  t.world->scene.building_count = 1;
  MonsterSlot* s = &t.s[0];
  s->x = 2;
  s->y = 0;
  struct Case {
    float reach[3];
    int found, storey, column;
  } cases[] = {
      {{5, 9.5f, 7}, 1, 0, 1},    // storey 0, column 1
      {{5, 9.5f, 10}, 1, 1, 1},   // the top storey
      {{5, 9.5f, 13}, 0, 0, 0},   // storey 2 of a two-storey building
      {{5, 9.5f, 3.5f}, 1, 0, 1}, // between -1 and 0: storey 0
      {{5, 9.5f, 2}, 0, 0, 0},    // below
      {{30, 9.5f, 7}, 0, 0, 0},   // beside the building
      {{5, 12, 7}, 0, 0, 0},      // past its front
  };
  for (const Case& c : cases) {
    int bi = -1, st = -1, col = -1;
    EXPECT_EQ(monster_window_cell(s, t.world, c.reach, &bi, &st, &col), c.found) << c.reach[2];
    if (c.found) {
      EXPECT_EQ(st, c.storey) << c.reach[2];
      EXPECT_EQ(col, c.column) << c.reach[2];
    }
  }
  t.world->scene.buildings = nullptr;
  free(b);
}

// Of two buildings whose fronts lie ahead, the nearer front is reached into; its windows are
// 5 units wide from its left edge; a mirrored monster reaches to the other side.
TEST(Grab, WindowOfTheNearerFrontByColumnAndSide) {
  Slots t;
  Building* b = (Building*)calloc(2, sizeof(Building));
  bdmg_init(&b[0].grid, vec3(0, 40, 0), vec3(60, 60, 18), 12, 4, 4);   // the back row, listed first
  bdmg_init(&b[1].grid, vec3(20, 10, 0), vec3(40, 30, 18), 4, 4, 4);   // the front
  b[0].grid.state = b[1].grid.state = BUILDING_STANDING;
  t.world->scene.buildings = b;
  t.world->scene.building_count = 2;
  MonsterSlot* s = &t.s[0];
  s->x = 20;
  s->y = 0;
  struct Case {
    float lateral;
    int mirrored;
    int building, column;
  } cases[] = {
      {12, 0, 1, 2}, {3, 0, 1, 0}, {19.9f, 0, 1, 3}, {5, 0, 1, 1},
      {12, 1, 0, 1},  // mirrored: x 8, only the back row lies there
      {-3, 1, 1, 0},  // mirrored the other way: x 23
  };
  for (const Case& c : cases) {
    s->mirrored = c.mirrored;
    const float reach[3] = {c.lateral, 9.5f, 7};
    int bi = -1, st = -1, col = -1;
    ASSERT_EQ(monster_window_cell(s, t.world, reach, &bi, &st, &col), 1) << c.lateral << " " << c.mirrored;
    EXPECT_EQ(bi, c.building) << c.lateral << " " << c.mirrored;
    EXPECT_EQ(col, c.column) << c.lateral << " " << c.mirrored;
    EXPECT_EQ(st, 0);
  }
  t.world->scene.buildings = nullptr;
  free(b);
}

}  // namespace
