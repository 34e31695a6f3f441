// Big, well-formed-looking sound banks and music streams: loading, decoding and mixing take
// time in proportion to the files.
#include "tests/audio/audio_test_util.h"

#include "data/byte_reader.h"
#include "tests/forge/forge_testing.h"

#include <cstring>

#include <string>

class AudioLargeInput : public AudioTest {};

// A bank of 20,000 sounds over 400 samples (about 4 MB of sample data) in either byte order (the
// big-endian one as the Wii's loose files): the bank loads, every sample decodes and the last
// sound is found by name.
TEST_F(AudioLargeInput, BigBanksLoadAndDecode) {
  for (int be = 0; be < 2; be++) {
    ForgeSoundBank bank = forge_sound_bank_new(be);
    ForgeSample sample = be ? forge_sample_dsp(forge_tone(16000, 40, 8000), 24000)
                            : forge_sample_ps(forge_tone(16000, 40, 8000), 24000);
    bank.samples.assign(400, sample);
    bank.programs.push_back(program_play_once(1));
    for (int i = 0; i < 20000; i++) bank.sounds.push_back(sound_row(("Sound" + std::to_string(i)).c_str(), 0));
    files.main.clear();
    files.loose.clear();
    forge_sound_add_bank(&files, "Gorvath", bank, be);
    auto& where = be ? files.loose : files.main;
    size_t bytes = where["Gorvath.uber"].size() + where["Gorvath.samp"].size();
    int bank_index = -1;
    SoundEntry row;
    double s = forge_seconds([&] {
      ASSERT_EQ(load(), 20000) << be;
      for (int i = 0; i < st()->banks[0].sample_count; i++) snd_sample_decode(&st()->banks[0], i);
      ASSERT_EQ(snd_find_sound("SOUND19999", &bank_index, &row), 0);
    });
    EXPECT_EQ(bank_index, 0);
    EXPECT_NE(st()->banks[0].cache[400].data, nullptr) << be;
    EXPECT_LT(s, forge_time_bound(bytes)) << be;
  }
}

// A 4 MB stereo music stream (one encoded second, its blocks repeated) mixed from start to end.
TEST_F(AudioLargeInput, LongMusicStreamMixes) {
  forge_sound_add_bank(&files, "Gorvath", standard_bank(), 0);
  std::vector<int16_t> left = forge_tone(48000, 300, 6000), right = forge_tone(48000, 500, 6000, 1);
  ForgeBytes mic = forge_mic_stream({left, right}, 48000, 4096);
  const uint32_t header = load_u32le(mic.data()), blocks = load_u32le(mic.data() + 20);
  ForgeBytes body(mic.begin() + header, mic.end());
  while (mic.size() < (4u << 20)) mic.insert(mic.end(), body.begin(), body.end());
  store_u32le(mic.data() + 20, blocks * (uint32_t)((mic.size() - header) / body.size()));
  files.main["Long.mic"] = mic;
  ASSERT_GT(load(), 0);
  snd_render_capture(nullptr, 0);
  ASSERT_EQ(mus_play_now("Long"), 0);
  std::vector<int16_t> out(2 * 48000);
  double s = forge_seconds([&] {
    for (int second = 0; second < 75; second++) snd_render_capture(out.data(), 48000);
  });
  EXPECT_TRUE(mus_is_playing());
  EXPECT_LT(s, forge_time_bound(files.main["Long.mic"].size()));
}

// A million sound names that all point at one 8 MB name: each is checked against the file's last
// NUL, not by scanning the name again.
TEST_F(AudioLargeInput, NamesSharingOneLongRun) {
  ForgeSoundBank bank = forge_sound_bank_new(0);
  bank.samples.push_back(forge_sample_ps(forge_tone(280, 40, 8000), 24000));
  bank.programs.push_back(program_play_once(1));
  const uint32_t sounds = 1000000;
  bank.sounds.assign(sounds, sound_row("x", 0));
  ForgeBytes uber, samp;
  forge_sound_bank_write(bank, &uber, &samp);
  // Every name offset (the table at A + 4) points at one long name appended at the end.
  ForgeUberLayout lay = forge_uber_layout(uber, 0);
  const uint32_t run_at = (uint32_t)uber.size();
  store_u32le(&uber[lay.names], sounds);  // the little-endian count is read as 32 bits
  for (uint32_t i = 0; i < sounds; i++) store_u32le(&uber[lay.names + 4 + 4 * i], run_at);
  uber.resize(uber.size() + (8u << 20), 'n');
  uber.push_back(0);
  uber.resize(uber.size() + 16, 0);  // the table offsets plus 16 stay inside
  files.main["Gorvath.uber"] = uber;
  files.main["Gorvath.samp"] = samp;
  int loaded = 0;
  double s = forge_seconds([&] { loaded = load(); });
  EXPECT_EQ(loaded, (int)sounds);
  EXPECT_EQ(std::strlen(snd_sound_name(sounds - 1)), (size_t)(8u << 20));
  EXPECT_LT(s, forge_time_bound(uber.size()));
}
