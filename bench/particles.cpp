// Effect simulation speed: 50 running effects with their particles stepped at 1/60 s, in
// particles advanced per second; and the frame's export of those particles as sprite quads.
#include "data/bundle.h"
#include "render/fx/particle_sim.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_effects.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Times two parts of the particle runtime on the same warmed-up crowd: the simulation step and the
// export to quads. Scene forges a bundle with one effect, loads a library from it, makes a manager
// on that library and starts the copies. The step benchmark moves the crowd on in every iteration,
// while the export benchmark leaves it as the warm-up left it.
const int EFFECTS = 50;

// Two emitters per effect: falling sparks that bounce on the ground and rising smoke with a
// tiled, rotating sheet; about 150 live particles per effect once warmed up.
const char* const SPARKS_AND_SMOKE =
    "type = particle\nenum.fxPriority = High\n"
    "{\nflags.emitter = +CycleLoops +CollidesWithGround\nenum.gnd_col_resp = HalfBounce\n"
    "graph.gen_rate = const 90\ngraph.start_area.x = const 1\ngraph.start_area.y = const 1\n"
    "graph.em_vel.z = const 20\ngraph.em_vel_r.x = const 10\ngraph.em_vel_r.y = const 10\n"
    "val.grav_multiplier = 0.2\ngraph.p_lifetime.min = const 0.6\ngraph.p_lifetime.max = const 1.2\n"
    "graph.p_size.min = const 0.5\ngraph.p_size.max = const 1\ngraph.vertex_color.a = lininterp 2 0 1 1 0\n}\n"
    "{\nflags.emitter = +CycleLoops +EllipsoidalStartArea +RandomStartRotation\n"
    "graph.gen_rate = const 70\ngraph.start_area.x = const 3\ngraph.start_area.y = const 3\n"
    "graph.start_area.z = const 1\ngraph.em_vel.z = const 4\nval.air_resistance = 0.3\n"
    "enum.particle_mode = Tiles\nint.num_tiles.u = 4\nint.num_tiles.v = 4\n"
    "graph.tile_advance = lininterp 2 0 0 1 15\ngraph.start_rot_distribution = const 1.5\n"
    "graph.p_lifetime.min = const 1\ngraph.p_lifetime.max = const 1\ngraph.size_mul = lininterp 2 0 1 1 3\n}\n";

// Owns a chain in which each link is made from the one before: bundle, library, manager. The
// library is given the address of the bundle member, so a Scene must stay where it was built.
struct Scene {
  Bundle bundle{};
  EffectLibrary* lib = nullptr;
  EffectManager* m = nullptr;

  Scene() {
    std::vector<std::string> dict = forge_fx_dictionary();
    ForgeBundle fb;
    forge_bundle_init(&fb, 0);
    forge_fx_add_effect(&fb, dict, "sparks_and_smoke", SPARKS_AND_SMOKE);
    forge_bundle_open(&bundle, forge_bundle_build(&fb));
    ForgeBytes elf = forge_fx_boot_elf(dict);
    const Bundle* list[1] = {&bundle};
    lib = fxlib_load_boot(elf.data(), elf.size(), list, 1);
    m = fx_runtime_new(lib);
    for (int i = 0; i < EFFECTS; i++) {
      // A grid of ten columns, 20 units apart. The integer division picks the row: effect 37
      // stands at x = 140, y = 60.
      float at[3] = {(float)(i % 10) * 20.0f, (float)(i / 10) * 20.0f, 0.0f};
      fx_start(m, "sparks_and_smoke", at, nullptr, 1.0f);
    }
    // 180 steps of 1/60 s make 3 seconds, well past the longest lifetime of 1.2, so births and
    // deaths balance before timing starts. Sparks settle near 90 * 0.9 = 81 and smoke near 70 * 1
    // = 70 per effect.
    for (int i = 0; i < 180; i++) fx_update(m, FX_DEFAULT_TIMESTEP, 0.0f);
  }
  ~Scene() {
    // Taken down in the reverse order of creation, so nothing is freed while a later link still
    // refers to it.
    fx_free(m);
    fxlib_free(lib);
    bundle_close(&bundle);
  }
};

void BM_StepFiftyEffects(benchmark::State& state) {
  Scene s;
  if (!s.m) {
    state.SkipWithError("no effect manager");
    return;
  }
  int64_t particles = 0;
  for (auto _ : state) {
    // Counted before the step, since the number alive shifts from step to step and the rate needs
    // the sum, not iterations times a fixed count.
    particles += fx_particle_count(s.m);
    fx_update(s.m, FX_DEFAULT_TIMESTEP, 0.0f);
  }
  state.SetItemsProcessed(particles);
  state.counters["live_particles"] = fx_particle_count(s.m);
}
BENCHMARK(BM_StepFiftyEffects);

void BM_ExportFiftyEffects(benchmark::State& state) {
  Scene s;
  // Allocated once at the full limit, so the loop times the export and not the allocation.
  std::vector<ParticleQuad> quads(FX_MAX_PARTICLE_QUADS);
  int64_t written = 0;
  for (auto _ : state) {
    int n = fx_export_particles(s.m, quads.data(), FX_MAX_PARTICLE_QUADS);
    benchmark::DoNotOptimize(quads.data());
    written += n;
  }
  // The rate is in quads written, as returned by the export.
  state.SetItemsProcessed(written);
}
BENCHMARK(BM_ExportFiftyEffects);

}  // namespace

BENCHMARK_MAIN();
