// Movie decoding speed beside ffmpeg's in one run: a 720 x 480, 8 Mbit/s MPEG-2 stream (I, P and B
// pictures) made by ffmpeg, decoded by our player from its ".pss" wrapping and by
// `ffmpeg -threads 1 -i <stream> -f null -` (spawned without a shell). ffmpeg is timed on the
// full stream and on a 10-picture cut of it; the difference removes its start-up time. The
// summary prints both rates in pictures per second and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/movie/movie_player.h"
#include "data/archive.h"
#include "tests/forge/forge_archive.h"
#include "tests/forge/forge_movie.h"
#include "tests/forge/forge_sound.h"

namespace {

const int FRAMES = 300;
const int SHORT_FRAMES = 10;

struct Fixture {
  int ready = 0;
  std::string dir;
  Archive archive{};
  double ours_fps = 0;
  double ffmpeg_fps = 0;
};

Fixture& fixture() {
  static Fixture f;
  if (f.ready) return f;
  f.ready = -1;
  if (!forge_have_tool("ffmpeg")) return f;
  f.dir = forge_temp_dir("bench_movie");
  ForgeBytes m2v, cut;
  const std::vector<std::string> options = {"-g", "12", "-bf", "2", "-b:v", "8M", "-maxrate", "9M", "-bufsize", "1835k"};
  if (forge_ffmpeg_m2v(f.dir, 720, 480, FRAMES, options, &m2v, 12) != 0) return f;
  forge_write_file(f.dir + "/full.m2v", m2v.data(), m2v.size());
  if (forge_ffmpeg_m2v(f.dir, 720, 480, SHORT_FRAMES, options, &cut, 12) != 0) return f;
  forge_write_file(f.dir + "/short.m2v", cut.data(), cut.size());
  const std::vector<int16_t> tone = forge_tone(48000 * FRAMES / 30, 100, 8000, 1);
  ForgeMovieSound sound = forge_movie_sound({tone, tone}, 48000, 512);
  ForgeBytes vol = forge_archive({{"BENCH.PSS", forge_pss(m2v, &sound, forge_pss_default_options())}});
  forge_write_file(f.dir + "/GORVATH.VOL", vol.data(), vol.size());
  if (archive_open(&f.archive, (f.dir + "/GORVATH.VOL").c_str()) != 0) return f;
  f.ready = 1;
  return f;
}

// The fixture, or null with the benchmark marked skipped.
Fixture* ready_fixture(benchmark::State& state) {
  Fixture& f = fixture();
  if (f.ready == 1) return &f;
  state.SkipWithError("ffmpeg could not make the stream");
  return nullptr;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Every picture of the movie, converted to RGBA once at the end (as a long frame skip would).
void BM_MovieDecode720x480(benchmark::State& state) {
  Fixture* fp = ready_fixture(state);
  if (!fp) return;
  Fixture& f = *fp;
  double best = 0;
  int pictures = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    MoviePlayer* p = movie_open(&f.archive, "bench");
    int changed = 0;
    benchmark::DoNotOptimize(movie_decode_to_time(p, 1e6, &changed));
    pictures = movie_get_frame_count(p);
    movie_close(p);
    const double fps = pictures / seconds_since(t0);
    if (fps > best) best = fps;
  }
  if (pictures != FRAMES) state.SkipWithError("not every picture decoded");
  f.ours_fps = best;
  state.counters["pictures_per_s"] = best;
}
BENCHMARK(BM_MovieDecode720x480)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with every picture shown: one call per picture, each converting it to RGBA.
void BM_MoviePlay720x480(benchmark::State& state) {
  Fixture* fp = ready_fixture(state);
  if (!fp) return;
  Fixture& f = *fp;
  double best = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    MoviePlayer* p = movie_open(&f.archive, "bench");
    const double fps = movie_frame_rate(p);
    for (int i = 0; i < FRAMES; i++) {
      int changed = 0;
      benchmark::DoNotOptimize(movie_decode_to_time(p, (i + 0.5) / fps, &changed));
    }
    movie_close(p);
    const double rate = FRAMES / seconds_since(t0);
    if (rate > best) best = rate;
  }
  state.counters["pictures_per_s"] = best;
}
BENCHMARK(BM_MoviePlay720x480)->Unit(benchmark::kMillisecond)->UseRealTime();

double time_ffmpeg(const Fixture& f, const char* input) {
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = forge_run({"ffmpeg", "-v", "error", "-nostdin", "-threads", "1", "-f", "mpegvideo", "-i", input,
                            "-f", "null", "-"},
                           f.dir);
  return rc == 0 ? seconds_since(t0) : -1;
}

void BM_FfmpegDecode720x480(benchmark::State& state) {
  Fixture* fp = ready_fixture(state);
  if (!fp) return;
  Fixture& f = *fp;
  double best_full = 1e30, best_short = 1e30;
  for (auto _ : state) {
    const double full = time_ffmpeg(f, "full.m2v"), cut = time_ffmpeg(f, "short.m2v");
    if (full < 0 || cut < 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
    if (full < best_full) best_full = full;
    if (cut < best_short) best_short = cut;
  }
  f.ffmpeg_fps = (FRAMES - SHORT_FRAMES) / (best_full - best_short);
  state.counters["pictures_per_s"] = f.ffmpeg_fps;
  state.counters["startup_ms"] = best_short * 1000;
}
BENCHMARK(BM_FfmpegDecode720x480)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Fixture& f = fixture();
  if (f.ours_fps > 0 && f.ffmpeg_fps > 0)
    std::printf("720x480 8 Mbit/s: ours %.0f pictures/s, ffmpeg -threads 1 %.0f pictures/s, ratio %.2f\n", f.ours_fps,
                f.ffmpeg_fps, f.ours_fps / f.ffmpeg_fps);
  if (f.ready == 1) archive_close(&f.archive);
  if (!f.dir.empty()) forge_remove_tree(f.dir);
  return 0;
}
