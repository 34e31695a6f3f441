// The in-game script words that act on the street and military modules, against the sample
// city's blocks played by one monster: each row places the monster, runs its words and checks
// what the module shows afterwards and what the driver printed.
#include "app/scripted_input.h"
#include "app/session.h"
#include "building/damage_grid.h"
#include "military/ai_objects.h"
#include "military/boss_damage.h"
#include "military/unit_queries.h"
#include "military/units.h"
#include "street/people.h"
#include "street/street_objects.h"
#include "street/traffic.h"
#include "tests/forge/forge_bosses.h"
#include "tests/monster/sample_block.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <strings.h>

namespace {

constexpr float ASPECT = 9.0f / 16.0f;
constexpr float TOLERANCE = 1e-3f;
constexpr float DEGREES_TO_RADIANS = 3.14159265f / 180.0f;

// What a row's check gets: the monster where its words began and the counts before them.
struct Before {
  float x, y, heading;  // heading in degrees
  int units;
  int walkers;   // people named "SampleWalker"
  int vehicles;
  int hits;      // street object 0's hits
};

int people_named(const char* name) {
  const People* people = g_game.play.world.scene.people;
  int n = 0;
  for (int i = 0; people && i < people_count(people); i++) {
    const Person* p = people_get_const(people, i);
    n += p->mode != PERSON_GONE && strcasecmp(p->name, name) == 0;
  }
  return n;
}

const MilitaryUnit* newest_unit() {
  Units* units = g_game.play.world.units;
  const int n = units ? units_count(units) : 0;
  return n > 0 ? units_get(units, n - 1) : nullptr;
}

// The point d in front of a monster at (x, y) with that heading.
void in_front(const Before& b, float d, float* x, float* y) {
  const float r = b.heading * DEGREES_TO_RADIANS;
  *x = b.x - d * std::sin(r);
  *y = b.y + d * std::cos(r);
}

int street_hits(int i) {
  const StreetObject* o = streetobj_get(g_game.play.world.street_objects, i);
  return o ? o->hit_count : -1;
}

// The serials of the airstrike's bombers in the air.
std::set<int32_t> bombers_up() {
  std::set<int32_t> out;
  const Units* u = g_game.play.world.units;
  for (int k = 0; u && k < u->airstrike.bomber_count; k++) out.insert(u->airstrike.bombers[k].serial);
  return out;
}

// The damage level of a front window cell of a building (0 intact).
int front_cell_level(int building, int storey, int column) {
  const DamageGrid* grid = &g_game.play.world.scene.buildings[building].grid;
  return grid->cells[grid->storey_rows[storey]][bdmg_cell_index(grid, BDMG_FACE_FRONT, column)].level;
}

struct CommandCase {
  const char* name;
  int block;           // the block's place in the city's list
  std::string before;  // words run first (placing the monster, letting the block fill)
  std::string words;   // the words under test
  const char* says;    // a line the words print, null for none
  std::function<void(const Before&)> check;
};

struct ScriptCommands : SampleBlockGame {
  std::string run(const CommandCase& c) {
    script_run_game(&g_game, c.before.c_str(), ASPECT);
    const MonsterSlot* s = &g_game.play.slots[0];
    Before b{s->x, s->y, s->heading, g_game.play.world.units ? units_count(g_game.play.world.units) : 0,
             people_named("SampleWalker"), traffic_count(g_game.play.world.traffic), street_hits(0)};
    testing::internal::CaptureStdout();
    script_run_game(&g_game, c.words.c_str(), ASPECT);
    const std::string out = testing::internal::GetCapturedStdout();
    if (c.check) c.check(b);
    return out;
  }
};

TEST_F(ScriptCommands, WordsActOnTheModulesOrSayWhatIsMissing) {
  // The front building's middle, and the street 5 in front of it.
  const DamageGrid* front = &g_game.play.world.scene.buildings[front_building()].grid;
  const float mid_x = 0.5f * (front->box_min.x + front->box_max.x);
  const float front_y = front->box_min.y;
  char at_front[64];
  std::snprintf(at_front, sizeof at_front, "at %.3f %.3f", mid_x, front_y - 5.0f);

  const CommandCase cases[] = {
      {"every person of the name is eaten", 0, "wait 1", "eatperson samplewalker", nullptr,
       [](const Before& b) {
         EXPECT_GT(b.walkers, 0);
         EXPECT_EQ(people_named("SampleWalker"), 0);
       }},
      {"a soldier on the nearest front face at height 9", 0, at_front, "soldier Soldier", nullptr,
       [&](const Before& b) {
         const MilitaryUnit* u = newest_unit();
         ASSERT_EQ(units_count(g_game.play.world.units), b.units + 1);
         ASSERT_NE(u, nullptr);
         EXPECT_STREQ(u->name, "Soldier");
         EXPECT_NEAR(u->position.x, b.x, TOLERANCE);
         EXPECT_NEAR(u->position.y, front_y, TOLERANCE);
         EXPECT_NEAR(u->position.z, 9.0f, TOLERANCE);
       }},
      {"no soldier without a building in front", 0, "at 0 500", "soldier Soldier", "no soldier Soldier\n",
       [](const Before& b) { EXPECT_EQ(units_count(g_game.play.world.units), b.units); }},
      {"no soldier of a name the templates lack", 0, at_front, "soldier Nobody", "no soldier Nobody\n",
       [](const Before& b) { EXPECT_EQ(units_count(g_game.play.world.units), b.units); }},
      {"a unit 2.5 in front, facing the monster", 0, "at 3 -20 90", "unit GunPost", nullptr,
       [](const Before& b) {
         const MilitaryUnit* u = newest_unit();
         ASSERT_EQ(units_count(g_game.play.world.units), b.units + 1);
         ASSERT_NE(u, nullptr);
         EXPECT_STREQ(u->name, "GunPost");
         float x, y;
         in_front(b, 2.5f, &x, &y);
         EXPECT_NEAR(u->position.x, x, TOLERANCE);
         EXPECT_NEAR(u->position.y, y, TOLERANCE);
         EXPECT_NEAR(u->heading, b.heading * DEGREES_TO_RADIANS + 3.14159265f, TOLERANCE);
       }},
      {"no unit of a name the templates lack", 0, "", "unit Nobody", "no unit Nobody\n",
       [](const Before& b) { EXPECT_EQ(units_count(g_game.play.world.units), b.units); }},
      {"a vehicle six in front", 0, "at 3 -20 90", "spawn SampleCar", nullptr,
       [](const Before& b) {
         ASSERT_EQ(traffic_count(g_game.play.world.traffic), b.vehicles + 1);
         const Vehicle* v = traffic_get(g_game.play.world.traffic, b.vehicles);
         ASSERT_NE(v, nullptr);
         EXPECT_STREQ(v->name, "SampleCar");
         float x, y;
         in_front(b, 6.0f, &x, &y);
         EXPECT_NEAR(v->position.x, x, TOLERANCE);
         EXPECT_NEAR(v->position.y, y, TOLERANCE);
       }},
      {"no vehicle of a name the templates lack", 0, "", "spawn Nothing", "no vehicle Nothing\n",
       [](const Before& b) { EXPECT_EQ(traffic_count(g_game.play.world.traffic), b.vehicles); }},
      {"a struck street object", 0, "", "strike 0", nullptr,
       [](const Before& b) {
         ASSERT_GE(b.hits, 0);
         EXPECT_EQ(street_hits(0), b.hits + 1);
       }},
      {"no street object past the last", 0, "", "strike 999", "no street object 999\n", nullptr},
      // The airstrike stays called: bombers go on coming after the first ones are gone.
      {"bombers keep coming after the airstrike", 0, "wait 1", "airstrike", nullptr,
       [](const Before&) {
         std::set<int32_t> seen;
         size_t most = 0;
         for (int second = 0; second < 90; second++) {
           script_run_game(&g_game, "wait 1", ASPECT);
           const std::set<int32_t> up = bombers_up();
           seen.insert(up.begin(), up.end());
           most = up.size() > most ? up.size() : most;
         }
         EXPECT_GT(most, 0u);
         EXPECT_GT(seen.size(), most);
       }},
      {"no bombers without the airstrike", 0, "wait 1", "wait 30", nullptr,
       [](const Before&) { EXPECT_TRUE(bombers_up().empty()); }},
      // Each scripted boss hit has its own serial, so the second hit counts too.
      {"boss hits with the boss-hit serials", FORGE_SAMPLE_BOSS_BLOCK_NUMBER - 1, "wait 1", "bosshit 5, bosshit 5",
       nullptr,
       [](const Before&) {
         const AiObject* boss = ai_get_object(g_game.play.world.ai, ai_focus_boss(g_game.play.world.ai));
         ASSERT_NE(boss, nullptr);
         EXPECT_FLOAT_EQ(boss->tank_hit_points, boss->tank_max_hit_points - 10.0f);
         for (int32_t serial : {SCRIPT_BOSS_SERIAL, SCRIPT_BOSS_SERIAL + 1}) {
           const int32_t key = ai_attack_key(0, serial);
           bool kept = false;
           for (int32_t k : boss->recent_hits) kept |= k == key;
           EXPECT_TRUE(kept) << serial;
         }
       }},
      {"no boss to hit in a block without bosses", 0, "wait 1", "bosshit 5", "no boss to hit\n", nullptr},
      {"hitcell takes the building number cut towards zero: -0.5 is building 0", 0, "", "hitcell -0.5 1 0 2", nullptr,
       [](const Before&) { EXPECT_GT(front_cell_level(0, 1, 0), 0); }},
      {"hitcell -1 names no building", 0, "", "hitcell -1 1 0 2", nullptr,
       [](const Before&) { EXPECT_EQ(front_cell_level(0, 1, 0), 0); }},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    load(1, 0);
    if (c.block != 0) {
      ASSERT_EQ(session_load_city(&g_game, 0, 0, c.block), 0);
    }
    const std::string out = run(c);
    if (c.says) {
      EXPECT_NE(out.find(c.says), std::string::npos) << out;
    } else {
      EXPECT_EQ(out.find("no "), std::string::npos) << out;
    }
  }
}

}  // namespace
