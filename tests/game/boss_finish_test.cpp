// A boss finish test whose signal nothing of the block can send: the world's report to the flow
// director says whether a boss in play, or one a rule of the block can still make, sends the
// signal when beaten (the sample's boss tank does not, its completion call names another city;
// one whose call names it does), and a block whose finish test waits on such a signal ends
// once its buildings are down.
#include "game/event_dispatch.h"
#include "game/world_step.h"
#include "tests/forge/forge_props_edit.h"
#include "tests/monster/sample_block.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char* const CITY_PROPS = "Chicago_Props.bdp";
const char* const BOSS_TEST = "Paris::isBossBlockFinished";

struct BossFinish : SampleBlockGameOnDemand {
  void load_block(int block, const ForgePropsEdit& edit) {
    ForgeSampleCityExtras extras;
    extras.edit_props = edit;
    loaded = true;
    load(1, 0, false, extras, block);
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

}  // namespace
