// Unit set-up by kind: where each kind enters and with which path, its tuning, the troop types
// of a truck and the spawners it holds back, the troops' groups, the first window soldier,
// bombers' rows, the final bomber's height and the dropped object's fall.
#include <gtest/gtest.h>

#include <cmath>

#include "common/rng.h"
#include "military/unit_queries.h"
#include "military/unit_setup.h"
#include "tests/forge/forge_units.h"
#include "tests/military/units_fixture.h"
#include "world/module_views.h"

namespace {

// Each test forges templates and property sets into the fixture's data, opens the module on them,
// creates a unit and reads the set-up straight from its fields. Random draws, monsters, buildings
// and the manager's clock are put in place before the unit is made, because set-up reads them at
// that moment. Most checks run without a step, so they see the entry state before any movement;
// the last test also steps a crate to the end of its fall.
constexpr float PI = 3.14159265f;

// Checks a two-point polyline that is ready to run. The checks are non-fatal, so one failure still
// shows the other values. Points get a tolerance of 1e-4 because set-up may compute them.
void expect_path(const MilitaryUnit* u, Vec3 from, Vec3 to, float speed) {
  EXPECT_EQ(u->path.count, 2);
  EXPECT_EQ(u->path.active, 1);
  EXPECT_EQ(u->path.move_mode, UNIT_MOVE_POLYLINE);
  EXPECT_NEAR(u->path.points[0].x, from.x, 1e-4f);
  EXPECT_NEAR(u->path.points[0].y, from.y, 1e-4f);
  EXPECT_NEAR(u->path.points[0].z, from.z, 1e-4f);
  EXPECT_NEAR(u->path.points[1].x, to.x, 1e-4f);
  EXPECT_NEAR(u->path.points[1].y, to.y, 1e-4f);
  EXPECT_NEAR(u->path.points[1].z, to.z, 1e-4f);
  EXPECT_FLOAT_EQ(u->path.speed, speed);
}

// The place given to make, (5, 5, 5), is expected to be overridden by the entry point. A draw of
// 0.3 enters at x 100 with heading pi/2, which drives toward -x; 0.5 already gives the mirrored
// entry at -100.
TEST(UnitSetup, ATankEntersFromTheSideItsRandomFloatPicks) {
  UnitsFixture f;
  f.open();
  // Fixes the coming draw only, so it has to be repeated before each unit whose side matters.
  rng_next_draw_is(0.3f);
  MilitaryUnit* u = f.unit(f.make("Tank", 5.0f, 5.0f, 5.0f));
  EXPECT_FLOAT_EQ(u->position.x, 100.0f);
  EXPECT_FLOAT_EQ(u->position.y, -7.5f);
  EXPECT_FLOAT_EQ(u->position.z, 0.0f);
  EXPECT_FLOAT_EQ(u->heading, PI / 2.0f);
  expect_path(u, vec3(100, -7.5f, 0), vec3(-100, -7.5f, 0), 12.0f);
  EXPECT_FLOAT_EQ(u->hit_points, 51.0f);
  EXPECT_FLOAT_EQ(u->max_hit_points, 51.0f);
  EXPECT_FLOAT_EQ(u->think_interval, 1.0f / 15.0f);
  EXPECT_FLOAT_EQ(u->life_span, 1000.0f);
  // Comparing with the whole mask demands both bits; a plain non-zero test would pass with one of
  // them.
  EXPECT_EQ(u->flags & 0xc000u, 0xc000u);
  EXPECT_EQ(u->weapons_enabled, 1);
  EXPECT_FLOAT_EQ(u->matrix.m[12], 100.0f);  // the matrix follows the entry point
  rng_next_draw_is(0.5f);
  u = f.unit(f.make("Tank"));
  EXPECT_FLOAT_EQ(u->position.x, -100.0f);
  EXPECT_FLOAT_EQ(u->heading, -PI / 2.0f);
}

// Templates must be added before f.open(), so the tests call add_truck first and open the fixture
// themselves. Every truck shares the two numbers here: 7 becomes the count of its second troop
// type, and 6 is squared into the path's radius_sq of 36.
struct TruckSetup : ::testing::Test {
  UnitsFixture f;
  void add_truck(const char* name, std::vector<std::pair<std::string, std::string>> texts) {
    ForgeUnitTemplate t;
    t.name = name;
    t.script = "CombatTruck.bsf";
    t.texts = texts;
    t.numbers = {{"numTroop2Spawned", 7.0f}, {"MonsterResponseDist", 6.0f}};
    forge_unit_template(&f.fp, t);
  }
};

// The stop lies 8 units from the monster on the side the truck enters from, held within -40 to 40.
// With the monster at 10 that is 10 + 8 = 18 coming from x 100, and 10 - 8 = 2 coming from -100.
// The other two cases hit the limits: 60 + 8 = 68 becomes 40, and -50 - 8 = -58 becomes -40.
TEST_F(TruckSetup, ATruckDrivesEightPastTheNearestMonsterButNoFurtherThan40) {
  add_truck("Lorry", {});
  f.open();
  struct Case {
    float draw, monster_x, x0, target;
  } cases[] = {{0.7f, 10.0f, 100.0f, 18.0f}, {0.7f, 60.0f, 100.0f, 40.0f}, {0.3f, 10.0f, -100.0f, 2.0f},
               {0.3f, -50.0f, -100.0f, -40.0f}};
  for (const Case& c : cases) {
    f.monster_count = 0;
    f.add_monster(c.monster_x, 0.0f, 0.0f);
    rng_next_draw_is(c.draw);
    MilitaryUnit* u = f.unit(f.make("Lorry"));
    // expect_path reports its own lines on failure, so the monster's x is added to tell the cases
    // apart.
    SCOPED_TRACE(c.monster_x);
    expect_path(u, vec3(c.x0, -8, 0), vec3(c.target, -8, 0), 20.0f);
    EXPECT_FLOAT_EQ(u->heading, PI / (2.0f * u->side));
    EXPECT_EQ(u->behaviour, 2);
    EXPECT_FLOAT_EQ(u->path.radius_sq, 36.0f);
    EXPECT_EQ(u->hits, 2);
    EXPECT_EQ(u->flags & (Pickupable | OnlyHitWithEffNodes), Pickupable | OnlyHitWithEffNodes);
  }
  // Without a monster it stops 8 past the middle.
  f.monster_count = 0;
  // The manager has a monster count of its own beside the fixture's; left alone, it would still
  // offer the last case's monster at -50.
  f.units->monster_count = 0;
  rng_next_draw_is(0.7f);
  EXPECT_FLOAT_EQ(f.unit(f.make("Lorry"))->path.points[1].x, 8.0f);
}

TEST_F(TruckSetup, TroopTypesCountUpToTheFirstGap) {
  add_truck("NoFirst", {{"TroopType2", "Soldier"}});
  // The third type is never reached, since type 2 is missing: the count stays at 1.
  add_truck("Gap", {{"TroopType1", "Soldier"}, {"TroopType3", "Soldier"}});
  add_truck("Two", {{"TroopType1", "Soldier"}, {"TroopType2", "Soldier"}});
  add_truck("EmptyFirst", {{"TroopType1", ""}, {"TroopType2", "Soldier"}});
  f.open();
  EXPECT_EQ(f.unit(f.make("NoFirst"))->troop_type_count, 0);
  EXPECT_EQ(f.unit(f.make("Gap"))->troop_type_count, 1);
  MilitaryUnit* two = f.unit(f.make("Two"));
  EXPECT_EQ(two->troop_type_count, 2);
  // The template gives no number for the first type, which gets 5; the second takes its 7 from
  // numTroop2Spawned.
  EXPECT_EQ(two->troop_counts[0], 5);
  EXPECT_EQ(two->troop_counts[1], 7);
  EXPECT_EQ(f.unit(f.make("EmptyFirst"))->troop_type_count, 0);
}

TEST_F(TruckSetup, ATruckDisarmsEverySpawnerOfItsNameInAnyCase) {
  add_truck("Lorry", {{"Name", "Convoy"}});
  const int def = forge_props_add_set(&f.fp, "Level");
  const int ai = forge_ai_def(&f.fp, def);
  // The spawners keep this order, so indices 0 to 3 below stand for Lorry, convoy, CONVOY and
  // Tank.
  for (const char* name : {"Lorry", "convoy", "CONVOY", "Tank"}) {
    ForgeSpawner s;
    s.name = name;
    forge_ai_instance(&f.fp, ai, std::string("S") + name, s);
  }
  const int own = forge_props_add_set(&f.fp, "LorryHere");
  forge_props_string(&f.fp, own, "Name", "");
  f.open();
  ASSERT_EQ(units_place_from_level(f.units, f.set("Level")), 4);
  // Its type's "Name" counts, also behind an empty one of its own.
  for (const PropertySet own_set : {PropertySet{}, f.set("LorryHere")}) {
    // The previous pass disarmed two spawners; without arming them again the second pass would
    // succeed even if the truck did nothing.
    for (int k = 0; k < 4; k++) f.units->spawners[k].armed = 1;
    // Created by hand rather than through make, so that the unit's own property set can be passed
    // beside its type's.
    const int i = unit_create(f.units, "Lorry", f.set("Lorry"), own_set);
    unit_read_type_props(f.units, f.unit(i));
    EXPECT_EQ(f.units->spawners[0].armed, 1);  // the truck goes by its "Name"
    EXPECT_EQ(f.units->spawners[1].armed, 0);
    EXPECT_EQ(f.units->spawners[2].armed, 0);
    EXPECT_EQ(f.units->spawners[3].armed, 1);
  }
}

TEST(UnitSetup, TroopsJoinTheirGroupAndTheFirstOfAGroupCallsOut) {
  UnitsFixture f;
  ForgeUnitTemplate t;
  t.name = "Grunt";
  t.script = "Swat.bsf";
  t.numbers = {{"GroupIndex", 2.0f}};
  t.texts = {{"VoiceMove", "move_out"}};
  forge_unit_template(&f.fp, t);
  // The template is reused, so Stray and Cop keep the script and the VoiceMove text of Grunt.
  // Stray's silence below therefore comes from the timing, not from a lack of a voice.
  t.name = "Stray";
  t.numbers = {{"GroupIndex", 7.0f}};
  forge_unit_template(&f.fp, t);
  t.name = "Cop";
  t.numbers = {{"IsCop", 1.0f}};
  forge_unit_template(&f.fp, t);
  f.open();
  // Raised beforehand so that the check below can see a joining soldier clear it.
  f.units->group_alarm[2] = 1;
  f.units->time = 10.0f;
  f.units->spawn_name = "Convoy";
  MilitaryUnit* u = f.unit(f.make("Grunt", 3.0f, 4.0f, 0.0f));
  EXPECT_EQ(u->group, 2);
  EXPECT_EQ(f.units->group_live[2], 1);
  EXPECT_EQ(f.units->group_alarm[2], 0);
  EXPECT_STREQ(u->truck_name, "Convoy");
  EXPECT_EQ(u->damage_flags & UNIT_DAMAGE_FALL_BACK, UNIT_DAMAGE_FALL_BACK);
  EXPECT_FLOAT_EQ(u->think_interval, 0.25f);
  EXPECT_EQ(u->flags & 0x18000u, 0x18000u);
  // A soldier starts with an active path from its place to the same place at speed 0, so it stands
  // still.
  expect_path(u, vec3(3, 4, 0), vec3(3, 4, 0), 0.0f);
  int voices = 0;
  UnitEvent e[16];
  int n = units_drain_events(f.units, e, 16);
  for (int i = 0; i < n; i++) voices += e[i].kind == UNIT_EVENT_SOUND && e[i].name && e[i].value == 1.0f;
  EXPECT_EQ(voices, 1);
  f.make("Grunt");  // the group has spoken
  f.units->time = 12.0f;
  EXPECT_EQ(f.unit(f.make("Stray"))->group, 0);  // a group outside 0..3 is group 0
  // This drain covers the second Grunt as well as Stray, so zero sounds proves both silent.
  n = units_drain_events(f.units, e, 16);
  voices = 0;
  for (int i = 0; i < n; i++) voices += e[i].kind == UNIT_EVENT_SOUND;
  EXPECT_EQ(voices, 0);  // group 0 has not spoken, but another did 2 s ago
  EXPECT_EQ(f.units->group_live[2], 2);
  f.make("Cop");
  // Stray alone accounts for this 1.
  EXPECT_EQ(f.units->group_live[0], 1);  // cops do not count
}

// The mark belongs to the manager, so a fresh fixture is needed to see a first soldier again.
TEST(UnitSetup, OnlyTheFirstWindowSoldierOfAManagerIsMarked) {
  UnitsFixture f;
  f.open();
  EXPECT_EQ(f.unit(f.make("WindowSoldier"))->first_soldier, 1);
  EXPECT_EQ(f.unit(f.make("WindowSoldier"))->first_soldier, 0);
  MilitaryUnit* u = f.unit(f.make("WindowSoldier"));
  EXPECT_EQ(u->behaviour, 1);
  EXPECT_STREQ(u->anim_name, "WindowEmerge");
}

// BackBomber crosses from x 120 at 5 above its Height, 42 + 5 = 47, while FrontBomber crosses from
// -120 at exactly its Height of 30. A final bomber flies 5 below the z it was made at, but not
// under 20: 40 gives 35, and 12 would give 7, so it gets 20.
TEST(UnitSetup, BombersFlyTheirRowAndFinalBombersNoLowerThan20) {
  UnitsFixture f;
  ForgeUnitTemplate t;
  t.name = "BackBomber";
  t.script = "Bomber.bsf";
  t.numbers = {{"BuildingRow", 1.0f}, {"Height", 42.0f}};
  t.texts = {{"Type", "Carpet"}, {"ShadowEffect2", "shadow"}};
  forge_unit_template(&f.fp, t);
  t.name = "FrontBomber";
  t.numbers = {{"Height", 30.0f}, {"HitPoints", 3.0f}};
  t.texts = {{"ShadowEffect1", "shadow"}};
  forge_unit_template(&f.fp, t);
  t.name = "Fast";
  t.script = "FinalBomber.bsf";
  t.numbers = {{"Speed", 20.0f}};
  forge_unit_template(&f.fp, t);
  f.open();
  MilitaryUnit* back = f.unit(f.make("BackBomber"));
  expect_path(back, vec3(120, 15, 47), vec3(-120, 15, 47), 20.0f);
  EXPECT_FLOAT_EQ(back->position.x, 120.0f);
  EXPECT_FLOAT_EQ(back->heading, PI / 2.0f);
  EXPECT_FLOAT_EQ(back->think_interval, 1.0f);
  EXPECT_EQ(back->hits, 1);
  UnitEvent e[8];
  ASSERT_EQ(units_drain_events(f.units, e, 8), 1);
  EXPECT_EQ(e[0].kind, UNIT_EVENT_START_EFFECT);
  // The offset cancels the flight height, 47 - 47 = 0, which puts the shadow on the ground.
  EXPECT_FLOAT_EQ(e[0].offset.z, -47.0f);
  EXPECT_EQ(e[0].stop_with_unit, 1);
  // The unit keeps the id of the started effect as a float, hence the cast.
  EXPECT_FLOAT_EQ(back->engine_effect, (float)e[0].id);
  MilitaryUnit* front = f.unit(f.make("FrontBomber"));
  expect_path(front, vec3(-120, 5, 30), vec3(120, 5, 30), 20.0f);
  EXPECT_FLOAT_EQ(front->think_interval, 0.25f);
  EXPECT_EQ(front->hits, 3);

  int32_t height = 62;
  units_set_airstrike_out(f.units, &height);
  MilitaryUnit* low = f.unit(f.make("Fast", 30.0f, 4.0f, 12.0f));
  expect_path(low, vec3(-100, -15, 20), vec3(100, -15, 20), 30.0f);
  EXPECT_FLOAT_EQ(low->bomb_height, 62.0f);
  // The place given to make becomes the target, while the flight itself starts at x -100.
  EXPECT_FLOAT_EQ(low->target_point.x, 30.0f);
  EXPECT_FLOAT_EQ(low->target_point.z, 12.0f);
  EXPECT_FLOAT_EQ(low->heading, -PI / 2.0f);
  EXPECT_EQ(low->weapons_enabled, 0);
  MilitaryUnit* high = f.unit(f.make("Fast", 30.0f, 4.0f, 40.0f));
  EXPECT_FLOAT_EQ(high->path.points[0].z, 35.0f);
}

TEST(UnitSetup, ADroppableFallsOntoTheColumnLineOnTheMonstersSideWithGrowingKeyTimes) {
  UnitsFixture f;
  f.open();
  ModuleBuildingView b{};
  b.box_min = vec3(0, -10, 0);
  b.box_max = vec3(20, 10, 21);
  b.front_columns = 4;
  b.storeys = 5;
  // The manager gets a bare pointer to the local view, so b has to stay alive while crates are set
  // up.
  f.units->buildings = &b;
  f.units->building_count = 1;
  f.add_monster(-40.0f, 0.0f, 0.0f);
  f.add_monster(30.0f, 0.0f, 0.0f);  // the last monster is to the right
  MilitaryUnit* u = f.unit(f.make("Crate", 12.0f, 0.0f, 25.0f));
  const UnitPath* p = &u->path;
  ASSERT_EQ(p->count, 3);
  EXPECT_EQ(p->move_mode, UNIT_MOVE_SPLINE);
  EXPECT_EQ(p->flags, 0);
  EXPECT_FLOAT_EQ(p->speed, 12.0f);
  EXPECT_FLOAT_EQ(p->points[2].x, 17.5f);
  EXPECT_FLOAT_EQ(p->points[2].y, -5.0f);
  EXPECT_FLOAT_EQ(p->points[2].z, 22.5f);
  // The middle point is 60% of the way across, 12 + 0.6 * 5.5 = 15.3, and 1.5 above the start, so
  // the crate rises before it drops.
  EXPECT_FLOAT_EQ(p->points[1].x, 12.0f + 0.6f * 5.5f);
  EXPECT_FLOAT_EQ(p->points[1].y, -3.0f);
  EXPECT_FLOAT_EQ(p->points[1].z, 26.5f);
  const float first = vec3_length(vec3_sub(p->points[1], p->points[0]));
  const float second = vec3_length(vec3_sub(p->points[2], p->points[1]));
  EXPECT_FLOAT_EQ(p->key_times[0], 0.0f);
  EXPECT_FLOAT_EQ(p->key_times[1], first);
  // Key times are distances summed along the points, so they grow with each key and the path speed
  // of 12 acts as units per second.
  EXPECT_FLOAT_EQ(p->key_times[2], first + second);
  // A quarter turn spread over 24 / 12 = 2 seconds, about 0.785 radians a second. The sign is left
  // open, so either direction passes.
  EXPECT_NEAR(std::fabs(u->spin_rate), (PI / 2.0f) / (24.0f / 12.0f), 1e-5f);
  // Dropped beyond the last column line it keeps its own x; with the monster to the left it
  // lands 2.5 to the left; off the building it lands on the street.
  f.monsters[1].position.x = -30.0f;
  // Beyond the line at 15, so its own x counts: 18 - 2.5 = 15.5.
  u = f.unit(f.make("Crate", 18.0f, 0.0f, 25.0f));
  EXPECT_FLOAT_EQ(u->path.points[2].x, 15.5f);
  u = f.unit(f.make("Crate", 40.0f, 0.0f, 25.0f));
  EXPECT_FLOAT_EQ(u->path.points[2].x, 37.5f);
  EXPECT_FLOAT_EQ(u->path.points[2].z, 1.0f);
  // It follows its fall to the landing point, where its path ends and it goes.
  for (int k = 0; k < 200 && u->state != UNIT_GONE; k++) f.step(0.05f);
  // The loop gives up after 200 steps, 10 seconds of fall, so a crate that never lands fails here
  // instead of hanging the test.
  EXPECT_EQ(u->state, UNIT_GONE);
}

}  // namespace
