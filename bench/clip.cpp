// Clip sampling speed: every bone of a 64-bone clip at advancing times, in bones per second,
// for both encodings.
#include "data/bundle.h"
#include "model/anim_clip.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_skeleton.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

namespace {

// Builds a clip in each encoding, packs it as the single item of a forged bundle, opens both and
// times the sampling of its bones. The two makers only produce bytes, and sample_clip runs the
// same loop on either, so the two rates can be compared. The clip is opened from an item of the
// bundle, so it is closed first and the bundle after it.
const uint32_t BONES = 64;
const int KEYS = 32;

ForgeBytes make_quant_clip() {
  ForgeQuantClip c;
  c.duration = 3.0f;
  c.skeleton_name = 0;
  for (uint32_t b = 0; b < BONES; b++) {
    ForgeQuantPositionTrack pt;
    pt.scale[0] = pt.scale[1] = pt.scale[2] = 5.0f;
    std::vector<ForgeQuantRotationKey> rt;
    for (int k = 0; k < KEYS; k++) {
      float f = (float)k / KEYS;
      // The products must fit int16_t: the extremes are 31 * 900 = 27900, 63 * 300 = 18900 and -31
      // * 500 = -15500. At key 37 the first would pass 32767, so a longer track needs smaller
      // factors.
      pt.keys.push_back({forge_time_word(f, 0), {(int16_t)(k * 900), (int16_t)(b * 300), (int16_t)(-k * 500)}});
      float a = 0.1f * (float)k + 0.01f * (float)b;
      // Unit length for any a, since the axis (0.6, 0, 0.8) has length 1.
      float q[4] = {std::sin(a) * 0.6f, 0.0f, std::sin(a) * 0.8f, std::cos(a)};
      rt.push_back(forge_compress_rotation(q, f));
    }
    c.positions.push_back(pt);
    c.rotations.push_back(rt);
  }
  return forge_quant_clip_item(c, 0);
}

ForgeBytes make_float_clip() {
  ForgeFloatClip c;
  c.duration = 3.0f;
  c.skeleton_name = 0;
  for (uint32_t b = 0; b < BONES; b++) {
    ForgeFloatTrack t;
    t.bone = b;
    for (int k = 0; k < KEYS; k++) {
      float h = 0.05f * (float)k;
      t.positions.push_back({{(float)k, (float)b, 0}, {1, 0, 0}});
      // A turn about z with h as the half angle, then its derivative in h.
      t.rotations.push_back({{0, 0, std::sin(h), std::cos(h)}, {0, 0, std::cos(h), -std::sin(h)}, 0.05f});
    }
    c.tracks.push_back(t);
  }
  return forge_float_clip_item(c, 0);
}

void sample_clip(benchmark::State& state, ForgeBytes item) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_bundle_add(&fb, "clip", 4, item);
  ForgeBytes file = forge_bundle_build(&fb);
  Bundle b;
  if (bundle_open(&b, forge_bundle_malloc(file), (uint32_t)file.size()) != 0) {
    state.SkipWithError("bundle did not open");
    return;
  }
  AnimClip clip;
  if (anim_clip_open(&b.items[0], &clip) != 0) {
    state.SkipWithError("clip did not open");
    bundle_close(&b);
    return;
  }
  double time = 0.0;
  for (auto _ : state) {
    for (uint32_t bone = 0; bone < BONES; bone++) {
      float p[3] = {0, 0, 0};
      Quat q{0, 0, 0, 1};
      anim_clip_sample(&clip, time, bone, p, &q);
      benchmark::DoNotOptimize(p);
      benchmark::DoNotOptimize(q);
    }
    // Nothing wraps the time: after 180 iterations it reaches the 3 second duration, and a longer
    // run samples beyond the end.
    time += 1.0 / 60.0;
  }
  state.SetItemsProcessed((int64_t)state.iterations() * BONES);
  state.SetLabel("bones/s = items_per_second");
  anim_clip_close(&clip);
  bundle_close(&b);
}

void BM_SampleQuantisedClip(benchmark::State& state) { sample_clip(state, make_quant_clip()); }
void BM_SampleFloatKeyClip(benchmark::State& state) { sample_clip(state, make_float_clip()); }

}  // namespace

BENCHMARK(BM_SampleQuantisedClip);
BENCHMARK(BM_SampleFloatKeyClip);
BENCHMARK_MAIN();
