// A boss finish test whose signal nothing of the block can send: the world's report to the flow
// director says whether a boss in play, or one a rule of the block can still make, sends the
// signal when beaten (the sample's boss tank does not, its completion call names another city;
// one whose call names it does), and a block whose finish test waits on such a signal ends
// once its buildings are down. A boss of hostile data is still there to be beaten within the
// block's play: a spawn that found no free slot comes again, a boss tank away for an endless
// time comes back, a jumper of no leap speed or from far out ends its leaps, and a helicopter
// and a boss tank of hostile speeds or hits are beaten by blows.
#include "game/event_dispatch.h"
#include "game/world_step.h"
#include "military/ai_level.h"
#include "military/ai_objects.h"
#include "military/ai_props.h"
#include "military/boss_damage.h"
#include "military/boss_jumper.h"
#include "tests/forge/forge_boss_kinds.h"
#include "tests/forge/forge_bosses.h"
#include "tests/forge/forge_props_edit.h"
#include "tests/forge/hostile_numbers.h"
#include "tests/monster/sample_block.h"
#include "world/collision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

const char* const CITY_PROPS = "Chicago_Props.bdp";
const char* const OBJECT_PROPS = "Objects1_Props.bdp";
const char* const BOSS_TEST = "Paris::isBossBlockFinished";
const char* const SIGNAL_CALL = "NewYork::setBossBlockFinished";
const char* const TANK_RULE = FORGE_SAMPLE_BOSS_BLOCK "BossTank";
constexpr int BOSS_BLOCK = 2;

struct BossFinish : SampleBlockGameOnDemand {
  void load_block(int block, const ForgePropsEdit& edit) {
    ForgeSampleCityExtras extras;
    extras.edit_props = edit;
    loaded = true;
    load(1, 0, false, extras, block);
  }
  // The world stepped at dt until `done` answers true or `seconds` have passed; whether it did.
  bool play(float seconds, const std::function<bool()>& done, float dt = 1.0f / 30.0f) {
    for (float t = 0.0f; t < seconds; t += dt) {
      if (done()) return true;
      world_step(&g_game.play, dt, 0.75f);
    }
    return done();
  }
  void until_play() {
    const FlowDirector* f = g_game.play.world.flow;
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(play(60.0f, [f] { return flow_state(f) == FLOW_PLAY; }));
  }
  // The first live boss of the kind, or null.
  AiObject* boss(int kind) {
    AiManager* ai = g_game.play.world.ai;
    for (int i = 0; i < ai_object_count(ai); i++) {
      AiObject* o = ai_get_object(ai, i);
      if (o && o->live && !o->setup_pending && o->kind == kind) return o;
    }
    return nullptr;
  }
};

TEST_F(BossFinish, TheWorldTellsWhetherTheBossSignalCanCome) {
  struct Row {
    const char* what;
    int block;
    const char* call;  // the boss tank's completion call, null as the sample has it
    int lost;
  } rows[] = {{"no boss", 0, nullptr, 1},
              {"a boss tank calling another city", 2, nullptr, 1},
              {"a boss tank sending the signal", 2, "NewYork::setBossBlockFinished", 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    load_block(r.block, [&r](const std::string& file, ForgeProps* fp) {
      if (file == "Objects1_Props.bdp" && r.call) {
        ASSERT_TRUE(forge_edit_string(fp, "SampleBossTank", "CompletionCallback", r.call));
      }
    });
    FlowWorldInfo info;
    world_flow_info(&g_game.play, &info);
    EXPECT_EQ(info.boss_signal_lost, r.lost);
    TearDown();
  }
}

TEST_F(BossFinish, ABlockWaitingOnASignalNothingSendsEndsWithItsBuildings) {
  load_block(-1, [](const std::string& file, ForgeProps* fp) {
    if (file == CITY_PROPS) {
      ASSERT_TRUE(forge_edit_string(fp, "BlockDef|Downtown", "IsBlockFinished", BOSS_TEST));
    }
  });
  Game* g = &g_game.play;
  World* w = &g->world;
  ASSERT_NE(w->flow, nullptr);
  const float dt = 1.0f / 30.0f;
  for (int i = 0; i < 30 * 60 && flow_state(w->flow) != FLOW_PLAY; i++) world_step(g, dt, 0.75f);
  ASSERT_EQ(flow_state(w->flow), FLOW_PLAY);
  for (int i = 0; i < w->scene.building_count; i++) w->scene.buildings[i].grid.state = BUILDING_RUBBLE;
  testing::internal::CaptureStdout();
  for (int i = 0; i < 30 && flow_state(w->flow) == FLOW_PLAY; i++) world_step(g, dt, 0.75f);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(flow_state(w->flow), FLOW_PLAY);
  EXPECT_NE(out.find("flow: finish test \"Paris::isBossBlockFinished\" of block Downtown waits on a boss signal"),
            std::string::npos);
}

// A spawn rule whose boss found every slot of the module taken tries again after its delay, and
// the boss comes once a slot is free; the failed try uses none of the rule's occurrences up, also
// at the sample's own one. Counted as spawned all the same, the rule stood still for good while
// it still had bosses to make, and a block waiting on its boss never ended; its one occurrence
// used up, the rule made no boss at all and the block ended without it.
TEST_F(BossFinish, ASpawnThatFoundNoFreeSlotComesAgain) {
  for (int occurrences : {1, 3}) {
    SCOPED_TRACE(occurrences);
    load_block(BOSS_BLOCK, [occurrences](const std::string& file, ForgeProps* fp) {
      if (file == CITY_PROPS) {
        ASSERT_TRUE(forge_edit_float(fp, TANK_RULE, "MaxOccurances", (float)occurrences));
        ASSERT_TRUE(forge_edit_float(fp, TANK_RULE, "RespawnDelay", 0.5f));
      }
      if (file == OBJECT_PROPS) {
        ASSERT_TRUE(forge_edit_string(fp, "SampleBossTank", "CompletionCallback", SIGNAL_CALL));
      }
    });
    AiManager* ai = g_game.play.world.ai;
    ASSERT_NE(ai, nullptr);
    ASSERT_EQ(ai->spawner_count, 1);
    const PropertySet plain = ai_find_template(ai, "SampleSaucerTop");
    std::vector<AiObject*> fillers;
    while (AiObject* o = ai_create_object(ai, "Filler", plain, PropertySet{plain.data, 0}, nullptr)) fillers.push_back(o);
    until_play();
    // The rule tries while every slot is taken: its countdown is armed again.
    float countdown = ai->spawners[0].countdown;
    ASSERT_TRUE(play(2.0f, [ai, &countdown] {
      const bool armed_again = ai->spawners[0].countdown > countdown;
      countdown = ai->spawners[0].countdown;
      return armed_again;
    }));
    EXPECT_EQ(boss(BOSS_TANK), nullptr);
    EXPECT_EQ(ai->spawners[0].max_occurances, occurrences);
    FlowWorldInfo info;
    world_flow_info(&g_game.play, &info);
    EXPECT_EQ(info.boss_signal_lost, 0);
    for (AiObject* o : fillers) ai_remove_object(ai, o);
    EXPECT_TRUE(play(2.0f, [this] { return boss(BOSS_TANK) != nullptr; }));
    EXPECT_EQ(ai->spawners[0].max_occurances, occurrences - 1);
    world_flow_info(&g_game.play, &info);
    EXPECT_EQ(info.boss_signal_lost, 0);
    TearDown();
  }
}

// A boss tank of hostile times is in the street within the block's play, where blows can beat
// it: away for an endless time it comes back, made by a rule after an endless delay it comes, and
// attacking for minus an endless time it still reaches the street before it turns. Held at the
// data's range of days it stayed away, or came, only after them; below -6 s of attack it turned
// back each time before it reached the street.
TEST_F(BossFinish, ABossTankOfHostileTimesComesIntoTheStreet) {
  const struct {
    const char* what;
    const char* set;
    const char* key;
    float value;
    bool away_first;  // seen away before it comes back
    float seconds;
  } rows[] = {{"away", "SampleBossTank", "ReturnDuration", HOSTILE_INF, true, AI_SECONDS_MAX + 30.0f},
              {"a rule's delay", TANK_RULE, "MinDelay", HOSTILE_INF, false, 2.0f * AI_SECONDS_MAX + 30.0f},
              {"attacking", "SampleBossTank", "LeaveDuration", -HOSTILE_INF, true, 60.0f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    load_block(BOSS_BLOCK, [&r](const std::string& file, ForgeProps* fp) {
      if (file == OBJECT_PROPS) {
        ASSERT_TRUE(forge_edit_float(fp, "SampleBossTank", "LeaveDuration", 1.0f));
      }
      if (file == (r.set == TANK_RULE ? CITY_PROPS : OBJECT_PROPS)) {
        ASSERT_TRUE(forge_edit_float(fp, r.set, r.key, r.value));
      }
    });
    until_play();
    AiObject* tank = nullptr;
    auto in_street = [&] {
      if (!tank) tank = boss(BOSS_TANK);
      return tank && tank->live && std::fabs(tank->position.x) <= BLOCK_WALK_MAX_X;
    };
    if (r.away_first) {
      ASSERT_TRUE(play(30.0f, [&] { return (tank = boss(BOSS_TANK)) != nullptr && tank->phase == 3; }));
      ASSERT_TRUE(play(30.0f, [&] { return std::fabs(tank->position.x) > BLOCK_WALK_MAX_X; }));
    }
    EXPECT_TRUE(play(r.seconds, in_street, 0.1f));
    TearDown();
  }
}

// A jumper of a hostile leap speed or place ends its first leap within the block's play and lands
// on a roof of the block, where blows reach it: a leap speed outside its use (no number, below
// none, none, slower than a boss's least) and a place beyond its reach (far inside the data's
// range) read as their defaults. Run at no number or below none, its leap never ended and it
// stayed where the leap began; from 5e4 units out at its own speed, or a few hundred at a unit a
// second, its first leap took longer than the block is played. At the slowest speed in use, from
// the farthest place in reach, the leap still ends within a boss's longest time.
TEST_F(BossFinish, AJumperOfAHostileLeapSpeedOrPlaceLandsInTheBlock) {
  const std::vector<float> entry = {-100.0f, -10.0f, 0.0f};
  const struct {
    float speed;
    std::vector<float> place;
    float budget;
  } rows[] = {{HOSTILE_NAN, entry, 30.0f},
              {-HOSTILE_INF, entry, 30.0f},
              {0.0f, entry, 30.0f},
              {1.0f, {-140.0f, -10.0f, 140.0f}, 30.0f},
              {20.0f, {0.8f * DATA_DISTANCE_MAX, -10.0f, 0.0f}, 30.0f},
              {20.0f, {-100.0f, -10.0f, DATA_DISTANCE_MAX}, 30.0f},
              {JUMPER_MIN_JUMP_VELOCITY, {-JUMPER_REACH, -JUMPER_REACH, JUMPER_REACH}, AI_SECONDS_MAX}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.speed) + " from " + std::to_string(r.place[0]) + " " +
                 std::to_string(r.place[1]) + " " + std::to_string(r.place[2]));
    load_block(BOSS_BLOCK, [&r](const std::string& file, ForgeProps* fp) {
      if (file == OBJECT_PROPS) {
        ForgeBossTemplate t = forge_jumper_template();
        for (auto& n : t.numbers)
          if (n.first == "JumpVelocity") n.second = r.speed;
        forge_boss_template(fp, t);
      }
      if (file == CITY_PROPS) {
        const ForgePropSet* def = forge_edit_set(fp, "BlockDef|" FORGE_SAMPLE_BOSS_BLOCK);
        ASSERT_NE(def, nullptr);
        forge_boss_instance(fp, (int)(def - fp->sets.data()), "StadiumJumper", FORGE_JUMPER_TEMPLATE, r.place);
      }
    });
    until_play();
    AiObject* jumper = nullptr;
    ASSERT_TRUE(play(5.0f, [&] { return (jumper = boss(BOSS_JUMPER)) != nullptr; }));
    EXPECT_TRUE(play(r.budget, [jumper] { return (jumper->jumper.jumper_flags & JUMPER_FLAG_LANDED) != 0; }, 0.1f));
    EXPECT_GE(jumper->position.x, BLOCK_WALK_MIN_X);
    EXPECT_LE(jumper->position.x, BLOCK_WALK_MAX_X);
    TearDown();
  }
}

// A boss helicopter of a hostile speed or hit count is shot down by blows within the block's
// play, a blow landed whenever it can take one over the street: a speed outside its use (none, below none,
// slower than a boss's least) and a count below one hit read as their defaults. At a speed of
// none or below, its flight away from the first blow never ended, and spinning on it took no
// other blow; at a unit a second each flight away took minutes; below one hit it took no blow.
TEST_F(BossFinish, AHelicopterOfAHostileSpeedOrHitCountIsShotDownByBlows) {
  const struct {
    const char* key;
    float value;
  } rows[] = {{"Velocity", 0.0f},  {"Velocity", -20.0f},  {"Velocity", -HOSTILE_INF}, {"Velocity", 1.0f},
              {"HitPoints", 0.0f}, {"HitPoints", -1.0f}, {"HitPoints", 0.5f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.key) + " " + std::to_string(r.value));
    load_block(BOSS_BLOCK, [&r](const std::string& file, ForgeProps* fp) {
      if (file == OBJECT_PROPS) {
        ForgeBossTemplate t = forge_helicopter_template();
        for (auto& n : t.numbers)
          if (n.first == r.key) n.second = r.value;
        forge_boss_template(fp, t);
      }
      if (file == CITY_PROPS) {
        const ForgePropSet* def = forge_edit_set(fp, "BlockDef|" FORGE_SAMPLE_BOSS_BLOCK);
        ASSERT_NE(def, nullptr);
        forge_boss_instance(fp, (int)(def - fp->sets.data()), "StadiumHelicopter", FORGE_HELICOPTER_TEMPLATE,
                            {0.0f, 0.0f, 25.0f});
      }
    });
    until_play();
    AiManager* ai = g_game.play.world.ai;
    AiObject* heli = nullptr;
    ASSERT_TRUE(play(5.0f, [&] { return (heli = boss(BOSS_HELICOPTER)) != nullptr; }));
    int32_t blow = 0;
    EXPECT_TRUE(play(90.0f, [&] {
      if (heli->live && !heli->spinning && heli->heli_hits_left > 0 && std::fabs(heli->position.x) <= BLOCK_WALK_MAX_X)
        ai_attack_sweep(ai, 0, heli->position, 1.0f, 20.0f, ++blow);
      return heli->heli_hits_left == 0 && ai_boss_defeated(ai);
    }));
    TearDown();
  }
}

// A boss tank of a hostile top speed or acceleration comes into the street, and back after each
// blow, and is beaten by blows landed only there, one each time it comes in to attack: a top
// speed or acceleration outside its use (none, below none, slower than a boss's least) reads as
// its default. At a top speed of none it never moved from its entry, below none it crossed the
// street once and drove on for good, at a unit a second each visit took minutes; at an
// acceleration of none it never moved, below none it drove away from the street for good.
TEST_F(BossFinish, ABossTankOfHostileSpeedsIsBeatenByBlowsInTheStreet) {
  const struct {
    const char* key;
    float value;
  } rows[] = {{"MaxVelocity", 0.0f},   {"MaxVelocity", -20.0f},        {"MaxVelocity", -HOSTILE_INF},
              {"MaxVelocity", 1.0f},   {"Acceleration", -20.0f}, {"Acceleration", -HOSTILE_INF},
              {"Acceleration", 0.0f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.key) + " " + std::to_string(r.value));
    load_block(BOSS_BLOCK, [&r](const std::string& file, ForgeProps* fp) {
      if (file == OBJECT_PROPS) {
        ASSERT_TRUE(forge_edit_float(fp, "SampleBossTank", "ReturnDuration", 2.0f));
        ASSERT_TRUE(forge_edit_float(fp, "SampleBossTank", r.key, r.value));
      }
    });
    until_play();
    AiManager* ai = g_game.play.world.ai;
    AiObject* tank = nullptr;
    ASSERT_TRUE(play(30.0f, [&] { return (tank = boss(BOSS_TANK)) != nullptr; }));
    int32_t blow = 0, visits = 0;
    bool struck = false;  // this visit's blow landed
    EXPECT_TRUE(play(
        120.0f,
        [&] {
          const bool attacking = tank->live && tank->phase == 0 && !tank->retreating &&
                                 std::fabs(tank->position.x) <= BLOCK_WALK_MAX_X;
          if (!attacking) {
            struck = false;
          } else if (!struck) {
            struck = true;
            visits++;
            ai_attack_sweep(ai, 0, tank->position, 1.0f, FORGE_SAMPLE_BOSS_TANK_HIT_POINTS / 3.0f, ++blow);
          }
          return ai_boss_defeated(ai) != 0;
        },
        0.1f))
        << visits << " visits";
    TearDown();
  }
}

}  // namespace
