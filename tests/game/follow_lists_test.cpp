// What play starts stays within the follow lists: on the sample block, a rail object and a unit
// that start looping sounds and effects far past the lists' sizes fill the lists but never the
// positional sound instances or the effect pool, every looping one is on a list that can stop
// it, and all of them end with their objects; an object whose slot another takes within one
// update hands the newcomer nothing of its own (a unit, a car and a boss part). What the attempt starts
// ends with it: a looping footfall or landing is not started, one that lasts longer than an
// attempt ends with the attempt, an effect of the step the block is left that loops or lasts long
// does not run in the next block, and the units' looping sounds (one without a position, one at a
// place with no unit) stop when the attempt ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "audio/voices.h"
#include "game/ai_dispatch.h"
#include "game/game.h"
#include "game/rail_dispatch.h"
#include "game/traffic_dispatch.h"
#include "game/unit_dispatch.h"
#include "game/world_step.h"
#include "military/ai_events.h"
#include "military/ai_level.h"
#include "military/ai_objects.h"
#include "military/unit_events.h"
#include "military/unit_queries.h"
#include "military/units.h"
#include "monster/footsteps.h"
#include "monster/script_events.h"
#include "render/fx/effect_manager.h"
#include "render/fx/particle_sim.h"
#include "street/rail.h"
#include "street/rail_internal.h"
#include "street/traffic.h"
#include "street/traffic_internal.h"
#include "tests/forge/forge_effects.h"
#include "tests/game/game_sounds.h"
#include "tests/monster/sample_block.h"
#include "world/challenge.h"
#include "world/flow_director.h"
#include "world/object_sounds.h"
#include "world/world_scene.h"

namespace {

constexpr float STEP = 1.0f / 30.0f;

// The sample block with the test sound bank (its "Hum" loops for ever) and the sample effects
// with the looping FORGE_FX_LOOPING.
struct PlayLists : SampleBlockGame {
  GameSoundBanks banks;
  ForgeSampleEffects fx;
  Game* g = nullptr;
  World* w = nullptr;
  void SetUp() override {
    banks.load();
    SampleBlockGame::SetUp();
    g = &g_game.play;
    w = &g->world;
    ASSERT_NE(fx.manager, nullptr);
    w->effect_manager = fx.manager;
  }
  void TearDown() override {
    SampleBlockGame::TearDown();
    banks.unload();
  }
  // One frame as the game runs it: the world step, then the effects and the sound.
  void frame() {
    world_step(g, STEP, 0.75f);
    fx_update(fx.manager, STEP, 0.0f);
    snd_update(STEP);
  }
  static int positional_sounds() {
    int n = 0;
    for (const SoundInstance& s : snd_state()->instances) n += s.handle != 0 && s.positional;
    return n;
  }
  // The live effects that loop.
  std::vector<EffectHandle> looping() const { return fx.looping(); }
  // The live effects of that definition, looping or dying out.
  int alive_named(const char* name) const {
    const int def = fxlib_find(fx.lib, name);
    int n = 0;
    for (const EffectInstance& in : fx.manager->instances) n += in.live && in.definition == &fx.lib->definitions[def];
    return n;
  }
  bool listed(EffectHandle h) const {
    for (int i = 0; i < g->rail_effects.count; i++)
      if (g->rail_effects.entries[i].handle == h) return true;
    for (int i = 0; i < g->unit_effects.count; i++)
      if (g->unit_effects.entries[i].handle == h) return true;
    for (int i = 0; i < g->boss_effects.count; i++)
      if (g->boss_effects.entries[i].handle == h) return true;
    return false;
  }
  // The unit effect entries that follow the unit in that slot.
  std::vector<UnitEffectEntry> following(int unit) const {
    std::vector<UnitEffectEntry> out;
    for (int i = 0; i < g->unit_effects.count; i++)
      if (g->unit_effects.entries[i].unit == unit) out.push_back(g->unit_effects.entries[i]);
    return out;
  }
  // The live looping effects that no block's end drops (started persistent).
  int lasting_looping() const {
    int n = 0;
    for (EffectHandle h : looping()) n += fx.manager->instances[h & 0xFF].block_owned == 0;
    return n;
  }
  // The sounds of that name that play, with a position or without.
  static int playing(const char* name, int positional) {
    int n = 0;
    for (const SoundInstance& s : snd_state()->instances)
      n += s.handle != 0 && s.positional == positional && std::strcmp(s.name, name) == 0;
    return n;
  }
  // The flow's block event as the next step's dispatcher reads it: the level moves on to that
  // block (the current one: it is set up again).
  void flow_moves_to(int block) {
    FlowDirector* flow = w->flow;
    ASSERT_NE(flow, nullptr);
    ASSERT_LT(flow->event_count, FLOW_MAX_EVENTS);
    FlowEvent* e = &flow->events[flow->event_count++];
    *e = FlowEvent{};
    e->kind = FLOW_EV_BLOCK;
    e->a = block;
    e->b = 1;
    e->name = w->block_names[block];
  }
  RailObject* train() {
    Rail* rail = w->rail;
    for (int i = 0; i < rail_count(rail); i++)
      if (rail_get(rail, i)->kind == RAIL_TRAIN) return rail_get(rail, i);
    return nullptr;
  }
};

// 150 frames, each with a looping sound and two looping effects (one the object keeps, one it
// does not) from the train and a looping sound and effect from a tank: the object's own lists,
// the dispatcher's lists and the object-sound list fill and then refuse; the sound instances stay
// at 6 for the train and 16 for the tank, every looping effect is listed; once both objects go,
// nothing of theirs loops or plays.
TEST_F(PlayLists, LoopingSoundsAndEffectsPastTheListsStayBoundedAndStopWithTheirObjects) {
  Rail* rail = w->rail;
  Units* units = w->units;
  RailObject* t = train();
  ASSERT_NE(t, nullptr);
  const Vec3 at = vec3(10, -5, 0);
  const int tank = units_spawn_named(units, "Tank", &at, 0.0f);
  ASSERT_GE(tank, 0);
  MilitaryUnit* u = units_get(units, tank);
  const int sounds_before = positional_sounds();
  ASSERT_EQ(looping().size(), 0u);
  const Vec3 up = vec3(0, 0, 2);
  for (int i = 0; i < 150; i++) {
    rail_start_sound(rail, t, "Hum");
    rail_start_effect(rail, t, FORGE_FX_LOOPING, t->position, t->rotation[1], 1, 1);  // kept by the object
    rail_effect_here(rail, t, FORGE_FX_LOOPING);                                       // not kept
    unit_sound(units, u, "Hum");
    unit_effect_at(units, u, FORGE_FX_LOOPING, &up);
    frame();
    ASSERT_LE(positional_sounds() - sounds_before, RAIL_MAX_SOUNDS + WORLD_SOUNDS_PER_OBJECT) << "frame " << i;
    const std::vector<EffectHandle> loops = looping();
    ASSERT_LE((int)loops.size(), GAME_RAIL_EFFECTS + GAME_UNIT_EFFECTS) << "frame " << i;
    for (EffectHandle h : loops) ASSERT_TRUE(listed(h)) << "frame " << i << ": an unlisted looping effect";
  }
  // The lists are full, of live entries.
  EXPECT_EQ(t->sound_count, RAIL_MAX_SOUNDS);
  EXPECT_EQ(t->effect_count, RAIL_MAX_EFFECTS);
  EXPECT_EQ(g->rail_sounds.count, RAIL_MAX_SOUNDS);
  EXPECT_EQ(g->rail_effects.count, GAME_RAIL_EFFECTS);
  EXPECT_EQ(g->unit_effects.count, GAME_UNIT_EFFECTS);
  EXPECT_EQ(positional_sounds() - sounds_before, RAIL_MAX_SOUNDS + WORLD_SOUNDS_PER_OBJECT);
  EXPECT_EQ((int)looping().size(), GAME_RAIL_EFFECTS + GAME_UNIT_EFFECTS);

  // Both go: what loops stops with them and dies out.
  rail_remove(rail, t);
  unit_remove(units, u);
  frame();
  EXPECT_EQ(looping().size(), 0u);
  EXPECT_EQ(positional_sounds(), sounds_before);
  for (int i = 0; i < 30; i++) frame();
  EXPECT_EQ(alive_named(FORGE_FX_LOOPING), 0);
  EXPECT_EQ(g->rail_effects.count, 0);
  EXPECT_EQ(g->rail_sounds.count, 0);
  EXPECT_EQ(g->unit_effects.count, 0);
}

// A tank with a looping effect goes, and a new tank takes its slot before the next drain, while
// an effect and a sound the old one started wait in the queue: the old tank's effects stop and
// none follows the new one; the old tank's sound is not put on the new one either.
TEST_F(PlayLists, AUnitWhoseSlotIsTakenWithinAnUpdateHandsTheNewOneNothing) {
  Units* units = w->units;
  const Vec3 at = vec3(10, -5, 0), far = vec3(-30, 20, 0), up = vec3(0, 0, 2);
  const int index = units_spawn_named(units, "Tank", &at, 0.0f);
  ASSERT_GE(index, 0);
  unit_effect_at(units, units_get(units, index), FORGE_FX_LOOPING, &up);
  frame();
  ASSERT_EQ(following(index).size(), 1u);
  ASSERT_EQ(looping().size(), 1u);
  const int sounds_before = positional_sounds();
  // Within one update: a last effect and sound, the tank goes, a new one takes the slot.
  MilitaryUnit* old = units_get(units, index);
  unit_effect_at(units, old, FORGE_FX_LOOPING, &up);
  unit_sound(units, old, "Hum");
  unit_remove(units, old);
  ASSERT_EQ(units_spawn_named(units, "Tank", &far, 0.0f), index);
  const MilitaryUnit* fresh = units_get(units, index);
  frame();
  EXPECT_EQ(following(index).size(), 0u);
  EXPECT_EQ(looping().size(), 0u);
  for (int i = 0; i < w->object_sounds.count; i++) {
    const ObjectSound* s = &w->object_sounds.entries[i];
    EXPECT_FALSE(s->kind == WOBJ_UNIT && s->index == index) << "the old tank's sound follows the new one";
  }
  // Nor does its looping sound play on untracked where the old tank was: nothing could stop it.
  EXPECT_EQ(positional_sounds(), sounds_before);
  // The new tank's own effect follows it.
  unit_effect_at(units, fresh, FORGE_FX_LOOPING, &up);
  frame();
  ASSERT_EQ(following(index).size(), 1u);
  EXPECT_EQ(following(index)[0].unit_serial, fresh->serial);
  EXPECT_EQ(looping().size(), 1u);
}

// The same for a car: an effect it starts waits in the queue while it goes and a new car takes its
// slot. The effect is not tied to the new car (it is told its object went), and what follows the
// new car is its own.
TEST_F(PlayLists, ACarWhoseSlotIsTakenWithinAnUpdateHandsTheNewOneNothing) {
  Traffic* traffic = w->traffic;
  const int car = traffic_spawn_vehicle(traffic, "SampleCar", vec3(5.0f, -12.0f, 0.0f), 0.0f, -1);
  ASSERT_GE(car, 0);
  frame();
  // Within one update: an effect, the car goes, a new one takes the slot.
  const int32_t old_id = traffic_effect_on(traffic, traffic_get(traffic, car), FORGE_FX_LOOPING);
  traffic_remove_vehicle(traffic, &traffic->vehicles[car]);
  traffic->vehicles[car].removed_age = 2;  // its slot may be taken at once
  ASSERT_EQ(traffic_spawn_vehicle(traffic, "SampleCar", vec3(-30.0f, 20.0f, 0.0f), 0.0f, -1), car);
  const Vehicle* fresh = traffic_get(traffic, car);
  frame();
  for (int i = 0; i < g->traffic_effects.count; i++) {
    const TrafficEffectEntry* n = &g->traffic_effects.entries[i];
    EXPECT_FALSE(n->key == old_id && n->vehicle >= 0) << "the old car's effect follows the new one";
    if (n->vehicle == car) {
      EXPECT_EQ(n->serial, fresh->serial) << i;
    }
  }
}

// The same for a car's sounds: one that plays on the car and one that waits in the queue while
// the car goes and a new car takes its slot. Neither plays on the new car: the one that played
// stops with its car, the waiting one (a loop with no car to follow) is not started.
TEST_F(PlayLists, ACarWhoseSlotIsTakenWithinAnUpdateHandsTheNewOneNoSound) {
  Traffic* traffic = w->traffic;
  const int car = traffic_spawn_vehicle(traffic, "SampleCar", vec3(5.0f, -12.0f, 0.0f), 0.0f, -1);
  ASSERT_GE(car, 0);
  traffic_sound_on(traffic, traffic_get(traffic, car), "Hum", 0);
  frame();
  auto on_car = [&]() {
    std::vector<ObjectSound> out;
    for (int i = 0; i < w->object_sounds.count; i++)
      if (w->object_sounds.entries[i].kind == WOBJ_VEHICLE && w->object_sounds.entries[i].index == car)
        out.push_back(w->object_sounds.entries[i]);
    return out;
  };
  ASSERT_EQ(on_car().size(), 1u);
  const ObjectSound playing_on_car = on_car()[0];
  // Within one update: another sound, the car goes, a new one takes the slot.
  traffic_sound_on(traffic, traffic_get(traffic, car), "Hum", 0);
  traffic_remove_vehicle(traffic, &traffic->vehicles[car]);
  traffic->vehicles[car].removed_age = 2;  // its slot may be taken at once
  ASSERT_EQ(traffic_spawn_vehicle(traffic, "SampleCar", vec3(-30.0f, 20.0f, 0.0f), 0.0f, -1), car);
  frame();
  EXPECT_FALSE(snd_is_playing(playing_on_car.sound));
  EXPECT_EQ(on_car().size(), 0u);
  EXPECT_EQ(playing("Hum", 1), 0);
}

// A full list of a train's effects, six of them kept by the train itself: those six end between
// two updates, and the next effect finds the list full. The entries it drops for room reach the
// train, whose own list empties, so that it can start its own effects again.
TEST_F(PlayLists, AFullRailListTellsTheObjectOfTheEndedEntriesItDrops) {
  Rail* rail = w->rail;
  RailObject* t = train();
  ASSERT_NE(t, nullptr);
  for (int i = 0; i < RAIL_MAX_EFFECTS; i++)
    ASSERT_GE(rail_start_effect(rail, t, "smoke_puff", t->position, t->rotation[1], 1, 1), 0);
  frame();
  while (g->rail_effects.count < GAME_RAIL_EFFECTS) {
    for (int i = 0; i < RAIL_MAX_EFFECTS && g->rail_effects.count + i < GAME_RAIL_EFFECTS; i++)
      rail_effect_here(rail, t, FORGE_FX_LOOPING);
    frame();
  }
  ASSERT_EQ(g->rail_effects.count, GAME_RAIL_EFFECTS);
  ASSERT_EQ(t->effect_count, RAIL_MAX_EFFECTS);
  // The puffs end with no update in between (the effects alone run).
  for (int i = 0; i < 150; i++) fx_update(fx.manager, STEP, 0.0f);
  ASSERT_EQ(alive_named("smoke_puff"), 0);
  rail_effect_here(rail, t, FORGE_FX_LOOPING);
  frame();
  EXPECT_EQ(t->effect_count, 0) << "the train still counts effects that ended";
  EXPECT_GE(rail_start_effect(rail, t, "smoke_puff", t->position, t->rotation[1], 1, 1), 0);
}

// The same for a boss part: an effect it keeps, one it does not and its sound; it goes and a new
// part takes its slot while one more effect of the old part waits in the queue. The old part's
// looping effects stop, none follows the new part, and the new part's sound is kept.
TEST_F(PlayLists, ABossPartWhoseSlotIsTakenWithinAnUpdateHandsTheNewOneNothing) {
  AiManager* ai = w->ai;
  ASSERT_NE(ai, nullptr);
  const Vec3 at = vec3(5, 10, 20), far = vec3(-40, 30, 25);
  AiObject* part = ai_spawn_by_name(ai, "SampleSaucerTop", &at);
  ASSERT_NE(part, nullptr);
  const int index = ai_object_index(ai, part);
  ai_queue_effect(ai, part, FORGE_FX_LOOPING, nullptr, nullptr, -1, 1);
  ai_queue_effect(ai, part, FORGE_FX_LOOPING, nullptr, nullptr, -1, 0);
  ai_queue_sound(ai, part, "Hum");
  frame();
  ASSERT_EQ(g->boss_effects.count, 2);
  ASSERT_EQ(g->boss_sounds.count, 1);
  const SoundHandle old_sound = g->boss_sounds.entries[0].handle;
  // Within one update.
  ai_queue_effect(ai, part, FORGE_FX_LOOPING, nullptr, nullptr, -1, 0);
  ai_remove_object(ai, part);
  AiObject* fresh = ai_spawn_by_name(ai, "SampleSaucerTop", &far);
  ASSERT_NE(fresh, nullptr);
  ASSERT_EQ(ai_object_index(ai, fresh), index);
  ai_queue_sound(ai, fresh, "Hum");
  frame();
  for (int i = 0; i < g->boss_effects.count; i++) EXPECT_NE(g->boss_effects.entries[i].actor, index) << i;
  EXPECT_EQ(looping().size(), 0u);
  EXPECT_FALSE(snd_is_playing(old_sound));
  ASSERT_EQ(g->boss_sounds.count, 1);
  EXPECT_EQ(g->boss_sounds.entries[0].actor, index);
  EXPECT_TRUE(snd_is_playing(g->boss_sounds.entries[0].handle));
}

// A full list of a car's and of a boss part's effects: one more looping effect is stopped at once
// (nothing could stop it later), a one-shot runs unlisted until it ends, and once a listed
// effect has ended its entry makes room for the next looping one.
TEST_F(PlayLists, AFullListRefusesALoopingEffectAndLetsAOneShotRunOut) {
  const int car = traffic_spawn_vehicle(w->traffic, "SampleCar", vec3(5.0f, -12.0f, 0.0f), 0.0f, -1);
  ASSERT_GE(car, 0);
  const Vec3 at = vec3(5, 10, 20);
  AiObject* part = ai_spawn_by_name(w->ai, "SampleSaucerTop", &at);
  ASSERT_NE(part, nullptr);
  struct Case {
    const char* list;
    int capacity;
    std::function<void(const char* name, int32_t key)> start;
    std::function<int()> count;
    std::function<EffectHandle()> first;
  };
  const Case cases[] = {
      {"traffic", GAME_TRAFFIC_EFFECTS,
       [&](const char* name, int32_t key) {
         VehicleEvent e{};
         e.kind = TRAFFIC_EVENT_EFFECT_START;
         e.id = key;
         e.object = car;
         e.serial = traffic_get(w->traffic, car)->serial;
         e.monster = -1;
         e.name = name;
         game_handle_traffic_event(g, &e);
       },
       [&] { return (int)g->traffic_effects.count; }, [&] { return g->traffic_effects.entries[0].handle; }},
      {"boss", GAME_BOSS_EFFECTS,
       [&](const char* name, int32_t key) {
         AiEvent e{};
         e.kind = AI_EV_START_EFFECT;
         e.actor = ai_object_index(w->ai, part);
         e.actor_serial = part->serial;
         e.monster = e.building = e.value = -1;
         e.effect_id = key;
         e.name = name;
         e.position = part->position;
         game_handle_ai_event(g, &e);
       },
       [&] { return (int)g->boss_effects.count; }, [&] { return g->boss_effects.entries[0].handle; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    fx_reset(fx.manager);
    const size_t before = looping().size();
    for (int i = 0; i < c.capacity; i++) c.start(FORGE_FX_LOOPING, 1000 + i);
    ASSERT_EQ(c.count(), c.capacity);
    ASSERT_EQ(looping().size(), before + c.capacity);
    c.start(FORGE_FX_LOOPING, 2000);
    EXPECT_EQ(looping().size(), before + c.capacity) << "the looping effect past the list runs on";
    const int puffs = alive_named("smoke_puff");
    c.start("smoke_puff", 2001);
    EXPECT_EQ(alive_named("smoke_puff"), puffs + 1);
    EXPECT_EQ(c.count(), c.capacity);
    fx_kill(fx.manager, c.first());  // it has ended
    c.start(FORGE_FX_LOOPING, 2002);
    EXPECT_EQ(c.count(), c.capacity);
    EXPECT_EQ(looping().size(), before + c.capacity);
  }
}

// The monster's four foot effects are the looping smoke, as a "MonsterFx" set naming it makes
// them. A foot planted by its move event and a landing after a fall start nothing that loops: the
// monster's effects outlive every block's end, and no list follows these to stop them.
TEST_F(PlayLists, AFootfallOrALandingThatLoopsIsNotStarted) {
  MonsterSlot* s = &g->slots[0];
  for (char* name : s->foot_fx.names) std::snprintf(name, FOOT_FX_NAME_CHARS, "%s", FORGE_FX_LOOPING);
  for (int k = 0; k < 30; k++) frame();
  const int before = lasting_looping();
  setenv("GORVATH_TRACE", "1", 1);
  trace_reread();
  testing::internal::CaptureStdout();
  feet_suppress(0);  // no flow sequence holds the feet
  s->velocity[0] = s->velocity[1] = s->velocity[2] = 0.0f;
  MoveEvent plant{};
  plant.type = MOVE_EVENT_SCRIPT;
  plant.name = "Monsters::footPlant";
  monster_script_event(s, w, &plant);
  const int after_footfall = lasting_looping();
  s->z = 2.0f;
  s->mode = 1;
  for (int k = 0; k < 60 && s->mode == 1; k++) frame();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(s->mode, 1);
  EXPECT_NE(out.find("  footfall " FORGE_FX_LOOPING " at "), std::string::npos);
  EXPECT_NE(out.find("  landing " FORGE_FX_LOOPING " at "), std::string::npos);
  EXPECT_EQ(after_footfall, before);
  EXPECT_EQ(lasting_looping(), before);
}

// The monster's foot effects do not loop but last as long as the data lets a time be: one cycle
// of 1e5 s, or particles that live that long. A footfall planted by its move event and a landing
// after a fall start them, and they run; the attempt's end ends them: when the level goes on at
// another block, and when the block is set up again in place.
TEST_F(PlayLists, AFootfallOrALandingThatLastsLongerThanAnAttemptEndsWithIt) {
  MonsterSlot* s = &g->slots[0];
  for (int k = 0; k < 30; k++) frame();
  const struct {
    const char* what;
    std::function<void()> run;
  } starts[] = {
      {"a footfall",
       [&] {
         feet_suppress(0);  // no flow sequence holds the feet
         s->velocity[0] = s->velocity[1] = s->velocity[2] = 0.0f;
         MoveEvent plant{};
         plant.type = MOVE_EVENT_SCRIPT;
         plant.name = "Monsters::footPlant";
         monster_script_event(s, w, &plant);
       }},
      {"a landing",
       [&] {
         s->z = 2.0f;
         s->mode = 1;
         for (int k = 0; k < 60 && s->mode == 1; k++) frame();
         ASSERT_NE(s->mode, 1);
       }},
  };
  const struct {
    const char* what;
    std::function<void()> run;
  } ends[] = {
      {"another block", [&] { flow_moves_to(w->current_block == 0 ? 1 : 0), frame(), main_loop_chain_block(&g_game); }},
      {"the block again", [&] { flow_moves_to(w->current_block), frame(), main_loop_chain_block(&g_game); }},
  };
  for (const char* effect : {FORGE_FX_LASTING_CYCLE, FORGE_FX_LASTING_PARTICLES})
    for (const auto& start : starts)
      for (const auto& end : ends) {
        SCOPED_TRACE(std::string(effect) + ", " + start.what + ", " + end.what);
        for (char* name : s->foot_fx.names) std::snprintf(name, FOOT_FX_NAME_CHARS, "%s", effect);
        fx_reset(fx.manager);  // each row on its own
        start.run();
        frame();
        ASSERT_GE(alive_named(effect), 1);
        end.run();
        EXPECT_EQ(alive_named(effect), 0);
      }
}

// In the step the flow leaves the block, a building cell's queued effect and the upgrade put on
// offer start after the block's effects were dropped: the effect loops, or lasts as long as the
// data lets a time be without looping (one cycle of 1e5 s, or particles that live that long). In
// the next block, where the level goes on, neither runs.
TEST_F(PlayLists, EffectsOfTheStepTheBlockIsLeftDoNotRunInTheNextBlock) {
  for (const char* effect : {FORGE_FX_LOOPING, FORGE_FX_LASTING_CYCLE, FORGE_FX_LASTING_PARTICLES}) {
    SCOPED_TRACE(effect);
    fx_reset(fx.manager);  // each row on its own
    const float at[3] = {3.0f, -7.0f, 4.0f}, up[3] = {0.0f, 0.0f, 1.0f};
    world_queue_effect(&w->scene, effect, at, up);
    Challenge* c = &w->challenge;
    c->goal_count = 0;  // met at once
    c->offered_upgrade = 1;
    c->offered_once = 0;
    c->effect_name = effect;
    const int next = w->current_block == 0 ? 1 : 0;
    flow_moves_to(next);
    frame();
    ASSERT_EQ(w->block_change_request, next);
    ASSERT_EQ(c->state, 1);  // the upgrade went on offer in this step
    main_loop_chain_block(&g_game);
    ASSERT_EQ(w->current_block, next);
    frame();
    EXPECT_EQ(alive_named(effect), 0);
  }
}

// The airstrike's call plays without a position, and here it loops. It ends with the attempt:
// when the level goes on at the next block, when the block is set up again in place, and when the
// game is left for the front-end. Each attempt's units call it again. Of more such sounds than
// the list holds, the one past it is stopped at once.
TEST_F(PlayLists, AUnitsLoopingSoundWithoutAPositionEndsWithTheAttempt) {
  ForgeSoundBank shell = forge_sound_bank_new(0);
  shell.samples.push_back(forge_sample_ps(forge_tone(112, 28, 8000), 48000, 1, -1));
  shell.programs.push_back(program_play_loop(1));
  shell.sounds.push_back(sound_row("V_Commander_Airstrike", 0, 0, 1, 255));
  forge_sound_add_bank(&banks.files, "GShell", shell, 0);
  SoundFileSource src = forge_sound_source(&banks.files);
  ASSERT_GT(snd_banks_load_from(&src), 0);
  g->airstrike_switch = 1;
  for (int k = 0; k < 10 && playing("V_Commander_Airstrike", 0) == 0; k++) frame();
  ASSERT_EQ(playing("V_Commander_Airstrike", 0), 1);
  // As many more as the list holds: the call has one place, so the last is stopped.
  UnitEvent drone{};
  drone.kind = UNIT_EVENT_SOUND;
  drone.id = drone.unit = drone.shot = drone.monster = drone.node = -1;
  drone.param = 2;
  drone.name = "Drone";
  for (int i = 0; i < GAME_UNIT_FLAT_SOUNDS; i++) *unit_event_push(&w->units->events, drone.kind) = drone;
  frame();
  EXPECT_EQ(playing("Drone", 0), GAME_UNIT_FLAT_SOUNDS - 1);
  const struct {
    const char* end;
    std::function<void()> run;
  } ends[] = {
      {"the next block", [&] { flow_moves_to(1), frame(), main_loop_chain_block(&g_game); }},
      {"the block again", [&] { flow_moves_to(w->current_block), frame(), main_loop_chain_block(&g_game); }},
      {"the front-end", [&] { session_enter_shell(&g_game, nullptr); }},
  };
  for (const auto& e : ends) {
    SCOPED_TRACE(e.end);
    for (int k = 0; k < 10 && playing("V_Commander_Airstrike", 0) == 0; k++) frame();
    ASSERT_EQ(playing("V_Commander_Airstrike", 0), 1);
    e.run();
    EXPECT_EQ(playing("V_Commander_Airstrike", 0), 0);
    EXPECT_EQ(playing("Drone", 0), 0);
  }
}

// In the step the flow sets the block up again, after its block event has stopped the positional
// sounds, a unit event asks for a looping sound with no unit to follow: it plays at its place. The
// set-up in place ends it with the attempt.
TEST_F(PlayLists, APositionalSoundOfTheStepBeforeASetUpInPlaceEndsWithTheAttempt) {
  UnitEvent e{};
  e.kind = UNIT_EVENT_SOUND;
  e.id = e.unit = e.shot = e.monster = e.node = -1;
  e.param = 1;
  e.name = "Hum";
  e.position = vec3(2.0f, -6.0f, 1.0f);
  *unit_event_push(&w->units->events, e.kind) = e;
  flow_moves_to(w->current_block);
  frame();
  ASSERT_EQ(playing("Hum", 1), 1);
  main_loop_chain_block(&g_game);
  EXPECT_EQ(playing("Hum", 1), 0);
}

}  // namespace
