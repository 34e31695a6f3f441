// Audio speed: mixing 40 voices (samples at 22050 to 48000 Hz) for one second of 48 kHz stereo,
// converted to 16 bits as the output and the capture do, and decoding PS ADPCM. The
// "x_realtime" counter is how many seconds of sound one second of this core produces.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/platform/platform_audio_fake.h"
#include "audio/adpcm.h"
#include "audio/mixer.h"
#include "audio/sound_state.h"
#include "audio/voices.h"
#include "tests/forge/forge_sound.h"

static void BM_Mix40Voices(benchmark::State& state) {
  platform_audio_fake_install();
  ForgeSoundBank b = forge_sound_bank_new(0);
  // Eight looping samples at rates from 22050 to 48000 Hz (each voice steps at its own rate, most
  // of them interpolating), of different lengths so that they wrap at different frames.
  const int RATES = 8;
  for (int k = 0; k < RATES; k++) {
    const uint32_t rate = 22050 + (uint32_t)((48000 - 22050) * k / (RATES - 1));
    b.samples.push_back(forge_sample_ps(forge_tone(28 * (300 + 37 * k), 97 + 11 * k, 6000, 1 + k), rate, 1, -1));
    ForgeBytes loop;
    forge_op_play(&loop, (uint16_t)(k + 1));
    forge_op(&loop, 5, 1, 0, 0, 0xFFFF);
    forge_op(&loop, 0);
    b.programs.push_back(loop);
    b.sounds.push_back(ForgeSoundRow{"Loop" + std::to_string(k), 1.0f, 0, (uint16_t)k, 1, 255});
  }
  ForgeSoundFiles files;
  forge_sound_add_bank(&files, "Gorvath", b, 0);
  SoundFileSource src = forge_sound_source(&files);
  snd_banks_load_from(&src);
  // Voices directly: the non-positional instance pool holds only 32.
  for (int i = 0; i < SND_MAX_VOICES; i++) snd_voice_start(("Loop" + std::to_string(i % RATES)).c_str(), -1, 0.5f);
  snd_render_capture(nullptr, 0);
  snd_update(0.001f);
  int active = 0;
  for (int v = 0; v < SND_MAX_VOICES; v++) active += snd_state()->mixer[v].active;
  if (active != SND_MAX_VOICES) state.SkipWithError("not every voice plays");
  int rates_seen = 0;
  for (int v = 0; v < RATES; v++) rates_seen += snd_state()->mixer[v].rate != snd_state()->mixer[(v + 1) % RATES].rate;
  if (rates_seen != RATES) state.SkipWithError("the voices do not play at their own rates");
  std::vector<int16_t> out(2 * SND_RATE);
  for (auto _ : state) {
    snd_render_capture(out.data(), SND_RATE);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["x_realtime"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  // Share of one core that real-time mixing takes, in percent.
  state.counters["core_percent"] = benchmark::Counter((double)state.iterations() / 100.0,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  snd_banks_unload();
  platform_audio_fake_uninstall();
}
BENCHMARK(BM_Mix40Voices)->Unit(benchmark::kMillisecond);

static void BM_DecodePsAdpcm(benchmark::State& state) {
  // Ten seconds of 48 kHz mono.
  const std::vector<int16_t> pcm = forge_tone(48000 * 10, 113, 9000, 2);
  const ForgeBytes frames = forge_ps_adpcm_encode(pcm);
  const size_t count = frames.size() / ADPCM_PS_FRAME_BYTES;
  std::vector<int16_t> out(count * ADPCM_PS_FRAME_SAMPLES);
  for (auto _ : state) {
    int32_t h1 = 0, h2 = 0;
    for (size_t f = 0; f < count; f++)
      adpcm_ps_decode_frame(frames.data() + f * ADPCM_PS_FRAME_BYTES, out.data() + f * ADPCM_PS_FRAME_SAMPLES, &h1, &h2);
    benchmark::DoNotOptimize(out.data());
  }
  const double seconds = (double)(count * ADPCM_PS_FRAME_SAMPLES) / 48000.0;
  state.counters["x_realtime"] = benchmark::Counter(seconds * (double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodePsAdpcm)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
