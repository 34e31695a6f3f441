// The running game's rail on the sample block: set-up places the block's rail objects, the
// module runner steps them, and the rail events reach the monsters, the effects and the sounds:
// the rail knock state, removed cars leaving the monsters' hands, sounds and effects following
// their cars, impacts through the collider id.
#include <cmath>
#include <cstdio>
#include <string>

#include "game/event_dispatch.h"
#include "game/rail_dispatch.h"
#include "game/world_objects.h"
#include "game/world_step.h"
#include "monster/monster_nodes.h"
#include "render/fx/effect_manager.h"
#include "tests/forge/forge_effects.h"
#include "tests/forge/forge_props_edit.h"
#include "tests/forge/hostile_numbers.h"
#include "tests/forge/forge_rail.h"
#include "tests/game/game_sounds.h"
#include "tests/monster/sample_block.h"

namespace {

using RailGame = SampleBlockGame;

Game* game() { return &g_game.play; }
MonsterSlot* slot0() { return &g_game.play.slots[0]; }

// Builds a zeroed event whose direction points straight up; each test then fills in the fields its
// kind uses. The serial is taken once, from the object named here, so writing another index into
// e.object afterwards does not bring the serial along. With no such object, as for the default -1,
// the serial stays 0.
VehicleEvent event(int kind, int object = -1, int monster = 0) {
  VehicleEvent e{};
  e.kind = kind;
  e.object = object;
  // A rail object's event carries its serial, as the module's do.
  if (const RailObject* r = rail_get(g_game.play.world.rail, object)) e.serial = r->serial;
  e.monster = monster;
  e.direction = vec3(0.0f, 0.0f, 1.0f);
  return e;
}

// Finds the first object with this name by its index, or -1 if there is none. The null test has to
// come before the comparison, because a std::string cannot be built from a null pointer.
int rail_object_named(const char* name) {
  Rail* rail = game()->world.rail;
  for (int i = 0; i < rail_count(rail); i++)
    if (rail_get(rail, i)->name && std::string(rail_get(rail, i)->name) == name) return i;
  return -1;
}

TEST_F(RailGame, SetUpPlacesTheBlocksRailObjectsWithTheirTrace) {
  // Set up again with the trace on.
  TearDown();
  // The variable is set and read again before load, since the placement lines are printed while
  // the block is set up and the fixture's own load is already over.
  setenv("GORVATH_TRACE", "1", 1);
  trace_reread();
  testing::internal::CaptureStdout();
  load(1, 0);
  const std::string out = testing::internal::GetCapturedStdout();
  Rail* rail = game()->world.rail;
  ASSERT_NE(rail, nullptr);
  EXPECT_NE(out.find("rail: SampleElevatedTrack at 0.0 0.0 0.0 -> 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("rail: SampleBackgroundTrain at 140.0 30.0 0.0 -> 1\n"), std::string::npos) << out;
  EXPECT_EQ(rail_count(rail), 2);
  // The number after the arrow in each trace line is the object's index: the track went to 0 and
  // the train to 1, which the kinds confirm.
  EXPECT_EQ(rail_get(rail, 0)->kind, RAIL_ELEVATED_CONTROLLER);
  EXPECT_EQ(rail_get(rail, 1)->kind, RAIL_TRAIN);
  EXPECT_EQ(rail_get(rail, 1)->position.y, 30.0f);
  // Addresses are compared here: the module must point at the game's own collision world and
  // units, not at copies.
  EXPECT_EQ(rail->world, &game()->world.collision);
  EXPECT_EQ(rail->units, game()->world.units);
  // No flow director existed when the module was made: the spawners run from the start.
  EXPECT_EQ(rail->spawners_enabled, 1);
}

// The block's elevated track (which keeps the turn it is placed with) turned by each hostile
// number: the turn is held where it is read (no number is no turn), so that its heading and its
// axes stay numbers as the block steps.
TEST_F(RailGame, AHostileTurnOfARailObjectIsReadHeld) {
  const int track = rail_object_named("SampleElevatedTrack");
  ASSERT_GE(track, 0);
  // Kept as a plain number because the reload in each round below replaces the rail objects.
  const float unturned = rail_get(game()->world.rail, track)->heading;
  for (float v : HOSTILE_FLOATS) {
    SCOPED_TRACE(v);
    TearDown();
    ForgeSampleCityExtras extras;
    // The edit is offered each property file by name and touches only the one holding the track's
    // placement. A failed ASSERT inside it leaves just the lambda, not the test.
    extras.edit_props = [v](const std::string& file, ForgeProps* fp) {
      if (file == "Chicago_Props.bdp") {
        ASSERT_TRUE(forge_edit_float(fp, "DowntownElevatedTrack", "ZRotation", v));
      }
    };
    load(1, 0, false, extras);
    // The index found before the loop is used again after each reload, so the track must land in
    // the same place.
    ASSERT_EQ(rail_object_named("SampleElevatedTrack"), track);
    const RailObject* r = rail_get(game()->world.rail, track);
    EXPECT_TRUE(std::isfinite(r->heading)) << r->heading;
    if (std::isnan(v)) {
      EXPECT_EQ(r->heading, unturned);
    }
    // The axes are checked only after ten steps, a third of a second, so that a bad number that
    // spreads through stepping shows up too.
    for (int i = 0; i < 10; i++) world_step(game(), 1.0f / 30.0f, 0.75f);
    for (const Vec3& axis : r->rotation)
      for (float x : {axis.x, axis.y, axis.z}) EXPECT_TRUE(std::isfinite(x)) << x;
  }
}

TEST_F(RailGame, TheRunnerStepsTheTrainsOnTheirTrack) {
  // 180 steps of 1/60 s give the track's controller three seconds to send out its trains.
  for (int i = 0; i < 60 * 3; i++) world_step(game(), 1.0f / 60.0f, 16.0f / 9.0f);
  Rail* rail = game()->world.rail;
  int cars = 0;
  for (int i = 0; i < rail_count(rail); i++) {
    const RailObject* o = rail_get(rail, i);
    // A removed car can still sit in the object list, so the count has to pass over it.
    if (o->kind != RAIL_ELEVATED_CAR || o->mode == RAIL_REMOVED) continue;
    cars++;
    EXPECT_EQ(o->position.z, 10.0f);
    // The cars run on one of two lines, y 3 or y 7.5, both at height 10. The comparison is exact
    // because a running car must not drift off its line.
    EXPECT_TRUE(o->position.y == 3.0f || o->position.y == 7.5f);
    EXPECT_STREQ(o->shape, "el_car");
  }
  EXPECT_GE(cars, 3);  // trains of three cars
  // The footprints it read are the block's buildings.
  EXPECT_EQ(game()->rail_footprint_count, game()->world.scene.building_count);
  EXPECT_EQ(game()->rail_footprints[1].low.x, 5.0f);
  EXPECT_EQ(game()->rail_footprints[1].rubble, 0);
}

TEST_F(RailGame, AKnockDownIsIgnoredWhileTheMonsterHasAnActionToStart) {
  MonsterSlot* s = slot0();
  VehicleEvent e = event(RAIL_EVENT_KNOCK_DOWN, 0, 0);
  // The parameter is the action the knock-down asks for: once it is accepted, 2 turns up in
  // requested_action.
  e.parameter = 2;
  s->requested_action = 7;
  s->holds[HOLD_RAIL_STATE] = RAIL_KNOCK_UNDER_WAY;
  game_handle_rail_event(game(), &e);
  EXPECT_EQ(s->requested_action, 7);
  EXPECT_EQ(s->holds[HOLD_RAIL_STATE], RAIL_KNOCK_UNDER_WAY);
  s->requested_action = -1;
  s->holds[HOLD_RAIL_STATE] = RAIL_KNOCK_NONE;
  game_handle_rail_event(game(), &e);
  EXPECT_EQ(s->requested_action, 2);
  EXPECT_EQ(s->holds[HOLD_RAIL_STATE], RAIL_KNOCK_THIS_STEP);
  // A dead or tiny monster is not knocked down.
  s->requested_action = -1;
  s->holds[HOLD_RAIL_STATE] = RAIL_KNOCK_NONE;
  // The action and the knock state are back to the values with which the event was just accepted,
  // so the scale of 0.25 alone must be what refuses it.
  s->scale = 0.25f;
  game_handle_rail_event(game(), &e);
  EXPECT_EQ(s->requested_action, -1);
  EXPECT_EQ(s->holds[HOLD_RAIL_STATE], RAIL_KNOCK_NONE);
}

// The updates pass no time, so the state moves on by updates and not by seconds. "This step" lasts
// for one update; "under way" then holds for as long as requested_action is set and ends in the
// first update that finds it at -1.
TEST_F(RailGame, TheKnockStateRunsFromThisStepToUnderWayToNone) {
  MonsterSlot* s = slot0();
  s->requested_action = 3;
  s->holds[HOLD_RAIL_STATE] = RAIL_KNOCK_THIS_STEP;
  game_rail_update(game(), 0.0f);
  EXPECT_EQ(s->holds[HOLD_RAIL_STATE], RAIL_KNOCK_UNDER_WAY);
  game_rail_update(game(), 0.0f);
  EXPECT_EQ(s->holds[HOLD_RAIL_STATE], RAIL_KNOCK_UNDER_WAY);
  s->requested_action = -1;
  game_rail_update(game(), 0.0f);
  EXPECT_EQ(s->holds[HOLD_RAIL_STATE], RAIL_KNOCK_NONE);
}

TEST_F(RailGame, PushesAndHealthAreIgnoredWhileAKnockDownIsUnderWay) {
  struct Case {
    int knock;
    bool applied;
  };
  // A knock-down that began in this very step still lets the other effects of the same step
  // through; they are blocked only from the next update on.
  for (const Case& c : {Case{RAIL_KNOCK_NONE, true}, Case{RAIL_KNOCK_THIS_STEP, true}, Case{RAIL_KNOCK_UNDER_WAY, false}}) {
    SCOPED_TRACE(c.knock);
    MonsterSlot* s = slot0();
    s->holds[HOLD_RAIL_STATE] = c.knock;
    // All rounds share one slot, so velocity and health are put back before each.
    s->velocity[0] = s->velocity[1] = s->velocity[2] = 0.0f;
    s->health = 100.0f;
    VehicleEvent v = event(RAIL_EVENT_MONSTER_VELOCITY, 0, 0);
    v.a = 1.0f;
    v.b = 2.0f;
    v.c = 3.0f;
    game_handle_rail_event(game(), &v);
    VehicleEvent h = event(RAIL_EVENT_MONSTER_HEALTH, 0, 0);
    // The value is a signed change, not a new level: 100 - 20 leaves 80.
    h.value = -20.0f;
    game_handle_rail_event(game(), &h);
    EXPECT_EQ(s->velocity[2], c.applied ? 3.0f : 0.0f);
    EXPECT_EQ(s->health, c.applied ? 80.0f : 100.0f);
    // The shove moves the monster whatever the state.
    const float x = s->x;
    VehicleEvent p = event(RAIL_EVENT_PUSH, 0, 0);
    p.a = 0.5f;
    game_handle_rail_event(game(), &p);
    EXPECT_EQ(s->x, x + 0.5f);
  }
  // Health never rises from 0, nor above the maximum.
  MonsterSlot* s = slot0();
  s->holds[HOLD_RAIL_STATE] = RAIL_KNOCK_NONE;
  VehicleEvent h = event(RAIL_EVENT_MONSTER_HEALTH, 0, 5);  // a player out of range is player 0
  // Far more than any gap to the maximum, so the result must stop at monster_max_health; from 0
  // the same amount changes nothing.
  h.value = 1e6f;
  game_handle_rail_event(game(), &h);
  EXPECT_EQ(s->health, monster_max_health(s));
  s->health = 0.0f;
  game_handle_rail_event(game(), &h);
  EXPECT_EQ(s->health, 0.0f);
}

TEST_F(RailGame, ARemovedCarLeavesTheHandsThatHoldIt) {
  MonsterSlot* s = slot0();
  s->holds[HOLD_RAIL_CAR] = 4;
  VehicleEvent e = event(RAIL_EVENT_REMOVED, 3, 0);
  // The event names car 3 while the hand holds 4, so the hand must keep its car.
  game_handle_rail_event(game(), &e);
  EXPECT_EQ(s->holds[HOLD_RAIL_CAR], 4);
  e.object = 4;
  game_handle_rail_event(game(), &e);
  EXPECT_EQ(s->holds[HOLD_RAIL_CAR], -1);
  // Through the module runner: a held car the module removes leaves the hand too.
  Rail* rail = game()->world.rail;
  RailObject* car = rail_spawn_named(rail, "SampleElevatedCar");
  ASSERT_NE(car, nullptr);
  // The spawn returns a pointer into the module's object array, while the holds and rail_pick_up
  // work with indices; the subtraction turns one into the other.
  const int index = (int)(car - rail->objects);
  rail_pick_up(rail, index, 0, 0.0f);
  s->holds[HOLD_RAIL_CAR] = index;
  rail_remove(rail, car);
  // A zero-length update is enough to empty the hand: the removal needs no time to pass.
  game_rail_update(game(), 0.0f);
  EXPECT_EQ(s->holds[HOLD_RAIL_CAR], -1);
}

TEST_F(RailGame, AnAwardAddsHealthAndEnergyUnlessTheScoringTookIt) {
  MonsterSlot* s = slot0();
  s->health = 50.0f;
  VehicleEvent e = event(RAIL_EVENT_AWARD, 1, 0);
  e.a = 10.0f;
  // An id of 1 marks an award that the scoring already took, so the health stays at 50; with 0 the
  // 10 in e.a is added and gives 60.
  e.id = 1;
  game_handle_rail_event(game(), &e);
  EXPECT_EQ(s->health, 50.0f);
  e.id = 0;
  game_handle_rail_event(game(), &e);
  EXPECT_EQ(s->health, 60.0f);
}

TEST_F(RailGame, AContactPassesTheImpactOnAndAnImpactOnARailObjectReachesIt) {
  Rail* rail = game()->world.rail;
  RailObject* car = rail_spawn_named(rail, "SampleElevatedCar");
  ASSERT_NE(car, nullptr);
  car->state = RAIL_CAR_RUNNING;
  const int index = (int)(car - rail->objects);
  VehicleEvent e = event(RAIL_EVENT_CONTACT, 0, 0);
  // The event comes from object 0, the track, while the id names what was struck: collider kind
  // and index packed into one number. The spawned car must therefore react, not the track.
  e.id = (int32_t)collider_id(COLLIDER_RAIL, index);
  e.value = 1.0f;
  game_handle_rail_event(game(), &e);
  EXPECT_EQ(car->state, RAIL_CAR_CRASHING);
  EXPECT_EQ(car->motion, RAIL_MOTION_FALL);
}

TEST_F(RailGame, TheHeldCarFollowsTheHand) {
  Rail* rail = game()->world.rail;
  RailObject* car = rail_spawn_named(rail, "SampleElevatedCar");
  const int index = (int)(car - rail->objects);
  rail_pick_up(rail, index, 0, 0.0f);
  // A hold has two sides that must agree: the module knows which player picked the car up, and the
  // slot knows which car it holds.
  slot0()->holds[HOLD_RAIL_CAR] = index;
  Mat4 lift;
  // The hand is read before the update, which passes no time, so the car must land exactly on this
  // point.
  ASSERT_EQ(monster_lift_point(slot0(), &game()->world, &lift), 0);
  game_rail_update(game(), 0.0f);
  EXPECT_NEAR(car->position.x, lift.m[12], 1e-4f);
  EXPECT_NEAR(car->position.y, lift.m[13], 1e-4f);
  EXPECT_NEAR(car->position.z, lift.m[14], 1e-4f);
}

TEST_F(RailGame, EffectsFollowTheirCarsInTheCarsAxesAndStayWhenTheCarGoes) {
  ForgeSampleEffects fx;
  ASSERT_NE(fx.manager, nullptr);
  // The world only borrows this manager, which dies with the test body; the pointer is cleared at
  // the end because the fixture's TearDown runs after that.
  game()->world.effect_manager = fx.manager;
  Rail* rail = game()->world.rail;
  const int train = rail_object_named("SampleBackgroundTrain");
  const RailObject* t = rail_get(rail, train);
  VehicleEvent e = event(RAIL_EVENT_EFFECT_START, train, 0);
  e.id = 77;
  e.name = "smoke_puff";
  // One unit along the train's own x axis from it.
  e.position = vec3_add(t->position, t->rotation[0]);
  game_handle_rail_event(game(), &e);
  ASSERT_EQ(game()->rail_effects.count, 1);
  const RailEffectEntry* n = &game()->rail_effects.entries[0];
  EXPECT_EQ(n->object, train);
  // The offset is kept in the train's axes: one unit along its own x axis becomes (1, 0),
  // whichever way the train faces.
  EXPECT_NEAR(n->offset[0], 1.0f, 1e-4f);
  EXPECT_NEAR(n->offset[1], 0.0f, 1e-4f);
  // Free effects follow nothing.
  VehicleEvent free_one = event(RAIL_EVENT_EFFECT_START, -1, 0);
  free_one.id = 78;
  free_one.name = "smoke_puff";
  game_handle_rail_event(game(), &free_one);
  ASSERT_EQ(game()->rail_effects.count, 2);
  EXPECT_EQ(game()->rail_effects.entries[1].object, -1);
  // The train moves on; its effect goes with it. Removed, the effect stays where it was.
  game_rail_update(game(), 0.5f);
  EXPECT_EQ(game()->rail_effects.entries[0].object, train);
  rail_remove(rail, rail_get(rail, train));
  game_rail_update(game(), 0.0f);
  // The entry outlives its train: it stays listed with object -1, so that a later stop can still
  // find it.
  EXPECT_EQ(game()->rail_effects.entries[0].object, -1);
  // The stop names no object, so the entry is found by its key 77 alone; the entry with key 78
  // then moves up to the first place.
  VehicleEvent stop = event(RAIL_EVENT_EFFECT_STOP, -1, 0);
  stop.id = 77;
  game_handle_rail_event(game(), &stop);
  EXPECT_EQ(game()->rail_effects.count, 1);
  EXPECT_EQ(game()->rail_effects.entries[0].key, 78);
  game()->world.effect_manager = nullptr;
}

struct RailSoundGame : RailGame {
  GameSoundBanks banks;
  void SetUp() override {
    // The banks and the fake audio platform come before the game's set-up and go after its
    // teardown, so they are there for as long as the game runs.
    banks.load();
    RailGame::SetUp();
  }
  void TearDown() override {
    RailGame::TearDown();
    banks.unload();
  }
  static const SoundInstance* instance(SoundHandle h) { return GameSoundBanks::instance(h); }
};

TEST_F(RailSoundGame, LoopingSoundsFollowTheirCarsUntilStopped) {
  Rail* rail = game()->world.rail;
  const int train = rail_object_named("SampleBackgroundTrain");
  VehicleEvent e = event(RAIL_EVENT_SOUND_START, train, 0);
  e.id = 5;
  e.name = "Hum";
  e.position = rail_get(rail, train)->position;
  game_handle_rail_event(game(), &e);
  ASSERT_EQ(game()->rail_sounds.count, 1);
  const SoundHandle h = game()->rail_sounds.entries[0].sound;
  ASSERT_NE(instance(h), nullptr);
  EXPECT_EQ(instance(h)->keep, 1);
  game_rail_update(game(), 0.2f);
  const RailObject* t = rail_get(rail, train);
  // Shows that the train really moved; otherwise the two position checks below would pass for a
  // sound that follows nothing.
  EXPECT_NE(t->position.x, e.position.x);
  EXPECT_EQ(instance(h)->position[0], t->position.x);
  EXPECT_EQ(instance(h)->position[1], t->position.y);
  // A set-up of the next block empties the list and stops every sound following an object.
  VehicleEvent stop = event(RAIL_EVENT_SOUND_STOP, train, 0);
  stop.id = 5;
  game_handle_rail_event(game(), &stop);
  EXPECT_EQ(game()->rail_sounds.count, 0);
  EXPECT_EQ(snd_is_playing(h), 0);
  // An unknown sound is not listed.
  e.name = "NoSuchSound";
  game_handle_rail_event(game(), &e);
  EXPECT_EQ(game()->rail_sounds.count, 0);
}

TEST_F(RailGame, TheRailEventTraceNamesTheObject) {
  setenv("GORVATH_TRACE", "1", 1);
  trace_reread();
  testing::internal::CaptureStdout();
  // Four events go in and two lines come out: the shape change prints as kind 4 and the effect
  // stop as kind 1, with dashes for its missing names and object, while the sound stop and the
  // push print nothing.
  VehicleEvent e = event(RAIL_EVENT_SHAPE, 1, 0);
  e.name = "freight_train";
  e.position = vec3(1.0f, 2.0f, 3.0f);
  game_handle_rail_event(game(), &e);
  VehicleEvent s = event(RAIL_EVENT_SOUND_STOP, 1, 0);
  game_handle_rail_event(game(), &s);
  VehicleEvent p = event(RAIL_EVENT_PUSH, 1, 0);
  game_handle_rail_event(game(), &p);
  VehicleEvent none = event(RAIL_EVENT_EFFECT_STOP, -1, 0);
  game_handle_rail_event(game(), &none);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "  rail event 4 (freight_train) from 1 (SampleBackgroundTrain) at 1.0 2.0 3.0\n"
            "  rail event 1 (-) from -1 (-) at 0.0 0.0 0.0\n");
}

TEST_F(RailGame, AFlowActivityEventTurnsTheSpawnersOn) {
  Rail* rail = game()->world.rail;
  // The spawners already run after set-up, so they are switched off first for the flow event to
  // have something to change.
  rail_enable_spawners(rail, 0);
  FlowEvent e{};
  e.kind = FLOW_EV_ACTIVITY_ON;
  world_handle_flow_event(game(), &e);
  EXPECT_EQ(rail->spawners_enabled, 1);
}

}  // namespace
