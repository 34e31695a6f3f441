// Points from the data reach the dispatchers as the modules' float event values, which may lie
// outside the whole numbers' range or be no number at all: the HUD's score popups and the
// challenge counts take the nearest whole number (0 for no number), from the units', the
// edibles', the parade's and the traffic's events alike.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "game/street_events.h"
#include "game/traffic_dispatch.h"
#include "game/unit_dispatch.h"
#include "hud/hud.h"
#include "hud/hud_popups.h"
#include "military/unit_events.h"
#include "military/units.h"
#include "street/edibles.h"
#include "street/parade.h"
#include "street/vehicle_events.h"
#include "tests/monster/sample_block.h"
#include "world/challenge.h"

namespace {

struct EventValues : SampleBlockGame {
  void SetUp() override { load(2, 0, true); }
};

TEST_F(EventValues, PointsOutsideTheWholeNumbersTakeTheNearest) {
  Game* g = &g_game.play;
  World* w = &g->world;
  ASSERT_TRUE(w->main_hud);
  ASSERT_TRUE(w->units);
  const HudRecord* hud = w->main_hud;
  // A challenge goal that counts the points scored.
  Challenge* challenge = &w->challenge;
  challenge->goal_count = 1;
  challenge->goals[0] = ChallengeGoal{};
  challenge->goals[0].names[0] = "Score";
  challenge->goals[0].name_count = 1;
  challenge->goals[0].required = 1000;
  struct Case {
    float value;
    const char* shown;  // the popup's text
    int32_t counted;    // the challenge's count
  };
  const Case cases[] = {{250.0f, "250", 250},
                        {1e30f, "99999999", INT32_MAX},
                        {-1e30f, "-2147483648", INT32_MIN},
                        {NAN, "0", 0}};
  for (const Case& c : cases) {
    // A unit's score popup.
    UnitEvent u{};
    u.kind = UNIT_EVENT_SCORE_POPUP;
    u.id = u.unit = u.shot = u.node = -1;
    u.value = c.value;
    *unit_event_push(&w->units->events, u.kind) = u;
    game_units_drain(g, 0.0f);
    ASSERT_GT(hud->popup_count, 0);
    EXPECT_STREQ(hud->popups[hud->popup_count - 1].text, c.shown) << "a unit's, " << c.value;
    // An edible's.
    EdibleEvent e{};
    e.kind = EDIBLE_EVENT_SCORE_POPUP;
    e.serial = e.actor = -1;
    e.value = c.value;
    game_handle_edible_event(g, &e);
    EXPECT_STREQ(hud->popups[hud->popup_count - 1].text, c.shown) << "an edible's, " << c.value;
    // A parade object's award without the units, and a vehicle's award, count for the challenge.
    ParadeEvent p{};
    p.kind = PARADE_EVENT_AWARD;
    p.object = 0;
    p.name = "SampleBalloon";
    p.value = c.value;
    Units* units = w->units;
    w->units = nullptr;
    challenge->goals[0].progress = 0;
    game_handle_parade_event(g, &p);
    w->units = units;
    EXPECT_EQ(challenge->goals[0].progress, c.counted) << "a parade object's, " << c.value;
    VehicleEvent v{};
    v.name = "SampleCar";
    v.value = c.value;
    challenge->goals[0].progress = 0;
    game_vehicle_award(g, &g->slots[0], &v);
    EXPECT_EQ(challenge->goals[0].progress, c.counted) << "a vehicle's, " << c.value;
  }
}

}  // namespace
