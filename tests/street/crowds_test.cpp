// Bands, guard huts, school bells, crowds and streakers.
#include "tests/street/people_fixture.h"
#include "street/people_internal.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// One simulated frame at 30 updates per second, so a loop of 30 * n steps covers n seconds. Tests
// use it where people must walk, and pass coarser steps to update() when only timers matter.
constexpr float STEP = 1.0f / 30.0f;

// Both bands are added at the same spot, so the count of four after the delay also proves that the
// memberless one spawned nobody, although its slot is used up like the other's.
TEST(Bands, MembersFormColumnsOfThreeBehindTheFirst) {
  PeopleWorld w;
  for (const char* m : {"M1", "M2", "M3", "M4"}) forge_person(&w.fp, forge_person_of_kind(FORGE_PERSON_BAND, m));
  forge_band_template(&w.fp, "Band", {"M1", "M2", "M3", "M4"}, "");
  forge_band_template(&w.fp, "NoBand", {}, "");
  w.open();
  const float at[3] = {10, -6, 0};
  people_add_band(w.people, w.set("Band"), at);
  people_add_band(w.people, w.set("NoBand"), at);
  w.update(0.2f);
  EXPECT_EQ(people_count(w.people), 0);
  w.update(0.1f);  // 0.25 s: the band arrives
  ASSERT_EQ(people_count(w.people), 4);
  EXPECT_EQ(people_prop_slot_state(w.people, 0), PROP_SLOT_REMOVED);
  EXPECT_EQ(people_prop_slot_state(w.people, 1), PROP_SLOT_REMOVED);  // no first member: nobody
  // Offsets per member: the first stands alone in column 0 at rank 4, level with the middle of the
  // next three, which share column 3.5 at ranks 2, 4 and 6. The same offsets apply at the start
  // and at the target, so the formation is kept: member 3 goes from (53.5, -6) to (13.5, -12).
  const float column[4] = {0, 3.5f, 3.5f, 3.5f}, rank[4] = {4, 2, 4, 6};
  for (int k = 0; k < 4; k++) {
    const Person* p = w.person(k);
    EXPECT_FLOAT_EQ(p->position.x, 50.0f + column[k]) << k;  // spawned in this update: not moved yet
    EXPECT_FLOAT_EQ(p->position.y, -rank[k]) << k;
    EXPECT_FLOAT_EQ(p->path[1].x, 10.0f + column[k]) << k;
    EXPECT_FLOAT_EQ(p->path[1].y, -6.0f - rank[k]) << k;
    // The heading is set rather than derived from the path: going 40 left and 6 down would face
    // about 98.5 degrees, but members face exactly 90.
    EXPECT_FLOAT_EQ(p->heading, 90.0f);
    EXPECT_FLOAT_EQ(p->speed, 4.0f);
    EXPECT_STREQ(p->anim, "Running");
  }
  w.update(STEP);
  EXPECT_LT(w.person(0)->position.x, 50.0f);
  // At its place a member turns to the street and plays.
  for (int k = 0; k < 30 * 20; k++) w.update(STEP);
  EXPECT_EQ(w.person(0)->state, 2);
  EXPECT_STREQ(w.person(0)->anim, "Playing");
  EXPECT_FLOAT_EQ(w.person(0)->heading, 180.0f);
}

// The members are the sets "OTRef|BandMember1", 2, ... name as lookups by those names find
// them: through the parent set, the nearer name (in any case) hiding the farther, a padded
// number naming nobody and the first missing number (or a member that is no text) ending the
// band.
PropertySet* parent_in_world(PropertySet* out, void* user, const char*, const char* set_name) {
  *out = static_cast<PeopleWorld*>(user)->set(set_name);
  // The resolver fills the caller's set and returns the same pointer. It finds the parent by set
  // name alone in the world passed as user, so that pointer must be a live PeopleWorld.
  return out;
}

// Each case adds a band to the same world and compares the names of the people it spawns with the
// expected list, in order.
TEST(Bands, MembersAreReadAsTheirNamesFindThem) {
  struct Case {
    const char* band;
    std::vector<std::string> members;
  };
  PeopleWorld w;
  for (const char* m : {"M1", "M2", "M3", "M4"}) forge_person(&w.fp, forge_person_of_kind(FORGE_PERSON_BAND, m));
  forge_band_template(&w.fp, "Base", {"M1", "M2", "M3"}, "");
  // Near has no member 1 or 3 of its own and takes them from Base. Its lower-case member 2 hides
  // Base's M2, "03" does not count as 3, and member 5 is never reached because 4 is missing, which
  // gives M1, M4, M3.
  const int near = forge_band_template(&w.fp, "Near", {}, "");
  forge_props_parent(&w.fp, near, "Base:People");
  forge_props_string(&w.fp, near, "otref|bandmember2", "M4");
  forge_props_string(&w.fp, near, "OTRef|BandMember03", "M2");
  forge_props_string(&w.fp, near, "OTRef|BandMember5", "M2");
  // Named from the highest number down: the band still ends after its highest member.
  const int reversed = forge_band_template(&w.fp, "Reversed", {}, "");
  // The first character is the member number and the rest is the name, so "3M3" stores "M3" under
  // OTRef|BandMember3.
  for (const char* m : {"3M3", "2M2", "1M1"})
    forge_props_string(&w.fp, reversed, (std::string("OTRef|BandMember") + m[0]).c_str(), m + 1);
  const int hidden = forge_band_template(&w.fp, "Hidden", {}, "");
  forge_props_parent(&w.fp, hidden, "Base:People");
  // A number under the third name hides Base's M3 without being a usable name, so the band stops
  // after M2 instead of falling back to the parent.
  forge_props_float(&w.fp, hidden, "OTRef|BandMember3", 1.0f);
  w.open();
  // The resolver is set globally and holds a pointer to this test's world. Clearing it in the
  // destructor also covers the early return of a failed ASSERT, and because links is declared
  // after w it is destroyed first.
  struct ParentLinks {
    explicit ParentLinks(PeopleWorld* w) { props_set_resolver(parent_in_world, w); }
    ~ParentLinks() { props_set_resolver(nullptr, nullptr); }
  } links(&w);
  const Case cases[] = {{"Base", {"M1", "M2", "M3"}}, {"Near", {"M1", "M4", "M3"}}, {"Hidden", {"M1", "M2"}},
                        {"Reversed", {"M1", "M2", "M3"}}};
  const float at[3] = {10, -6, 0};
  // People of earlier bands stay in the world, so each band's members start at this index.
  int spawned = 0;
  for (const Case& c : cases) {
    people_add_band(w.people, w.set(c.band), at);
    w.update(0.3f);
    // This must be an ASSERT, since the loop below indexes people that exist only if the count is
    // right.
    ASSERT_EQ(people_count(w.people), spawned + (int)c.members.size()) << c.band;
    for (size_t k = 0; k < c.members.size(); k++) EXPECT_STREQ(w.person(spawned + (int)k)->name, c.members[k].c_str());
    spawned += (int)c.members.size();
  }
}

// A world with one hut at (40, -55), whose guard marches in direction -1 and which pays 20 health,
// 10 energy and 25 points when knocked. The constructor forges the templates before open() and
// adds the hut after it.
struct HutWorld : PeopleWorld {
  int slot = -1;
  HutWorld() {
    forge_person(&fp, forge_person_of_kind(FORGE_PERSON_GUARD, "Guard"));
    forge_guard_hut_template(&fp, "Hut", "Guard", -1.0f, "", 20.0f, 10.0f, 25.0f);
    open();
    const float at[3] = {40, -55, 5};
    slot = people_add_guard_hut(people, set("Hut"), at);
  }
  // Index of the last guard sent, or -1 before the first. It keeps its value after that guard is
  // removed, so a changed index is the sign of a new guard.
  int guard() const { return people->prop_slots[slot].person; }
};

// The first guard marches out in the fourth whole second; the hut looks again 15 s after a
// spawn and every 6 s while that guard lives; the first look that finds it gone sends the next.
TEST(PeopleGuardHuts, TheHutSendsItsGuardsOnSchedule) {
  HutWorld w;
  ASSERT_EQ(w.slot, 0);
  for (int s = 1; s <= 3; s++) w.update(1.0f);
  EXPECT_EQ(w.guard(), -1);
  w.update(1.0f);
  const int first = w.guard();
  ASSERT_EQ(first, 0);
  const Person* g = w.person(first);
  EXPECT_EQ(g->kind, PERSON_GUARD);
  EXPECT_FLOAT_EQ(g->march_direction, -1.0f);
  EXPECT_EQ(g->hut_slot, 0);
  EXPECT_FLOAT_EQ(g->path[1].y, -58.0f);
  EXPECT_FLOAT_EQ(w.people->prop_slots[0].countdown, 15.0f);
  people_pick_up(w.people, first, 0.0f);  // held, it lives on
  // These updates use up the 15 s countdown. The look at its end finds the held guard alive, so it
  // sends nobody and restarts the countdown at 6.
  for (int s = 0; s < 15; s++) w.update(1.0f);
  EXPECT_FLOAT_EQ(w.people->prop_slots[0].countdown, 6.0f);
  EXPECT_EQ(w.guard(), first);
  people_remove(w.people, first);
  // Five of the six seconds pass with the guard already gone, showing that the hut notices only
  // when its countdown runs out.
  for (int s = 0; s < 5; s++) w.update(1.0f);
  EXPECT_EQ(w.guard(), first);
  w.update(1.0f);
  EXPECT_NE(w.guard(), first);
  // The removed guard still counts, because its successor gets a new index rather than the old
  // one.
  EXPECT_EQ(people_count(w.people), 2);
}

TEST(PeopleGuardHuts, AKnockedHutPaysOnceAndItsGuardRunsOff) {
  HutWorld w;
  for (int s = 0; s < 4; s++) w.update(1.0f);
  const int g = w.guard();
  ASSERT_GE(g, 0);
  const float dir[3] = {0.6f, 0.8f, 0.5f};
  // Filled with 9 so that the checks prove the call writes all three components.
  float v[3] = {9, 9, 9};
  EatResult r = people_hit_guard_hut(w.people, w.slot, dir, v);
  // The hut flies off at 25 times the direction, with x and y reversed and z kept: 0.6 gives -15,
  // 0.8 gives -20 and 0.5 gives 12.5.
  EXPECT_FLOAT_EQ(v[0], -15.0f);
  EXPECT_FLOAT_EQ(v[1], -20.0f);
  EXPECT_FLOAT_EQ(v[2], 12.5f);
  EXPECT_FLOAT_EQ(r.health, 20.0f);
  EXPECT_FLOAT_EQ(r.energy, 10.0f);
  EXPECT_FLOAT_EQ(r.points, 25.0f);
  EXPECT_EQ(w.person(g)->hut_knocked, 1);
  // A second hit on the same hut pays nothing and overwrites the velocity with zero, so the caller
  // never sees the first hit's values again.
  r = people_hit_guard_hut(w.people, w.slot, dir, v);
  EXPECT_FLOAT_EQ(r.points, 0.0f);
  EXPECT_FLOAT_EQ(v[0], 0.0f);
  w.update(0.5f);
  EXPECT_EQ(people_prop_slot_state(w.people, w.slot), PROP_SLOT_KNOCKED);
  w.update(0.5f);
  EXPECT_EQ(people_prop_slot_state(w.people, w.slot), PROP_SLOT_REMOVED);
  float at[3];
  EXPECT_EQ(people_prop_slot_position(w.people, w.slot, at), 0);
  // Back at its hut the guard finds it knocked off and runs off the other way, then goes.
  Person* p = w.person(g);
  p->state = 128;
  // Puts the guard on the last leg of its round with 0.01 left to go. At speed 5 one frame covers
  // about 0.17, so the next update is certain to reach the end.
  person_path_to(p, vec3(p->position.x, p->position.y + 0.01f, p->position.z), 5.0f, 0);
  w.update(STEP);
  p = w.person(g);
  EXPECT_EQ(p->state, 256);
  EXPECT_FLOAT_EQ(p->path[1].x - p->path[0].x, 80.0f);  // march direction -1
  EXPECT_FLOAT_EQ(p->heading, -90.0f);
  for (int k = 0; k < 30 * 20 && w.person(g)->mode != PERSON_GONE; k++) w.update(STEP);
  EXPECT_EQ(w.person(g)->mode, PERSON_GONE);
  // Bands and bells are no huts.
  people_add_band(w.people, w.set("Hut"), at);
  // Slot 1 holds the band just added. A hit on it pays nothing and leaves it standing, and the
  // slot number 99, beyond those in use, reads as removed.
  r = people_hit_guard_hut(w.people, 1, dir, v);
  EXPECT_FLOAT_EQ(r.health, 0.0f);
  EXPECT_EQ(people_prop_slot_state(w.people, 1), PROP_SLOT_STANDING);
  EXPECT_EQ(people_prop_slot_state(w.people, 99), PROP_SLOT_REMOVED);
}

// A guard's round in front of its standing hut: out, along, perform, wait, back, in.
TEST(PeopleGuardHuts, AGuardWalksItsRoundAndGoesBackIn) {
  HutWorld w;
  for (int s = 0; s < 4; s++) w.update(1.0f);
  const int g = w.guard();
  std::vector<int> states;
  // Follows the first guard by index until it is gone, with 30 s as a limit so that a stuck guard
  // fails the test instead of hanging it.
  for (int k = 0; k < 30 * 30 && w.person(g)->mode != PERSON_GONE; k++) {
    w.update(STEP);
    const int st = w.person(g)->state;
    // Only changes are recorded, so many frames in one state give one entry and the list shows the
    // order of the states.
    if (states.empty() || states.back() != st) states.push_back(st);
  }
  const std::vector<int> round = {4, 16, 512, 32, 64, 128};
  EXPECT_EQ(states, round);
  EXPECT_EQ(w.person(g)->mode, PERSON_GONE);
}

TEST(SchoolBells, ABellRingsAfterTwoSecondsLetsChildrenOutAndGoes) {
  PeopleWorld w;
  ForgePerson kid = forge_person_of_kind(FORGE_PERSON_TOURIST, "Kid");
  kid.numbers.push_back({"IsChild", 1.0f});
  forge_person(&w.fp, kid);
  // The third colour value is deliberately above 255: it wraps to its low byte, 300 - 256 = 44,
  // which the message event below must show.
  forge_school_bell(&w.fp, "Bell", "Recess!", {255, 128, 300}, {"Kid", "Kid"});
  forge_school_bell(&w.fp, "QuietBell", "", {}, {});
  w.open();
  const float at[3] = {0, 12, 0};
  people_add_bell(w.people, w.set("Bell"), at);
  std::vector<PeopleEvent> e = w.events();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].slot, 0);
  EXPECT_EQ(e[0].person, -1);
  w.update(1.5f);
  EXPECT_EQ(people_count(w.people), 0);
  w.update(0.5f);
  const int n = people_count(w.people);
  // The number of children varies between runs of the bell, so it is checked as a range and the
  // exact count is kept in n for later.
  EXPECT_GE(n, 12);
  EXPECT_LE(n, 19);
  e = w.events();
  ASSERT_GE(e.size(), 3u);
  EXPECT_EQ(e[0].kind, PEOPLE_EVENT_MESSAGE);
  EXPECT_STREQ(e[0].name, "Recess!");
  // A message event carries its colour in the position fields, scaled from 0..255 to 0..1.
  EXPECT_FLOAT_EQ(e[0].position[0], 1.0f);
  EXPECT_FLOAT_EQ(e[0].position[1], 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(e[0].position[2], 44.0f / 255.0f);
  EXPECT_FLOAT_EQ(e[0].value, 1.0f);
  EXPECT_EQ(e[1].kind, PEOPLE_EVENT_SOUND);
  EXPECT_EQ(e[2].kind, PEOPLE_EVENT_SOUND);
  for (int k = 0; k < n; k++) {
    const Person* p = w.person(k);
    EXPECT_NEAR(p->position.x, 0.0f, 5.0f);
    EXPECT_NEAR(p->position.y, 12.0f, 5.0f);
    EXPECT_EQ(p->path_count, 3);
    // The last path point lies 50 below the bell: 12 - 50 = -38.
    EXPECT_FLOAT_EQ(p->path[2].y, -38.0f);
    EXPECT_FLOAT_EQ(p->speed, 11.5f);
    EXPECT_EQ(p->path_flags, (uint32_t)(PATH_FACE_ALONG | PATH_SMOOTH_TURNS));
  }
  EXPECT_EQ(people_prop_slot_state(w.people, 0), PROP_SLOT_KNOCKED);
  w.update(2.0f);
  EXPECT_EQ(people_prop_slot_state(w.people, 0), PROP_SLOT_REMOVED);
  // A new bell takes the removed bell's slot with a new id.
  float where[3];
  people_add_bell(w.people, w.set("QuietBell"), at);
  EXPECT_EQ(w.people->prop_slot_count, 1);
  // For a slot in use the call returns the id of its occupant, here 2 for the second bell. This
  // tells a reused slot from its former holder, and a removed slot gives 0.
  EXPECT_EQ(people_prop_slot_position(w.people, 0, where), 2);
  w.update(2.0f);
  EXPECT_EQ(people_prop_slot_state(w.people, 0), PROP_SLOT_KNOCKED);  // no children: no swarm
  EXPECT_EQ(people_count(w.people), n);
}

TEST(Crowds, FourToEightRunnersRunFromTheCentre) {
  PeopleWorld w;
  forge_person(&w.fp, forge_person_of_kind(FORGE_PERSON_RUNNER, "Runner"));
  w.open();
  const PropertySet sets[1] = {w.set("Runner")};
  const float centre[3] = {-14, 0.5f, 0};
  // With no sets to choose from, the call creates nobody and returns 0.
  EXPECT_EQ(people_create_crowd(w.people, sets, 0, centre), 0);
  const int n = people_create_crowd(w.people, sets, 1, centre);
  EXPECT_GE(n, 4);
  EXPECT_LE(n, 8);
  ASSERT_EQ(people_count(w.people), n);
  for (int k = 0; k < n; k++) {
    const Person* p = w.person(k);
    EXPECT_EQ(p->kind, PERSON_RUNNER);
    EXPECT_NEAR(p->position.x, -14.0f, 10.0f);
    EXPECT_NEAR(p->position.y, 0.5f, 5.0f);
    EXPECT_FLOAT_EQ(p->path[1].y, -49.5f);
    EXPECT_NEAR(p->path[1].x, -14.0f, 75.0f);
    EXPECT_FLOAT_EQ(p->speed, 10.0f);
    // Heading in degrees, with 0 along +y and +90 along -x: a run straight to -x has dx = -10, dy
    // = 0, and atan2(10, 0) is 90. The check needs the position from before the first update,
    // while it is still the start of the path.
    const float facing = std::atan2(-(p->path[1].x - p->position.x), p->path[1].y - p->position.y) * 57.29578f;
    EXPECT_NEAR(p->heading, facing, 1e-3f);
  }
}

TEST(Streakers, AStreakerRunsAwayFromItsMonsterAndGoesOutOfView) {
  PeopleWorld w;
  forge_person(&w.fp, forge_person_of_kind(FORGE_PERSON_RUNNER, "Naked"));
  w.open();
  const float at[3] = {5, -20, 0};
  // The last argument is the monster's x. At 10 it is right of the streaker's 5, so the path goes
  // to y = -2 first and then left to x = -100.
  const int i = people_spawn_streaker(w.people, w.set("Naked"), at, 10.0f);
  const Person* p = w.person(i);
  EXPECT_EQ(p->path_count, 3);
  EXPECT_FLOAT_EQ(p->path[1].y, -2.0f);    // s = -1: the monster is to its right
  EXPECT_FLOAT_EQ(p->path[2].x, -100.0f);
  EXPECT_FLOAT_EQ(p->speed, 2.241f);
  EXPECT_FLOAT_EQ(p->heading, -90.0f);
  EXPECT_STREQ(p->anim, "StreakOut");
}

}  // namespace
