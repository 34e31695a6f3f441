// The people update: the animation clock, paths, and the behaviours of walkers, grenadiers,
// tourist children, mimes and band members.
#include "street/people_internal.h"
#include "tests/street/people_fixture.h"

#include <cmath>

namespace {

constexpr float STEP = 1.0f / 30.0f;

// The template "Loops" with one looping animation "Loop" of that duration; the world opened.
void open_with_a_loop(PeopleWorld* w, float duration) {
  ForgePerson p;
  p.name = "Loops";
  ForgePersonAnim loop;
  loop.name = "Loop";
  loop.repeat = 1;
  loop.duration = duration;
  p.anims = {loop};
  forge_person(&w->fp, p);
  w->open();
}

TEST(PeopleUpdate, AnimationClocksOfLengthZero) {
  PeopleWorld w;
  open_with_a_loop(&w, 0.0f);
  const int looping = w.spawn("Loops", 0, 0);
  person_set_anim(w.people, w.person(looping), "Loop", 0, 0);
  const int once = w.spawn("Loops", 1, 0);  // "Idle" has no sub-set: length 0, not looping
  w.update(STEP);
  EXPECT_FLOAT_EQ(w.person(looping)->anim_time, 0.0f);
  EXPECT_EQ(w.person(looping)->anim_finished, 0);
  EXPECT_EQ(w.person(once)->anim_finished, 1);
  EXPECT_FLOAT_EQ(w.person(once)->anim_time, 0.0f);
}

// A looping animation runs forward, or backward for a person marked to play it reversed,
// wrapping at its length either way.
TEST(PeopleUpdate, AReversedLoopRunsBackward) {
  PeopleWorld w;
  open_with_a_loop(&w, 1.0f);
  const struct {
    int reverse;
    float start, expected;
  } cases[] = {{0, 0.5f, 0.75f}, {1, 0.5f, 0.25f}, {0, 0.9f, 0.15f}, {1, 0.1f, 0.85f}};
  for (const auto& c : cases) {
    const int i = w.spawn("Loops", 0, 0);
    w.update(STEP);  // a new person's first update only clears its fresh mark
    Person* person = w.person(i);
    person_set_anim(w.people, person, "Loop", 0, 0);
    person->reverse = c.reverse;
    person->anim_time = c.start;
    w.update(0.25f);
    EXPECT_NEAR(w.person(i)->anim_time, c.expected, 1e-5f) << c.reverse << " from " << c.start;
  }
}

TEST(PeopleUpdate, PathsOfIdenticalPointsStayAndLoopingPathsWrap) {
  PeopleWorld w;
  forge_person(&w.fp, forge_person_of_kind(FORGE_PERSON_BAND, "Drummer"));
  w.open();
  // Two identical points: no progress, no end (a band member would start playing at its end).
  const int still = w.spawn("Drummer", 1, 1);
  const Vec3 same[2] = {vec3(1, 1, 0), vec3(1, 1, 0)};
  people_set_path(w.people, still, same, 2, 5.0f, 0);
  // A loop of three points run at 10 units a second: it wraps past its end onto point 0.
  const int looping = w.spawn("Drummer", 0, 0);
  const Vec3 square[3] = {vec3(0, 0, 0), vec3(1, 0, 0), vec3(1, 1, 0)};
  people_set_path(w.people, looping, square, 3, 10.0f, PATH_LOOP);
  w.update(0.15f);  // past the corner: segment 1
  EXPECT_EQ(w.person(looping)->segment, 1);
  w.update(0.15f);  // past the end: back to segment 0, where its end handling ran
  const Person* l = w.person(looping);
  EXPECT_EQ(l->segment, 0);
  EXPECT_FLOAT_EQ(l->progress, 0.0f);
  EXPECT_FLOAT_EQ(l->position.x, 0.0f);
  EXPECT_EQ(l->state, 2);
  EXPECT_STREQ(l->anim, "Playing");
  for (int k = 0; k < 10; k++) w.update(0.5f);
  const Person* s = w.person(still);
  EXPECT_FLOAT_EQ(s->progress, 0.0f);
  EXPECT_EQ(s->path_active, 1);
  EXPECT_EQ(s->state, 1);
  EXPECT_FLOAT_EQ(s->position.x, 1.0f);
}

TEST(PeopleUpdate, AWalkerBeyondX49WalksOutwardWithinItsRange) {
  PeopleWorld w;
  forge_person(&w.fp, forge_person_of_kind(FORGE_PERSON_WALKER, "Walker"));
  w.open();
  Person* p = w.person(w.spawn("Walker", 60, -10));
  p->walk_range = 5.0f;
  p->walk_origin.x = 58.0f;
  int pulled_back = 0;
  for (int k = 0; k < 40; k++) {
    people_walker_retarget(p);
    const float target = p->path[1].x;
    EXPECT_GT(target, 60.0f);
    EXPECT_TRUE(target <= 63.0f || target == 61.0f) << target;
    pulled_back += target == 61.0f;
    EXPECT_FLOAT_EQ(p->heading, -90.0f);
    EXPECT_FLOAT_EQ(p->speed, 4.0f);
  }
  EXPECT_GT(pulled_back, 0);
  // Within 49 of the middle the draw chooses the side.
  p->position.x = p->walk_origin.x = 0.0f;
  int left = 0;
  for (int k = 0; k < 40; k++) {
    people_walker_retarget(p);
    left += p->path[1].x < 0.0f;
  }
  EXPECT_GT(left, 0);
  EXPECT_LT(left, 40);
}

// A grenadier idle before its monster throws when the monster stands left of it (or not 12 to
// its right), low and with no reload left; otherwise it walks on.
TEST(PeopleUpdate, AGrenadierThrowsOrWalksByWhereItsMonsterStands) {
  struct Case {
    const char* what;
    float dx, dz, reload;
    int state;
    const char* anim;
  } cases[] = {
      {"monster 20 to its left", -20, 0, 0, 4, "Throw"},
      {"monster 20 to its right", 20, 0, 0, 1, "Walk"},
      {"monster high up", -20, 10, 0, 1, "Walk"},
      {"still reloading", -20, 0, 1, 1, "Walk"},
  };
  for (const Case& c : cases) {
    PeopleWorld w;
    ForgePerson g = forge_person_of_kind(FORGE_PERSON_WALKER, "Grenadier");
    g.anims.clear();  // every animation of length 0: each ends at the next update
    g.numbers.push_back({"IsGrenadier", 1.0f});
    g.numbers.push_back({"ReloadDelay", 4.0f});
    forge_person(&w.fp, g);
    w.open();
    const int i = w.spawn("Grenadier", 0, -10);
    Person* p = w.person(i);
    p->state = 3;
    p->reload = c.reload;
    p->tick_interval = -1.0f;
    person_set_anim(w.people, p, "Stand", 0, 0);
    w.update(STEP, {monster_at(c.dx, 0, c.dz)});
    p = w.person(i);
    EXPECT_EQ(p->state, c.state) << c.what;
    EXPECT_STREQ(p->anim, c.anim) << c.what;
    if (c.state == 4) {
      EXPECT_FLOAT_EQ(p->reload, 4.0f) << c.what;
    }
    // Facing the monster: behind it (y below) the base is 0, minus atan(dx / dy). The turn
    // comes as its animation ends, with no path to move it: the matrix is made again then,
    // its forward axis (+y) turned by the heading.
    if (c.state == 4) {
      EXPECT_NEAR(p->heading, -std::atan(c.dx / 10.0f) * 57.29578f, 1e-3f) << c.what;
      const float h = p->heading / 57.29578f;
      EXPECT_NEAR(p->world.m[4], -std::sin(h), 1e-4f) << c.what;
      EXPECT_NEAR(p->world.m[5], std::cos(h), 1e-4f) << c.what;
    }
  }
}

// A grenadier whose monster stands exactly above it has no direction to face: its heading
// stays, and neither its matrix nor its body become NaN.
TEST(PeopleUpdate, AGrenadierUnderItsMonsterKeepsItsHeading) {
  PeopleWorld w;
  ForgePerson g = forge_person_of_kind(FORGE_PERSON_WALKER, "Grenadier");
  g.anims.clear();
  g.numbers.push_back({"IsGrenadier", 1.0f});
  forge_person(&w.fp, g);
  w.open();
  const int i = w.spawn("Grenadier", 4, -10);
  Person* p = w.person(i);
  p->state = 3;
  p->heading = 33.0f;
  p->tick_interval = -1.0f;
  person_set_anim(w.people, p, "Stand", 0, 0);
  w.update(STEP, {monster_at(4, -10, 5)});
  p = w.person(i);
  EXPECT_EQ(p->state, 4);
  EXPECT_FLOAT_EQ(p->heading, 33.0f);
  for (float v : p->world.m) EXPECT_TRUE(std::isfinite(v));
  people_launch(w.people, i, p->heading);
  w.update(STEP);
  for (float v : w.person(i)->world.m) EXPECT_TRUE(std::isfinite(v));
}

// After its throw a grenadier's timer runs down; at 0 its grenade goes off once at its own feet.
TEST(PeopleUpdate, AGrenadiersThrowTimerRunsDownAndGoesOffOnce) {
  PeopleWorld w;
  ForgePerson g = forge_person_of_kind(FORGE_PERSON_WALKER, "Grenadier");
  g.numbers.push_back({"IsGrenadier", 1.0f});
  forge_person(&w.fp, g);
  w.open();
  const int i = w.spawn("Grenadier", 3, -10);
  w.update(STEP);  // its first tick: walking, ticking every third step
  ASSERT_EQ(w.person(i)->state, 1);
  w.person(i)->throw_timer = 0.25f;
  w.events();
  std::vector<float> blasts;
  for (int k = 1; k <= 30; k++) {
    w.update(STEP);
    for (const PeopleEvent& e : w.events())
      if (e.kind == PEOPLE_EVENT_WEAPON) {
        EXPECT_EQ(e.param, 0);
        EXPECT_NEAR(e.position[0], w.person(i)->position.x, 0.5f) << "at its feet";
        blasts.push_back(k * STEP);
      }
  }
  ASSERT_EQ(blasts.size(), 1u);
  EXPECT_GE(blasts[0], 0.25f - 1e-4f);
  EXPECT_LE(blasts[0], 0.25f + 3 * STEP + 1e-4f);
}

// A tourist reacts to the nearest monster when it stands within 15 in x, on either side.
TEST(PeopleUpdate, ATouristReactsToAMonsterWithin15InX) {
  const struct {
    float dx;
    int state;  // 5 reacts, 2 goes on
  } cases[] = {{15, 5}, {-15, 5}, {0, 5}, {15.5f, 2}, {-15.5f, 2}, {-40, 2}};
  for (const auto& c : cases) {
    PeopleWorld w;
    ForgePerson t = forge_person_of_kind(FORGE_PERSON_TOURIST, "Tourist");
    t.anims.clear();  // every animation ends at the next update
    forge_person(&w.fp, t);
    w.open();
    const int i = w.spawn("Tourist", 5, 0);
    const PeopleMonsterView mon = monster_at(5 + c.dx, 30);
    w.people->monsters = &mon;
    w.people->monster_count = 1;
    people_tourist_react(w.people, w.person(i));
    EXPECT_EQ(w.person(i)->state, c.state) << "react, dx " << c.dx;
    // The same test when its walk animation ends.
    Person* p = w.person(i);
    p->state = 1;
    p->tick_interval = 0.0f;
    person_set_anim(w.people, p, "Walk", 0, 0);
    w.update(STEP, {mon});
    EXPECT_EQ(w.person(i)->state, c.state) << "animation end, dx " << c.dx;
  }
}

TEST(PeopleUpdate, ATouristChildFleesAMonsterWithinItsResponseDistance) {
  PeopleWorld w;
  ForgePerson c = forge_person_of_kind(FORGE_PERSON_TOURIST, "Child");
  c.numbers.push_back({"IsChild", 1.0f});
  c.numbers.push_back({"MonsterResponseDist", 30.0f});
  c.texts.push_back({"Effect|KidBalloonHoldingFX", "balloon"});
  c.texts.push_back({"Effect|KidBalloonDetachFX", "pop"});
  forge_person(&w.fp, c);
  w.open();
  const int i = w.spawn("Child", 0, 0);
  EXPECT_FLOAT_EQ(w.person(i)->response_distance, 900.0f);
  w.events();
  w.update(STEP, {monster_at(0, 31)});
  EXPECT_EQ(w.person(i)->state, 2);
  w.update(STEP, {monster_at(10, 20)});
  const Person* p = w.person(i);
  EXPECT_EQ(p->state, 6);
  EXPECT_STREQ(p->anim, "Running");
  EXPECT_FLOAT_EQ(p->speed, 7.0f);
  // Away from the monster: (nx, ny) = (-1, -2) / sqrt(5).
  EXPECT_NEAR(p->path[1].x, 160.0f * 2.0f / std::sqrt(5.0f), 1e-3f);
  EXPECT_NEAR(p->path[1].y, -160.0f / std::sqrt(5.0f), 1e-3f);
  EXPECT_EQ(p->path_flags, (uint32_t)(PATH_FACE_ALONG | PATH_SMOOTH_TURNS));
  const std::vector<PeopleEvent> e = w.events();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].kind, PEOPLE_EVENT_EFFECT_STOP);
  EXPECT_EQ(e[0].param, 2);
  EXPECT_EQ(e[1].kind, PEOPLE_EVENT_NODE_EFFECT);
  EXPECT_STREQ(e[1].name, "pop");
  // Already fleeing, it does not start over.
  w.update(STEP, {monster_at(0, 1)});
  EXPECT_NEAR(w.person(i)->path[1].x, 160.0f * 2.0f / std::sqrt(5.0f), 1e-3f);
}

// A mime performs each of its eight numbers three times in a row, then the next (8 wraps to 1),
// each facing its own way.
TEST(PeopleUpdate, AMimePerformsEachNumberThreeTimes) {
  PeopleWorld w;
  forge_person(&w.fp, forge_person_of_kind(FORGE_PERSON_MIME, "Mime"));
  w.open();
  const int i = w.spawn("Mime", 0, 0);
  EXPECT_EQ(w.person(i)->state, 4);
  EXPECT_FLOAT_EQ(w.person(i)->heading, -90.0f);
  w.update(STEP);  // the step in ends at once
  ASSERT_EQ(w.person(i)->state, 1);
  std::vector<int> plays;
  for (int k = 0; k < 400 && plays.size() < 20; k++) {
    const float before = w.person(i)->anim_time;
    w.update(0.1f);
    const Person* p = w.person(i);
    if (p->anim_time < before) plays.push_back(p->anim_number);
  }
  ASSERT_GE(plays.size(), 12u);
  const float headings[9] = {-180, -180, -180, -180, 90, 0, -90, 90, -90};
  EXPECT_FLOAT_EQ(w.person(i)->heading, headings[w.person(i)->anim_number]);
  size_t k = 0;
  while (k + 1 < plays.size() && plays[k + 1] == plays[0]) k++;  // the first number's last plays
  for (k = k + 1; k + 3 < plays.size(); k += 3) {
    EXPECT_EQ(plays[k], plays[k + 1]);
    EXPECT_EQ(plays[k], plays[k + 2]);
    EXPECT_EQ(plays[k + 3], plays[k] % 8 + 1);
  }
}

TEST(PeopleUpdate, ABandMemberStopsTheBandSoundAtItsFirstTickOnceTheBandPlays) {
  PeopleWorld w;
  forge_person(&w.fp, forge_person_of_kind(FORGE_PERSON_BAND, "Drummer"));
  w.open();
  const int i = w.spawn("Drummer", 0, 0);
  w.events();
  w.update(0.125f);
  EXPECT_TRUE(w.events().empty());
  w.people->band_playing = 1;
  w.update(0.125f);  // its first tick, a quarter of a second after its spawn
  const std::vector<PeopleEvent> e = w.events();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].kind, PEOPLE_EVENT_SOUND);
  EXPECT_EQ(e[0].param, 0);
  EXPECT_STREQ(e[0].name, "SampleRoar");
  const Person* p = w.person(i);
  EXPECT_FALSE(p->flags2 & PERSON_OWNS_BAND_SOUND);
  EXPECT_EQ(p->state, 8);  // and flees
  EXPECT_STREQ(p->anim, "Running");
  EXPECT_FLOAT_EQ(p->speed, 15.0f);
  EXPECT_FLOAT_EQ(std::fabs(p->heading), 90.0f);
}

}  // namespace

// A free person standing still keeps its world matrix while its heading and place stay: whenever
// it does, the matrix must be what a rebuild from them gives. People of every walking kind go
// about their states near a monster that comes and goes; one is carried, another thrown.
TEST(PeopleUpdate, AKeptMatrixIsWhatARebuildFromTheHeadingAndPlaceGives) {
  PeopleWorld w;
  const int kinds[] = {FORGE_PERSON_WALKER, FORGE_PERSON_TOURIST, FORGE_PERSON_MIME, FORGE_PERSON_GUARD,
                       FORGE_PERSON_RUNNER, FORGE_PERSON_STATIONARY, FORGE_PERSON_CHILD};
  const char* names[] = {"Walker", "Tourist", "Mime", "Guard", "Runner", "Stander", "Child"};
  for (int k = 0; k < 7; k++) forge_person(&w.fp, forge_person_of_kind(kinds[k], names[k]));
  w.open();
  for (int k = 0; k < 7; k++) {
    w.spawn(names[k], -30.0f + 9.0f * (float)k, -8.0f, 0.0f, 20.0f * (float)k);
    w.spawn(names[k], 25.0f - 7.0f * (float)k, -4.0f, 0.0f, -45.0f);
  }
  int checked = 0, kept = 0;
  auto step = [&](int n, float dt = STEP) {
    for (int s = 0; s < n; s++, checked++) {
      const float x = 40.0f * std::sin(0.02f * (float)checked);
      if ((checked / 90) % 2)
        w.update(dt, {monster_at(x, -6.0f, 0.0f)});
      else
        w.update(dt);
      for (int i = 0; i < people_count(w.people); i++) {
        const Person* p = w.person(i);
        if (p->mode != PERSON_FREE || !p->world_of_heading) continue;
        Person fresh = *p;
        std::memset(&fresh.world, 0, sizeof fresh.world);
        person_rebuild_world(&fresh);
        EXPECT_EQ(std::memcmp(&fresh.world, &p->world, sizeof(Mat4)), 0) << "person " << i << " step " << checked;
        kept++;
      }
    }
  };
  step(200);
  people_pick_up(w.people, 8, 0.2f);  // a runner: it turns to face ahead when picked up
  for (int k = 0; k < 5; k++) {
    Mat4 hand;
    mat4_from_z_rotation(&hand, (float)k, -4.0f, 5.0f, 0.3f * (float)k);
    people_hold(w.people, 8, &hand, k & 1, STEP);
    step(1);
  }
  people_throw(w.people, 8, 0.5f);
  people_pick_up(w.people, 1, 0.0f);
  people_throw(w.people, 1, 1.5f);
  step(400);
  step(300, 0.1f);  // long enough for the mimes to turn from number to number
  EXPECT_GT(kept, 1000);
}
