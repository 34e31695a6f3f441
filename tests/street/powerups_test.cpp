// Released items: their step (sway, spin, age, fall, landing), taking and ending them, the item
// script functions with the monsters' own variants, and the events a take queues.
#include "tests/street/edibles_fixture.h"

#include "monster/health.h"
#include "monster/move_player.h"
#include "tests/forge/hostile_numbers.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float STEP = 1.0f / 30.0f;

// One item of that template in cell (0, 2, 1), released.
struct TakeWorld : EdiblesWorld {
  void release(const char* name) {
    edibles_set_cell_item(m, 0, 2, 1, name);
    damage(0, 2, 1, 2);
  }
};

ForgeItem star_item(const char* name = "Powerup_Star") {
  ForgeItem it;
  it.name = name;
  it.shape = "star";
  it.texts = {{"Effect", "glow"},           {"PickupFx", "sparkle"}, {"Reaction", "Eat"},
              {"Message", "Star power"},    {"PickupSound", "ding"}, {"MonsterFunction", "doBarf"},
              {"ExtraEffect", "flash"}};
  it.numbers = {{"Health", 25.0f}, {"Energy", 40.0f}, {"Points", 500.9f}, {"ShowBanner", 1.0f}, {"SpeedFactor", 1.5f}};
  it.message_colour = {40, 200, 511, 128};
  return it;
}

TEST(Powerups, AConsumingTakeQueuesEverythingTheItemGives) {
  TakeWorld w;
  w.item(star_item());
  w.open();
  w.load();
  w.release("Powerup_Star");
  w.events();
  EXPECT_EQ(powerup_take(w.m, 0, 2, 1, 2, nullptr, 1, "Punch_Side_R"), 1);
  const auto e = w.events();
  std::vector<int> kinds;
  for (const EdibleEvent& x : e) kinds.push_back(x.kind);
  // Its own effect stops, the pickup effect, reaction, speed factor, award, popup, message,
  // extra effect, monster function, then its end.
  EXPECT_EQ(kinds, (std::vector<int>{1, 0, 3, 4, 5, 6, 7, 0, 8, 10}));
  EXPECT_EQ(e[1].actor, -1);
  EXPECT_STREQ(e[1].name, "sparkle");
  EXPECT_STREQ(e[2].name, "React_Side_L_Eat");  // a side move
  EXPECT_EQ(e[2].monster, 2);
  EXPECT_FLOAT_EQ(e[3].value, 1.5f);
  EXPECT_FLOAT_EQ(e[3].values[0], 20.0f);
  EXPECT_EQ(e[4].category, 3);
  EXPECT_FLOAT_EQ(e[4].values[0], 25.0f);
  EXPECT_FLOAT_EQ(e[4].values[1], 40.0f);
  EXPECT_FLOAT_EQ(e[4].values[2], 500.0f);  // cut to a whole number
  EXPECT_NE(e[4].set.offset, 0u);
  EXPECT_FLOAT_EQ(e[5].value, 500.0f);
  EXPECT_FLOAT_EQ(e[5].values[3], 1.0f);
  EXPECT_STREQ(e[6].name, "Star power");
  EXPECT_STREQ(e[6].name2, "ding");
  EXPECT_FLOAT_EQ(e[6].value, 0.5f);
  // The colour: each number's low 8 bits over 255.
  EXPECT_FLOAT_EQ(e[6].values[0], 40.0f / 255.0f);
  EXPECT_FLOAT_EQ(e[6].values[2], 255.0f / 255.0f);
  EXPECT_FLOAT_EQ(e[6].values[3], 128.0f / 255.0f);
  // The extra effect stands 6 units in front of the item.
  EXPECT_FLOAT_EQ(e[7].position.y, 2.5f - 6.0f);
  EXPECT_STREQ(e[8].name, "doBarf");
  EXPECT_EQ(w.actor(0)->state, POWERUP_REMOVED);
  EXPECT_EQ(edibles_get_cell(w.m, 0)->type, -1);
  // Nothing is left to take.
  EXPECT_EQ(powerup_take(w.m, 0, 2, 1, 2, nullptr, 1, nullptr), 0);
}

TEST(Powerups, TakeItemCases) {
  struct Case {
    const char* what;
    const char* move;
    float show_banner, points;
    std::vector<float> colour;
    int centered, with_extent;
    const char* reaction;
    int popups;
    float red;
    float extra_x, extra_y, extra_z;
  } cases[] = {
      {"front reaction, banner with points", "Punch", 1, 40, {}, 0, 0, "React_Front_Eat", 1, 0.8627451f, 7.5f, -3.5f,
       12.0f},
      {"no move: front reaction", nullptr, 1, 40, {}, 0, 0, "React_Front_Eat", 1, 0.8627451f, 7.5f, -3.5f, 12.0f},
      {"ShowBanner with 0 points: no popup", "Side", 1, 0, {}, 0, 0, "React_Side_L_Eat", 0, 0.8627451f, 7.5f, -3.5f,
       12.0f},
      {"a two-element colour keeps the red", "x", 0, 10, {10, 20}, 0, 0, "React_Front_Eat", 0, 0.8627451f, 7.5f, -3.5f,
       12.0f},
      {"three elements replace it", "x", 0, 10, {10, 20, 30}, 0, 0, "React_Front_Eat", 0, 10.0f / 255.0f, 7.5f, -3.5f,
       12.0f},
      {"centred without the extent: 9.5 in front at 3.75", "x", 0, 10, {}, 1, 0, "React_Front_Eat", 0, 0.8627451f,
       7.5f, -7.0f, 3.75f},
      {"centred with the extent", "x", 0, 10, {}, 1, 1, "React_Front_Eat", 0, 0.8627451f, 17.5f, -7.0f, 9.75f},
  };
  for (const Case& c : cases) {
    TakeWorld w;
    w.with_extent = c.with_extent;
    ForgeItem it;
    it.name = "Powerup_Star";
    it.texts = {{"Reaction", "Eat"}, {"Message", "m"}, {"ExtraEffect", "flash"}};
    it.numbers = {{"ShowBanner", c.show_banner}, {"Points", c.points}, {"ExtraEffectCentered", (float)c.centered}};
    it.message_colour = c.colour;
    w.item(it);
    w.open();
    w.load();
    w.release("Powerup_Star");
    w.events();
    ASSERT_EQ(powerup_take(w.m, 0, 2, 1, 0, nullptr, 1, c.move), 1) << c.what;
    const auto e = w.events();
    ASSERT_TRUE(first_of(e, EDIBLE_EVENT_REACTION)) << c.what;
    EXPECT_STREQ(first_of(e, EDIBLE_EVENT_REACTION)->name, c.reaction) << c.what;
    EXPECT_EQ(count_kind(e, EDIBLE_EVENT_SCORE_POPUP), c.popups) << c.what;
    EXPECT_FLOAT_EQ(first_of(e, EDIBLE_EVENT_MESSAGE)->values[0], c.red) << c.what;
    const EdibleEvent* extra = nullptr;
    for (const EdibleEvent& x : e)
      if (x.kind == EDIBLE_EVENT_EFFECT_START && x.name && std::strcmp(x.name, "flash") == 0) extra = &x;
    ASSERT_TRUE(extra) << c.what;
    EXPECT_FLOAT_EQ(extra->position.x, c.extra_x) << c.what;
    EXPECT_FLOAT_EQ(extra->position.y, c.extra_y) << c.what;
    EXPECT_FLOAT_EQ(extra->position.z, c.extra_z) << c.what;
  }
}

// An item whose set names none of its numbers gives nothing: every missing number reads 0.
TEST(Powerups, AnItemWithoutNumbersGivesNothing) {
  TakeWorld w;
  ForgeItem it;
  it.name = "Powerup_Bare";
  it.texts = {{"Reaction", "Eat"}, {"ExtraEffect", "flash"}};
  w.item(it);
  w.open();
  w.load();
  w.release("Powerup_Bare");
  w.events();
  ASSERT_EQ(powerup_take(w.m, 0, 2, 1, 0, nullptr, 1, "Punch"), 1);
  const auto e = w.events();
  const EdibleEvent* award = first_of(e, EDIBLE_EVENT_AWARD);
  ASSERT_TRUE(award);
  EXPECT_EQ(award->values[0], 0.0f);
  EXPECT_EQ(award->values[1], 0.0f);
  EXPECT_EQ(award->values[2], 0.0f);
  EXPECT_FALSE(first_of(e, EDIBLE_EVENT_SPEED_FACTOR));
  EXPECT_FALSE(first_of(e, EDIBLE_EVENT_SCORE_POPUP));
  const EdibleEvent* extra = first_of(e, EDIBLE_EVENT_EFFECT_START);
  ASSERT_TRUE(extra);
  EXPECT_FLOAT_EQ(extra->position.y, 2.5f - 6.0f) << "not centred";
}

// Every queued reaction keeps its own name until it is drained, however many came before.
TEST(Powerups, TwelveReactionsInOneStepKeepTheirNames) {
  TakeWorld w;
  w.start({"Powerup_Star"}, {{"Reaction", "Eat"}});
  for (int k = 0; k < 12; k++) {
    edibles_set_cell_item(w.m, 0, 1 + k / 4, k % 4, "Powerup_Star");
    w.damage(0, 1 + k / 4, k % 4, 2);
  }
  for (int k = 0; k < 12; k++) powerup_take(w.m, 0, 1 + k / 4, k % 4, k % 4, nullptr, 1, k % 2 ? "Side" : "Front");
  std::vector<EdibleEvent> out(EDIBLE_MAX_EVENTS);
  // Drained in two batches: the names of the first still read right after the second came out.
  const int n = edibles_pop_events(w.m, out.data(), 10);
  const int m = edibles_pop_events(w.m, out.data() + n, EDIBLE_MAX_EVENTS - n);
  int reactions = 0;
  for (int i = 0; i < n + m; i++) {
    if (out[(size_t)i].kind != EDIBLE_EVENT_REACTION) continue;
    EXPECT_STREQ(out[(size_t)i].name, reactions % 2 ? "React_Side_L_Eat" : "React_Front_Eat") << reactions;
    reactions++;
  }
  EXPECT_EQ(reactions, 12);
}

TEST(Powerups, ScriptFunctionAnswers) {
  struct Case {
    const char* what;
    const char* cell_item;  // null: the cell holds nothing
    int level;              // the window's level when asked
    int occupied;
    int building;
    const char* function;
    int answer;
  } cases[] = {
      {"an exposed item can be grabbed", "Powerup_Star", 2, 0, 0, "Zib::canGrabPowerup", 1},
      {"and not punched", "Powerup_Star", 2, 0, 0, "Zib::canDoPunch", 0},
      {"a hazard is punched", "Hazard_Fire", 2, 0, 0, "Zib::canDoPunch", 1},
      {"and not grabbed", "Hazard_Fire", 2, 0, 0, "Zib::canGrabPowerup", 0},
      {"an occupied window: no grab", "Powerup_Star", 2, 1, 0, "Zib::canGrabPowerup", 0},
      {"an occupied window: no punch", "Powerup_Star", 2, 1, 0, "Zib::canDoPunch", 0},
      {"an empty window is punched", nullptr, 0, 0, 0, "Zib::canDoPunch", 1},
      {"no window in reach is punched", nullptr, 0, 0, -1, "canDoPunch", 1},
      {"a shut window hides its item", "Powerup_Star", 1, 0, 0, "Zib::canGrabPowerup", 0},
      {"an unknown function", "Powerup_Star", 2, 0, 0, "Zib::doSomething", -1},
      {"a hazard is checked", "Hazard_Fire", 2, 0, 0, "Zib::CHECKFORHAZARD", 1},
      {"an item is no hazard", "Powerup_Star", 2, 0, 0, "Zib::checkForHazard", 0},
      {"an occupied window takes nothing", "Powerup_Star", 2, 1, 0, "Zib::doGrabPowerup", 0},
      {"no building takes nothing", "Powerup_Star", 2, 0, -1, "Zib::doGrabPowerup", 0},
      {"grabbed", "Powerup_Star", 2, 0, 0, "Zib::doGrabPowerup", 1},
  };
  for (const Case& c : cases) {
    TakeWorld w;
    w.start({"Powerup_Star", "Hazard_Fire"});
    if (c.cell_item) w.release(c.cell_item);
    w.levels[{0, 2, 1}] = c.level;
    EXPECT_EQ(powerup_script_call(w.m, c.function, c.building, 2, 1, c.occupied, 0, nullptr), c.answer) << c.what;
  }
  EdiblesWorld w;
  w.open();
  EXPECT_EQ(powerup_script_call(w.m, nullptr, 0, 2, 1, 0, 0, nullptr), -1);
}

// The monsters' own items: taken in place of the generic one, names compared ignoring case.
TEST(Powerups, VariantsOfTheMonsters) {
  struct Case {
    const char* what;
    const char* call;
    const char* item;
    float health;  // of the award: the variant's 99, the item's 1
    int award;
  } cases[] = {
      {"Bruntle's banana", "Bruntle::doGrabPowerup", "Powerup_Banana", 99, 1},
      {"in other letter cases", "BRUNTLE::dograbpowerup", "POWERUP_BANANA", 99, 1},
      {"another monster takes the item", "Quab::doGrabPowerup", "Powerup_Banana", 1, 1},
      {"no monster name", "doGrabPowerup", "Powerup_Banana", 1, 1},
      {"destroy never uses the table and gives nothing", "Bruntle::destroyPowerup", "Powerup_Banana", 0, 0},
  };
  for (const Case& c : cases) {
    TakeWorld w;
    ForgeItem banana;
    banana.name = "Powerup_Banana";
    banana.numbers = {{"Health", 1.0f}};
    w.item(banana);
    ForgeItem own;
    own.name = "Powerup_Bruntle_Banana";
    own.numbers = {{"Health", 99.0f}};
    w.item(own);
    w.open();
    w.load();
    w.release(c.item);
    w.events();
    EXPECT_EQ(powerup_script_call(w.m, c.call, 0, 2, 1, 0, 1, nullptr), 1) << c.what;
    const auto e = w.events();
    const EdibleEvent* award = first_of(e, EDIBLE_EVENT_AWARD);
    ASSERT_EQ(award != nullptr, c.award == 1) << c.what;
    if (award) {
      EXPECT_FLOAT_EQ(award->values[0], c.health) << c.what;
    }
  }
  EXPECT_STREQ(powerup_variant_find("hollet", "CheckForHazard", "hazard_shock"), "Hazard_Hollet_Shock");
  EXPECT_STREQ(powerup_variant_find("Ombra", "checkForHazard", "Hazard_BrokenPipe"), "Hazard_Skerrow_BrokenPipe");
  EXPECT_EQ(powerup_variant_find("Bruntle", nullptr, "Powerup_Banana"), nullptr);
  EXPECT_EQ(powerup_variant_find("Bruntle", "doGrabPowerup", nullptr), nullptr);
  EXPECT_EQ(powerup_variant_find("Bruntle", "destroyPowerup", "Powerup_Banana"), nullptr);
}

TEST(Powerups, DestroyEndsTheItemHalfASecondLater) {
  TakeWorld w;
  w.item(star_item());
  w.open();
  w.load();
  w.release("Powerup_Star");
  w.events();
  EXPECT_EQ(powerup_script_call(w.m, "Zib::destroyPowerup", 0, 2, 1, 0, 0, nullptr), 1);
  const auto taken = w.events();
  EXPECT_EQ(count_kind(taken, EDIBLE_EVENT_AWARD), 0);
  EXPECT_EQ(w.actor(0)->state, POWERUP_TAKEN);
  for (int k = 0; k < 14; k++) powerup_update(w.m, STEP);
  EXPECT_EQ(w.actor(0)->state, POWERUP_TAKEN);
  for (int k = 0; k < 2; k++) powerup_update(w.m, STEP);
  EXPECT_EQ(w.actor(0)->state, POWERUP_REMOVED);
  EXPECT_EQ(count_kind(w.events(), EDIBLE_EVENT_REMOVED), 1);
  EXPECT_EQ(powerup_take(w.m, 0, 2, 1, 0, nullptr, 1, nullptr), 0);
}

TEST(Powerups, DurationSwayAndSpin) {
  TakeWorld w;
  ForgeItem it = star_item();
  it.duration = 3.0f;
  it.numbers.push_back({"Rotate", 1.0f});
  w.item(it);
  w.open();
  w.load();
  w.release("Powerup_Star");
  w.events();
  // While the building sways the item follows it, 1.5 above the storey's base.
  w.swaying = 1;
  w.sway = 0.5f;
  powerup_update(w.m, 0.5f);
  EXPECT_FLOAT_EQ(w.actor(0)->position.x, 8.0f);
  EXPECT_FLOAT_EQ(w.actor(0)->position.z, 13.5f);
  EXPECT_NEAR(w.actor(0)->yaw, 0.5f * 3.1415927f, 1e-5f);
  EXPECT_FLOAT_EQ(w.actor(0)->world.m[12], 8.0f);
  for (int k = 0; k < 4; k++) powerup_update(w.m, 0.5f);
  EXPECT_NEAR(w.actor(0)->yaw, std::fmod(2.5f * 3.1415927f, 6.2831855f), 1e-4f);
  EXPECT_EQ(w.actor(0)->state, POWERUP_IN_WINDOW);  // 2.5 s
  powerup_update(w.m, 0.5f);
  EXPECT_EQ(w.actor(0)->state, POWERUP_REMOVED);  // 3 s after its window broke
  const auto e = w.events();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].kind, EDIBLE_EVENT_EFFECT_STOP);
  EXPECT_EQ(e[1].kind, EDIBLE_EVENT_REMOVED);
}

// A cryotube's window breaks: it is knocked out at once, tumbles and falls to the street along
// its path at 20 units a second, lands and is gone.
TEST(Powerups, TheCryotubeIsKnockedOutTumblesAndLands) {
  TakeWorld w;
  ForgeItem tube;
  tube.name = "Edible_Cryotube";
  tube.script = "Cryotube.bsf";
  tube.texts = {{"Sound", "hiss"}, {"HitGroundFx", "dust"}, {"HitGroundSound", "thud"}, {"PickupFx", "crack"}};
  w.item(tube);
  w.open();
  w.load();
  edibles_place_cryotube(w.m, 0, 2, 1);
  w.damage(0, 2, 1, 2);
  const PowerupActor* a = w.actor(0);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->is_cryotube, 1);
  EXPECT_EQ(a->state, POWERUP_FALLING);
  EXPECT_EQ(edibles_get_cell(w.m, 0)->type, -1);
  auto e = w.events();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].kind, EDIBLE_EVENT_SOUND);  // the release
  EXPECT_EQ(e[1].kind, EDIBLE_EVENT_EFFECT_START);  // knocked out, no monster: no award
  EXPECT_EQ(e[1].actor, -1);
  EXPECT_FLOAT_EQ(a->path[1].y, 2.5f - 5.0f);
  EXPECT_FLOAT_EQ(a->path[2].y, 2.5f - 10.0f);
  EXPECT_FLOAT_EQ(a->path[2].z, 1.0f);
  // The tumble: 15 degrees a 24th of a second.
  powerup_update(w.m, 1.0f / 24.0f);
  EXPECT_FLOAT_EQ(a->pitch, 0.0f);
  powerup_update(w.m, 1.0f / 24.0f);
  EXPECT_NEAR(a->pitch, 0.2617994f, 1e-6f);
  // 5 units out in 0.25 s, then the drop of about 12.1 units to the street.
  float t = 2.0f / 24.0f;
  int steps = 0;
  while (a->state != POWERUP_REMOVED && steps < 200) {
    powerup_update(w.m, 1.0f / 240.0f);
    t += 1.0f / 240.0f;
    steps++;
  }
  const float path = 5.0f + std::sqrt(25.0f + 11.0f * 11.0f);
  EXPECT_NEAR(t, path / 20.0f, 0.02f);
  EXPECT_FLOAT_EQ(a->position.z, 1.0f);
  e = w.events();
  std::vector<int> kinds;
  for (const EdibleEvent& x : e) kinds.push_back(x.kind);
  EXPECT_EQ(kinds, (std::vector<int>{0, 2, 9, 10}));
  EXPECT_STREQ(e[2].name, "Edible_Cryotube");
}

TEST(Powerups, AMonsterTakingTheCryotubeKnocksItOutWithAnAward) {
  TakeWorld w;
  ForgeItem tube;
  tube.name = "Sample_Cryotube";  // not the block's cryotube type: it stays in its window
  tube.script = "Cryotube.bsf";
  tube.numbers = {{"Points", 70.0f}};
  w.item(tube);
  w.open();
  w.load();
  w.release("Sample_Cryotube");
  EXPECT_EQ(w.actor(0)->state, POWERUP_IN_WINDOW);
  w.events();
  EXPECT_EQ(powerup_take(w.m, 0, 2, 1, 3, nullptr, 1, nullptr), 1);
  EXPECT_EQ(w.actor(0)->state, POWERUP_FALLING);
  const auto e = w.events();
  const EdibleEvent* award = first_of(e, EDIBLE_EVENT_AWARD);
  ASSERT_TRUE(award);
  EXPECT_EQ(award->category, 0);
  EXPECT_EQ(award->monster, 3);
  EXPECT_FLOAT_EQ(award->values[2], 70.0f);
  EXPECT_EQ(powerup_take(w.m, 0, 2, 1, 3, nullptr, 1, nullptr), 0);  // falling: nothing to take
}

TEST(Powerups, CellQueries) {
  TakeWorld w;
  w.start({"Powerup_Star", "Hazard_Fire"});
  edibles_set_cell_item(w.m, 0, 2, 1, "Powerup_Star");
  edibles_set_cell_item(w.m, 0, 4, 2, "Powerup_Star");
  // Still hidden: nothing released yet.
  EXPECT_EQ(powerup_cell_has_item(w.m, 0, 2, 1), 0);
  EXPECT_EQ(powerup_cell_class(w.m, 0, 2, 1), 0);
  EXPECT_EQ(powerup_cell_item_name(w.m, 0, 2, 1), nullptr);
  // The storey above is lost: the item is let out behind its own unbroken window.
  powerup_on_cell_destroyed(w.m, 0, 5, 4, 6);
  ASSERT_GE(w.m->cells[edibles_find_cell(w.m, 0, 4, 2)].actor, 0);
  EXPECT_EQ(powerup_cell_has_item(w.m, 0, 4, 2), 1);
  EXPECT_EQ(powerup_cell_class(w.m, 0, 4, 2), 0);
  w.damage(0, 4, 2, 2);
  EXPECT_EQ(powerup_cell_has_item(w.m, 0, 4, 2), 0);
  w.damage(0, 2, 1, 2);
  EXPECT_EQ(powerup_cell_has_item(w.m, 0, 2, 1), 0);
  EXPECT_EQ(powerup_cell_class(w.m, 0, 2, 1), 2);
  EXPECT_STREQ(powerup_cell_item_name(w.m, 0, 2, 1), "Powerup_Star");
  edibles_set_cell_item(w.m, 0, 3, 1, "Hazard_Fire");
  w.damage(0, 3, 1, 3);
  EXPECT_EQ(powerup_cell_class(w.m, 0, 3, 1), 3);
  EXPECT_EQ(powerup_cell_has_item(w.m, 0, 5, 1), 0);  // no such cell in the table
}

}  // namespace

namespace {

// A power-up's "SpeedFactor", "Health", "Energy" and "Points" that are no number, negative or far
// too large are held where they are read: the award's gains stay within a whole number's range,
// and the taker's moves, played at the factor for its 20 seconds and then at the normal speed,
// still come to their ends.
TEST(Powerups, AHostileSpeedFactorLeavesMovesThatEnd) {
  for (float factor : HOSTILE_FLOATS) {
    SCOPED_TRACE(factor);
    TakeWorld w;
    ForgeItem it = star_item();
    for (auto& n : it.numbers)
      if (n.first != "ShowBanner") n.second = factor;
    w.item(it);
    w.open();
    w.load();
    w.release("Powerup_Star");
    w.events();
    ASSERT_EQ(powerup_take(w.m, 0, 2, 1, 0, nullptr, 1, "Punch"), 1);
    EnergyRecord energy;
    monster_energy_init(&energy);
    const auto taken = w.events();
    // The award's gains and points are held too (no number is none).
    const EdibleEvent* award = first_of(taken, EDIBLE_EVENT_AWARD);
    ASSERT_NE(award, nullptr);
    for (float gain : {award->values[0], award->values[1], award->values[2]})
      EXPECT_TRUE(std::fabs(gain) <= (float)WHOLE_DATA_MAX) << gain;
    if (std::isnan(factor)) {
      EXPECT_EQ(award->values[0], 0.0f);
    }
    if (const EdibleEvent* e = first_of(taken, EDIBLE_EVENT_SPEED_FACTOR)) {
      EXPECT_GE(e->value, 0.0f);
      EXPECT_LE(e->value, 10.0f);
      monster_energy_set_pair(&energy, e->value, e->values[0]);
    }
    // A one-second move that loops: its time comes back round once it has ended.
    MoveGraphNode node{};
    node.duration = 1.0f;
    node.rate = 1.0f;
    MoveGraph graph{};
    graph.nodes = &node;
    graph.node_count = 1;
    MoveGraphPlayer player{};
    InputChannels channels{};
    mgraph_init(&player, &graph, 0);
    bool ended = false;
    for (int k = 0; k < 30 * 25 && !ended; k++) {
      const float before = player.time;
      mgraph_update(&player, &channels, energy.multiplier * STEP, nullptr, nullptr);
      monster_rage_update(&energy, STEP, 100.0f);
      ended = player.time < before;
    }
    EXPECT_TRUE(ended);
    mgraph_free(&player);
  }
}

}  // namespace
