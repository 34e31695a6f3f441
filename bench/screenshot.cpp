// Writing a 1280 x 720 screenshot: the read-back, the PNG (stored deflate) and the file.
#include "app/window.h"
#include "render/frame_clear.h"
#include "render/screenshot.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

void BM_WriteScreenshot(benchmark::State& st) {
  WindowState ws{};
  if (window_create(&ws, "Wreckhold", 1280, 720, 1) != 0) {
    st.SkipWithError("no GL context");
    return;
  }
  render_clear_frame(1280, 720);
  // In memory where the system has it, so that the disk's speed is not what is measured.
  const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string path = std::string(folder) + "/wreckhold_bench_shot_" + std::to_string(getpid()) + ".png";
  for (auto _ : st)
    if (shot_write_png(path.c_str(), 1280, 720) != 0) st.SkipWithError("not written");
  std::remove(path.c_str());
  window_destroy(&ws);
}
BENCHMARK(BM_WriteScreenshot)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
