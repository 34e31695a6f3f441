#include <SDL2/SDL.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "tests/audio/audio_test_util.h"

namespace {

// One PS ADPCM frame made by hand: filter 0, shift 0, so each sample is its nibble x 4096:
// 1, 2, 3, 4, -1, -2, then zeros; the end flag is set.
ForgeBytes golden_frame() {
  ForgeBytes f(16, 0);
  f[0] = 0x00;
  f[1] = 0x01;
  f[2] = 0x21;
  f[3] = 0x43;
  f[4] = 0xEF;
  return f;
}

struct StreamLog {
  std::vector<int> calls;
  int16_t value;
  int write_frames;  // -1 = all
};

int log_stream(void* ctx, int16_t* buffer, int frames) {
  StreamLog* log = (StreamLog*)ctx;
  log->calls.push_back(frames);
  int n = log->write_frames < 0 ? frames : log->write_frames;
  for (int i = 0; i < 2 * n; i++) buffer[i] = log->value;
  return n;
}

}  // namespace

// A bank sample played by name, rendered through the capture at 24 kHz (step 0.5, so every
// other frame is interpolated) with group level 106 (gain 13568 / 16384 = 0.828125).
TEST_F(AudioTest, GoldenCaptureOfASampleByName) {
  ForgeSoundBank b = forge_sound_bank_new(0);
  ForgeSample s;
  s.adpcm = golden_frame();
  s.rate = 24000;
  s.loop = 0;
  s.none = 0;
  s.length_override = -1;
  s.count_override = -1;
  b.samples.push_back(s);
  b.programs.push_back(program_play_once(1));
  b.sounds.push_back(sound_row("Golden", 0, 0, 1, 4));
  forge_sound_add_bank(&files, "GShell", b, 0);
  ASSERT_EQ(load(), 1);
  ASSERT_NE(snd_play("golden", nullptr, 1.0f), 0);
  snd_update(0);
  int16_t out[2 * 64];
  ASSERT_EQ(snd_render_capture(out, 64), 64);
  const int16_t expected[14] = {3392, 5088, 6784, 8480, 10176, 11872, 13568, 5088, -3392, -5088, -6784, -3392, 0, 0};
  for (int f = 0; f < 64; f++) {
    int16_t want = f < 14 ? expected[f] : 0;
    ASSERT_EQ(out[2 * f], want) << "frame " << f;
    ASSERT_EQ(out[2 * f + 1], want) << "frame " << f;
  }
  // The effects master gain scales the same sound.
  snd_set_master_gains(0.5f, 1.0f);
  ASSERT_NE(snd_play("Golden", nullptr, 1.0f), 0);
  snd_update(0);
  snd_render_capture(out, 8);
  EXPECT_EQ(out[0], 1696);
  EXPECT_EQ(out[2 * 6], 6784);
}

class MixerTest : public AudioTest {
 protected:
  std::vector<int16_t> ramp;
  DecodedSample sample{};
  void SetUp() override {
    AudioTest::SetUp();
    forge_sound_add_bank(&files, "Gorvath", standard_bank(), 0);
    ASSERT_GT(load(), 0);
    ramp.resize(100);
    for (int i = 0; i < 100; i++) ramp[i] = (int16_t)(i * 10);
    sample = DecodedSample{ramp.data(), 100, 0, 48000, 1};
  }
  // Voice 0's mixer plays `sample` at gain 0.5 on both sides.
  MixerVoice* start(double position, double step, int loop_start) {
    sample.loop_start = loop_start;
    st()->voices[0].volume_scale = 1.0f;
    MixerVoice* mx = &st()->mixer[0];
    mx->sample = &sample;
    mx->position = position;
    mx->step = step;
    mx->left_gain = mx->right_gain = 8192;
    mx->active = 1;
    return mx;
  }
};

TEST_F(MixerTest, LoopsWrapAndOneShotsEnd) {
  int16_t out[2 * 8];
  // Loop start 0, length 100, step 1.5 from 99: 99, then 100.5 wraps to 0.5.
  MixerVoice* mx = start(99, 1.5, 0);
  snd_render_capture(out, 3);
  EXPECT_EQ(out[0], 495);  // 990 x 0.5 (the next sample is the loop start, weight 0)
  EXPECT_EQ(out[2], 2);    // 5 x 0.5 = 2.5, truncated
  EXPECT_EQ(out[4], 10);   // position 2.0
  EXPECT_TRUE(mx->active);
  // A step longer than the loop wraps as many times as needed and stays inside the sample.
  mx = start(0, 37, 90);
  snd_render_capture(out, 8);
  EXPECT_TRUE(mx->active);
  // 0, 37, 74, then 111 -> 91, 128 -> 98, 135 -> 95, 132 -> 92, 129 -> 99; next 136.
  EXPECT_EQ(out[2 * 7], 495);
  EXPECT_EQ(mx->position, 136.0);
  // A one-shot that ends inside the chunk is silent afterwards.
  mx = start(97, 1.0, -1);
  snd_render_capture(out, 6);
  EXPECT_EQ(out[0], 485);
  EXPECT_EQ(out[4], 495);
  EXPECT_EQ(out[6], 0);
  EXPECT_EQ(out[10], 0);
  EXPECT_FALSE(mx->active);
  // A one-shot whose rate gives a step of 0 ends instead of playing forever.
  mx = start(0, snd_voice_step(10, 1.0f), -1);
  EXPECT_EQ(mx->step, 0.0);
  snd_render_capture(out, 4);
  EXPECT_FALSE(mx->active);
}

// Long runs at the steps of common rates, looping and one-shot, with whole and fractional
// start positions and opposite gains, sample for sample against the formula (fraction in double
// precision, one float sum per side).
TEST_F(MixerTest, EveryFrameFollowsTheInterpolationFormula) {
  std::vector<int16_t> wave(700);
  uint32_t x = 7;
  for (int16_t& v : wave) {
    x = x * 1103515245u + 12345u;
    v = (int16_t)(x >> 16);  // the full 16-bit range, so differences reach 17 bits
  }
  const int32_t rates[] = {11025, 22050, 24000, 32000, 37800, 44100, 48000, 96000, 200000};
  const struct {
    double start;
    int loop;
  } runs[] = {{0, 0}, {0, 650}, {0, -1}, {123.3, 5}, {17.25, -1}};
  const int FRAMES = 3000;
  for (int32_t rate : rates)
    for (const auto& run : runs) {
      MixerVoice* mx = start(run.start, snd_voice_step(rate, 1.0f), run.loop);
      sample = DecodedSample{wave.data(), (int32_t)wave.size(), run.loop, rate, 1};
      mx->left_gain = 12345;
      mx->right_gain = 0x6000;  // sign bit set: -8192
      const float gl = 12345.0f / 16384.0f, gr = -0.5f;
      std::vector<int16_t> out(2 * FRAMES);
      snd_render_capture(out.data(), FRAMES);
      const int64_t length = (int64_t)wave.size();
      double pos = run.start;
      int ended = 0;
      for (int f = 0; f < FRAMES; f++) {
        int16_t want_l = 0, want_r = 0;
        int64_t i = (int64_t)pos;
        if (!ended && i >= length) {
          if (run.loop < 0) {
            ended = 1;
          } else {
            pos = run.loop + std::fmod(pos - run.loop, (double)(length - run.loop));
            i = (int64_t)pos;
          }
        }
        if (!ended) {
          const int64_t j = i + 1 < length ? i + 1 : run.loop >= 0 ? run.loop : i;
          const float s = (float)wave[i] + (float)((double)(wave[j] - wave[i]) * (pos - (double)i));
          want_l = snd_to_s16(0.0f + s * gl);
          want_r = snd_to_s16(0.0f + s * gr);
          pos += mx->step;
        }
        ASSERT_EQ(out[2 * f], want_l) << "rate " << rate << " start " << run.start << " frame " << f;
        ASSERT_EQ(out[2 * f + 1], want_r) << "rate " << rate << " start " << run.start << " frame " << f;
      }
      EXPECT_EQ(mx->active, !ended) << rate;
      if (!ended) {
        EXPECT_EQ(mx->position, pos) << rate;
      }
    }
}

TEST_F(MixerTest, SixteenBitConversion) {
  EXPECT_EQ(snd_to_s16(40000.7f), 32767);
  EXPECT_EQ(snd_to_s16(-40000.0f), -32768);
  EXPECT_EQ(snd_to_s16(-3.9f), -3);
  EXPECT_EQ(snd_to_s16(3.9f), 3);
  EXPECT_EQ(snd_to_s16(32767.5f), 32767);
}

TEST_F(MixerTest, OutsideStreamIsAddedWithoutGain) {
  StreamLog log{{}, 1000, -1};
  snd_set_stream_source(log_stream, &log);
  int16_t out[2 * 4];
  snd_set_master_gains(0.25f, 0.25f);
  snd_render_capture(out, 4);
  EXPECT_EQ(out[0], 1000);
  EXPECT_EQ(out[7], 1000);
  // A source that writes fewer frames still has N frames added (what its buffer holds).
  log.write_frames = 1;
  log.value = 7;
  snd_render_capture(out, 4);
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(out[6], 1000);
  snd_set_stream_source(nullptr, nullptr);
  snd_render_capture(out, 4);
  EXPECT_EQ(out[6], 0);
}

TEST_F(MixerTest, WithoutADeviceTheMixIsDroppedAtTheRealRate) {
  StreamLog log{{}, 0, -1};
  snd_set_stream_source(log_stream, &log);
  snd_update(0.1f);
  EXPECT_EQ(log.calls, (std::vector<int>{1024, 1024, 1024, 1024, 704}));
  int total = 0;
  for (int i = 0; i < 50; i++) snd_update(0.1f);
  for (int n : log.calls) total += n;
  EXPECT_NEAR(total, 51 * 4800, 1);
  // Capture mode stops the drop path for good.
  log.calls.clear();
  snd_render_capture(nullptr, 0);
  snd_update(0.1f);
  EXPECT_TRUE(log.calls.empty());
}

TEST_F(MixerTest, FakeDeviceStaysFedAtSixteenAndFiftyMillisecondFrames) {
  ASSERT_EQ(snd_out_open(), 0);
  EXPECT_EQ(sink->open_count, 1);
  EXPECT_EQ(sink->rate, 48000);
  EXPECT_EQ(sink->channels, 2);
  EXPECT_EQ(sink->queued, 5u * SND_OUT_BLOCK_BYTES);  // pre-filled
  EXPECT_EQ(snd_out_open(), 0);                      // already open
  EXPECT_EQ(sink->open_count, 1);
  // Half a block played: that block is still queued, so five are, and nothing is added.
  sink->clock += 0.5 * SND_MIX_FRAMES / 48000.0 + 1e-4;
  snd_out_pump();
  EXPECT_EQ(sink->total_queued, 5u * SND_OUT_BLOCK_BYTES);
  snd_play("Drone", nullptr, 1.0f);
  for (float frame : {0.016f, 0.05f}) {
    for (int i = 0; i < 100; i++) {
      sink->clock += frame;
      snd_update(frame);
      ASSERT_GE(sink->queued, 4u * SND_OUT_BLOCK_BYTES) << frame << " " << i;
    }
  }
  EXPECT_EQ(sink->starved, 0);
  // The sound reached the device.
  int loud = 0;
  for (uint64_t i = 0; i < sink->kept_samples; i++) loud += sink->kept[i] != 0;
  EXPECT_GT(loud, 1000);
  snd_out_close();
  EXPECT_FALSE(sink->open);
  EXPECT_FALSE(st()->out_open);
}

TEST_F(MixerTest, FailedDeviceFallsBackToDropping) {
  sink->fail_open = 1;
  EXPECT_EQ(snd_out_open(), -1);
  StreamLog log{{}, 0, -1};
  snd_set_stream_source(log_stream, &log);
  snd_update(0.05f);
  EXPECT_EQ(log.calls.size(), 3u);  // 2400 frames: 1024, 1024, 352
  // A refused block is mixed again at the next pump.
  sink->fail_open = 0;
  sink->fail_queue = 1;
  ASSERT_EQ(snd_out_open(), 0);
  EXPECT_EQ(sink->queued, 0u);
  sink->fail_queue = 0;
  snd_update(0.01f);
  EXPECT_EQ(sink->queued, 5u * SND_OUT_BLOCK_BYTES);
}

// The real backend on SDL's dummy driver, which drains in real time on its own thread.
TEST_F(MixerTest, SdlDummyDeviceStaysFed) {
  platform_audio_fake_uninstall();
  const char* driver = SDL_getenv("SDL_AUDIODRIVER");
  if (!driver || SDL_strcmp(driver, "dummy") != 0) GTEST_SKIP() << "needs SDL_AUDIODRIVER=dummy";
  if (snd_out_open() != 0) GTEST_SKIP() << "no SDL audio device";
  const PlatformAudioOps* ops = platform_audio_ops();
  snd_play("Drone", nullptr, 1.0f);
  int empty = 0, polls = 0;
  for (int frame_ms : {16, 50}) {
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < 400 / frame_ms; i++) {
      next += std::chrono::milliseconds(frame_ms);
      std::this_thread::sleep_until(next);
      empty += ops->queued_bytes() == 0;
      polls++;
      snd_update(frame_ms / 1000.0f);
      EXPECT_GE(ops->queued_bytes(), 4u * SND_OUT_BLOCK_BYTES);
    }
  }
  // A loaded machine may stall a frame now and then; the queue must not run dry regularly.
  EXPECT_LE(empty, polls / 10);
  snd_out_close();
}
