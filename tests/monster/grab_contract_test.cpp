// The grab contract across the modules built so far (people, military units, the parade, traffic,
// rail and street objects): the search asks them in order with the reach the earlier ones left, a
// later module wins a tie, the street objects win outright within that reach, the reach itself
// counts and the side of the monster does not, and a filled hold slot grabs nothing; the release
// lets go of one slot at a time in its order, a slot without its module too.
#include "military/units.h"
#include "monster/attacks.h"
#include "monster/monster_slot.h"
#include "tests/military/units_fixture.h"
#include "tests/street/parade_fixture.h"
#include "tests/street/people_fixture.h"
#include "tests/street/rail_fixture.h"
#include "tests/street/street_fixture.h"
#include "tests/street/traffic_fixture.h"
#include "world/world.h"

#include <cmath>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

struct At {
  float x, y;
  bool given() const { return x != 0.0f || y != 0.0f; }
};

// A monster at the origin facing +y, its hand at its feet (no model), with the six modules; the
// parade's one food cart, when given, stands where the block places it.
struct ContractGame {
  PeopleWorld people;
  UnitsFixture units;
  ParadeWorld parade;
  TrafficWorld traffic;
  RailFixture rail;
  StreetWorld street;
  World* world = (World*)calloc(1, sizeof(World));
  std::unique_ptr<MonsterSlot> slot{new MonsterSlot{}};
  explicit ContractGame(At cart = {}) {
    forge_parade_template(&parade.fp, parade_template("Cart", "groundcart.bsf"));
    if (cart.given()) parade.row("ObjectInstance|", "C1", "Cart", {cart.x, cart.y, 0});
    parade.open();
    forge_person(&people.fp, forge_person_of_kind(FORGE_PERSON_WALKER, "Walker"));
    people.open();
    units.open();
    traffic.car("Car");
    traffic.open();
    rail.open();
    street.add(FORGE_STREET_PLAIN, "Prop");
    street.open();
    world->scene.people = people.people;
    world->units = units.units;
    world->parade = parade.m;
    world->traffic = traffic.traffic;
    world->rail = rail.rail;
    world->street_objects = street.m;
    world->player_count = 1;
    MonsterSlot* s = slot.get();
    s->set_up = 1;
    s->scale = 1.0f;
    s->health = 100.0f;
    for (int& h : s->holds) h = -1;
    s->holds[HOLD_REQUESTED_NODE] = 0;
    monster_actions_reset(s);
  }
  ~ContractGame() {
    world->scene.people = nullptr;
    world->units = nullptr;
    world->parade = nullptr;
    world->traffic = nullptr;
    world->rail = nullptr;
    world->street_objects = nullptr;
    free(world);
  }
};

// A cable car (a rail car that can be picked up) standing at (x, y, 0): its index.
int place_cable_car(ContractGame* g, At at) {
  RailObject* o = g->rail.spawn("CableCar");
  if (!o) return -1;
  o->position = vec3(at.x, at.y, 0.0f);
  return (int)(o - g->rail.rail->objects);
}

TEST(GrabContract, TheSearchAsksEachModuleWithTheReachLeftAndTheStreetObjectsLast) {
  struct Case {
    const char* what;
    At person, unit, prop;
    int filled;    // a hold slot filled before, -1 none
    int winner;    // the hold slot that takes it, -1 none
    At car;
    At cart = {};
    At rail = {};
  } cases[] = {
      {"equal distances: the unit after the person", {0, 8}, {0, 8}, {}, -1, HOLD_UNIT, {}},
      {"equal distances: the street object after the unit", {}, {0, 8}, {0, 8}, -1, HOLD_STREET, {}},
      {"equal distances: the street object after the person", {0, 8}, {}, {0, 8}, -1, HOLD_STREET, {}},
      {"a nearer person beats a farther unit", {0, 5}, {0, 8}, {}, -1, HOLD_PERSON, {}},
      {"a street object within the person's distance wins", {0, 5}, {}, {3, 4}, -1, HOLD_STREET, {}},
      {"one beyond it is not found", {0, 5}, {}, {0, 5.5f}, -1, HOLD_PERSON, {}},
      {"a street object within the unit's distance beats both", {0, 9}, {0, 8}, {0, 7.9f}, -1, HOLD_STREET, {}},
      {"a street object exactly at the reach", {}, {}, {0, 15}, -1, HOLD_STREET, {}},
      {"one just beyond the reach", {}, {}, {0, 15.01f}, -1, -1, {}},
      {"one exactly beside the monster", {}, {}, {14, 0}, -1, -1, {}},
      {"a unit exactly at the reach", {}, {0, 15}, {}, -1, HOLD_UNIT, {}},
      {"a filled slot grabs nothing", {0, 5}, {0, 6}, {0, 7}, HOLD_VEHICLE, -1, {}},
      {"equal distances: the vehicle after the unit", {}, {0, 8}, {}, -1, HOLD_VEHICLE, {0, 8}},
      {"equal distances: the street object after the vehicle", {}, {}, {0, 8}, -1, HOLD_STREET, {0, 8}},
      {"a nearer unit beats a farther vehicle", {}, {0, 6}, {}, -1, HOLD_UNIT, {0, 9}},
      {"a street object within the vehicle's distance wins", {0, 9}, {}, {2, 6}, -1, HOLD_STREET, {0, 7}},
      {"a vehicle exactly at the reach", {}, {}, {}, -1, HOLD_VEHICLE, {0, 15}},
      {"a vehicle exactly beside the monster", {}, {}, {}, -1, -1, {14, 0}},
      {"equal distances: the parade object after the unit", {}, {0, 8}, {}, -1, HOLD_PARADE, {}, {0, 8}},
      {"equal distances: the vehicle after the parade object", {}, {}, {}, -1, HOLD_VEHICLE, {0, 8}, {0, 8}},
      {"a nearer parade object beats a farther vehicle", {}, {}, {}, -1, HOLD_PARADE, {0, 9}, {0, 6}},
      {"a nearer person beats a farther parade object", {0, 5}, {}, {}, -1, HOLD_PERSON, {}, {0, 6}},
      {"a street object within the parade object's distance wins", {}, {}, {2, 6}, -1, HOLD_STREET, {}, {0, 7}},
      {"a parade object exactly at the reach", {}, {}, {}, -1, HOLD_PARADE, {}, {0, 15}},
      {"a parade object just beyond it", {}, {}, {}, -1, -1, {}, {0, 15.01f}},
      {"equal distances: the rail car after the vehicle", {}, {}, {}, -1, HOLD_RAIL_CAR, {0, 8}, {}, {0, 8}},
      {"equal distances: the street object after the rail car", {}, {}, {0, 8}, -1, HOLD_STREET, {}, {}, {0, 8}},
      {"a nearer vehicle beats a farther rail car", {}, {}, {}, -1, HOLD_VEHICLE, {0, 6}, {}, {0, 9}},
      {"a nearer parade object beats a farther rail car", {}, {}, {}, -1, HOLD_PARADE, {}, {0, 6}, {0, 9}},
      {"a rail car within the unit's distance wins", {}, {0, 8}, {}, -1, HOLD_RAIL_CAR, {}, {}, {0, 7.9f}},
      {"a rail car exactly at the reach", {}, {}, {}, -1, HOLD_RAIL_CAR, {}, {}, {0, 15}},
      {"a rail car exactly beside the monster", {}, {}, {}, -1, -1, {}, {}, {14, 0}},
      {"a filled rail slot grabs nothing", {0, 5}, {}, {}, HOLD_RAIL_CAR, -1, {}, {}, {0, 6}},
      {"a filled street slot grabs nothing", {0, 5}, {}, {0, 6}, HOLD_STREET, -1, {}, {}, {}},
  };
  for (const Case& c : cases) {
    ContractGame g(c.cart);
    int person = -1, unit = -1, prop = -1;
    if (c.person.given()) person = g.people.spawn("Walker", c.person.x, c.person.y);
    if (c.unit.given()) {
      unit = g.units.place("Tank", c.unit.x, c.unit.y, 0.0f);
      ASSERT_GE(unit, 0) << c.what;
      g.units.unit(unit)->flags |= Pickupable;
    }
    if (c.prop.given()) prop = g.street.spawn("Prop", c.prop.x, c.prop.y, 0.0f);
    const int car = c.car.given() ? g.traffic.spawn("Car", c.car.x, c.car.y) : -1;
    ASSERT_EQ(car >= 0, c.car.given()) << c.what;
    const int rail = c.rail.given() ? place_cable_car(&g, c.rail) : -1;
    ASSERT_EQ(rail >= 0, c.rail.given()) << c.what;
    MonsterSlot* s = g.slot.get();
    if (c.filled >= 0) s->holds[c.filled] = 3;
    monster_grab(s, g.world);
    const int cart = c.cart.given() ? 0 : -1;
    ASSERT_EQ(parade_count(g.parade.m), c.cart.given() ? 1 : 0) << c.what;
    const int expected[] = {person, unit, prop, car, cart, rail};
    const int slots[] = {HOLD_PERSON, HOLD_UNIT, HOLD_STREET, HOLD_VEHICLE, HOLD_PARADE, HOLD_RAIL_CAR};
    for (int k = 0; k < 6; k++) {
      if (slots[k] == c.filled) continue;
      EXPECT_EQ(s->holds[slots[k]], slots[k] == c.winner ? expected[k] : -1) << c.what << ", slot " << slots[k];
    }
    if (c.winner == HOLD_STREET) {
      EXPECT_NE(g.street.get(prop)->flags & BeingHeld, 0u) << c.what;
      EXPECT_FLOAT_EQ(g.street.get(prop)->hold.duration, 0.1f) << c.what;
    }
    if (c.winner == HOLD_RAIL_CAR) {
      EXPECT_EQ(g.rail.object(rail)->mode, RAIL_HELD) << c.what;
      EXPECT_FLOAT_EQ(g.rail.object(rail)->hold.duration, 0.1f) << c.what;
    }
  }
}

TEST(GrabContract, AHeldStreetObjectIsThrownByTheReleaseAndNeverGrabbedAgain) {
  ContractGame g;
  MonsterSlot* s = g.slot.get();
  const int prop = g.street.spawn("Prop", 0, 5, 0);
  monster_grab(s, g.world);
  ASSERT_EQ(s->holds[HOLD_STREET], prop);
  EXPECT_EQ(monster_holds_anything(s), 1);
  EXPECT_EQ(monster_is_holding(s, g.world), 0) << "street objects are never eaten";
  monster_release_held(s, g.world, 0, 2, 10, 5);
  EXPECT_EQ(s->holds[HOLD_STREET], -1);
  EXPECT_FLOAT_EQ(s->hold_linger, 1.0f);
  const StreetObject* o = g.street.get(prop);
  EXPECT_EQ(o->rigid, 1);
  EXPECT_FLOAT_EQ(o->body.velocity.x, 2.0f);
  EXPECT_FLOAT_EQ(o->body.velocity.y, 10.0f);
  EXPECT_FLOAT_EQ(o->body.velocity.z, 5.0f);
  EXPECT_EQ(count_kind(g.street.events(), STREET_EVENT_AWARD), 1) << "the thrower's award";
  g.street.get(prop)->rigid = 0;
  monster_grab(s, g.world);
  EXPECT_EQ(s->holds[HOLD_STREET], -1);
  // Thrown at the move data's speeds far beyond any real one, it flies at none beyond
  // MDATA_SPEED_MAX.
  const int second = g.street.spawn("Prop", 0, 5, 0);
  monster_grab(s, g.world);
  ASSERT_EQ(s->holds[HOLD_STREET], second);
  monster_release_held(s, g.world, 0, 3e38f, -3e38f, 3e38f);
  const StreetObject* thrown = g.street.get(second);
  for (float v : {thrown->body.velocity.x, thrown->body.velocity.y, thrown->body.velocity.z})
    EXPECT_LE(std::fabs(v), MDATA_SPEED_MAX);
}

// A held parade object counts as edible exactly while the parade says so; a release of one
// that is not leaves the linger of a throw.
TEST(GrabContract, AHeldParadeObjectIsEdibleOnlyWhenTheParadeSaysSo) {
  for (const bool edible : {true, false}) {
    ContractGame g({0, 5});
    MonsterSlot* s = g.slot.get();
    monster_grab(s, g.world);
    ASSERT_EQ(s->holds[HOLD_PARADE], 0);
    ParadeObject* cart = parade_get(g.parade.m, 0);
    ASSERT_NE(cart->flags & OBJF_EDIBLE, 0u) << "carts are food";
    if (!edible) cart->flags &= ~OBJF_EDIBLE;
    EXPECT_EQ(monster_is_holding(s, g.world), edible ? 1 : 0);
    monster_release_held(s, g.world, 0, 0, 10, 10);
    EXPECT_FLOAT_EQ(s->hold_linger, edible ? 0.0f : 1.0f);
  }
}

// Held at once, a vehicle, a rail car and a street object are let go one a release in that
// order; the thrown rail car falls with the release's velocity.
TEST(GrabContract, TheReleaseLetsGoOfTheVehicleThenTheRailCarThenTheStreetObject) {
  ContractGame g;
  MonsterSlot* s = g.slot.get();
  const int car = g.traffic.spawn("Car", 0, 5);
  const int cable = place_cable_car(&g, {3, 5});
  const int prop = g.street.spawn("Prop", -3, 5, 0);
  ASSERT_GE(car, 0);
  ASSERT_GE(cable, 0);
  traffic_pick_up(g.traffic.traffic, car, 0, 0.1f);
  rail_pick_up(g.rail.rail, cable, 0, 0.1f);
  streetobj_pick_up(g.street.m, prop, 0.1f);
  s->holds[HOLD_VEHICLE] = car;
  s->holds[HOLD_RAIL_CAR] = cable;
  s->holds[HOLD_STREET] = prop;
  struct Step {
    int vehicle, rail, street;  // the slots after the release
  } steps[] = {{-1, cable, prop}, {-1, -1, prop}, {-1, -1, -1}};
  for (const Step& st : steps) {
    monster_release_held(s, g.world, 0, 2, 10, 5);
    EXPECT_EQ(s->holds[HOLD_VEHICLE], st.vehicle);
    EXPECT_EQ(s->holds[HOLD_RAIL_CAR], st.rail);
    EXPECT_EQ(s->holds[HOLD_STREET], st.street);
    if (st.rail < 0 && st.street >= 0) {
      const RailObject* o = g.rail.object(cable);
      EXPECT_EQ(o->mode, RAIL_FREE);
      EXPECT_EQ(o->flags & BeingHeld, 0u);
      EXPECT_EQ(o->motion, RAIL_MOTION_FALL);
      EXPECT_FLOAT_EQ(o->velocity.x, 2.0f);
      EXPECT_FLOAT_EQ(o->velocity.y, 10.0f);
      EXPECT_FLOAT_EQ(o->velocity.z, 5.0f);
    }
  }
}

// A filled slot of a module the block lacks comes first in the order: the release empties it and
// lets go of nothing else; the next release throws the street object.
TEST(GrabContract, AReleaseEmptiesTheFirstFilledSlotEvenWithoutItsModule) {
  ContractGame g;
  MonsterSlot* s = g.slot.get();
  const int prop = g.street.spawn("Prop", -3, 5, 0);
  ASSERT_GE(prop, 0);
  streetobj_pick_up(g.street.m, prop, 0.1f);
  s->holds[HOLD_STREET] = prop;
  s->holds[HOLD_VEHICLE] = 0;
  g.world->traffic = nullptr;
  monster_release_held(s, g.world, 0, 2, 10, 5);
  EXPECT_EQ(s->holds[HOLD_VEHICLE], -1);
  EXPECT_EQ(s->holds[HOLD_STREET], prop);
  EXPECT_EQ(monster_holds_anything(s), 1);
  monster_release_held(s, g.world, 0, 2, 10, 5);
  EXPECT_EQ(s->holds[HOLD_STREET], -1);
  EXPECT_EQ(monster_holds_anything(s), 0);
}

}  // namespace

// A held rail car shakes out what its placement set says when that is 0 or more, else what its
// template says (the cable car's template says 1); nothing held, or a car of another kind held
// by index, reads as its own sets say.
TEST(GrabContract, AHeldRailCarsShakerKindComesFromItsPlacementThenItsTemplate) {
  struct Case {
    const char* what;
    int placed;  // "IsShaker" of the placement set; -2 no placement set, -3 one without the key
    int kind;
  } cases[] = {
      {"no placement set: the template's", -2, 1},
      {"a placement set without the key: the template's", -3, 1},
      {"the placement's 2", 2, 2},
      {"the placement's 0 wins", 0, 0},
      {"the placement's -1 falls back", -1, 1},
  };
  for (const Case& c : cases) {
    ContractGame g;
    ForgeProps fp;
    const int placed = forge_props_add_set(&fp, "PlacedCableCar");
    if (c.placed >= -1) forge_props_int(&fp, placed, "IsShaker", c.placed);
    const std::unique_ptr<ForgePropsFile> file = forge_props_open(fp);
    ASSERT_TRUE(file);
    const PropertySet placement = c.placed == -2 ? PropertySet{} : props_find_set_by_name(&file->pd, "PlacedCableCar");
    const int car = g.rail.create("CableCar", 0, 5, 0, 0, placement);
    ASSERT_GE(car, 0) << c.what;
    MonsterSlot* s = g.slot.get();
    EXPECT_EQ(monster_held_shaker_kind(s, g.world), 0) << c.what;
    s->holds[HOLD_RAIL_CAR] = car;
    EXPECT_EQ(monster_held_shaker_kind(s, g.world), c.kind) << c.what;
  }
}
