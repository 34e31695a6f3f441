// Damaged rail data: chains naming their own car type, huge and negative counts, paths of no
// points, spawner sets without a name, wrong property types and short lists are read as
// missing or saturated values; nothing reads past the data, loops without end or crashes (run
// under the sanitizers).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/street/rail_fixture.h"

namespace {

// Called before open(), which writes the templates and sets into the file, so a change made later
// would not reach the module.
typedef std::function<void(RailFixture*)> Damage;

struct Case {
  const char* what;
  Damage damage;
};

// Places one object of each kind, loads the block's spawners and runs everything that reads the
// data: updates with monsters near and buildings falling, blows, impacts, grabs, holds,
// throws, bodies and contacts.
void run(const Case& c) {
  SCOPED_TRACE(c.what);
  RailFixture f;
  // The empty set goes into `fp` before open() and is looked up by name afterwards, since set()
  // reads the opened file.
  const int block = forge_props_add_set(&f.fp, "Block");
  c.damage(&f);
  f.open();
  rail_load_spawners(f.rail, f.set("Block"));
  rail_enable_spawners(f.rail, 1);
  for (const char* name : {"ElevatedController", "SubwayController", "CableController", "Freighter",
                           "BackgroundTrain", "ElevatedSlowCar", "CableCar"})
    f.create(name, 0.0f, 3.0f, 10.0f, 0.5f, f.set("Block"));
  (void)block;
  CollisionWorld* world = collworld_create();
  rail_set_physics_world(f.rail, world);
  // add_monster writes through `rail`, so it has to follow open(). These two become indices 0 and
  // 1, the strikers passed to rail_apply_blow below.
  f.add_monster(0.0f, 3.0f, 10.0f, "LieGround");
  f.add_monster(-20.0f, -10.0f, 0.0f, "LieGroundFront");
  f.add_footprint(-30.0f, 0.0f, 30.0f, 10.0f);
  // 900 steps of 1/30 s make 30 seconds. The building sinks from step 300 (10 s) and is also
  // rubble from step 400 (about 13.3 s), so the same run meets both states.
  for (int s = 0; s < 30 * 30; s++) {
    // The bodies are registered anew before each update, because a step can move, create or remove
    // the objects they stand for.
    collworld_clear(world, -1.0f);
    rail_register_bodies(f.rail, world);
    if (s == 300) f.footprints[0].sinking = 1;
    if (s == 400) f.footprints[0].rubble = 1;
    f.step();
    // Steps 0, 20 and 40 strike as monster 0, steps 10, 30 and 50 as monster 1.
    if (s % 10 == 0) rail_apply_blow(f.rail, s % 20 == 0 ? 0 : 1, vec3(0.0f, 3.0f, 11.0f), 3.0f);
    if (s % 50 == 0)
      for (int i = 0; i < rail_count(f.rail); i++) rail_mark_impact(f.rail, i);
    if (s % 90 == 0) {
      // A reach of 1000 from y -10, facing +y, leaves distance hardly any say; the result is still
      // -1 when nothing can be grabbed.
      const int i = rail_find_grab_target(f.rail, vec3(0.0f, 3.0f, 10.0f), vec3(0.0f, -10.0f, 0.0f),
                                          vec3(0.0f, 1.0f, 0.0f), 1000.0f);
      if (i >= 0) {
        rail_pick_up(f.rail, i, 0, 0.1f);
        Mat4 hand;
        mat4_identity(&hand);
        // One hold of 0.05 s covers half of the 0.1 s blend, so the release below comes in
        // mid-blend. Steps 0 and 180 hold mirrored, steps 90 and 270 do not.
        rail_hold(f.rail, i, &hand, s % 180 == 0, 0.05f);
        const Vec3 v = vec3(0.0f, 10.0f, 10.0f);
        rail_release(f.rail, i, 0, 0, &v);
      }
    }
    Mat4 m;
    // Runs from one below the first index to one past the last, so both bounds of the index check
    // are met at each step.
    for (int i = -1; i <= rail_count(f.rail); i++) rail_render_matrix(f.rail, i, &m);
  }
  EXPECT_LE(rail_count(f.rail), RAIL_MAX_OBJECTS);
  rail_clear(f.rail);
  f.drain();
  EXPECT_EQ(f.rail->spawner_count, 0);
  collworld_destroy(world);
}

// Replaces the text under the key or adds it. Only `texts` is searched, so a number stored under
// the same key stays where it is.
void text(RailFixture* f, const std::string& tmpl, const std::string& key, const std::string& value) {
  auto& texts = f->kind(tmpl).texts;
  for (auto& t : texts)
    if (t.first == key) {
      t.second = value;
      return;
    }
  texts.push_back({key, value});
}

TEST(RailDamagedData, NeverCrashes) {
  const Case cases[] = {
      {"a train naming its own controller as its car type",
       [](RailFixture* f) {
         text(f, "ElevatedController", "SlowTrainType", "ElevatedController");
         text(f, "ElevatedController", "SpeedingTrainType", "ElevatedController");
       }},
      {"a subway engine naming its own controller",
       [](RailFixture* f) { text(f, "SubwayController", "TrainNYEngine", "SubwayController"); }},
      {"cars naming the engine", [](RailFixture* f) { text(f, "SubwayEngine", "TankerTrainType", "SubwayEngine"); }},
      {"a cable controller making controllers",
       [](RailFixture* f) { text(f, "CableController", "CarType", "CableController"); }},
      {"NumChainedTrain huge",
       [](RailFixture* f) {
         // 1e30 is far beyond an int, and a plain C++ cast of such a float is undefined, so the
         // count has to be limited before it is converted.
         f->set_number("ElevatedController", "NumChainedTrain", 1e30f);
         f->set_number("SubwayController", "NumChainedTrain", 1e30f);
       }},
      {"NumChainedTrain negative",
       [](RailFixture* f) {
         // -5 fits an int and -1e30 does not, so the two controllers cover both ways a negative
         // count can go wrong.
         f->set_number("ElevatedController", "NumChainedTrain", -5.0f);
         f->set_number("SubwayController", "NumChainedTrain", -1e30f);
       }},
      {"NumChainedTrain not a number",
       [](RailFixture* f) { text(f, "ElevatedController", "NumChainedTrain", "four"); }},
      {"hit points, direction and axis out of every range",
       [](RailFixture* f) {
         f->set_number("ElevatedSlowCar", "HitPoints", -1e30f);
         // Comparisons with a NaN are false, except for !=, so a range check written as two
         // comparisons can let it through.
         f->set_number("ElevatedFastCar", "HitPoints", std::nanf(""));
         f->set_number("BackgroundTrain", "Direction", 1e30f);
         f->set_number("CableCar", "MajorAxis", 1e30f);
         f->set_number("Freighter", "Points", 1e30f);
       }},
      {"a background train going nowhere", [](RailFixture* f) { f->set_number("BackgroundTrain", "Direction", 0.0f); }},
      {"spawner sets without a name, with a wrong one and with a number for it",
       [](RailFixture* f) {
         const int ai = forge_ai_def(&f->fp, 0);
         ForgeSpawner none;
         none.min_delay = 0.0f;
         forge_ai_instance(&f->fp, ai, "NoName", none);
         ForgeSpawner other;
         other.name = "NoSuchObject";
         forge_ai_instance(&f->fp, ai, "Other", other);
         // This set leaves the spawner's own name unset and then gets a float under "Name", so the
         // key exists with the wrong type.
         const int n = forge_ai_instance(&f->fp, ai, "Number", none);
         forge_props_float(&f->fp, n, "Name", 3.0f);
         ForgeSpawner busy;
         busy.name = "Freighter";
         // With all three delays at 0 nothing spaces the spawns out, and the negative limit must
         // not turn into an endless count.
         busy.min_delay = busy.respawn_delay = busy.offset_delay = 0.0f;
         busy.max_occurances = -3.0f;
         forge_ai_instance(&f->fp, ai, "Busy", busy);
       }},
      {"short and long lists",
       [](RailFixture* f) {
         // The box takes six numbers and the offset three; these lists have two, five and eleven,
         // so both too few and too many are read.
         f->kind("CableCar").collision_box = {1.0f, 2.0f};
         f->kind("CableCar").hold_offset = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
         f->kind("ElevatedSlowCar").collision_box = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
       }},
      {"script names and shapes of the wrong type",
       [](RailFixture* f) {
         f->kind("Freighter").script.clear();
         f->kind("Freighter").numbers.push_back({"Script|ScriptName", 6.0f});
         f->kind("BackgroundTrain").shape.clear();
         f->kind("BackgroundTrain").numbers.push_back({"Shape|Shape", 1.0f});
         text(f, "CableCar", "Shape|DamageShape", "StringNotFound");
       }},
      {"a collision box with a zero size", [](RailFixture* f) { f->kind("ElevatedSlowCar").collision_box = {0, 0, 0, 0, 0, 0}; }},
  };
  // run() makes a fresh fixture for each case, so no damage carries over to the next.
  for (const Case& c : cases) run(c);
}

TEST(RailDamagedData, APathOfNoPointsLeavesTheObjectWhereItIs) {
  RailFixture f;
  f.open();
  RailObject* car = f.spawn("CableCar");
  car->position = vec3(1.0f, 2.0f, 3.0f);
  rail_clear_path(car);
  car->motion = RAIL_MOTION_PATH;
  // An interval of 0 keeps the car's thinks out of the way, so only the path motion could move it.
  car->think_interval = 0.0f;
  f.step(30);
  EXPECT_EQ(car->position.x, 1.0f);
  EXPECT_EQ(car->motion, RAIL_MOTION_PATH);
  // A single point has no segment to interpolate along: the car must land on x 4 exactly, and the
  // huge tension must not turn the position into a NaN.
  car->path_count = 1;
  car->path[0].position = vec3(4.0f, 5.0f, 6.0f);
  car->path[0].tension = 1e30f;
  f.step(30);
  EXPECT_EQ(car->position.x, 4.0f);
}

TEST(RailDamagedData, AChainOfTheControllersOwnTypeStopsAtTheFullTable) {
  RailFixture f;
  text(&f, "ElevatedController", "SlowTrainType", "ElevatedController");
  text(&f, "ElevatedController", "SpeedingTrainType", "ElevatedController");
  f.set_number("ElevatedController", "NumChainedTrain", 1e9f);
  f.open();
  RailObject* c = f.spawn("ElevatedController");
  // A timer below zero makes the lane due at the think called next, without stepping the module
  // first.
  c->float_a = -1.0f;
  rail_elevated_controller_think(f.rail, c);
  // The chain of 1e9 ends when the object table is full, while the lane's own list ends separately
  // at RAIL_LANE_CARS.
  EXPECT_EQ(rail_count(f.rail), RAIL_MAX_OBJECTS);
  EXPECT_EQ(c->lane_counts[0], RAIL_LANE_CARS);
  f.step(30 * 5);
}

}  // namespace
