// People events: the queue's capacity and the drain, delayed reactions, the priest's revenge and
// the contact callback of a flying person.
#include "tests/street/people_fixture.h"
#include "street/people_internal.h"
#include "world/collision.h"

#include <cmath>
#include <memory>

namespace {

// Checks how people events enter, wait in and leave the module's fixed queue, and what three
// sources put into it. Events can be queued directly or parked with a delay until an update
// releases them; eating a priest and touching a vehicle in flight add their own. A drain takes the
// oldest events and moves the rest to the front. Tests that count events exactly drain the queue
// first, since leftovers from earlier calls would be counted too.
TEST(PeopleEvents, ThreeHundredEventsKeep256AndADrainOf32LeavesTheRestInOrder) {
  PeopleWorld w;
  w.open();
  for (int k = 0; k < 300; k++) people_queue(w.people, PEOPLE_EVENT_SOUND, k, 1, "s", nullptr, 0.0f);
  // The first 256 are kept and the last 44 are dropped, as the order of the persons below shows.
  EXPECT_EQ(w.people->event_count, 256);
  PeopleEvent out[64];
  ASSERT_EQ(people_pop_events(w.people, out, 32), 32);
  for (int k = 0; k < 32; k++) EXPECT_EQ(out[k].person, k);
  EXPECT_EQ(w.people->event_count, 224);
  // Person 32 is now at index 0 and person 255 at index 223.
  for (int k = 0; k < 224; k++) EXPECT_EQ(w.people->events[k].person, 32 + k);
  // A capacity of zero or a null buffer takes nothing out and must not lose events.
  EXPECT_EQ(people_pop_events(w.people, out, 0), 0);
  EXPECT_EQ(people_pop_events(w.people, nullptr, 32), 0);
  EXPECT_EQ(w.people->event_count, 224);
}

TEST(PeopleEvents, DelayedReactionsFallingDueTogetherAreReleasedInOnePass) {
  PeopleWorld w;
  w.open();
  PeopleEvent e;
  std::memset(&e, 0, sizeof e);
  const float delays[3] = {0.1f, 0.5f, 0.05f};
  for (int k = 0; k < 3; k++) {
    e.person = k;
    // The same e is reused for all three, so each entry has to keep its own copy.
    ASSERT_TRUE(people_queue_delayed(w.people, &e, delays[k], 0));
  }
  // The step equals the first delay exactly: a delay that reaches zero is already due.
  w.update(0.1f);
  // Entry 0 is due and entry 2 takes its place, which is due too; entry 1 waits.
  std::vector<PeopleEvent> out = w.events();
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].person, 0);
  EXPECT_EQ(out[1].person, 2);
  EXPECT_EQ(w.people->delayed_count, 1);
  // Entry 1 had 0.4 s left of its 0.5 s.
  w.update(0.4f);
  out = w.events();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].person, 1);
  for (int k = 0; k < PEOPLE_MAX_DELAYED; k++) people_queue_delayed(w.people, &e, 1.0f, 0);
  // The list was empty before the loop filled it, so this is the first entry too many, and it is
  // refused.
  EXPECT_FALSE(people_queue_delayed(w.people, &e, 1.0f, 0));
}

// The priest's revenge: eaten, it knocks its eater sideways at the next update and takes 30
// health; capitals still name a priest, a longer word does not.
TEST(PeopleEvents, APriestEatenWithNoDelayKnocksItsEaterDownAtTheNextUpdate) {
  struct Case {
    const char* reaction;
    int priest;
  } cases[] = {{"Priest", 1}, {"PRIEST", 1}, {"Priestess", 0}};
  for (const Case& c : cases) {
    PeopleWorld w;
    // The set is called "Priest" in all three cases; only the reaction text differs, so that text
    // alone decides.
    ForgePerson p = forge_person_of_kind(FORGE_PERSON_STATIONARY, "Priest");
    p.texts.push_back({"ReactionType", c.reaction});
    p.numbers.push_back({"EatReactionDelay", 0.0f});
    forge_person(&w.fp, p);
    w.open();
    const int i = w.spawn("Priest", 0, 0);
    people_pick_up(w.people, i, 0.0f);
    w.events();
    const EatResult r = people_eat(w.people, i, 2);
    EXPECT_EQ(r.priest, c.priest) << c.reaction;
    w.update(1.0f / 30.0f);
    const std::vector<PeopleEvent> e = w.events();
    if (!c.priest) {
      // Other events may still come from the eating, so only the knock-down is ruled out.
      EXPECT_EQ(count_kind(e, PEOPLE_EVENT_KNOCK_DOWN), 0) << c.reaction;
      continue;
    }
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].kind, PEOPLE_EVENT_KNOCK_DOWN);
    EXPECT_EQ(e[0].monster, 2);
    EXPECT_EQ(e[0].person, -1);
    // The push may go to either side, so only its size is compared.
    EXPECT_EQ(std::fabs(e[0].position[0]), 10.0f);
    EXPECT_FLOAT_EQ(e[0].position[1], -5.0f);
    EXPECT_FLOAT_EQ(e[0].position[2], 20.0f);
    EXPECT_EQ(e[1].kind, PEOPLE_EVENT_HEALTH);
    EXPECT_FLOAT_EQ(e[1].value, -30.0f);
    EXPECT_EQ(e[1].monster, 2);
  }
}

// A flying person reports what it touches, except the ground and other people.
TEST(PeopleEvents, AFlyingPersonReportsAVehicleButNotAnotherPerson) {
  PeopleWorld w;
  w.open();
  std::unique_ptr<CollisionWorld, void (*)(CollisionWorld*)> cw(collworld_create(), collworld_destroy);
  const int i = w.spawn(nullptr, 0, 0);
  BoundingVolume v;
  const Vec3 c = vec3(0, 0, 0);
  coll_make_sphere(&v, &c, 1.0f);
  BodyPose pose;
  const Vec3 at = vec3(3, 0, 0);
  pose_from_yaw(&pose, 0.0f, &at);
  // Both bodies share one volume and pose and differ in their collider id and last argument, so
  // the id decides which contact is reported.
  const int person = collworld_add_body(cw.get(), &v, &pose, COLL_BODY, collider_id(COLLIDER_PERSON, 4), 0);
  const int car = collworld_add_body(cw.get(), &v, &pose, COLL_BODY, collider_id(COLLIDER_VEHICLE, 2), 17);
  w.people->collision = cw.get();
  w.people->blow_monster = 1;
  PeopleContact ctx = {w.people, i};
  const Vec3 point = vec3(1, 2, 3), normal = vec3(0, 0, 1);
  people_contact_cb(&ctx, -1, &point, &normal);
  people_contact_cb(&ctx, person, &point, &normal);
  EXPECT_TRUE(w.events().empty());
  people_contact_cb(&ctx, car, &point, &normal);
  const std::vector<PeopleEvent> e = w.events();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].kind, PEOPLE_EVENT_CONTACT);
  EXPECT_EQ(e[0].person, i);
  // This is the last argument given when the car's body was added.
  EXPECT_EQ(e[0].param, 17);
  EXPECT_EQ((uint32_t)e[0].slot, collider_id(COLLIDER_VEHICLE, 2));
  EXPECT_EQ(e[0].monster, 1);
  EXPECT_FLOAT_EQ(e[0].position[1], 2.0f);
  // Without a collision world the body index cannot be looked up, so the contact is dropped.
  // Clearing the pointer also matters at the end, because cw is destroyed before w.
  w.people->collision = nullptr;
  people_contact_cb(&ctx, car, &point, &normal);
  EXPECT_TRUE(w.events().empty());
}

}  // namespace
