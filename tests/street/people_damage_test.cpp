// Damaged person data: properties of the wrong type, lists of 0 to 5 numbers, references to
// nothing, item chains naming missing sets or their own, bands of 9999 members. Each gives the
// defaults and nothing reads outside the data (the test runs under the sanitizers).
#include "tests/street/people_fixture.h"
#include "world/collision.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace {

// Feeds damaged property data to the people module and checks that a person, prop or band still
// comes out with defaults or is left out. A test first adds its sets to the forge, because opening
// the world writes the property file that every later lookup reads. It then spawns from those sets
// and compares fields or counts. The wrong-type cases also go through exercise, which asserts
// nothing itself and relies on the sanitizers to report a bad read. The chain tests depend on call
// order: a removal queues the rows that a person's spawn properties name, and the next update
// spawns them.
constexpr float STEP = 1.0f / 30.0f;

// Runs a person through everything the module does to one: update, ticks, blows, a pick-up with
// the hold, a throw and its flight against a collision world, eating.
void exercise(PeopleWorld* w, int i) {
  // The world is owned here and destroyed on return, while the PeopleWorld belongs to the caller
  // and lives on.
  std::unique_ptr<CollisionWorld, void (*)(CollisionWorld*)> cw(collworld_create(), collworld_destroy);
  const std::vector<PeopleMonsterView> monsters = {monster_at(3, 3, 0)};
  for (int k = 0; k < 40; k++) {
    // The world is emptied and refilled before each update, so the bodies match where the people
    // stand at that step and do not pile up over the 40 rounds.
    collworld_clear(cw.get(), -1.0f);
    people_register_bodies(w->people, cw.get());
    w->update(STEP, monsters);
    w->events();
  }
  Mat4 hand;
  // A turned hand away from the origin, so the hold works with a real rotation and offset rather
  // than the identity.
  mat4_from_z_rotation(&hand, 0, 0, 8, 30.0f);
  people_pick_up(w->people, i, 0.1f);
  // The same hand is used plain and then mirrored, so both hold paths see the damaged numbers.
  for (int mirrored = 0; mirrored < 2; mirrored++) people_hold(w->people, i, &hand, mirrored, STEP);
  people_throw(w->people, i, 0.0f);
  // Two seconds at 1/30 s for the flight. The events are not drained here, so they gather in the
  // queue until the last line of the function.
  for (int k = 0; k < 60; k++) {
    collworld_clear(cw.get(), -1.0f);
    people_register_bodies(w->people, cw.get());
    w->update(STEP, monsters);
  }
  const float centre[3] = {0, 0, 1};
  people_apply_blow(w->people, 0, centre, 50.0f, 0.0f, "GroundPound");
  people_pick_up(w->people, i, 0.0f);
  people_eat(w->people, i, 0);
  w->update(STEP, monsters);
  w->events();
}

TEST(PeopleDamage, WrongTypesGiveTheDefaults) {
  // One kind of damage: write changes the set, given by its index, before the file exists; check
  // sees the person straight after its spawn. A case with an empty check makes no claim about
  // values and only has to survive exercise.
  struct Case {
    const char* what;
    std::function<void(ForgeProps*, int)> write;
    std::function<void(const Person*)> check;
  } cases[] = {
      {"script as a number",
       [](ForgeProps* fp, int s) { forge_props_int(fp, s, "Script|ScriptName", 3); },
       [](const Person* p) { EXPECT_EQ(p->kind, PERSON_OTHER); }},
      {"flags as a number",
       [](ForgeProps* fp, int s) { forge_props_int(fp, s, "Flags", 0x10000); },
       [](const Person* p) { EXPECT_EQ(p->flags, OBJF_EDIBLE); }},
      {"walk keys as texts",
       [](ForgeProps* fp, int s) {
         // The script name is valid, so the three walk keys are the only damage: a text for the
         // range, a reference for the speed and a text for the flag.
         forge_props_string(fp, s, "Script|ScriptName", "WalkingAroundPerson.bsf");
         forge_props_string(fp, s, "WalkRange", "far");
         forge_props_ref(fp, s, "WalkSpeed", s);
         forge_props_string(fp, s, "IsGrenadier", "yes");
       },
       [](const Person* p) {
         EXPECT_FLOAT_EQ(p->walk_range, 5.0f);
         EXPECT_FLOAT_EQ(p->walk_speed, 4.0f);
         EXPECT_EQ(p->grenadier, 0);
       }},
      {"an animation set that is a text",
       [](ForgeProps* fp, int s) {
         // The key should lead to a set but holds plain text, so there is no animation to read and
         // the length and repeat stay 0.
         forge_props_string(fp, s, "ActorAnimShape|Idle", "Idle");
         forge_props_string(fp, s, "DefaultAnim", "Idle");
       },
       [](const Person* p) {
         EXPECT_FLOAT_EQ(p->anim_length, 0.0f);
         EXPECT_EQ(p->anim_repeat, 0);
       }},
      {"durations and repeats of other types",
       [](ForgeProps* fp, int s) {
         // Here the reference does lead to a set, and the damage is one level down: a text as
         // duration, a set referring to itself as repeat and a number as name.
         const int a = forge_props_add_set(fp, "BadAnim", 0);
         forge_props_ref(fp, s, "ActorAnimShape|Idle", a);
         forge_props_string(fp, a, "Duration", "long");
         forge_props_ref(fp, a, "AnimRepeat", a);
         forge_props_float(fp, a, "Anim|AnimName", 4.0f);
       },
       [](const Person* p) {
         EXPECT_FLOAT_EQ(p->anim_length, 0.0f);
         EXPECT_EQ(p->anim_repeat, 0);
       }},
      {"a NaN duration and huge numbers",
       [](ForgeProps* fp, int s) {
         const int a = forge_props_add_set(fp, "NanAnim", 0);
         forge_props_ref(fp, s, "ActorAnimShape|Idle", a);
         // NAN has the right type, so a type check alone lets it through. Only the kind is
         // asserted; the odd numbers are left to exercise.
         forge_props_float(fp, a, "Duration", NAN);
         forge_props_string(fp, s, "Script|ScriptName", "StationaryPerson.bsf");
         forge_props_float(fp, s, "SoundPersistent", 3e38f);
         forge_props_float(fp, s, "MajorAxis", NAN);
         forge_props_float(fp, s, "CollisionRadius", NAN);
         forge_props_float(fp, s, "Mass", -4.0f);
       },
       [](const Person* p) { EXPECT_EQ(p->kind, PERSON_STATIONARY); }},
      {"a negative collision radius and a major axis out of range",
       [](ForgeProps* fp, int s) {
         forge_props_float(fp, s, "CollisionRadius", -3.0f);
         forge_props_float(fp, s, "MajorAxis", 7.0f);
         forge_props_float(fp, s, "Gravity", 1e30f);
       },
       [](const Person*) {}},
      {"a long eat-effect node",
       [](ForgeProps* fp, int s) {
         forge_props_string(fp, s, "Script|ScriptName", "StationaryPerson.bsf");
         forge_props_string(fp, s, "Effect|EatEffect", "crunch");
         forge_props_string(fp, s, "EatEffectNode", std::string(200, 'n'));
         forge_props_ref(fp, s, "ReactionType", s);
       },
       [](const Person*) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PeopleWorld w;
    const int s = forge_props_add_set(&w.fp, "Damaged");
    c.write(&w.fp, s);
    w.open();
    // Damage in the set does not stop the spawn: a valid index is required before anything else is
    // looked at.
    const int i = w.spawn("Damaged", 1, 2, 0);
    ASSERT_GE(i, 0);
    // The check comes before exercise, which moves, throws and eats the person and so changes the
    // fields being compared.
    c.check(w.person(i));
    exercise(&w, i);
  }
}

// Lists of 0 to 5 numbers: a hold offset takes exactly three, a location the first three (the
// missing ones 0), a message colour more than two.
TEST(PeopleDamage, ListsOfZeroToFiveNumbers) {
  for (int n = 0; n <= 5; n++) {
    SCOPED_TRACE(n);
    PeopleWorld w;
    std::vector<float> numbers;
    // The list counts up in tens, so n = 3 gives 10, 20, 30. A value found later tells which entry
    // it came from.
    for (int k = 0; k < n; k++) numbers.push_back(10.0f * (float)(k + 1));
    ForgePerson p;
    p.name = "Listed";
    p.lists = {{"HoldOffset", numbers}};
    forge_person(&w.fp, p);
    const int def = forge_props_add_set(&w.fp, "BlockDef");
    const int item = forge_props_add_set(&w.fp, "Item", 0);
    // The item row is written key by key so that its Location can have any length from 0 to 5.
    forge_props_ref(&w.fp, def, "ActorInstance|Item", item);
    forge_props_string(&w.fp, item, "Name", "Listed");
    forge_props_number_list(&w.fp, item, "Location", numbers);
    // BlockDef plays two parts: it is the actor set in which rows are looked up, and it also
    // serves below as the person's spawn properties, whose SpawnsItem0 names the row to follow.
    forge_props_string(&w.fp, def, "SpawnsItem0", "Item");
    forge_school_bell(&w.fp, "Bell", "Go", numbers, {"Listed"});
    w.open();
    people_set_actor_set(w.people, w.set("BlockDef"));
    const int i = w.spawn("Listed", 0, 0);
    people_set_spawn_props(w.people, i, w.set("BlockDef"));
    Mat4 hand;
    // With an identity hand the held position is the offset alone: x is 10 for exactly three
    // numbers, and stays 0 for four or five as well.
    mat4_identity(&hand);
    people_pick_up(w.people, i, 0.0f);
    people_hold(w.people, i, &hand, 0, STEP);
    EXPECT_FLOAT_EQ(w.person(i)->position.x, n == 3 ? 10.0f : 0.0f);
    // Removal queues "Item", which the next update spawns. The actor set and spawn properties must
    // be in place by now.
    people_remove(w.people, i);
    const float at[3] = {0, 0, 0};
    people_add_bell(w.people, w.set("Bell"), at);
    w.update(1.0f);
    w.update(1.0f);
    ASSERT_GE(people_count(w.people), 2);
    // Index 0 still belongs to the removed person, so the item's person is at 1.
    const Person* dropped = w.person(1);
    EXPECT_FLOAT_EQ(dropped->position.x, n >= 1 ? 10.0f : 0.0f);
    EXPECT_FLOAT_EQ(dropped->position.y, n >= 2 ? 20.0f : 0.0f);
    EXPECT_FLOAT_EQ(dropped->position.z, n >= 3 ? 30.0f : 0.0f);
    bool message = false;
    for (const PeopleEvent& e : w.events())
      if (e.kind == PEOPLE_EVENT_MESSAGE) {
        message = true;
        // The fallback 0.8627451 is 220/255. With n = 3 the list is used and red is 10/255.
        EXPECT_FLOAT_EQ(e.position[0], n > 2 ? 10.0f / 255.0f : 0.8627451f);
        // The fourth number arrives in value, so three numbers give a colour with value 1 and four
        // give 40/255.
        EXPECT_FLOAT_EQ(e.value, n > 3 ? 40.0f / 255.0f : 1.0f);
      }
    // Without this the colour checks would pass unnoticed when no message came at all.
    EXPECT_TRUE(message);
  }
}

// References to nothing and item chains: a member, guard or child whose set is missing is not
// spawned; an item naming its own instance comes back once per removal; a missing item is
// skipped.
TEST(PeopleDamage, MissingSetsAndSelfNamingChains) {
  PeopleWorld w;
  forge_person(&w.fp, forge_person_of_kind(FORGE_PERSON_BAND, "Drummer"));
  forge_band_template(&w.fp, "Band", {"Drummer", "Nobody", "Drummer"}, "");
  forge_guard_hut_template(&w.fp, "Hut", "Nobody", 1.0f, "", 0, 0, 0);
  forge_school_bell(&w.fp, "Bell", "", {}, {"Nobody"});
  const int def = forge_props_add_set(&w.fp, "BlockDef");
  forge_actor_instance(&w.fp, def, actor_row("Self", "Drummer", {"Self", "Missing", "Self"}));
  forge_actor_instance(&w.fp, def, actor_row("Nameless", "Nobody"));
  forge_actor_instance(&w.fp, def, actor_row("Pointer", "Drummer", {"Nameless", "Dangling", "Missing"}));
  forge_props_string(&w.fp, def, "ActorInstance|Dangling", "nowhere");  // no reference
  w.open();
  const PropertySet block = w.set("BlockDef");
  people_set_actor_set(w.people, block);
  const float at[3] = {0, 0, 0};
  people_add_band(w.people, w.set("Band"), at);
  people_add_guard_hut(w.people, w.set("Hut"), at);
  people_add_bell(w.people, w.set("Bell"), at);
  people_add_band(w.people, PropertySet{}, at);
  for (int k = 0; k < 5; k++) w.update(1.0f);
  EXPECT_EQ(people_count(w.people), 2);  // two drummers; nobody else could be found
  // Slot 1 is the hut, added after the band. Its guard has no set, so the slot holds no person.
  EXPECT_EQ(w.people->prop_slots[1].person, -1);
  EXPECT_FLOAT_EQ(w.people->prop_slots[1].countdown, 14.0f);  // 15 from the fourth second on
  const int i = w.spawn("Drummer", 0, 0);
  people_set_spawn_props(w.people, i, props_find_set(block, "ActorInstance|Self"));
  people_remove(w.people, i);
  // "Self" is listed twice and "Missing" is skipped, which leaves two.
  EXPECT_EQ(w.people->queued_count, 2);
  w.update(STEP);
  // Removed people keep their records and still count: three before the removal plus two new ones.
  ASSERT_EQ(people_count(w.people), 5);
  people_remove(w.people, 3);
  people_remove(w.people, 4);
  // Both came from the "Self" row and carry its list, so each removal queues two more.
  EXPECT_EQ(w.people->queued_count, 4);
  people_set_spawn_props(w.people, 0, props_find_set(block, "ActorInstance|Pointer"));
  people_remove(w.people, 0);
  EXPECT_EQ(w.people->queued_count, 5);  // only "Nameless" is an instance
  w.update(STEP);
  // Five records plus four drummers. The "Nameless" entry leaves the queue too, although it spawns
  // nobody.
  EXPECT_EQ(people_count(w.people), 9);  // four drummers; "Nobody" is no set
  EXPECT_EQ(w.people->queued_count, 0);
}

TEST(PeopleDamage, ABandOf9999Members) {
  PeopleWorld w;
  forge_person(&w.fp, forge_person_of_kind(FORGE_PERSON_BAND, "Drummer"));
  std::vector<std::string> members(10000, "Drummer");
  forge_band_template(&w.fp, "Band", members, "");
  w.open();
  const float at[3] = {0, -6, 0};
  people_add_band(w.people, w.set("Band"), at);
  // One update brings in the whole band, so the cap has to hold within a single pass.
  w.update(0.25f);
  EXPECT_EQ(people_count(w.people), PEOPLE_MAX_BAND_MEMBERS);
  w.update(STEP);
  EXPECT_EQ(w.people->event_count, 1);  // the one band sound; the queue stays bounded
}

}  // namespace
