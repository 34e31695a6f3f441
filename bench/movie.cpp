// Movie decoding speed beside ffmpeg's, alternated in one run, on streams made by ffmpeg's MPEG-2
// encoder with I, P and B pictures: 720 x 480 at 8 Mbit/s and 1920 x 1080 at 20 Mbit/s. Each
// round times our decode loop (every picture of the movie from its ".pss" wrapping, the last one
// converted to RGBA) and then runs `ffmpeg -threads 1 -benchmark -i <stream> -f null -` (spawned
// without a shell), whose own figure covers its decode loop alone. Pictures per second are taken
// both in wall time (ffmpeg's rtime) and in processor time (our thread's, ffmpeg's utime + stime);
// "ratio" and "cpu_ratio" are the medians of the rounds' ours / ffmpeg, the rates the medians of
// the rounds. The play benchmarks show every picture, each converted to RGBA.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "audio/movie/movie_player.h"
#include "data/archive.h"
#include "tests/forge/forge_archive.h"
#include "tests/forge/forge_movie.h"
#include "tests/forge/forge_sound.h"

namespace {

struct StreamSpec {
  const char* name;
  int width, height, frames;
  std::vector<std::string> options;
};

const StreamSpec SPECS[] = {
    {"720x480 8 Mbit/s", 720, 480, 300, {"-g", "12", "-bf", "2", "-b:v", "8M", "-maxrate", "9M", "-bufsize", "1835k"}},
    {"1920x1080 20 Mbit/s",
     1920,
     1080,
     150,
     {"-g", "12", "-bf", "2", "-b:v", "20M", "-maxrate", "22M", "-bufsize", "9781k"}},
};

struct Stream {
  const StreamSpec* spec = nullptr;
  int ready = 0;
  std::string dir;
  Archive archive{};
  // Medians of the last comparison, for the summary.
  double ours_fps = 0, ffmpeg_fps = 0, ratio = 0, cpu_ratio = 0;
};

Stream g_streams[2];

// Makes the stream (once) with ffmpeg: "x.m2v" and an archive holding it as a ".pss" with sound.
Stream* ready_stream(benchmark::State& state, int index) {
  Stream& s = g_streams[index];
  s.spec = &SPECS[index];
  if (s.ready == 0) {
    s.ready = -1;
    if (forge_have_tool("ffmpeg")) {
      s.dir = forge_temp_dir("bench_movie");
      ForgeBytes m2v;
      if (forge_ffmpeg_m2v(s.dir, s.spec->width, s.spec->height, s.spec->frames, s.spec->options, &m2v, 12) == 0 &&
          forge_write_file(s.dir + "/x.m2v", m2v.data(), m2v.size()) == 0) {
        const std::vector<int16_t> tone = forge_tone(48000 * s.spec->frames / 30, 100, 8000, 1);
        ForgeMovieSound sound = forge_movie_sound({tone, tone}, 48000, 512);
        ForgeBytes vol = forge_archive({{"BENCH.PSS", forge_pss(m2v, &sound, forge_pss_default_options())}});
        forge_write_file(s.dir + "/GORVATH.VOL", vol.data(), vol.size());
        if (archive_open(&s.archive, (s.dir + "/GORVATH.VOL").c_str()) == 0) s.ready = 1;
      }
    }
  }
  if (s.ready == 1) return &s;
  state.SkipWithError("ffmpeg could not make the stream");
  return nullptr;
}

double thread_cpu_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The value after "<key>=" in ffmpeg's "bench: utime=0.235s stime=0.008s rtime=0.280s" line.
double bench_value(const std::string& text, const char* key) {
  const size_t line = text.rfind("bench: utime=");
  if (line == std::string::npos) return -1;
  const size_t at = text.find(std::string(key) + "=", line);
  return at == std::string::npos ? -1 : std::atof(text.c_str() + at + std::string(key).size() + 1);
}

void compare(benchmark::State& state, int index) {
  Stream* s = ready_stream(state, index);
  if (!s) return;
  std::vector<double> ours, ours_cpu, theirs, theirs_cpu, ratios, cpu_ratios;
  for (auto _ : state) {
    MoviePlayer* p = movie_open(&s->archive, "bench");
    if (!p) {
      state.SkipWithError("the movie does not open");
      return;
    }
    const double c0 = thread_cpu_seconds();
    const auto t0 = std::chrono::steady_clock::now();
    int changed = 0;
    benchmark::DoNotOptimize(movie_decode_to_time(p, 1e6, &changed));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = thread_cpu_seconds() - c0;
    const int pictures = movie_get_frame_count(p);
    movie_close(p);
    if (pictures != s->spec->frames) {
      state.SkipWithError("not every picture decoded");
      return;
    }
    state.SetIterationTime(wall);
    const ForgeRunResult r = forge_run_program({"ffmpeg", "-hide_banner", "-nostdin", "-benchmark", "-threads", "1", "-f",
                                                "mpegvideo", "-i", "x.m2v", "-f", "null", "-"},
                                               s->dir, {});
    const double rtime = bench_value(r.err, "rtime");
    const double their_cpu = bench_value(r.err, "utime") + bench_value(r.err, "stime");
    if (r.status != 0 || rtime <= 0 || their_cpu <= 0) {
      state.SkipWithError("ffmpeg gave no benchmark figure");
      return;
    }
    ours.push_back(pictures / wall);
    ours_cpu.push_back(pictures / cpu);
    theirs.push_back(s->spec->frames / rtime);
    theirs_cpu.push_back(s->spec->frames / their_cpu);
    ratios.push_back(ours.back() / theirs.back());
    cpu_ratios.push_back(ours_cpu.back() / theirs_cpu.back());
  }
  s->ours_fps = median(ours);
  s->ffmpeg_fps = median(theirs);
  s->ratio = median(ratios);
  s->cpu_ratio = median(cpu_ratios);
  state.counters["ours_fps"] = s->ours_fps;
  state.counters["ffmpeg_fps"] = s->ffmpeg_fps;
  state.counters["ratio"] = s->ratio;
  state.counters["ours_cpu_fps"] = median(ours_cpu);
  state.counters["ffmpeg_cpu_fps"] = median(theirs_cpu);
  state.counters["cpu_ratio"] = s->cpu_ratio;
}

void BM_Movie720x480VsFfmpeg(benchmark::State& state) { compare(state, 0); }
void BM_Movie1920x1080VsFfmpeg(benchmark::State& state) { compare(state, 1); }
BENCHMARK(BM_Movie720x480VsFfmpeg)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);
BENCHMARK(BM_Movie1920x1080VsFfmpeg)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

// Every picture shown: one call per picture, each converting it to RGBA.
void play(benchmark::State& state, int index) {
  Stream* s = ready_stream(state, index);
  if (!s) return;
  for (auto _ : state) {
    MoviePlayer* p = movie_open(&s->archive, "bench");
    const double fps = movie_frame_rate(p);
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < s->spec->frames; i++) {
      int changed = 0;
      benchmark::DoNotOptimize(movie_decode_to_time(p, (i + 0.5) / fps, &changed));
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    movie_close(p);
  }
  state.counters["pictures_per_s"] = benchmark::Counter((double)s->spec->frames * state.iterations(), benchmark::Counter::kIsRate);
}
void BM_MoviePlay720x480(benchmark::State& state) { play(state, 0); }
void BM_MoviePlay1920x1080(benchmark::State& state) { play(state, 1); }
BENCHMARK(BM_MoviePlay720x480)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_MoviePlay1920x1080)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (Stream& s : g_streams) {
    if (s.ratio > 0)
      std::printf("%s: ours %.0f pictures/s, ffmpeg -threads 1 %.0f pictures/s, ratio %.2f (processor time %.2f)\n",
                  s.spec->name, s.ours_fps, s.ffmpeg_fps, s.ratio, s.cpu_ratio);
    if (s.ready == 1) archive_close(&s.archive);
    if (!s.dir.empty()) forge_remove_tree(s.dir);
  }
  return 0;
}
