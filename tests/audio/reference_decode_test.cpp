// Our ADPCM decodes against ffmpeg's of the same data. The decoders here round the
// prediction where ffmpeg truncates it, so the two drift apart by a few steps through the
// filter history: the difference is measured and bounded.
#include <cmath>
#include <cstdio>

#include "tests/audio/audio_test_util.h"

namespace {

struct Diff {
  int max_abs;
  double mean_abs;
};

Diff compare(const int16_t* ours, int length, const ForgeBytes& raw) {
  Diff d{0, 0};
  const int n = (int)(raw.size() / 2);
  EXPECT_EQ(n, length);
  for (int i = 0; i < n && i < length; i++) {
    int theirs = (int16_t)(raw[2 * i] | raw[2 * i + 1] << 8);
    int e = std::abs(theirs - ours[i]);
    if (e > d.max_abs) d.max_abs = e;
    d.mean_abs += e;
  }
  if (n) d.mean_abs /= n;
  return d;
}

int ffmpeg_decode(const std::string& dir, const std::string& in, const ForgeBytes& file, ForgeBytes* out) {
  if (forge_write_file(dir + "/" + in, file.data(), file.size()) != 0) return -1;
  std::fflush(stdout);
  int rc = forge_run({"ffmpeg", "-v", "error", "-nostdin", "-y", "-i", in, "-f", "s16le", "-acodec", "pcm_s16le",
                      "out.raw"},
                     dir);
  if (rc != 0) return -1;
  return forge_read_file(dir + "/out.raw", out);
}

}  // namespace

TEST_F(AudioTest, DecodesAgreeWithFfmpegWithinRounding) {
  if (!forge_have_tool("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  const std::vector<int16_t> pcm = forge_tone(28 * 50, 37, 14000, 9);
  ForgeSoundBank ps = forge_sound_bank_new(0);
  ps.samples.push_back(forge_sample_ps(pcm, 22050));
  ps.programs.push_back(program_play_once(1));
  ps.sounds.push_back(sound_row("A", 0));
  ForgeSoundBank dsp = forge_sound_bank_new(1);
  dsp.samples.push_back(forge_sample_dsp(pcm, 22050));
  dsp.programs.push_back(program_play_once(1));
  dsp.sounds.push_back(sound_row("B", 0));
  forge_sound_add_bank(&files, "Gorvath", ps, 0);
  forge_sound_add_bank(&files, "Gorvath", dsp, 1);
  ASSERT_EQ(load(), 2);
  const std::string dir = forge_temp_dir("audio_ffmpeg");

  const int16_t* data = nullptr;
  int length = 0;
  ASSERT_EQ(snd_sample_info(0, 1, &data, &length, nullptr, nullptr), 0);
  ForgeBytes raw;
  ASSERT_EQ(ffmpeg_decode(dir, "ps.vag", forge_vag_file(ps.samples[0].adpcm, 22050), &raw), 0);
  Diff d = compare(data, length, raw);
  std::printf("PS ADPCM against ffmpeg: max %d, mean %.2f\n", d.max_abs, d.mean_abs);
  // Measured on this signal: max 36, mean 5.6.
  EXPECT_LE(d.max_abs, 64);
  EXPECT_LE(d.mean_abs, 12.0);

  ASSERT_EQ(snd_sample_info(1, 1, &data, &length, nullptr, nullptr), 0);
  const ForgeBytes& frames = dsp.samples[0].adpcm;
  ASSERT_EQ(ffmpeg_decode(dir, "dsp.genh", forge_genh_dsp_file(frames, 22050, (uint32_t)(frames.size() / 8 * 14)), &raw),
            0);
  d = compare(data, length, raw);
  std::printf("DSP ADPCM against ffmpeg: max %d, mean %.2f\n", d.max_abs, d.mean_abs);
  // The strongest DSP predictors (2, -1) integrate the rounding bias twice: more drift.
  // Measured on this signal: max 71, mean 20.4.
  EXPECT_LE(d.max_abs, 128);
  EXPECT_LE(d.mean_abs, 40.0);
  forge_remove_tree(dir);
}
