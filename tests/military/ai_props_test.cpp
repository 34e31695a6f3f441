// The AI module's property lookups, animations, building choice, the jumper's leap and the
// buildings' trigger boxes.
#include <gtest/gtest.h>

#include <cmath>

#include "military/ai_props.h"
#include "tests/forge/forge_buildings.h"
#include "tests/military/ai_fixture.h"

namespace {

// Builds small property sets with the forge helpers and checks what the AI module reads from them
// or does with them. The sets and templates go into f.fp first, f.open() follows, and only then
// are sets fetched with f.set or objects made. The lookup tests give rival entries different
// values, so the value read tells which entry won. The building and leap tests also count random
// draws against a saved seed, since each extra or missing draw would shift all later random
// values.
TEST(AiProps, DottedNamesWalkReferences) {
  AiFixture f(false);
  const int top = forge_props_add_set(&f.fp, "Top");
  const int sub = forge_props_add_set(&f.fp, "TopSub", 0);
  forge_props_ref(&f.fp, top, "Sub", sub);
  forge_props_float(&f.fp, sub, "Speed", 4.0f);
  forge_props_float(&f.fp, top, "Speed", 1.0f);
  f.open();
  Property p;
  PropertySet s = f.set("Top");
  ASSERT_EQ(ai_find_prop(&s, ".Sub.Speed", &p, nullptr), 1);
  EXPECT_FLOAT_EQ(props_value_float(p), 4.0f);
  EXPECT_EQ(s.offset, props_find_set(f.set("Top"), "Sub").offset);  // the set reached
  // The lookup moves s to the set it reached, so s must be fetched again before each new lookup
  // from Top.
  s = f.set("Top");
  EXPECT_EQ(ai_find_prop(&s, ".Missing.Speed", &p, nullptr), 0);
  EXPECT_EQ(s.offset, 0u);
  s = f.set("Top");
  ASSERT_EQ(ai_find_prop(&s, "Speed", &p, nullptr), 1);
  EXPECT_FLOAT_EQ(props_value_float(p), 1.0f);
  // An empty set and a null name both count as not found.
  s = PropertySet{};
  EXPECT_EQ(ai_find_prop(&s, "Speed", &p, nullptr), 0);
  s = f.set("Top");
  EXPECT_EQ(ai_find_prop(&s, nullptr, &p, nullptr), 0);
}

// Sound| wins over Shape| in B, and the bare name wins over Script| in C, although the losing
// entry was added first in both sets.
TEST(AiProps, PrefixesAreTriedInTheirOrder) {
  AiFixture f(false);
  const int a = forge_props_add_set(&f.fp, "A");
  forge_props_string(&f.fp, a, "Effect|Blast", "from_effect");
  const int b = forge_props_add_set(&f.fp, "B");
  forge_props_string(&f.fp, b, "Shape|Blast", "from_shape");
  forge_props_string(&f.fp, b, "Sound|Blast", "from_sound");
  const int c = forge_props_add_set(&f.fp, "C");
  forge_props_string(&f.fp, c, "Script|Blast", "from_script");
  forge_props_string(&f.fp, c, "Blast", "bare");
  f.open();
  const std::pair<const char*, const char*> cases[] = {{"A", "from_effect"}, {"B", "from_sound"}, {"C", "bare"}};
  for (const auto& c2 : cases) {
    SCOPED_TRACE(c2.first);
    Property p;
    // The holder receives the set in which the property was found; the text is read through it.
    PropertySet s = f.set(c2.first), holder{};
    ASSERT_EQ(ai_find_prop(&s, "Blast", &p, &holder), 1);
    EXPECT_STREQ(props_value_string(holder, p), c2.second);
  }
}

// A value of the wrong type or an empty text in the instance does not end the search: the reader
// goes on to the template.
TEST(AiProps, ObjectReadersTryTheInstanceThenTheTemplate) {
  AiFixture f(false);
  const int t = forge_props_add_set(&f.fp, "Tmpl");
  forge_props_float(&f.fp, t, "Speed", 7.0f);
  forge_props_string(&f.fp, t, "Label", "template");
  forge_props_int(&f.fp, t, "Count", 3);
  const int i = forge_props_add_set(&f.fp, "Inst");
  forge_props_string(&f.fp, i, "Speed", "fast");
  forge_props_string(&f.fp, i, "Label", "");
  f.open();
  AiObject o{};
  o.template_set = f.set("Tmpl");
  o.instance = f.set("Inst");
  EXPECT_FLOAT_EQ(ai_prop_float(&o, "Speed", -1.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX), 7.0f);  // the instance's text is skipped
  // An integer is accepted as a float, while the text reader below gives null for the same
  // property.
  EXPECT_FLOAT_EQ(ai_prop_float(&o, "Count", -1.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX), 3.0f);
  EXPECT_FLOAT_EQ(ai_prop_float(&o, "Nothing", -1.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX), -1.0f);
  EXPECT_STREQ(ai_prop_string(&o, "Label"), "template");  // an empty text does not count
  EXPECT_STREQ(ai_prop_string(&o, "Speed"), "fast");
  EXPECT_EQ(ai_prop_string(&o, "Count"), nullptr);
}

TEST(AiProps, VectorsAndBoxesNeedEnoughNumbers) {
  AiFixture f(false);
  const int s = forge_props_add_set(&f.fp, "S");
  forge_number_list(&f.fp, s, "Three", {1, 2, 3, 4});
  forge_number_list(&f.fp, s, "Two", {1, 2});
  forge_number_list(&f.fp, s, "CollisionBox", {-1, -2, -3, 1, 2, 3});
  const int short_box = forge_props_add_set(&f.fp, "Short");
  forge_number_list(&f.fp, short_box, "CollisionBox|CollisionBox", {1, 2, 3, 4, 5});
  forge_props_float(&f.fp, s, "Plain", 3.0f);
  f.open();
  Vec3 v = vec3(9, 9, 9);
  EXPECT_EQ(ai_prop_vec3(f.set("S"), "Three", &v), 1);
  EXPECT_FLOAT_EQ(v.z, 3.0f);
  // The marker values are put back so that the check on v.x shows the two failed reads leave the
  // output alone.
  v = vec3(9, 9, 9);
  EXPECT_EQ(ai_prop_vec3(f.set("S"), "Two", &v), 0);
  EXPECT_EQ(ai_prop_vec3(f.set("S"), "Plain", &v), 0);
  EXPECT_FLOAT_EQ(v.x, 9.0f);
  float box[6];
  ASSERT_TRUE(ai_prop_collision_box(f.set("S"), box));
  EXPECT_FLOAT_EQ(box[5], 3.0f);
  // Five numbers are one short of the six a box needs.
  EXPECT_EQ(ai_prop_collision_box(f.set("Short"), box), nullptr);
}

// The length the callback below reports, set by the test before it asks for an animation.
float g_clip_seconds = 0.0f;
float clip_length(void*, const char*, const char*) { return g_clip_seconds; }

TEST(AiProps, AnimationsTakeTheirLengthFromDurationOrTheHost) {
  AiFixture f;
  const int t = forge_boss_template(&f.fp, {"Actor", "", "body", {}, {}, {}});
  // The size of the duration counts, not its sign: -2 gives a length of 2. Idle's duration of 0
  // leaves the length to the host.
  forge_boss_anim(&f.fp, t, "Walk", "walk_clip", -2.0f, 0.0f);
  forge_boss_anim(&f.fp, t, "Idle", "idle_clip", 0.0f, 1.0f);
  f.open();
  AiObject* o = f.make("Actor");
  ai_set_anim(f.ai, o, "Walk");
  EXPECT_FLOAT_EQ(o->anim_length, 2.0f);
  EXPECT_EQ(o->anim_repeat, 0);
  ai_set_anim(f.ai, o, "Idle");
  EXPECT_FLOAT_EQ(o->anim_length, 0.0f);  // no clip-length slot
  EXPECT_EQ(o->anim_repeat, 1);
  f.ai->ops.clip_length = clip_length;
  g_clip_seconds = 1.5f;
  // Setting the animation already playing is not skipped: its length is asked for again.
  ai_set_anim(f.ai, o, "Idle");
  EXPECT_FLOAT_EQ(o->anim_length, 1.5f);
  // Values left over from a running clip, to show that the next call clears them.
  o->anim_time = 1.0f;
  o->anim_ended = 1;
  // The name is cut to 23 characters. The template has no such animation, so there is no clip and
  // the length is 0, although the host would answer 1.5.
  ai_set_anim(f.ai, o, "A_very_long_animation_name_indeed");
  EXPECT_STREQ(o->anim_name, "A_very_long_animation_n");
  EXPECT_EQ(o->clip_name, nullptr);
  EXPECT_FLOAT_EQ(o->anim_length, 0.0f);
  EXPECT_FLOAT_EQ(o->anim_time, 0.0f);
  EXPECT_EQ(o->anim_ended, 0);
}

TEST(AiProps, BuildingsArePickedNearTheMonsters) {
  // One monster at x = 10 and margin -5: centre x in (-10, 30].
  const std::pair<float, bool> cases[] = {{-10.0f, false}, {-9.9f, true}, {30.0f, true}, {30.1f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    AiFixture f;
    f.add_monster(10, 0, 0);
    // The box is 4 wide, which puts its centre exactly at c.first.
    f.add_building(c.first - 2, 0, c.first + 2, 5, 3);
    f.open();
    const uint32_t before = *rng_seed_ptr();
    EXPECT_EQ(ai_pick_building(f.ai, -5.0f), c.second ? 0 : -1);
    // Both draws are made even when the building is refused.
    EXPECT_EQ(draws_since(before), 2);
  }
  AiFixture none;
  none.open();
  const uint32_t before = *rng_seed_ptr();
  // With no buildings at all the function returns before it draws.
  EXPECT_EQ(ai_pick_building(none.ai, 0.0f), -1);
  EXPECT_EQ(draws_since(before), 0);
  // Without monsters nothing is near them: a building in the middle of the street is not
  // picked, though both draws are made.
  AiFixture alone;
  alone.add_building(-2, 0, 2, 5, 3);
  alone.open();
  const uint32_t start = *rng_seed_ptr();
  EXPECT_EQ(ai_pick_building(alone.ai, 10.0f), -1);
  EXPECT_EQ(draws_since(start), 2);
}

TEST(AiProps, ALeapWithoutBuildingsLandsOnTheStreet) {
  for (int round = 0; round < 20; round++) {
    SCOPED_TRACE(round);
    AiFixture f;
    f.open();
    AiObject* j = f.make("Boss_Jumper", 30, 5, 0);
    j->setup_pending = 0;
    // A stale index, to show that a leap to the street resets it to -1.
    j->jumper.landing_building = 3;
    rng_set_seed(1000u + (uint32_t)round * 7919u);
    const uint32_t before = *rng_seed_ptr();
    // Takes the two draws the leap will make, in the same order; the seed is then put back so that
    // the leap gets the same numbers.
    const float r1 = rng_next_float(), r2 = rng_next_float();
    *rng_seed_ptr() = before;
    // The landing x lies between -45 and 45 and y between 0 and 15. With r1 = 0.75 and r2 = 0.5
    // the place is (22.5, 7.5), about 7.9 from the jumper at (30, 5), which is under 25, so x is
    // mirrored to -22.5.
    Vec3 expect = vec3(90.0f * r1 - 45.0f, 15.0f * r2, 0.0f);
    if (vec3_length(vec3_sub(expect, j->position)) < 25.0f) expect.x = -expect.x;
    jumper_leap_to_building(f.ai, j);
    EXPECT_EQ(draws_since(before), 2);
    ASSERT_EQ(j->path_key_count, 5);
    const Vec3 e = j->path_keys[4].position;
    EXPECT_EQ(j->jumper.landing_building, -1);
    EXPECT_FLOAT_EQ(e.x, expect.x);
    EXPECT_FLOAT_EQ(e.y, expect.y);
    EXPECT_FLOAT_EQ(e.z, 0.0f);
    // Key 2 is the top of the leap and key 4 the landing.
    EXPECT_FLOAT_EQ(j->path_keys[2].position.z, 12.0f);
    EXPECT_EQ(j->jumper.jumper_flags & 0x38u, 0x20u);
    EXPECT_FLOAT_EQ(j->path_keys[0].tension, 0.05f);
    EXPECT_FLOAT_EQ(j->path_keys[3].tension, 0.05f);
  }
}

TEST(AiProps, ALeapClimbsOverBuildingsInItsWay) {
  AiFixture f;
  f.add_building(-60, -20, -30, 20, 10);  // the target, roof 37.5
  f.add_building(-29, -20, -1, 20, 20);   // a tower in the way, roof 67.5
  f.buildings[1].present = 0;             // it is never the target
  f.open();
  AiObject* j = f.make("Boss_Jumper", 0, 0, 0);
  jumper_leap_to_building(f.ai, j);
  // Building 0 is the one candidate left, so the result does not depend on the draws.
  EXPECT_EQ(j->jumper.landing_building, 0);
  const Vec3 apex = j->path_keys[2].position;
  // The top must be above 59.15, more than 21.65 over the target's roof.
  EXPECT_GT(apex.z, 37.5f + 21.650637f);
  EXPECT_FLOAT_EQ(j->path_keys[4].position.z, 37.5f);
}

TEST(AiProps, TriggerBoxesOfBuildings) {
  AiFixture f;
  ForgeProps& fp = f.fp;
  const int tower = forge_props_add_set(&fp, "TowerTemplate");
  forge_volume_trigger(&fp, tower, "Barrier", {1, 2, 3}, {4, 5, 6}, 2.0f, 1.0f, "NewYork::BlimpBarrierFire", "Zap");
  forge_volume_trigger(&fp, tower, "Broken", {1, 2, 3}, {}, 0.0f, 0.0f, "", "");
  f.add_building(0, 0, 10, 10, 3);
  f.open();
  // The building gets its set by hand, because sets can be looked up only once the file is open.
  f.buildings[0].set = f.set("TowerTemplate");
  EXPECT_EQ(ai_volume_trigger_load(f.ai, 0, "Nothing"), -1);
  EXPECT_EQ(ai_volume_trigger_load(f.ai, 0, "Broken"), -1);
  // Only building 0 exists, so index 1 is refused.
  EXPECT_EQ(ai_volume_trigger_load(f.ai, 1, "Barrier"), -1);
  // Refused loads use up no slot, so the first good one gets index 0.
  EXPECT_EQ(f.ai->trigger_count, 0);
  ASSERT_EQ(ai_volume_trigger_load(f.ai, 0, "Barrier"), 0);
  const VolumeTrigger* t = &f.ai->triggers[0];
  EXPECT_EQ(t->active, 1);
  EXPECT_EQ(t->do_pushout, 1);
  EXPECT_FLOAT_EQ(t->extents.z, 6.0f);
  EXPECT_FLOAT_EQ(t->min_refire_time, 2.0f);
  // So far in the past that the 2 second refire time cannot hold back the first firing.
  EXPECT_FLOAT_EQ(t->last_fire_time, -1e9f);
  EXPECT_STREQ(t->fire_func, "NewYork::BlimpBarrierFire");
  EXPECT_STREQ(t->name, "Zap");
  // Loading the same box again is not merged with the earlier one: each load takes the next slot,
  // and once all AI_MAX_TRIGGERS are taken the next load gives -1.
  for (int i = 1; i < AI_MAX_TRIGGERS; i++) ASSERT_EQ(ai_volume_trigger_load(f.ai, 0, "Barrier"), i);
  EXPECT_EQ(ai_volume_trigger_load(f.ai, 0, "Barrier"), -1);
}

}  // namespace
