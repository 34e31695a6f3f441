// Texture decode speed in megapixels per second: a 512 x 512 swizzled 8-bit PS2 texture with
// its palette, and a 512 x 512 Wii CMPR texture.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "data/bundle.h"
#include "data/texture.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_texture.h"

namespace {

const int SIZE = 512;

struct Opened {
  Bundle b{};
  const BundleItem* item = nullptr;
  explicit Opened(const ForgeBundle& fb) {
    ForgeBytes file = forge_bundle_build(&fb);
    uint8_t* buf = forge_bundle_malloc(file);
    if (bundle_open(&b, buf, (uint32_t)file.size()) != 0) {
      std::free(buf);
      return;
    }
    item = bundle_find_item(&b, (uint32_t)bundle_find_name(&b, "Tex"), 9);
  }
  ~Opened() { bundle_close(&b); }
};

void run(benchmark::State& state, const ForgeBundle& fb) {
  Opened o(fb);
  if (!o.item) {
    state.SkipWithError("fixture did not open");
    return;
  }
  for (auto _ : state) {
    uint8_t* px = nullptr;
    int w, h;
    if (texture_decode_rgba(&o.b, o.item, &px, &w, &h) != 0) {
      state.SkipWithError("decode failed");
      return;
    }
    benchmark::DoNotOptimize(px);
    std::free(px);
  }
  state.counters["MP/s"] = benchmark::Counter((double)SIZE * SIZE * state.iterations() / 1e6,
                                              benchmark::Counter::kIsRate);
}

void BM_Ps2Swizzled8WithPalette(benchmark::State& state) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  std::vector<uint8_t> linear(SIZE * SIZE), entries(1024);
  for (size_t i = 0; i < linear.size(); i++) linear[i] = (uint8_t)(i * 7 + i / SIZE);
  for (size_t i = 0; i < entries.size(); i++) entries[i] = (uint8_t)(i * 13);
  uint32_t pal = forge_bundle_string(&fb, "Pal");
  forge_bundle_add(&fb, "Pal", 13, ForgeBytes(16, 0), forge_ps2_palette(entries));
  forge_bundle_add(&fb, "Tex", 9, forge_texture_ps2_header(19, 0x40, SIZE, SIZE, pal),
                   forge_ps2_swizzle8(linear, SIZE, SIZE));
  run(state, fb);
}

void BM_WiiCmpr(benchmark::State& state) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 1);
  std::vector<ForgeCmprBlock> blocks((SIZE / 4) * (SIZE / 4));
  for (size_t i = 0; i < blocks.size(); i++)
    blocks[i] = {(uint16_t)(i * 977), (uint16_t)(i * 131), {0x1B, 0xE4, (uint8_t)i, (uint8_t)(i >> 8)}};
  forge_bundle_add(&fb, "Tex", 9, forge_texture_wii_header(14, SIZE, SIZE, 1), forge_wii_cmpr(SIZE, SIZE, blocks));
  run(state, fb);
}

}  // namespace

BENCHMARK(BM_Ps2Swizzled8WithPalette)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WiiCmpr)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
