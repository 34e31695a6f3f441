// The main road's end on the sample block: a monster punches the front building to rubble
// through its player input, and every damage event of the building is priced by the units'
// combat scoring from the template's "Scoring" set and reaches the flow director's scores.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "building/building.h"
#include "game/game.h"
#include "game/world_step.h"
#include "military/combat_scoring.h"
#include "military/units.h"
#include "tests/forge/forge_units.h"
#include "tests/monster/sample_block.h"
#include "world/flow_director.h"

namespace {

constexpr float STEP = 1.0f / 30.0f;
constexpr int SQUARE = 16;  // the punch button's input channel

struct Score {
  int points, total;
  std::string cue;  // the voice cue right before it, or ""
};

// The dispatcher's score lines of player 0, each with the cue line that came right before it.
std::vector<Score> score_lines(const std::string& out, bool* all_category_0) {
  std::vector<Score> scores;
  std::string cue;
  *all_category_0 = true;
  size_t at = 0;
  while (at < out.size()) {
    const size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? out.size() : end + 1;
    char name[32];
    if (std::sscanf(line.c_str(), "  army sound %31s", name) == 1) {
      cue = name;
      continue;
    }
    int points = 0, category = -1, total = 0;
    char who[32];
    if (std::sscanf(line.c_str(), "  score %d (category %d, %31[^)]), total %d", &points, &category, who, &total) != 4)
      continue;
    if (category != 0 || std::string(who) != "-" || line.find("monster") != std::string::npos) *all_category_0 = false;
    scores.push_back(Score{points, total, cue});
    cue.clear();
  }
  return scores;
}

struct ScoringRun : SampleBlockGame {};

TEST_F(ScoringRun, APunchedBuildingScoresByItsScoringSet) {
  World* w = &g_game.play.world;
  MonsterSlot* s = &g_game.play.slots[0];
  ASSERT_TRUE(w->units);
  ASSERT_TRUE(w->flow);
  const int k = front_building();
  Building* b = &w->scene.buildings[k];
  const DamageGrid* g = &b->grid;
  const int columns = g->front_columns;
  ASSERT_EQ(columns, 4);  // the sample tower
  s->x = g->box_min.x + 7.5f;
  s->y = g->box_min.y - 6.0f;
  s->heading = 0.0f;
  s->energy_state.energy = 80.0f;
  const int flow_before = flow_player_score(w->flow, 0, 0);

  setenv("GORVATH_TRACE", "1", 1);
  trace_reread();
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  int punches = 0;
  for (int frame = 0; frame < 30 * 240 && g->state != BUILDING_RUBBLE; frame++) {
    std::memset(s->input.pressed, 0, sizeof s->input.pressed);
    if (s->player.node == 0 && frame % 4 == 0) {
      s->input.pressed[SQUARE] = 1;
      punches++;
    }
    world_step(&g_game.play, STEP, 0.75f);
    s->x = g->box_min.x + 2.5f + 5.0f * (float)((punches + 1) % columns);
    s->y = g->box_min.y - 6.0f;
    s->heading = 0.0f;
  }
  for (int frame = 0; frame < 10; frame++) world_step(&g_game.play, STEP, 0.75f);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(g->state, BUILDING_RUBBLE) << punches << " punches";

  bool category_0 = false;
  const std::vector<Score> scores = score_lines(out, &category_0);
  ASSERT_GE(scores.size(), 3u) << out.substr(0, 3000);
  EXPECT_TRUE(category_0);

  // The sample's "Scoring": a window cell 10, 25 or 50; a storey run of Base 100 x 4 columns,
  // then 250 (cued "v_combo"), 500, 750...; the collapse last, with the bonus and "v_super"
  // when it follows a lost storey. (The window cells a lost storey breaks come right after it:
  // the first scores nothing and the next ends the run.)
  const ForgeScoring rules = forge_sample_scoring();
  int sum = 0, run = 0;
  bool storeys = false;
  for (size_t i = 0; i < scores.size(); i++) {
    const Score& sc = scores[i];
    sum += sc.points;
    EXPECT_EQ(sc.total, sum) << i;
    if (i + 1 == scores.size()) break;  // the collapse
    if (sc.points == (int)(*rules.floor_base) * columns) {
      EXPECT_EQ(run, 0) << i;
      run = (int)*rules.multi_base;
      storeys = true;
    } else if (run > 0 && sc.points == run) {
      EXPECT_EQ(sc.cue == "v_combo", run == (int)*rules.multi_base) << i;
      run += (int)*rules.multi_base;
    } else {
      EXPECT_TRUE(sc.points == rules.cell[1] || sc.points == rules.cell[2] || sc.points == rules.cell[3])
          << i << ": " << sc.points;
      run = 0;
    }
  }
  EXPECT_TRUE(storeys) << "no storey was lost before the collapse";
  const Score& collapse = scores.back();
  EXPECT_GE(collapse.points, (int)*rules.building_base * columns);
  if (collapse.cue == "v_super") {
    const int base = collapse.points - (int)*rules.floor_collapse;
    const int multi = collapse.points - (int)*rules.multi_collapse;
    EXPECT_TRUE(base >= 0 || multi >= 0);
  }

  // The flow director's total is their sum, and so are the units' own stats.
  EXPECT_EQ(flow_player_score(w->flow, 0, 0) - flow_before, sum);
  EXPECT_EQ((int)units_player_stats(w->units, 0)->points[0], sum);
}

}  // namespace
