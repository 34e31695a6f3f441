#include <cmath>

#include "tests/audio/audio_test_util.h"

class VoicesTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    forge_sound_add_bank(&files, "Gorvath", standard_bank(), 0);
    ASSERT_GT(load(), 0);
  }
  static void at(float* p, float x, float y, float z = 0) {
    p[0] = x;
    p[1] = y;
    p[2] = z;
  }
};

TEST_F(VoicesTest, InstancePoolsRefuseBeyondTheirCapacities) {
  float p[3] = {5, 0, 0};
  for (int i = 0; i < SND_MAX_POSITIONAL; i++) ASSERT_NE(snd_play_at("Hum", p, 0, 0, 1.0f), 0) << i;
  EXPECT_EQ(snd_play_at("Hum", p, 0, 0, 1.0f), 0);
  for (int i = 0; i < SND_MAX_NONPOSITIONAL; i++) ASSERT_NE(snd_play("Drone", nullptr, 1.0f), 0) << i;
  EXPECT_EQ(snd_play("Drone", nullptr, 1.0f), 0);
  // Unknown, empty and null names, and a null position, play nothing.
  EXPECT_EQ(snd_play("Nope", nullptr, 1.0f), 0);
  EXPECT_EQ(snd_play("", nullptr, 1.0f), 0);
  EXPECT_EQ(snd_play(nullptr, nullptr, 1.0f), 0);
  EXPECT_EQ(snd_play_at("Hum", nullptr, 0, 0, 1.0f), 0);
}

TEST_F(VoicesTest, OnlyTheSixteenNearestPositionalSoundsGetVoices) {
  SoundHandle h[20];
  float p[3];
  for (int i = 0; i < 20; i++) {
    at(p, (float)(20 - i) * 10, 0, 500);  // height does not count; farthest first
    h[i] = snd_play_at("Hum", p, 0, 0, 1.0f);
  }
  snd_update(0.01f);
  EXPECT_EQ(running_voices(), 16);
  for (int i = 0; i < 4; i++) EXPECT_EQ(snd_is_playing(h[i]), 0) << i;  // the four farthest are freed
  for (int i = 4; i < 20; i++) EXPECT_GE(voice_index_of(h[i]), 0) << i;
}

TEST_F(VoicesTest, KeepInstancesLoseAndRegainVoicesWithRange) {
  float p[3] = {10, 0, 0};
  SoundHandle h = snd_play_at("Hum", p, 100, 1, 1.0f);
  snd_update(0.01f);
  int v = voice_index_of(h);
  ASSERT_GE(v, 0);
  const int first_id = st()->voices[v].id;
  at(p, 150, 0, 0);
  snd_set_position(h, p);
  snd_update(0.01f);
  EXPECT_EQ(snd_is_playing(h), 1);  // kept, without a voice
  EXPECT_EQ(voice_index_of(h), -1);
  // The released voice fades out over 100 ms, then its program runs on silently.
  EXPECT_NE(st()->voices[v].ramp_end, 0);
  at(p, 20, 0, 0);
  snd_set_position(h, p);
  snd_update(0.01f);
  int w = voice_index_of(h);
  ASSERT_GE(w, 0);
  EXPECT_NE(st()->voices[w].id, first_id);
  EXPECT_EQ(st()->voices[w].instruction_index, 0);  // the new voice runs its program from the start
  snd_update(0.01f);
  EXPECT_EQ(st()->voices[w].loop_counter, 1);
  EXPECT_EQ(st()->mixer[w].active, 1);
  // A keep-less instance out of range is freed.
  at(p, 5000, 0, 0);
  SoundHandle far = snd_play_at("Hum", p, 0, 0, 1.0f);
  snd_update(0.01f);
  EXPECT_EQ(snd_is_playing(far), 0);
}

TEST_F(VoicesTest, EndedPositionalSoundsAreFreedEvenWithKeep) {
  float p[3] = {0, 0, 0};  // on the listener
  // "Beep" is not positional: played at a position its voice plays non-positionally.
  SoundHandle h = snd_play_at("Beep", p, 0, 1, 1.0f);
  snd_update(0.01f);  // the voice starts
  snd_update(0.01f);  // its program plays the sample
  int v = voice_index_of(h);
  ASSERT_GE(v, 0);
  EXPECT_EQ(st()->voices[v].positional, 0);
  EXPECT_EQ(st()->mixer[v].left_gain, 106 << 7);
  EXPECT_EQ(st()->mixer[v].right_gain, 106 << 7);
  for (int i = 0; i < 5 && snd_is_playing(h); i++) snd_update(0.01f);
  EXPECT_EQ(snd_is_playing(h), 0);
}

TEST_F(VoicesTest, VoiceLimitsCountVoicesOfTheSameProgram) {
  auto instances = [this] {
    int n = 0;
    for (int i = 0; i < SND_MAX_INSTANCES; i++) n += st()->instances[i].handle != 0;
    return n;
  };
  EXPECT_NE(snd_play("Solo", nullptr, 1.0f), 0);
  EXPECT_EQ(snd_play("Solo", nullptr, 1.0f), 0);  // limit 0: one voice at most
  EXPECT_EQ(instances(), 1);                      // the refused play's instance is freed at once
  EXPECT_NE(snd_play("Beep", nullptr, 1.0f), 0);  // another program
  // All 40 voices busy refuses too.
  for (int i = running_voices(); i < SND_MAX_VOICES; i++) snd_voice_start("Drone", -1, 1.0f);
  EXPECT_EQ(snd_voice_start("Drone", -1, 1.0f), -1);
}

TEST_F(VoicesTest, StopReleasesAWaitAndFadesTheChildren) {
  SoundHandle h = snd_play("Wait", nullptr, 1.0f);
  snd_update(0.01f);
  int parent = voice_index_of(h);
  ASSERT_GE(parent, 0);
  EXPECT_EQ(st()->voices[parent].instruction_index, 2);  // waiting for release
  int child = -1;
  for (int v = 0; v < SND_MAX_VOICES; v++)
    if (st()->voices[v].parent_id == st()->voices[parent].id) child = v;
  ASSERT_GE(child, 0);
  snd_stop(h);
  EXPECT_EQ(st()->voices[parent].held, 0);
  EXPECT_EQ(st()->voices[parent].ramp_end, 0);  // no fade: the wait moves on
  EXPECT_EQ(st()->voices[child].ramp_end - st()->voices[child].ramp_start, 100);
  snd_update(0.01f);
  EXPECT_EQ(st()->voices[parent].instruction_index, 4);  // past the wait and the sample stop
  EXPECT_EQ(st()->mixer[parent].active, 0);
  snd_update(0.1f);
  EXPECT_EQ(st()->mixer[child].active, 0);  // faded to 0
  EXPECT_EQ(st()->voices[child].held, 0);
}

// Gains for a source at a given bearing, listener at the origin facing +y (right is +x).
TEST_F(VoicesTest, PositionalGainsPanWithTheListener) {
  struct Case {
    float x, y;
    const char* what;
    int left_sign, right_sign;  // expected sign of each gain: 1, 0 or -1
  };
  const Case cases[] = {
      {-50, 0, "left", 1, 0},
      {50, 0.001f, "right", 0, 1},
      {0, 50, "ahead", 1, 1},
      {0.001f, -50, "behind", 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    snd_stop_all_positional();
    snd_update(0.2f);
    float p[3] = {c.x, c.y, 0};
    SoundHandle h = snd_play_at("Hum", p, 1000, 0, 1.0f);
    snd_update(0.01f);  // voice starts
    snd_update(0.01f);  // sample plays and pans
    int v = voice_index_of(h);
    ASSERT_GE(v, 0);
    const MixerVoice* mx = &st()->mixer[v];
    auto sign15 = [](int g) { int s = (g & 0x4000) ? g - 0x8000 : g; return s > 0 ? 1 : (s < 0 ? -1 : 0); };
    EXPECT_EQ(sign15(mx->left_gain), c.left_sign);
    EXPECT_EQ(sign15(mx->right_gain), c.right_sign);
    if (c.left_sign && c.right_sign > 0) {
      EXPECT_EQ(mx->left_gain, mx->right_gain);
    }
  }
  // Turning the listener to face -x puts a source at +y on the right.
  snd_stop_all_positional();
  snd_update(0.2f);
  const float basis[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
  snd_set_listener(nullptr, basis);
  float p[3] = {0, 50, 0};
  SoundHandle h = snd_play_at("Hum", p, 1000, 0, 1.0f);
  snd_update(0.01f);
  snd_update(0.01f);
  int v = voice_index_of(h);
  ASSERT_GE(v, 0);
  EXPECT_EQ(st()->mixer[v].left_gain, 0);
  EXPECT_GT(st()->mixer[v].right_gain, 0);
}

TEST_F(VoicesTest, AttenuationAndDoppler) {
  float p[3] = {0, 0, 0};
  SoundHandle h = snd_play_at("Zoom", p, 100, 1, 1.0f);
  snd_update(0.01f);
  snd_update(0.01f);
  int v = voice_index_of(h);
  ASSERT_GE(v, 0);
  const int full = 106 << 7;
  // On the listener: attenuation 1 at angle 0, which pans right only (phase-inverted there).
  EXPECT_EQ(st()->mixer[v].left_gain, 0);
  EXPECT_EQ(st()->mixer[v].right_gain, (-full) & 0x7FFF);
  // Half the range ahead: half the level.
  at(p, 0, 50, 0);
  snd_set_position(h, p);
  st()->mixer[v].pan_angle = 6.28318530717959f;
  float factor = (snd_update(0), snd_pan_3d(v));
  EXPECT_NEAR(st()->mixer[v].left_gain, (int)(std::cos(3.14159265f / 4) * (full / 2)), 2);
  // Moving away at 35 units per second lowers the pitch by 350 / 385.
  SoundVoice* vo = &st()->voices[v];
  vo->velocity[0] = 0;
  vo->velocity[1] = 35;
  factor = snd_pan_3d(v);
  EXPECT_NEAR(factor, 350.0f / 385.0f, 1e-3);
  vo->velocity[1] = -400;  // faster than the limit: no doppler
  EXPECT_EQ(snd_pan_3d(v), 1.0f);
  EXPECT_EQ(snd_voice_step(48000, 1.0f), 1.0);
  EXPECT_EQ(snd_voice_step(22050, 1.0f), std::floor(22050.0 * 4096 / 48000) / 4096);
  EXPECT_EQ(snd_voice_step(-5, 1.0f), 0.0);
}

TEST_F(VoicesTest, VelocityTrackingSmoothsMovement) {
  float p[3] = {0, 0, 0};
  SoundHandle h = snd_play_at("Zoom", p, 0, 1, 1.0f);
  at(p, 1, 0, 0);
  snd_set_position(h, p);
  snd_update(0.1f);
  const SoundInstance* in = &st()->instances[0];
  ASSERT_EQ(in->handle, h);
  EXPECT_NEAR(in->velocity[0], 0.1f * 10.0f, 1e-4);
  snd_update(0.1f);
  EXPECT_NEAR(in->velocity[0], 0.9f, 1e-4);
}

TEST_F(VoicesTest, TrackedSoundsReportAndFree) {
  for (int i = 0; i < SND_MAX_TRACKED; i++) ASSERT_EQ(snd_track_start("Hum", 0), SND_MAX_TRACKED - 1 - i);
  EXPECT_EQ(snd_track_start("Hum", 0), -1);
  const float moved[3] = {7, 8, 9};
  snd_track_set_position(3, moved);
  snd_track_set_position(-1, moved);  // no such slot: nothing
  bool found = false;
  for (const SoundInstance& in : st()->instances)
    found |= in.handle == st()->tracked[3].handle && in.position[0] == 7 && in.position[2] == 9;
  EXPECT_TRUE(found);
  snd_track_stop(3);
  EXPECT_EQ(st()->tracked[3].handle, 0);
  snd_track_stop_all();
  EXPECT_EQ(running_voices(), 0);
  // A reported sound out of range (the listener far away) is reported at the second update.
  const float far[3] = {100000, 0, 0};
  snd_set_listener(far, nullptr);
  int slot = snd_track_start("Hum", 1);
  ASSERT_EQ(slot, SND_MAX_TRACKED - 1);
  snd_update(0.01f);
  EXPECT_NE(st()->tracked[slot].handle, 0);
  snd_update(0.01f);
  EXPECT_EQ(st()->tracked[slot].handle, 0);
  EXPECT_EQ(snd_track_start("Nope", 1), -1);
}

TEST_F(VoicesTest, PauseStopsProgramsAndMixing) {
  SoundHandle h = snd_play("Drone", nullptr, 1.0f);
  snd_update(0.01f);
  int v = voice_index_of(h);
  ASSERT_GE(v, 0);
  EXPECT_EQ(snd_pause_all(5), 1);
  int16_t out[2 * 64];
  snd_render_capture(out, 64);
  for (int16_t s : out) ASSERT_EQ(s, 0);
  EXPECT_EQ(snd_pause_all(0), 0);
  snd_render_capture(out, 64);
  int loud = 0;
  for (int16_t s : out) loud += s != 0;
  EXPECT_GT(loud, 0);
  snd_stop_named("DRONE");
  EXPECT_EQ(snd_is_playing(h), 0);
}
