// Texture decode speed in megapixels per second: a 512 x 512 swizzled 8-bit PS2 texture with
// its palette, a 512 x 512 Wii CMPR texture, and the other forms. Each iteration also copies a
// buffer of the output's size with memcpy, timed apart (both in this thread's processor time),
// so "vs_memcpy" (memcpy time over decode time: 1 would be as fast as the copy) compares the two
// under the same load.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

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

// This thread's processor time in seconds: a busy machine's other work does not count.
double cpu_now() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// Decodes the texture "Tex" (its allocation and free counted) and, each iteration, copies the
// same number of bytes between two buffers that are already in use.
void run(benchmark::State& state, const ForgeBundle& fb) {
  Opened o(fb);
  if (!o.item) {
    state.SkipWithError("fixture did not open");
    return;
  }
  uint8_t* first = nullptr;
  int w = 0, h = 0;
  if (texture_decode_rgba(&o.b, o.item, &first, &w, &h) != 0) {
    state.SkipWithError("decode failed");
    return;
  }
  std::free(first);
  const size_t bytes = (size_t)w * h * 4;
  std::vector<uint8_t> from(bytes, 1), to(bytes, 2);
  double decode_s = 0, copy_s = 0;
  for (auto _ : state) {
    const double t0 = cpu_now();
    uint8_t* px = nullptr;
    if (texture_decode_rgba(&o.b, o.item, &px, &w, &h) != 0) {
      state.SkipWithError("decode failed");
      return;
    }
    benchmark::DoNotOptimize(px);
    std::free(px);
    const double t1 = cpu_now();
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
    const double t2 = cpu_now();
    decode_s += t1 - t0;
    copy_s += t2 - t1;
    state.SetIterationTime(t1 - t0);
  }
  state.counters["MP/s"] = benchmark::Counter((double)w * h * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  state.counters["vs_memcpy"] = decode_s > 0 ? copy_s / decode_s : 0;
  state.counters["memcpy_us"] = state.iterations() ? copy_s * 1e6 / (double)state.iterations() : 0;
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

// The other forms, 512 x 512 each, from pseudo-random bytes.
std::vector<uint8_t> noise(size_t n) {
  std::vector<uint8_t> v(n);
  uint32_t x = 12345;
  for (size_t i = 0; i < n; i++) {
    x = x * 1103515245u + 12345u;
    v[i] = (uint8_t)(x >> 16);
  }
  return v;
}

void BM_Ps2Linear8WithPalette(benchmark::State& state) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  uint32_t pal = forge_bundle_string(&fb, "Pal");
  forge_bundle_add(&fb, "Pal", 13, ForgeBytes(16, 0), forge_ps2_palette(noise(1024)));
  forge_bundle_add(&fb, "Tex", 9, forge_texture_ps2_header(19, 0, SIZE, SIZE, pal), noise(SIZE * SIZE));
  run(state, fb);
}

void ps2_plain(benchmark::State& state, int mode, int bytes_per_pixel) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_bundle_add(&fb, "Tex", 9, forge_texture_ps2_header(mode, 0, SIZE, SIZE, 0), noise((size_t)SIZE * SIZE * bytes_per_pixel));
  run(state, fb);
}
void BM_Ps2Rgba16(benchmark::State& state) { ps2_plain(state, 2, 2); }
void BM_Ps2Rgba32(benchmark::State& state) { ps2_plain(state, 0, 4); }

// A Wii texture of the format from tile data of pseudo-random bytes.
void wii_plain(benchmark::State& state, int format, size_t bytes) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 1);
  forge_bundle_add(&fb, "Tex", 9, forge_texture_wii_header(format, SIZE, SIZE, 1), noise(bytes));
  run(state, fb);
}
void BM_WiiRgb5a3(benchmark::State& state) { wii_plain(state, 5, (size_t)SIZE * SIZE * 2); }
void BM_WiiIa8(benchmark::State& state) { wii_plain(state, 3, (size_t)SIZE * SIZE * 2); }
void BM_WiiI8(benchmark::State& state) { wii_plain(state, 1, (size_t)SIZE * SIZE); }
void BM_WiiI4(benchmark::State& state) { wii_plain(state, 0, (size_t)SIZE * SIZE / 2); }
void BM_WiiRgba8(benchmark::State& state) { wii_plain(state, 6, (size_t)SIZE * SIZE * 4); }

}  // namespace

BENCHMARK(BM_Ps2Swizzled8WithPalette)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_WiiCmpr)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_Ps2Linear8WithPalette)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_Ps2Rgba16)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_Ps2Rgba32)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_WiiRgb5a3)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_WiiIa8)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_WiiI8)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_WiiI4)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_WiiRgba8)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK_MAIN();
