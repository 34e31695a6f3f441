// Numbers of the block data that the game's set-up hands to the modules, bounded where they are
// read: a row per reader, each a piece of hostile data read through the running game and then
// played. An actor's heading far beyond any turn, which the people module brings back into a
// half turn a full turn at a time, is held where that takes a few steps; a switch that is no
// number reads as a missing one. A building of hostile numbers is still brought down by blows:
// its row is one reading, its hit points what blows can take off, its back row within reach, its
// collapse times what a collapse within the block's play takes, and a blow at buildings stacked
// at one place lands on one that stands. The camera's turn rate below 0, and a walker's or a
// biker's pace of 0 or below, read as their defaults.
#include "building/building.h"
#include "building/damage_grid.h"
#include "game/world_step.h"
#include "monster/building_hits.h"
#include "street/parade.h"
#include "street/people.h"
#include "tests/forge/forge_people.h"
#include "tests/forge/forge_props_edit.h"
#include "tests/forge/hostile_numbers.h"
#include "tests/monster/sample_block.h"
#include "world/block_loader.h"
#include "world/camera.h"
#include "world/collision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr float STEP = 1.0f / 30.0f;
const float PUNCH[4] = {2.0f, 0.0f, 5.0f, 8.0f};  // a front punch: 5 ahead, 8 up

struct GameDataNumbers : SampleBlockGameOnDemand {
  // The sample with the edits of one property file.
  void load_edited(const std::string& file, const std::function<void(ForgeProps*)>& edit) {
    ForgeSampleCityExtras extras;
    extras.edit_props = [file, edit](const std::string& f, ForgeProps* fp) {
      if (f == file) edit(fp);
    };
    loaded = true;
    load(1, 0, false, extras);
  }
  Building* building(const char* instance_name) {
    WorldScene* sc = &g_game.play.world.scene;
    for (int i = 0; i < sc->building_count; i++)
      if (std::strcmp(props_set_name(sc->buildings[i].instance_set), instance_name) == 0) return &sc->buildings[i];
    ADD_FAILURE() << instance_name;
    return nullptr;
  }
  void steps(int n) {
    for (int i = 0; i < n; i++) world_step(&g_game.play, STEP, 0.75f);
  }
  // Past the block's intro, which places the monsters.
  void until_play() {
    const FlowDirector* f = g_game.play.world.flow;
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < 30 * 60 && flow_state(f) != FLOW_PLAY; i++) steps(1);
    ASSERT_EQ(flow_state(f), FLOW_PLAY);
  }
  // The first player's monster walks to (x, y), as far as the street it walks in reaches, and
  // punches facing +y.
  void punch_from(float x, float y) {
    MonsterSlot* s = &g_game.play.slots[0];
    s->x = std::fmin(std::fmax(x, BLOCK_WALK_MIN_X), BLOCK_WALK_MAX_X);
    s->y = std::fmin(std::fmax(y, BLOCK_WALK_MIN_Y), BLOCK_WALK_MAX_Y);
    s->z = 0.0f;
    s->heading = 0.0f;
    steps(1);
    s->heading = 0.0f;
    monster_hit_building_front(s, &g_game.play.world, PUNCH, 2.0f);
  }
  // Punches along the building's front, a window a punch, the world stepped between them, until
  // its collapse starts or `most` were thrown; then the collapse is left `seconds` to run its course.
  void punch_down(Building* b, int most, int seconds = 20) {
    const DamageGrid* g = &b->grid;
    until_play();
    for (int i = 0; i < most && (g->state == BUILDING_STANDING || g->state == BUILDING_LOSING_STOREY); i++) {
      punch_from(g->box_min.x + 2.5f + 5.0f * (float)(i % g->front_columns), g->box_min.y - 6.0f);
      steps(9);
    }
    for (int i = 0; i < 30 * seconds && g->state != BUILDING_RUBBLE; i++) steps(1);
  }
};

// A building instance's "Row" is a switch read once: any number but 0 (however small, or a half)
// stands the box in the back row, and the record's row, which the collision rows, the computer
// monsters and the neighbours take, says back too. Truncated to 0 for the record, the box stood
// in the back row while all of them took it for the front.
TEST_F(GameDataNumbers, ARowOfAnyNumberButNoneIsTheBackRowForEveryUse) {
  load_edited("Chicago_Props.bdp", [](ForgeProps* fp) {
    ASSERT_TRUE(forge_edit_float(fp, "DowntownShopA", "Row", 1e-30f));
    ASSERT_TRUE(forge_edit_float(fp, "DowntownBackTower", "Row", 0.5f));
  });
  steps(1);
  const World* w = &g_game.play.world;
  ASSERT_EQ(w->collision.region_count, w->scene.building_count);
  for (int i = 0; i < w->scene.building_count; i++) {
    const DamageGrid& g = w->scene.buildings[i].grid;
    const int back = 0.5f * (g.box_min.y + g.box_max.y) > 10.0f;  // the back row stands 10 behind y 5
    SCOPED_TRACE(props_set_name(w->scene.buildings[i].instance_set));
    EXPECT_EQ(g.row, back);
    EXPECT_EQ(w->collision.regions[i].row, back);
  }
  EXPECT_EQ(building("DowntownShopA")->grid.row, 1);
  EXPECT_EQ(building("DowntownBackTower")->grid.row, 1);
}

// A building's hit points of hostile numbers are held at what blows can take off it: punched
// along its front it collapses and sinks into rubble. Its own hit points held at a million (or
// a storey's at none) outlasted its storeys, and it stood on as a stump no blow reached; a
// storey's held at a million were more than its windows could ever take.
TEST_F(GameDataNumbers, HostileHitPointsOfABuildingAreBroughtDownByBlows) {
  const std::vector<std::string> shop = {"Shop"}, floors = {"ShopFloor0", "ShopFloor1", "ShopFloor2"};
  const struct {
    const std::vector<std::string>& sets;
    const char* key;
    float value;
  } rows[] = {{shop, "BuildingHP", HOSTILE_INF},  {shop, "BuildingHP", 1e30f},        {floors, "FloorHP", 0.0f},
              {floors, "FloorHP", -HOSTILE_INF}, {floors, "FloorHP", HOSTILE_INF}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.key) + " " + std::to_string(r.value));
    load_edited("Chicago_buildings.bdp", [&r](ForgeProps* fp) {
      for (const std::string& set : r.sets) ASSERT_TRUE(forge_edit_float(fp, set, r.key, r.value));
    });
    Building* b = building("DowntownShopA");
    ASSERT_NE(b, nullptr);
    for (int s = 0; s < b->grid.storey_count; s++)
      EXPECT_LE(b->grid.storey_hp[s], BDMG_CELL_HP * b->grid.front_columns);
    punch_down(b, 200);
    EXPECT_EQ(b->grid.state, BUILDING_RUBBLE) << b->grid.storey_count << " storeys, HP " << b->grid.building_hp;
    TearDown();
  }
}

// A tower whose collapse times lie outside what a collapse within the block's play takes is
// still brought down by blows, or by the collapse a computer monster starts after a minute on
// it, and lies in rubble within a minute: each time reads as its default. Held at -1 s a
// storey's sink ran backwards and lifted the building with the monsters on it; held at a day,
// each storey sank, waited or cracked for a day. At the ends of their use the towers come down
// within the minute too.
TEST_F(GameDataNumbers, ATowerOfHostileCollapseTimesComesDownWithinTheBlocksPlay) {
  const struct {
    const char* what;
    std::vector<std::pair<const char*, float>> times;
  } rows[] = {{"a storey sinking in -1 s", {{"CollapseTime", -1.0f}}},
              {"a storey sinking for a day", {{"CollapseTime", DATA_SECONDS_MAX}}},
              {"a pause of a day between storeys", {{"HesitationTime", DATA_SECONDS_MAX}}},
              {"a day between two crack spreads", {{"CrackSpreadTime", DATA_SECONDS_MAX}}},
              {"every time at the end of its use",
               {{"CollapseTime", BDMG_SINK_TIME_MAX}, {"HesitationTime", BDMG_PAUSE_MAX},
                {"CrackSpreadTime", BDMG_SPREAD_TIME_MAX}}}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // The first shop stands as a tower: six storeys of four windows, whose top rows of cracks
    // blows on the lowest storey leave for the collapse to spread.
    ForgeSampleCityExtras extras;
    extras.edit_props = [&r](const std::string& file, ForgeProps* fp) {
      if (file == "Chicago_Props.bdp") {
        ASSERT_TRUE(forge_edit_string(fp, "DowntownShopA", "TemplateName", "Tower"));
      }
      if (file == "Chicago_buildings.bdp") {
        for (const auto& t : r.times) ASSERT_TRUE(forge_edit_float(fp, "Tower", t.first, t.second));
      }
    };
    loaded = true;
    load(1, 0, false, extras);
    Building* b = building("DowntownShopA");
    ASSERT_NE(b, nullptr);
    punch_down(b, 200, 60);
    EXPECT_EQ(b->grid.state, BUILDING_RUBBLE) << "state " << b->grid.state << ", top " << b->grid.box_max.z;
    // The back tower, untouched, brought down as a computer monster brings down a building it
    // has punched for a minute: its cracks all spread in the collapse.
    Building* back = building("DowntownBackTower");
    ASSERT_NE(back, nullptr);
    bdmg_start_collapse(&back->grid);
    for (int i = 0; i < 30 * 60 && back->grid.state != BUILDING_RUBBLE; i++) steps(1);
    EXPECT_EQ(back->grid.state, BUILDING_RUBBLE) << "state " << back->grid.state << ", top " << back->grid.box_max.z;
    TearDown();
  }
}

// The back row stands where the monsters' blows reach it: a block's "BackRowOffset" of hostile
// numbers is held so that its centre line lies in the street the monsters walk, and a punch from
// the street in front of the back tower lands. Held at ten million units either way, it stood
// out of every monster's reach, and only the computer monsters' forced collapse brought it down.
TEST_F(GameDataNumbers, AHostileBackRowOffsetLeavesTheBackRowInReach) {
  for (float offset : {HOSTILE_INF, 1e30f, -HOSTILE_INF}) {
    SCOPED_TRACE(offset);
    load_edited("Chicago_Props.bdp", [offset](ForgeProps* fp) {
      ASSERT_TRUE(forge_edit_float(fp, "BlockDef|Downtown", "BackRowOffset", offset));
    });
    Building* b = building("DowntownBackTower");
    ASSERT_NE(b, nullptr);
    EXPECT_LE(0.5f * (b->grid.box_min.y + b->grid.box_max.y), BLOCK_WALK_MAX_Y);
    until_play();
    const int hp = b->grid.building_hp;
    // In front of the back tower's left part, where the front row leaves the street open.
    punch_from(b->grid.box_min.x + 5.0f, b->grid.box_min.y - 6.0f);
    EXPECT_LT(b->grid.building_hp, hp);
    EXPECT_EQ(b->last_hitter, 0);
    TearDown();
  }
}

// Every float of the city's property file no number: the buildings stand stacked at one place.
// Once the first of the stack lies in rubble, a punch at the stack lands on one that stands;
// it went to the rubble, which takes no blows, and the others fell only to the computer
// monsters' forced collapse.
TEST_F(GameDataNumbers, APunchAtAStackLandsOnABuildingThatStands) {
  load_edited("Chicago_Props.bdp", [](ForgeProps* fp) {
    for (ForgePropSet& set : fp->sets)
      for (ForgeProp& p : set.props)
        if (p.type == FORGE_PROP_FLOAT) std::memcpy(&p.value, &HOSTILE_NAN, 4);
  });
  WorldScene* sc = &g_game.play.world.scene;
  ASSERT_GT(sc->building_count, 1);
  DamageGrid* first = &sc->buildings[0].grid;
  for (int i = 1; i < sc->building_count; i++) ASSERT_EQ(sc->buildings[i].grid.box_min.x, first->box_min.x) << i;
  bdmg_start_collapse(first);
  for (int i = 0; i < 30 * 20 && first->state != BUILDING_RUBBLE; i++) steps(1);
  ASSERT_EQ(first->state, BUILDING_RUBBLE);
  until_play();
  int hp_before = 0;
  for (int i = 1; i < sc->building_count; i++) hp_before += sc->buildings[i].grid.building_hp;
  punch_from(first->box_min.x + 2.5f, first->box_min.y - 6.0f);
  int hp_after = 0;
  for (int i = 1; i < sc->building_count; i++) hp_after += sc->buildings[i].grid.building_hp;
  EXPECT_LT(hp_after, hp_before);
}

// The framing camera's tilt of a turn rate below 0 stays between its two targets, the high
// view's and the low view's, as the block is played: the rate reads as its default. Held at -1
// (or -1000) the tilt's step limit had its low end above its high end, and the tilt turned away
// from its target a radian (a thousand) a second for good.
TEST_F(GameDataNumbers, ACameraOfANegativeTurnRateKeepsItsTiltBetweenItsTargets) {
  for (float rate : {-1.0f, -CAM_TURN_RATE_MAX}) {
    SCOPED_TRACE(rate);
    load_edited("camera.bdp", [rate](ForgeProps* fp) { ASSERT_TRUE(forge_edit_float(fp, "TwoTilts", "MaxAngularVel", rate)); });
    const CameraFraming* f = &g_game.play.world.camera_framing;
    EXPECT_EQ(f->tuning.max_angular_vel, 2.0f);
    // AboveTilt -0.3 high; NearTilt 0 plus up to FarExtraTilt -0.2 low.
    for (int i = 0; i < 30 * 10; i++) {
      steps(1);
      ASSERT_GE(f->tilt, -0.3f - 1e-5f) << i;
      ASSERT_LE(f->tilt, 1e-5f) << i;
    }
    TearDown();
  }
}

// A walker's and a biker's pace of 0 or below reads as its default: played for a minute, each
// walker walks within its range of where it was placed, and each biker rides across the block
// between its edges. Held at 0 they stood at the start of their first walk or ride for good;
// below 0 their places, taken along the path past its start, walked and rode them away.
TEST_F(GameDataNumbers, WalkersAndBikersOfNoPaceWalkAndRideWithinTheBlock) {
  for (float pace : {0.0f, -4.0f, -DATA_SPEED_MAX}) {
    SCOPED_TRACE(pace);
    ForgeSampleCityExtras extras;
    extras.edit_props = [pace](const std::string& file, ForgeProps* fp) {
      if (file == "Chicago_Props.bdp") {
        ASSERT_TRUE(forge_edit_float(fp, FORGE_SAMPLE_WALKER, "WalkSpeed", pace));
      }
      if (file == "Objects1_Props.bdp") {
        ASSERT_TRUE(forge_edit_float(fp, "SampleBiker", "WalkSpeed", pace));
      }
    };
    loaded = true;
    load(1, 0, false, extras);
    until_play();
    People* people = g_game.play.world.scene.people;
    ParadeManager* parade = g_game.play.world.parade;
    ASSERT_NE(people, nullptr);
    ASSERT_NE(parade, nullptr);
    // Per record: the lowest and highest x, and the farthest a walker went beyond its range.
    std::vector<float> walker_lo(64, 1e30f), walker_hi(64, -1e30f), beyond(64, 0.0f);
    std::vector<float> biker_lo(64, 1e30f), biker_hi(64, -1e30f);
    for (int step = 0; step < 30 * 60; step++) {
      steps(1);
      for (int i = 0; i < people_count(people) && i < 64; i++) {
        const Person* p = people_get(people, i);
        if (!p || p->mode == PERSON_GONE || std::strcmp(p->name, FORGE_SAMPLE_WALKER) != 0) continue;
        walker_lo[i] = std::fmin(walker_lo[i], p->position.x);
        walker_hi[i] = std::fmax(walker_hi[i], p->position.x);
        beyond[i] = std::fmax(beyond[i], std::fabs(p->position.x - p->walk_origin.x) - p->walk_range);
      }
      for (int i = 0; i < parade_count(parade) && i < 64; i++) {
        const ParadeObject* o = parade_get(parade, i);
        if (o->kind != PARADE_BIKER || o->mode != PARADE_FREE) continue;
        biker_lo[i] = std::fmin(biker_lo[i], o->position.x);
        biker_hi[i] = std::fmax(biker_hi[i], o->position.x);
      }
    }
    int walkers = 0, bikers = 0;
    for (int i = 0; i < 64; i++) {
      if (walker_hi[i] >= walker_lo[i]) {
        walkers++;
        EXPECT_GT(walker_hi[i] - walker_lo[i], 1.0f) << "walker " << i << " did not walk";
        EXPECT_LE(beyond[i], 3.0f) << "walker " << i << " walked beyond its range";  // a target beyond it is pulled to 3 inside
      }
      if (biker_hi[i] >= biker_lo[i]) {
        bikers++;
        // From one edge to the other: a ride starts up to a 40th beyond its edge.
        EXPECT_TRUE(biker_lo[i] < -PARADE_RIDE_X + 1.0f && biker_hi[i] > PARADE_RIDE_X - 1.0f &&
                    biker_lo[i] >= -PARADE_RIDE_X * 1.025f && biker_hi[i] <= PARADE_RIDE_X * 1.025f)
            << "biker " << i << " rode " << biker_lo[i] << " .. " << biker_hi[i];
      }
    }
    EXPECT_EQ(walkers, 2);
    EXPECT_GT(bikers, 0);
    TearDown();
  }
}

TEST_F(GameDataNumbers, AnActorsHeadingIsHeldWithinAHundredTurns) {
  for (float heading : {1e30f, -std::numeric_limits<float>::infinity(), 1e10f}) {
    SCOPED_TRACE(heading);
    ForgeSampleCityExtras extras;
    extras.edit_props = [heading](const std::string& file, ForgeProps* fp) {
      if (file == "Chicago_Props.bdp") forge_edit_float(fp, "ActorChild", "ZRotation", heading);
    };
    loaded = true;
    load(1, 0, false, extras);
    People* people = g_game.play.world.scene.people;
    ASSERT_NE(people, nullptr);
    for (int i = 0; i < people_count(people); i++) {
      const Person* p = people_get(people, i);
      if (p) {
        ASSERT_LE(std::fabs(p->heading), DATA_ANGLE_MAX) << i;
      }
    }
    // The child turns to face the monster, step after step.
    for (int i = 0; i < 90; i++) world_step(&g_game.play, 1.0f / 30.0f, 0.75f);
    TearDown();
  }
}

// An actor whose "SpawnedItem" is no number is placed with the block, as one without it is;
// read as set it was left for the people module to drop later, which never came.
TEST_F(GameDataNumbers, AnActorWhoseSpawnedItemIsNoNumberIsPlaced) {
  int placed[2] = {0, 0};
  for (int edited = 0; edited < 2; edited++) {
    ForgeSampleCityExtras extras;
    if (edited)
      extras.edit_props = [](const std::string& file, ForgeProps* fp) {
        if (file == "Chicago_Props.bdp") {
          ASSERT_TRUE(forge_edit_float(fp, "ActorChild", "SpawnedItem", NAN));
        }
      };
    loaded = true;
    load(1, 0, false, extras);
    placed[edited] = g_game.play.world.scene.people_count;
    TearDown();
  }
  EXPECT_GT(placed[0], 0);
  EXPECT_EQ(placed[1], placed[0]);
}

}  // namespace
