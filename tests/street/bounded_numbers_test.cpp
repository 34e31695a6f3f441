// Counts and points of the street data are read bounded where they enter: a balloon's, a train's
// and a rail car's counts at the lowest int counted down, and an eaten person's points beyond
// any int, which the monster turns into a whole number, all stay within the game's range (run
// under the sanitizers: each case failed with the reading it replaces).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>

#include "tests/street/parade_fixture.h"
#include "tests/street/people_fixture.h"
#include "tests/street/rail_fixture.h"

namespace {

// The elevated controller's first train in lane A, its chain count read as given.
void elevated_train(float chained) {
  RailFixture f;
  f.set_number("ElevatedController", "NumChainedTrain", chained);
  f.open();
  RailObject* c = f.spawn("ElevatedController");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->int_a, -WHOLE_DATA_MAX);
  c->float_a = -1.0f;
  c->float_b = 100.0f;
  rail_elevated_controller_think(f.rail, c);
  EXPECT_EQ(c->lane_counts[0], 1);  // a train of one car
}

// A car of the elevated train whose hit points are read as given, damaged along its chain.
void damaged_car(float hit_points) {
  RailFixture f;
  f.set_number("ElevatedSlowCar", "HitPoints", hit_points);
  f.open();
  RailObject* car = f.spawn("ElevatedSlowCar");
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(car->int_a, -WHOLE_DATA_MAX);
  rail_chain_damage(f.rail, car);
  EXPECT_EQ(car->int_a, -WHOLE_DATA_MAX - 1);
}

TEST(StreetBoundedNumbers, HostileNumbersOfTheDataStayWithinTheGamesRange) {
  const struct {
    const char* what;
    std::function<void()> run;
  } cases[] = {
      {"a balloon of minus infinity hit points, struck",
       [] {
         ParadeWorld w;
         ForgeParadeTemplate b = parade_template("Balloon", "ParadeBalloon.bsf");
         b.numbers = {{"HitPoints", -INFINITY}, {"CollisionRadius", 2.0f}};
         forge_parade_template(&w.fp, b);
         w.row("ObjectInstance|", "B1", "Balloon", {0, 0, 10});
         w.open();
         w.monster(5, 0, 0);
         w.update(1.0f / 30.0f);
         ASSERT_NE(w.object(0), nullptr);
         EXPECT_EQ(w.object(0)->hit_points, -WHOLE_DATA_MAX);
         const Vec3 fist = w.object(0)->position;
         EXPECT_EQ(parade_apply_blow(w.m, 0, &fist, 1.0f, 7), 1);
         EXPECT_EQ(w.object(0)->hit_points, -WHOLE_DATA_MAX - 1);  // knocked away, never popped
       }},
      {"an elevated train chaining minus infinity cars", [] { elevated_train(-INFINITY); }},
      {"an elevated car of minus 1e30 hit points, damaged", [] { damaged_car(-1e30f); }},
      {"an eaten person worth 1e30 points",
       [] {
         PeopleWorld w;
         ForgePerson statue = forge_person_of_kind(FORGE_PERSON_STATIONARY, "Statue");
         for (auto& n : statue.numbers)
           if (n.first == "Points") n.second = 1e30f;
         forge_person(&w.fp, statue);
         w.open();
         const int i = w.spawn("Statue", 0, 5);
         ASSERT_GE(i, 0);
         people_pick_up(w.people, i, 0.1f);
         const EatResult r = people_eat(w.people, i, 0);
         EXPECT_EQ(r.points, (float)WHOLE_DATA_MAX);  // a whole number the monster may count
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.run();
  }
}

}  // namespace
