// The people manager: kinds from their script names, spawning and the growth of the person
// array, animations and their lengths, removal with its effect stops and the items a removed
// person leaves behind.
#include "tests/street/people_fixture.h"
#include "world/collision.h"

#include <cmath>
#include <string>

namespace {

// Matching is case-sensitive and works on the start of the name. "Person_Window" is enough by
// itself, so "Person_WindowCivilian.bsf" is a window person, while the mime's and guard's prefixes
// reach through ".bsf": "Mime" and "RoyalGuardHut.bsf" both fall through to PERSON_OTHER. An empty
// or null script gives PERSON_OTHER too.
TEST(PersonKind, TheScriptNamePrefixChoosesTheKind) {
  struct Case {
    const char* script;
    int kind;
  } cases[] = {
      {"Person_Window", PERSON_WINDOW},      {"Person_WindowCivilian.bsf", PERSON_WINDOW},
      {"person_window.bsf", PERSON_OTHER},   {"Person_Runner.bsf", PERSON_RUNNER},
      {"WalkingAroundPerson.bsf", PERSON_WALKER}, {"StationaryPerson.bsf", PERSON_STATIONARY},
      {"Tourist.bsf", PERSON_TOURIST},       {"Person_Child.bsf", PERSON_CHILD},
      {"Mime.bsf", PERSON_MIME},             {"Mime", PERSON_OTHER},
      {"BandMember.bsf", PERSON_BAND},       {"RoyalGuard.bsf", PERSON_GUARD},
      {"RoyalGuardHut.bsf", PERSON_OTHER},   {"Pedestrian.bsf", PERSON_OTHER},
      {"", PERSON_OTHER},                    {nullptr, PERSON_OTHER},
  };
  for (const Case& c : cases) EXPECT_EQ(person_kind_of_script(c.script), c.kind) << (c.script ? c.script : "null");
}

// The 65th, 129th and 257th spawns double the capacity; every record keeps its contents and its
// place, so a pointer taken before a growth still reaches it.
TEST(PeopleSpawn, EachGrowthDoublesTheCapacityAndMovesNoRecord) {
  PeopleWorld w;
  forge_person(&w.fp, forge_person_of_kind(FORGE_PERSON_WALKER, "Walker"));
  w.open();
  std::vector<const Person*> before;
  for (int i = 0; i < 260; i++) {
    // Spawning returns the new person's index, counting up from 0. The second loop relies on this
    // to recompute the place each record was given, so a mismatch ends the test at once.
    ASSERT_EQ(w.spawn("Walker", (float)i, -10.0f - i), i);
    before.push_back(w.person(i));
    // The array grows only when a spawn finds it full: index 63 still fits in 64, and index 64,
    // the 65th person, makes it 128.
    EXPECT_EQ(w.people->capacity, i < 64 ? 64 : i < 128 ? 128 : i < 256 ? 256 : 512) << i;
  }
  EXPECT_EQ(people_count(w.people), 260);
  for (int i = 0; i < 260; i++) {
    const Person* p = w.person(i);
    // This compares addresses, not contents: a growth may not relocate the records themselves,
    // since other code holds pointers to them across spawns.
    ASSERT_EQ(p, before[(size_t)i]) << i;
    EXPECT_FLOAT_EQ(p->position.x, (float)i);
    EXPECT_FLOAT_EQ(p->position.y, -10.0f - i);
    EXPECT_STREQ(p->name, "Walker");
    EXPECT_EQ(p->kind, PERSON_WALKER);
    EXPECT_STREQ(p->anim, "Walk");
  }
  // Valid indices run from 0 to count - 1, so 260 is the first one past the end. Both bad indices
  // give null instead of a neighbouring record.
  EXPECT_EQ(people_get(w.people, 260), nullptr);
  EXPECT_EQ(people_get(w.people, -1), nullptr);
}

TEST(PeopleSpawn, APersonWithoutASetIsANamelessOtherStandingIdle) {
  PeopleWorld w;
  w.open();
  const int i = w.spawn(nullptr, 1, 2, 3, 45);
  ASSERT_EQ(i, 0);
  const Person* p = w.person(i);
  EXPECT_EQ(p->kind, PERSON_OTHER);
  EXPECT_STREQ(p->name, "");
  EXPECT_STREQ(p->anim, "Idle");
  EXPECT_FLOAT_EQ(p->anim_length, 0.0f);
  EXPECT_EQ(p->flags, OBJF_EDIBLE);
  EXPECT_EQ(p->window_building, -1);
  // NaN marks that no floor height has been recorded yet. It compares unequal even to itself, so
  // it has to be tested with isnan.
  EXPECT_TRUE(std::isnan(p->last_floor_height));
  EXPECT_FLOAT_EQ(p->fade, 3.0f);
  // The world matrix turns by the heading: forward (-sin h, cos h).
  EXPECT_NEAR(p->world.m[4], -std::sin(45.0f * 0.017453292f), 1e-5f);
  // At 45 degrees sine and cosine are equal, about 0.7071, so only the minus sign on m[4] shows
  // which way the heading turns. A positive heading swings forward from +y toward -x.
  EXPECT_NEAR(p->world.m[5], std::cos(45.0f * 0.017453292f), 1e-5f);
  EXPECT_FLOAT_EQ(p->world.m[14], 3.0f);
}

// Stands in for the clip-length callback: it writes the clip and shape it was asked for into the
// string behind the user pointer, with "-" for a null, and answers a fixed 1.75.
float clip_length(void* user, const char* clip, const char* shape) {
  std::string* seen = static_cast<std::string*>(user);
  *seen = std::string(clip ? clip : "-") + "/" + (shape ? shape : "-");
  return 1.75f;
}

TEST(PeopleSpawn, AnimationLengthsComeFromDurationOrTheClip) {
  PeopleWorld w;
  ForgePerson p;
  p.name = "Anims";
  p.shape = "body";
  ForgePersonAnim back;
  back.name = "Back";
  // A negative duration still gives a positive length: -2 is expected to come out as 2 below.
  back.duration = -2.0f;
  back.repeat = 1;
  ForgePersonAnim clip;
  clip.name = "Clip";
  // A duration of 0 means the length is not given here and has to come from the clip-length
  // callback.
  clip.duration = 0.0f;
  clip.clip = "clip_name";
  p.anims = {back, clip};
  forge_person(&w.fp, p);
  w.open();
  const int i = w.spawn("Anims", 0, 0);
  Person* person = w.person(i);
  const uint64_t spawned = person->look;
  EXPECT_NE(spawned, 0u);
  person_set_anim(w.people, person, "Back", 0, 1);
  EXPECT_NE(person->look, spawned);  // the attachment pass looks the new animation up
  EXPECT_FLOAT_EQ(person->anim_length, 2.0f);
  EXPECT_EQ(person->anim_repeat, 1);
  person_set_anim(w.people, person, "Clip", 0, 1);
  EXPECT_FLOAT_EQ(person->anim_length, 0.0f);  // no clip-length callback
  // "Back" left the repeat mark at 1, so this also shows that each change of animation takes the
  // mark from the new sub-set.
  EXPECT_EQ(person->anim_repeat, 0);
  std::string seen;
  w.people->clip_length = clip_length;
  w.people->clip_user = &seen;
  person_set_anim(w.people, person, "Clip", 0, 1);
  EXPECT_FLOAT_EQ(person->anim_length, 1.75f);
  EXPECT_EQ(seen, "clip_name/body");  // the person's shape when the sub-set has none
  // A random start moves into the clip and skips the next advance; a name is cut to 31.
  person_set_anim(w.people, person, "Clip", 1, 1);
  EXPECT_EQ(person->skip_advance, 1);
  EXPECT_GT(person->anim_time, 0.0f);
  EXPECT_LT(person->anim_time, 1.75f);
  // No sub-set has this name, yet it is still stored. Its 41 letters are cut to
  // "AnAnimationNameLongerThanThirty", with the terminator kept.
  person_set_anim(w.people, person, "AnAnimationNameLongerThanThirtyOneLetters", 0, 0);
  EXPECT_EQ(std::strlen(person->anim), 31u);
  EXPECT_EQ(person->path_active, 0);
}

TEST(PeopleSpawn, ABandMemberQueuesTheBandSoundOnlyWhileTheLatchIsFree) {
  PeopleWorld w;
  forge_person(&w.fp, forge_person_of_kind(FORGE_PERSON_BAND, "Drummer"));
  w.open();
  // 0 means the band sound is free. The first drummer sets the latch to 1 and takes the ownership
  // flag; the second finds it taken and queues no sound, which leaves a single sound event for two
  // spawns.
  int32_t latch = 0;
  people_set_band_sound_latch(w.people, &latch);
  const int first = w.spawn("Drummer", 0, 0);
  const int second = w.spawn("Drummer", 2, 0);
  EXPECT_EQ(latch, 1);
  EXPECT_TRUE(w.person(first)->flags2 & PERSON_OWNS_BAND_SOUND);
  EXPECT_FALSE(w.person(second)->flags2 & PERSON_OWNS_BAND_SOUND);
  const std::vector<PeopleEvent> e = w.events();
  ASSERT_EQ(count_kind(e, PEOPLE_EVENT_SOUND), 1);
  EXPECT_EQ(e[0].person, first);
  EXPECT_STREQ(e[0].name, "SampleRoar");
  EXPECT_EQ(w.person(first)->flags, OBJF_EDIBLE | Pickupable | OnlyHitWithEffNodes);
}

TEST(PeopleRemove, EffectsStopOnceAndARemovedPersonIsLeftAlone) {
  PeopleWorld w;
  ForgePerson p = forge_person_of_kind(FORGE_PERSON_STATIONARY, "Statue");
  p.texts.push_back({"Effect|AmbientEffect", "glow"});
  p.texts.push_back({"Effect|IdleEffect", "sparkle"});
  forge_person(&w.fp, p);
  w.open();
  const int i = w.spawn("Statue", 0, 0, 1);
  std::vector<PeopleEvent> e = w.events();
  // Effect slots are numbered 0 to 2 and this statue has texts for slots 0 and 2 only, so slot 1
  // gets no start here and no stop on removal.
  ASSERT_EQ(count_kind(e, PEOPLE_EVENT_EFFECT_START), 2);
  EXPECT_EQ(e[0].param, 0);  // ambient
  EXPECT_FLOAT_EQ(e[0].value, 1.0f);
  EXPECT_EQ(e[1].param, 2);  // idle, 5 above the feet
  // The statue stands at z = 1, so the idle effect starts at 1 + 5 = 6.
  EXPECT_FLOAT_EQ(e[1].position[2], 6.0f);
  people_remove(w.people, i);
  e = w.events();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].kind, PEOPLE_EVENT_EFFECT_STOP);
  EXPECT_EQ(e[0].param, 0);
  EXPECT_EQ(e[1].param, 2);
  EXPECT_EQ(w.person(i)->mode, PERSON_GONE);
  EXPECT_TRUE(w.person(i)->flags & PERSON_REMOVED_BIT);
  people_remove(w.people, i);
  // Only index 0 exists, so 7 is out of range. Like the repeated removal before it, the call must
  // do nothing and queue no event.
  people_remove(w.people, 7);
  EXPECT_TRUE(w.events().empty());
}

// A removed actor's "SpawnsItem%d" items are spawned at the next update from the block's
// "ActorInstance|" sets, each set up by its kind; out of play nothing is left behind.
TEST(PeopleRemove, ARemovedActorLeavesItsItemsWhileInPlay) {
  for (int in_play : {1, 0}) {
    PeopleWorld w;
    forge_person(&w.fp, forge_person_of_kind(FORGE_PERSON_WALKER, "Walker"));
    forge_person(&w.fp, forge_person_of_kind(FORGE_PERSON_TOURIST, "Tourist"));
    const int def = forge_props_add_set(&w.fp, "BlockDef");
    // The middle name has no instance on purpose: it must be skipped without stopping the items
    // listed after it.
    forge_actor_instance(&w.fp, def, actor_row("Dropper", "Walker", {"Drop1", "Missing", "Drop2"}));
    ForgeActor drop1 = actor_row("Drop1", "Walker");
    drop1.at[0] = 12.0f, drop1.at[1] = -4.0f;
    drop1.spawned_item = 1;
    drop1.numbers = {{"DelayedSpawn", 2.5f}};
    forge_actor_instance(&w.fp, def, drop1);
    ForgeActor drop2 = actor_row("Drop2", "Tourist");
    drop2.at[0] = -6.0f, drop2.at[1] = 2.0f;
    drop2.spawned_item = 1;
    drop2.numbers = {{"Velocity", 9.0f}};
    forge_actor_instance(&w.fp, def, drop2);
    w.open();
    const PropertySet block = w.set("BlockDef");
    people_set_actor_set(w.people, block);
    // Flow state 6 counts as in play and 3 does not.
    people_set_flow_state(w.people, in_play ? 6 : 3);
    const int i = w.spawn("Walker", 0, 0);
    // The instance set has to be attached before the removal, because it holds the names of the
    // items to leave behind.
    people_set_spawn_props(w.people, i, props_find_set(block, "ActorInstance|Dropper"));
    people_remove(w.people, i);
    w.update(1.0f / 30.0f);
    if (!in_play) {
      // The removed person keeps its slot, so the count stays at 1 and does not drop to 0.
      EXPECT_EQ(people_count(w.people), 1);
      continue;
    }
    // One removed person plus two items, appended in the order listed: "Drop1" at index 1 and
    // "Drop2" at index 2.
    ASSERT_EQ(people_count(w.people), 3);  // "Missing" names no instance
    const Person* walker = w.person(1);
    EXPECT_EQ(walker->kind, PERSON_WALKER);
    EXPECT_FLOAT_EQ(walker->position.x, 80.0f);  // walks in from the side of its place
    // Forward is (-sin h, cos h), so 90 degrees faces -x: from x = 80 the walker heads back toward
    // its place at 12, which is kept as its walk origin.
    EXPECT_FLOAT_EQ(walker->heading, 90.0f);
    EXPECT_FLOAT_EQ(walker->walk_origin.x, 12.0f);
    // For a walker, "DelayedSpawn" ends up as the interval before its next tick.
    EXPECT_FLOAT_EQ(walker->tick_interval, 2.5f);
    EXPECT_EQ(walker->own_actor_set.offset, props_find_set(block, "ActorInstance|Drop1").offset);
    const Person* tourist = w.person(2);
    EXPECT_EQ(tourist->kind, PERSON_TOURIST);
    // The tourist's path starts 100 to the left of its place, -6 - 100 = -106, and its second
    // point has the x of the place itself.
    EXPECT_FLOAT_EQ(tourist->path[0].x, -106.0f);
    EXPECT_FLOAT_EQ(tourist->path[0].y, -3.0f);
    EXPECT_FLOAT_EQ(tourist->path[1].x, -6.0f);
    EXPECT_FLOAT_EQ(tourist->speed, 9.0f);
    EXPECT_EQ(tourist->path_flags, PATH_FACE_ALONG | PATH_SMOOTH_TURNS);
    EXPECT_STREQ(tourist->anim, "Running");
    // The update must empty the queue, or the same items would be spawned again at the next one.
    EXPECT_EQ(w.people->queued_count, 0);
  }
}

}  // namespace
