// Sounds that follow world objects (the per-object and list limits, the fallback for a vanished
// object, stopping by name, following, keeping), the objects found through the game's locator.
#include "world/object_sounds.h"

#include "common/trace.h"
#include "tests/audio/audio_test_util.h"
#include "world/world.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The objects of the modules as the test places them: kind 2 (vehicles) and kind 0 (units,
// with serial ids); monsters are the two slots.
struct Objects {
  float vehicle[4][3] = {};
  int vehicle_exists[4] = {1, 1, 1, 1};
  int unit_serial[2] = {7, 9};
  float monster[4][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {0, 0, 0}};
};

int position(void* user, int kind, int index, int sub_id, float* out) {
  Objects* o = (Objects*)user;
  if (kind == WOBJ_MONSTER && index >= 0 && index < 4) {
    memcpy(out, o->monster[index], sizeof(float) * 3);
    return 1;
  }
  if (kind == WOBJ_VEHICLE && index >= 0 && index < 4 && o->vehicle_exists[index]) {
    memcpy(out, o->vehicle[index], sizeof(float) * 3);
    return 1;
  }
  if (kind == WOBJ_UNIT && index >= 0 && index < 2 && sub_id == o->unit_serial[index]) {
    out[0] = out[1] = out[2] = 0.0f;
    return 1;
  }
  return 0;
}
int sub_id(void* user, int kind, int index) {
  return kind == WOBJ_UNIT && index >= 0 && index < 2 ? ((Objects*)user)->unit_serial[index] : 0;
}

class ObjectSounds : public AudioTest {
 protected:
  Objects objects;
  World* w = (World*)calloc(1, sizeof(World));
  void SetUp() override {
    AudioTest::SetUp();
    forge_sound_add_bank(&files, "Gorvath", standard_bank(), 0);
    ASSERT_GT(load(), 0);
    w->player_count = 2;
    w->object_locator = ObjectLocator{position, sub_id, &objects};
  }
  void TearDown() override {
    free(w);
    unsetenv("GORVATH_TRACE");
    trace_reread();
    AudioTest::TearDown();
    snd_banks_load_from(nullptr);  // forget this test's file source: later tests play music
  }
  int instances() {
    int n = 0;
    for (const SoundInstance& i : st()->instances) n += i.handle != 0;
    return n;
  }
};

TEST_F(ObjectSounds, SixteenSoundsPerObjectAreTrackedAndTheSeventeenthIsRefused) {
  const float fallback[3] = {0, 0, 0};
  for (int i = 0; i < WORLD_SOUNDS_PER_OBJECT; i++) world_play_sound_on_object(w, WOBJ_VEHICLE, 1, "Hum", 0, fallback);
  EXPECT_EQ(w->object_sounds.count, 16);
  EXPECT_EQ(instances(), 16);
  world_play_sound_on_object(w, WOBJ_VEHICLE, 1, "Hum", 0, fallback);
  EXPECT_EQ(w->object_sounds.count, 16);
  EXPECT_EQ(instances(), 16);  // not played
  // Other objects still take sounds; a unit's serial id is its sub-id.
  world_play_sound_on_object(w, WOBJ_VEHICLE, 2, "Hum", 0, fallback);
  world_play_sound_on_object(w, WOBJ_UNIT, 1, "Hum", 1, fallback);
  ASSERT_EQ(w->object_sounds.count, 18);
  EXPECT_EQ(w->object_sounds.entries[17].sub_id, 9);
  EXPECT_EQ(w->object_sounds.entries[17].keep, 1);
  // Nothing for an empty or missing name.
  world_play_sound_on_object(w, WOBJ_VEHICLE, 2, "", 0, fallback);
  world_play_sound_on_object(w, WOBJ_VEHICLE, 2, nullptr, 0, fallback);
  EXPECT_EQ(w->object_sounds.count, 18);
}

// A one-shot plays once at the fallback; a looping sound ("Hum") is not started, since nothing
// would follow it to stop it.
TEST_F(ObjectSounds, AVanishedObjectPlaysOnceAtTheFallbackUntracked) {
  objects.vehicle_exists[3] = 0;
  const float fallback[3] = {30, 40, 0};
  world_play_sound_on_object(w, WOBJ_VEHICLE, 3, "Beep", 0, fallback);
  world_play_sound_on_object(w, WOBJ_PARADE, 0, "Beep", 0, fallback);  // no module object
  world_play_sound_on_object(w, WOBJ_MONSTER, 2, "Beep", 0, fallback);  // past the players
  world_play_sound_on_object(w, WOBJ_VEHICLE, 3, "Hum", 0, fallback);
  EXPECT_EQ(w->object_sounds.count, 0);
  ASSERT_EQ(instances(), 3);
  for (const SoundInstance& i : st()->instances)
    if (i.handle) {
      EXPECT_EQ(i.position[0], 30.0f);
    }
}

TEST_F(ObjectSounds, StoppingByNameIgnoresCaseAndStopsEveryMatch) {
  const float f[3] = {0, 0, 0};
  world_play_sound_on_object(w, WOBJ_VEHICLE, 0, "Hum", 0, f);
  world_play_sound_on_object(w, WOBJ_VEHICLE, 0, "Zoom", 0, f);
  world_play_sound_on_object(w, WOBJ_VEHICLE, 0, "Hum", 0, f);
  world_play_sound_on_object(w, WOBJ_VEHICLE, 1, "Hum", 0, f);
  ASSERT_EQ(w->object_sounds.count, 4);
  const SoundHandle other = w->object_sounds.entries[3].sound;
  world_stop_object_sound(w, WOBJ_VEHICLE, 0, "hUM");
  ASSERT_EQ(w->object_sounds.count, 2);  // the last entry moved into the first removed place
  EXPECT_EQ(w->object_sounds.entries[0].index, 1);
  EXPECT_STREQ(w->object_sounds.entries[1].name, "Zoom");
  EXPECT_EQ(snd_is_playing(other), 1);
  world_stop_object_sound(w, WOBJ_VEHICLE, 0, nullptr);
  ASSERT_EQ(w->object_sounds.count, 1);
  EXPECT_EQ(w->object_sounds.entries[0].index, 1);
}

TEST_F(ObjectSounds, SoundsFollowTheirObjectsAndStopWhenTheyAreGoneUnlessKept) {
  const float f[3] = {0, 0, 0};
  world_play_sound_on_object(w, WOBJ_VEHICLE, 0, "Hum", 0, f);
  world_play_sound_on_object(w, WOBJ_VEHICLE, 1, "Hum", 1, f);
  world_play_sound_on_object(w, WOBJ_MONSTER, 1, "Hum", 0, f);
  world_play_sound_on_object(w, WOBJ_UNIT, 0, "Hum", 0, f);
  ASSERT_EQ(w->object_sounds.count, 4);
  const SoundHandle dropped = w->object_sounds.entries[0].sound, kept = w->object_sounds.entries[1].sound;
  const SoundHandle unit = w->object_sounds.entries[3].sound;

  objects.vehicle[0][0] = 12.0f;
  objects.monster[1][1] = 50.0f;
  object_sounds_follow(w);
  EXPECT_EQ(w->object_sounds.count, 4);
  for (const SoundInstance& i : st()->instances) {
    if (i.handle == dropped) {
      EXPECT_EQ(i.position[0], 12.0f);
    }
    if (i.handle == w->object_sounds.entries[2].sound) {
      EXPECT_EQ(i.position[1], 50.0f);
    }
  }

  // Both vehicles go; the unit's slot is taken by a new unit (another serial id).
  setenv("GORVATH_TRACE", "1", 1);
  trace_reread();
  objects.vehicle_exists[0] = objects.vehicle_exists[1] = 0;
  objects.unit_serial[0] = 8;
  testing::internal::CaptureStdout();
  object_sounds_follow(w);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("  sound Hum gone with object 2.1 (kept: left where it was)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  sound Hum gone with object 2.0\n"), std::string::npos) << out;
  ASSERT_EQ(w->object_sounds.count, 1);
  EXPECT_EQ(w->object_sounds.entries[0].kind, WOBJ_MONSTER);
  EXPECT_EQ(snd_is_playing(dropped), 0);
  EXPECT_EQ(snd_is_playing(unit), 0);
  EXPECT_EQ(snd_is_playing(kept), 1);

  // A sound that ended is forgotten.
  snd_stop(w->object_sounds.entries[0].sound);
  object_sounds_follow(w);
  EXPECT_EQ(w->object_sounds.count, 0);
}

}  // namespace
