// Writing a 1280 x 720 screenshot beside its floor, alternated in one run: the PNG writer (the
// read-back, the stored-deflate PNG and the file) against the same read-back followed by a raw
// write of as many bytes as the PNG has. "vs_floor" is the writer's time over the floor's (both
// wall time, summed over the same iterations), "vs_floor_cpu" the same in this thread's processor
// time (which a busy machine's other work does not inflate). Every allocation of the process is counted while
// each runs: "beyond_picture_bytes" is the writer's peak of live heap above the picture's size,
// "floor_beyond_picture_bytes" the floor's, and "row_bytes" one row of the PNG's image data.
#include "app/window.h"
#include "render/frame_clear.h"
#include "render/screenshot.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Live heap bytes and their peak since the last reset (all threads).
std::atomic<long long> g_live{0}, g_peak{0};

[[maybe_unused]] void note(long long delta) {
  const long long now = g_live.fetch_add(delta, std::memory_order_relaxed) + delta;
  long long peak = g_peak.load(std::memory_order_relaxed);
  while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

long long reset_peak() {
  const long long now = g_live.load();
  g_peak.store(now);
  return now;
}

}  // namespace

// The process's allocator, counted (not under the sanitizers, which bring their own).
#if !defined(__SANITIZE_ADDRESS__)
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);

void* malloc(size_t n) {
  void* p = __libc_malloc(n);
  if (p) note((long long)malloc_usable_size(p));
  return p;
}
void* calloc(size_t n, size_t size) {
  void* p = __libc_calloc(n, size);
  if (p) note((long long)malloc_usable_size(p));
  return p;
}
void* realloc(void* old, size_t n) {
  const long long before = old ? (long long)malloc_usable_size(old) : 0;
  void* p = __libc_realloc(old, n);
  if (p) note((long long)malloc_usable_size(p) - before);
  else if (n == 0 && old) note(-before);
  return p;
}
void free(void* p) {
  if (p) note(-(long long)malloc_usable_size(p));
  __libc_free(p);
}
void* memalign(size_t align, size_t n) {
  void* p = __libc_memalign(align, n);
  if (p) note((long long)malloc_usable_size(p));
  return p;
}
void* aligned_alloc(size_t align, size_t n) { return memalign(align, n); }
int posix_memalign(void** out, size_t align, size_t n) {
  void* p = memalign(align, n);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
void* valloc(size_t n) { return memalign((size_t)sysconf(_SC_PAGESIZE), n); }
void* pvalloc(size_t n) {
  const size_t page = (size_t)sysconf(_SC_PAGESIZE);
  return memalign(page, (n + page - 1) / page * page);
}
}
#define COUNTING_HEAP 1
#endif

namespace {

const int W = 1280, H = 720;

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double thread_cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// The floor: the writer's read-back (RGBA, as GL hands it over unconverted) and a raw write of
// `bytes` bytes from it.
int floor_write(const char* path, size_t bytes) {
  uint8_t* pixels = (uint8_t*)std::calloc((size_t)W * H, 4);
  if (!pixels) return -1;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  FILE* f = std::fopen(path, "wb");
  int ok = f && std::fwrite(pixels, 1, bytes, f) == bytes;
  if (f && std::fclose(f) != 0) ok = 0;
  std::free(pixels);
  return ok ? 0 : -1;
}

void BM_WriteScreenshot(benchmark::State& st) {
  WindowState ws{};
  if (window_create(&ws, "Wreckhold", W, H, 1) != 0) {
    st.SkipWithError("no GL context");
    return;
  }
  render_clear_frame(W, H);
  // In memory where the system has it, so that the disk's speed is not what is measured.
  const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  const std::string stem = std::string(folder) + "/wreckhold_bench_shot_" + std::to_string(getpid());
  const std::string png = stem + ".png", raw = stem + ".raw";
  if (shot_write_png(png.c_str(), W, H) != 0) {
    st.SkipWithError("not written");
    window_destroy(&ws);
    return;
  }
  struct stat info;
  const size_t bytes = stat(png.c_str(), &info) == 0 ? (size_t)info.st_size : 0;
  double writer_s = 0, floor_s = 0, writer_cpu = 0, floor_cpu = 0;
  long long writer_peak = 0, floor_peak = 0;
  for (auto _ : st) {
    long long base = reset_peak();
    double c0 = thread_cpu_seconds();
    auto t0 = std::chrono::steady_clock::now();
    if (shot_write_png(png.c_str(), W, H) != 0) st.SkipWithError("not written");
    const double writer = seconds_since(t0);
    writer_cpu += thread_cpu_seconds() - c0;
    if (g_peak.load() - base > writer_peak) writer_peak = g_peak.load() - base;
    base = reset_peak();
    c0 = thread_cpu_seconds();
    t0 = std::chrono::steady_clock::now();
    if (floor_write(raw.c_str(), bytes) != 0) st.SkipWithError("floor not written");
    floor_s += seconds_since(t0);
    floor_cpu += thread_cpu_seconds() - c0;
    if (g_peak.load() - base > floor_peak) floor_peak = g_peak.load() - base;
    writer_s += writer;
    st.SetIterationTime(writer);
  }
  const double n = (double)st.iterations();
  st.counters["floor_ms"] = n > 0 ? floor_s * 1000 / n : 0;
  st.counters["vs_floor"] = floor_s > 0 ? writer_s / floor_s : 0;
  st.counters["vs_floor_cpu"] = floor_cpu > 0 ? writer_cpu / floor_cpu : 0;
#if defined(COUNTING_HEAP)
  const long long picture = (long long)W * H * 4;
  st.counters["beyond_picture_bytes"] = (double)(writer_peak - picture);
  st.counters["floor_beyond_picture_bytes"] = (double)(floor_peak - picture);
  st.counters["row_bytes"] = 1 + 3.0 * W;
#endif
  std::remove(png.c_str());
  std::remove(raw.c_str());
  window_destroy(&ws);
}
BENCHMARK(BM_WriteScreenshot)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
