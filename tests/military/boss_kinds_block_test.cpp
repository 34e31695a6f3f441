// Blocks of every boss kind run whole: a block played twice from one seed queues the same
// events, and damaged tuning (paths of one or of too many points, path counts of 0 or huge,
// long flee lists, missing top parts, bomb templates and barrier buildings) never crashes.
#include "military/boss_damage.h"
#include "tests/military/boss_kinds_fixture.h"

#include <functional>

namespace {

// The templates every block here may use, with the helicopter's paths and the blimp's.
void forge_all(BossKindsFixture& f) {
  // The index that forge_boss_template returns ties the routes to this template. The two routes
  // differ in length, three points and two.
  const int heli = forge_boss_template(&f.fp, forge_helicopter_template());
  forge_helicopter_paths(&f.fp, heli, {{{60.0f, 0.0f, 30.0f}, {0.0f, 20.0f, 25.0f}, {-60.0f, 0.0f, 30.0f}},
                                       {{-50.0f, -10.0f, 20.0f}, {50.0f, -10.0f, 40.0f}}});
  forge_boss_template(&f.fp, forge_saucer_template(0.5f));
  const int jumper = forge_boss_template(&f.fp, forge_jumper_template());
  forge_jumper_flee_points(&f.fp, jumper, {{0.0f, 40.0f, 40.0f}, {0.0f, 150.0f, 60.0f}});
  forge_boss_template(&f.fp, forge_blimp_template());
  forge_boss_template(&f.fp, forge_generator_template());
  forge_blimp_paths(&f.fp);
}

// A city front: two monsters and four buildings.
void street(BossKindsFixture& f) {
  f.add_monster(-5.0f, -12.0f, 0.0f, "Walk_Ground");
  // The height 19.5 puts this monster on the roof of the second building below: 4 floors x 3 +
  // 7.5, with (20, 5) inside its footprint.
  f.add_monster(20.0f, 5.0f, 19.5f, "Climb_Front");
  f.add_building(-30.0f, 0.0f, -10.0f, 20.0f, 5);
  f.add_building(10.0f, 0.0f, 30.0f, 20.0f, 4);
  f.add_building(-5.0f, 10.0f, 5.0f, 20.0f, 3);
  f.add_building(40.0f, 0.0f, 60.0f, 20.0f, 6);
}

// What an event says, as text.
std::string said(const AiEvent& e) {
  // A line longer than the buffer is cut by snprintf, and a null name is written as a dash. Floats
  // are rounded to four decimals, so smaller differences between runs don't show. Just the fields
  // listed here take part in the comparison; another event field has to be added here to count.
  char line[256];
  std::snprintf(line, sizeof line, "%d %d %d %d %d %d %s %.4f %.4f %.4f %.4f %.4f %.4f %.4f\n", e.kind, e.actor,
                e.monster, e.building, e.effect_id, e.value, e.name ? e.name : "-", e.position.x, e.position.y,
                e.position.z, e.vector.x, e.vector.y, e.vector.z, e.amount);
  return line;
}

// The events of a block holding one object of each template named, played for `seconds`.
std::string play_block(const std::vector<const char*>& names, float seconds) {
  // Each call builds its own fixture, so the two runs of a block share no objects and no kept
  // events. Templates and the object set go in before open, the street after it.
  BossKindsFixture f;
  forge_all(f);
  const int def = forge_props_add_set(&f.fp, "BossBlock");
  // Objects stand 10 apart in x: the second name of a pair is placed at x 10.
  for (size_t i = 0; i < names.size(); i++)
    forge_boss_instance(&f.fp, def, std::string("BossBlock") + names[i], names[i], {10.0f * (float)i, -5.0f, 0.0f});
  f.open();
  street(f);
  // The generator is shared, so it is seeded directly before the load. Every draw of the load and
  // of the run then follows from this seed, whatever was drawn earlier.
  rng_set_seed(20261215u);
  ai_load_level(f.m, f.set("BossBlock"));
  // 40 seconds make about 800 steps. Rounding in the sum of t may shift the last step, but it does
  // so equally in both runs.
  for (float t = 0.0f; t < seconds; t += 0.05f) f.step(0.05f);
  std::string out;
  for (const AiEvent& e : f.events) out += said(e);
  return out;
}

TEST(BossBlocks, ABlockPlayedTwiceFromOneSeedQueuesTheSameEvents) {
  const std::vector<std::vector<const char*>> blocks = {
      {FORGE_TANK_TEMPLATE}, {FORGE_HELICOPTER_TEMPLATE}, {FORGE_JUMPER_TEMPLATE}, {FORGE_SAUCER_TEMPLATE},
      {FORGE_BLIMP_TEMPLATE, FORGE_GENERATOR_TEMPLATE}, {FORGE_BLIMP_AMBIENT_TEMPLATE, FORGE_SAUCER_AMBIENT_TEMPLATE},
  };
  for (const auto& block : blocks) {
    const std::string first = play_block(block, 40.0f);
    // Two silent runs would also compare equal, so the text must first show that the block did
    // something.
    EXPECT_GT(first.size(), 200u) << block[0];
    EXPECT_EQ(first, play_block(block, 40.0f)) << block[0];
  }
}

// One damaged case: forge runs before open, then the named object is made and poke is applied to
// it once.
struct Damaged {
  const char* what;
  std::function<void(BossKindsFixture&)> forge;  // the damaged templates
  const char* name;                              // the object to make
  std::function<void(AiObject*)> poke;           // state forced after set-up (may be null)
};

TEST(BossBlocks, DamagedTuningNeverCrashes) {
  // Builds the forge step of a helicopter case. The returned lambda runs long after this call has
  // ended, so it must hold copies of the paths and counts. The cases pass -1 for a count they
  // leave undamaged.
  auto heli = [](std::vector<std::vector<std::vector<float>>> paths, float num_paths, float num_points) {
    return [=](BossKindsFixture& f) {
      const int t = forge_boss_template(&f.fp, forge_helicopter_template());
      forge_helicopter_paths(&f.fp, t, paths, num_paths, num_points);
    };
  };
  std::vector<std::vector<float>> long_path;
  // The points run from x -70 to x 75 in steps of 5, with y cycling through 0, 1 and 2.
  for (int i = 0; i < 30; i++) long_path.push_back({-70.0f + 5.0f * (float)i, (float)(i % 3), 20.0f});
  std::vector<std::vector<float>> long_flee;
  for (int i = 0; i < 30; i++) long_flee.push_back({(float)i, 10.0f + (float)i, 30.0f});
  // Forces the defeat pass directly, so that the two flee cases don't depend on enough damage
  // landing first.
  auto defeated = [](AiObject* o) { o->jumper.defeat_pass = 2; };
  const Damaged cases[] = {
      {"a helicopter path of one point", heli({{{0.0f, 0.0f, 20.0f}}}, -1.0f, -1.0f), FORGE_HELICOPTER_TEMPLATE, nullptr},
      {"a helicopter path of 30 points", heli({long_path}, -1.0f, -1.0f), FORGE_HELICOPTER_TEMPLATE, nullptr},
      {"NumPaths 0", heli({long_path}, 0.0f, -1.0f), FORGE_HELICOPTER_TEMPLATE, nullptr},
      {"NumPaths huge", heli({long_path}, 3e9f, -1.0f), FORGE_HELICOPTER_TEMPLATE, nullptr},
      {"NumPoints huge", heli({long_path}, -1.0f, 1e12f), FORGE_HELICOPTER_TEMPLATE, nullptr},
      {"paths named but missing", heli({}, 5.0f, -1.0f), FORGE_HELICOPTER_TEMPLATE, nullptr},
      {"a flee list of 30",
       [&](BossKindsFixture& f) {
         // The inner call forges the template first and hands its index to the flee list.
         // Capturing long_flee by reference works because the cases are run before this test
         // function returns.
         forge_jumper_flee_points(&f.fp, forge_boss_template(&f.fp, forge_jumper_template()), long_flee);
       },
       FORGE_JUMPER_TEMPLATE, defeated},
      {"no flee points", [](BossKindsFixture& f) { forge_boss_template(&f.fp, forge_jumper_template()); },
       FORGE_JUMPER_TEMPLATE, defeated},
      {"a saucer without its top part",
       [](BossKindsFixture& f) { forge_boss_template(&f.fp, forge_saucer_template(0.5f, false)); },
       FORGE_SAUCER_TEMPLATE, nullptr},
      {"a saucer whose top part names nothing",
       [](BossKindsFixture& f) {
         // Unlike the case before, the attachment is named here, so the lookup of the name itself
         // has to cope with finding nothing.
         ForgeBossTemplate t = forge_saucer_template(0.5f, false);
         t.texts.push_back({"OTRef|Attachment", "NoSuchTop"});
         forge_boss_template(&f.fp, t);
       },
       FORGE_SAUCER_TEMPLATE, nullptr},
      {"a blimp without barrier buildings or paths",
       [](BossKindsFixture& f) { forge_boss_template(&f.fp, forge_blimp_template()); }, FORGE_BLIMP_TEMPLATE,
       nullptr},
      {"a tank without tuning", [](BossKindsFixture& f) { forge_boss_template(&f.fp, forge_boss_kinds()[0]); },
       "Boss_Tank", nullptr},
      {"a tank that never waits",
       [](BossKindsFixture& f) {
         ForgeBossTemplate t = forge_tank_template();
         t.numbers.push_back({"LeaveDuration", -5.0f});
         t.numbers.push_back({"MaxVelocity", 0.0f});
         forge_boss_template(&f.fp, t);
       },
       FORGE_TANK_TEMPLATE, nullptr},
  };
  for (const Damaged& c : cases) {
    SCOPED_TRACE(c.what);
    BossKindsFixture f;
    c.forge(f);
    f.open();
    street(f);
    AiObject* o = f.make(c.name, 0.0f, -5.0f, 10.0f);
    // A null object must end the test here, because the poke and the loop below read through the
    // pointer.
    ASSERT_TRUE(o);
    if (c.poke) c.poke(o);
    for (int i = 0; i < 600; i++) {
      f.step(0.05f);
      // Six hits land during the 600 steps, at i = 50, 150 and so on up to 550. An object that has
      // already been removed is not hit.
      if (i % 100 == 50 && o->live) boss_take_damage(f.m, o, i % 2, 5.0f, 0, vec3(1.0f, 0.0f, 0.0f));
      // However long the forged lists or huge their counts, the object, key and waypoint counts
      // must stay within their fixed arrays. They are checked after every step, so a failure
      // points at the step that broke the limit.
      ASSERT_LE(f.m->object_count, AI_MAX_OBJECTS);
      ASSERT_LE(o->path_key_count, AI_PATH_KEYS);
      ASSERT_LE(o->waypoint_count, AI_WAYPOINTS);
    }
  }
}

}  // namespace
