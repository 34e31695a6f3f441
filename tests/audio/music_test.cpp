#include <cstring>

#include "data/byte_reader.h"
#include "tests/audio/audio_test_util.h"

namespace {

std::vector<int16_t> tone(int n, double period, unsigned seed) { return forge_tone(n, period, 9000, seed); }

// The samples of one channel as the stream holds them (frames in block order).
std::vector<int16_t> channel_model(const ForgeBytes& mic, int channel) {
  const uint32_t h = load_u32le(mic.data()), ch = load_u32le(mic.data() + 8);
  const uint32_t il = load_u32le(mic.data() + 16), blocks = load_u32le(mic.data() + 20);
  ForgeBytes frames;
  for (uint32_t e = 0; e < blocks; e++) {
    const uint8_t* at = mic.data() + h + il * (ch * e + channel);
    frames.insert(frames.end(), at, at + il);
  }
  return forge_ps_adpcm_model(frames);
}

}  // namespace

class MusicTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    forge_sound_add_bank(&files, "Gorvath", standard_bank(), 0);
    files.main["Mono.mic"] = forge_mic_stream({tone(112, 20, 1)}, 48000, 32);
    files.main["Stereo.mic"] = forge_mic_stream({tone(112, 20, 2), tone(112, 9, 3)}, 24000, 32);
    files.main["Ferrin.mic"] = forge_mic_stream({tone(280, 30, 4)}, 48000, 64);
    files.main["Velmo.mic"] = forge_mic_stream({tone(280, 25, 5)}, 48000, 64);
    files.main["Odd.str"] = forge_mic_stream({tone(56, 25, 6)}, 48000, 16);
    ASSERT_GT(load(), 0);
    snd_render_capture(nullptr, 0);  // capture mode: updates mix nothing by themselves
  }
  MusicSlot* slot(int k) { return &st()->music[k]; }
};

TEST_F(MusicTest, StreamsDecodeAndLoop) {
  ASSERT_EQ(mus_play_now("Mono"), 0);
  EXPECT_EQ(slot(0)->volume, 63);
  const std::vector<int16_t> model = channel_model(files.main["Mono.mic"], 0);
  ASSERT_EQ(model.size(), 112u);
  const float gain = 63 * 128 / 16384.0f;
  std::vector<int16_t> out(2 * 224);
  snd_render_capture(out.data(), 224);
  for (int f = 0; f < 224; f++) {
    const int16_t want = snd_to_s16((float)model[f % 112] * gain);  // loops with cleared history
    ASSERT_EQ(out[2 * f], want) << f;
    ASSERT_EQ(out[2 * f + 1], want) << f;  // mono: the same on both sides
  }
}

TEST_F(MusicTest, StereoStreamsResampleByNearestSample) {
  ASSERT_EQ(mus_play_now("Stereo"), 0);
  const std::vector<int16_t> left = channel_model(files.main["Stereo.mic"], 0);
  const std::vector<int16_t> right = channel_model(files.main["Stereo.mic"], 1);
  const float gain = 63 * 128 / 16384.0f;
  std::vector<int16_t> out(2 * 200);
  snd_render_capture(out.data(), 200);
  for (int f = 0; f < 200; f++) {  // 24 kHz: every sample twice
    ASSERT_EQ(out[2 * f], snd_to_s16((float)left[f / 2] * gain)) << f;
    ASSERT_EQ(out[2 * f + 1], snd_to_s16((float)right[f / 2] * gain)) << f;
  }
}

TEST_F(MusicTest, CuesCrossfadeTwoStreams) {
  mus_play_cue(6, "Mono");  // not a music cue
  EXPECT_FALSE(mus_is_playing());
  mus_play_cue(5, "");
  EXPECT_STREQ(slot(0)->name, "Ferrin");
  snd_update(0.5f);
  EXPECT_EQ(slot(0)->volume, 63);
  mus_play_cue(7, nullptr);
  EXPECT_STREQ(slot(1)->name, "Velmo");
  EXPECT_EQ(st()->current_music_slot, 1);
  snd_update(0.25f);
  EXPECT_EQ(slot(0)->volume, 63 - 63 / 2);
  EXPECT_EQ(slot(1)->volume, 63 / 2);
  snd_update(0.25f);
  EXPECT_FALSE(slot(0)->active);  // faded out and freed
  EXPECT_EQ(slot(1)->volume, 63);
  // Both playing: the older slot is cut and reused, the other fades out.
  mus_play("Mono", 1.0f, 1.0f);
  mus_play("Stereo", 1.0f, 1.0f);
  EXPECT_STREQ(slot(0)->name, "Mono");
  EXPECT_STREQ(slot(1)->name, "Stereo");
  EXPECT_TRUE(slot(0)->fading_out);
  EXPECT_FALSE(slot(1)->fading_out);
  // With the music volume under 5 %, no cue plays.
  snd_set_volumes(1.0f, 0.04f, 0);
  mus_fade_out(0);
  snd_update(0.01f);
  EXPECT_FALSE(mus_is_playing());
  mus_play_cue(7, nullptr);
  EXPECT_FALSE(mus_is_playing());
}

TEST_F(MusicTest, FadeOutAndFadeInTimes) {
  // From the clock's start, and with the fade's end past the wrap of the millisecond clock
  // while its middle is not.
  for (int32_t start : {0, INT32_MAX - 1500}) {
    SCOPED_TRACE(start);
    st()->now = start;
    mus_play("Mono", 0, 0);
    mus_play("Ferrin", 0, 0);  // slot 1; slot 0 is freed at the next update
    snd_update(0.001f);
    EXPECT_FALSE(slot(0)->active);
    EXPECT_EQ(slot(1)->volume, 63);  // fade-in 0: at the level at the next update
    mus_fade_out(2.0f);
    snd_update(1.0f);
    EXPECT_EQ(slot(1)->volume, 63 - 63 / 2);
    snd_update(0.75f);
    EXPECT_EQ(slot(1)->volume, 63 - 63 * 1750 / 2000);
    snd_update(0.25f);
    EXPECT_FALSE(mus_is_playing());
  }
}

TEST_F(MusicTest, StreamNamesAndMissingStreams) {
  EXPECT_EQ(mus_play("Odd.str", 0, 0), 0);  // a name with a dot is used unchanged
  EXPECT_EQ(mus_play("Nothing", 0, 0), -1);
  EXPECT_TRUE(slot(0)->active);             // the other slot is untouched
  EXPECT_FALSE(slot(1)->active);
  EXPECT_EQ(mus_open_stream(2, "Mono"), -1);
  EXPECT_EQ(mus_open_stream(0, nullptr), -1);
}

TEST_F(MusicTest, MalformedStreamsAreRefused) {
  struct Case {
    const char* what;
    uint32_t offset, value;
  };
  const Case cases[] = {
      {"header under 24", 0, 20},          {"three channels", 8, 3},
      {"rate 0", 12, 0},                   {"interleave 8", 16, 8},
      {"interleave 24", 16, 24},           {"no blocks", 20, 0},
      {"more blocks than data", 20, 3},    {"header past the end", 0, 0xFFFFFFF0u},
      // 64 x 0x04000001 x 2 overflows 32 bits to a small number.
      {"block count wraps", 20, 0x04000001u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ForgeBytes mic = forge_mic_stream({tone(112, 20, 1), tone(112, 20, 2)}, 48000, 64, 64);
    forge_set_u32(&mic, c.offset, c.value, 0);
    files.main["Bad.mic"] = mic;
    EXPECT_EQ(mus_open_stream(0, "Bad"), -1);
  }
  ForgeBytes tiny = forge_mic_stream({tone(28, 20, 1)}, 48000, 16, 24);
  tiny.resize(63);
  files.main["Bad.mic"] = tiny;
  EXPECT_EQ(mus_open_stream(0, "Bad"), -1);
  EXPECT_FALSE(mus_is_playing());
}

TEST_F(MusicTest, VolumesSetGroupsAndFadeTheMusic) {
  mus_play_now("Mono");
  SoundHandle beep = snd_play("Drone", nullptr, 1.0f);  // group 2: not an effect group
  SoundHandle wait = snd_play("Wait", nullptr, 1.0f);   // group 1: an effect group
  snd_update(0.01f);
  EXPECT_EQ(snd_set_volumes(0.5f, 0.25f, 1000), 31);
  for (int g : {1, 9, 10, 11}) EXPECT_NEAR(snd_get_group_volume(g), 63 / 127.0f, 1e-6);
  EXPECT_NEAR(snd_get_group_volume(3), 31 / 127.0f, 1e-6);
  EXPECT_EQ(snd_get_group_volume(64), 0.0f);
  snd_update(0.5f);
  EXPECT_EQ(st()->voices[voice_index_of(wait)].volume, 63 << 7);
  EXPECT_EQ(st()->voices[voice_index_of(beep)].volume, 106 << 7);
  EXPECT_EQ(slot(0)->volume, 63 - 16);  // halfway from 63 to 31
  snd_update(0.5f);
  EXPECT_EQ(slot(0)->volume, 31);
  // Times are 16-bit: 70000 ms is 4464 ms.
  snd_set_volumes(0.5f, 1.0f, 70000);
  EXPECT_EQ(slot(0)->fade_end - slot(0)->fade_start, 4464);
  // A group volume ramps the voices of that group.
  snd_set_group_volume(2, 0.0f, 200);
  snd_update(0.1f);
  EXPECT_NEAR(st()->mixer[voice_index_of(beep)].left_gain, (106 << 7) / 2, 150);  // the clock carries sub-ms
  snd_update(0.1f);
  EXPECT_FALSE(st()->mixer[voice_index_of(beep)].active);
  EXPECT_EQ(snd_get_group_volume(2), 0.0f);
  snd_set_group_volume(70, 1.0f, 0);  // no such group: nothing
}
