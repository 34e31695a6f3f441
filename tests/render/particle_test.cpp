#include "render/fx/particle_sim.h"

#include "data/bundle.h"
#include "common/whole_number.h"
#include "render/fx/effect_manager.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

// A library of single-emitter particle effects, each given by its emitter lines.
struct Library {
  Bundle bundle = {};
  EffectLibrary* lib = nullptr;

  explicit Library(std::initializer_list<std::pair<std::string, std::string>> effects, bool with_samples = false)
      : Library(std::vector<std::pair<std::string, std::string>>(effects), with_samples) {}
  explicit Library(const std::vector<std::pair<std::string, std::string>>& effects, bool with_samples = false) {
    std::vector<std::string> dict = forge_fx_dictionary();
    ForgeBundle fb;
    forge_bundle_init(&fb, 0);
    for (const auto& e : effects)
      forge_fx_add_effect(&fb, dict, e.first, "type = particle\nenum.fxPriority = High\n{\n" + e.second + "\n}\n");
    if (with_samples) forge_fx_add_sample_effects(&fb, dict);
    ForgeBytes file = forge_bundle_build(&fb);
    uint8_t* buf = forge_bundle_malloc(file);
    if (bundle_open(&bundle, buf, (uint32_t)file.size()) != 0) free(buf);
    ForgeBytes elf = forge_fx_boot_elf(dict);
    const Bundle* list[1] = {&bundle};
    lib = fxlib_load_boot(elf.data(), elf.size(), list, 1);
  }
  ~Library() {
    fxlib_free(lib);
    bundle_close(&bundle);
  }
};

struct Manager {
  EffectManager* m;
  explicit Manager(const EffectLibrary* lib) : m(fx_runtime_new(lib)) {}
  ~Manager() { fx_free(m); }
};

const float ORIGIN[3] = {0, 0, 0};
const float STEP = FX_DEFAULT_TIMESTEP;

// The first particle of the instance's first emitter, or null.
const EffectParticle* first_particle(const EffectManager* m) {
  for (int e = 0; e < FX_MAX_EMITTERS; e++)
    if (m->emitters[e].active && m->emitters[e].first_particle >= 0)
      return &m->particles[m->emitters[e].first_particle];
  return nullptr;
}

const std::string LONG_LIFE = "graph.p_lifetime.min = const 100\ngraph.p_lifetime.max = const 100\n";

}  // namespace

TEST(ParticleSim, AccumulatorIsClampedAndTheRemainderKept) {
  Library L({{"slow", "range.cycle_length = 100\n"}});
  Manager M(L.lib);
  fx_set_timestep(M.m, 0.0625f);
  ASSERT_GE(fx_start(M.m, "slow", ORIGIN, nullptr, 1), 0);
  const EmitterState* es = &M.m->emitters[0];
  EXPECT_FLOAT_EQ(es->clock, -0.0625f);
  fx_update(M.m, 10.0f, 0);  // clamped to 0.25 s: four steps
  EXPECT_FLOAT_EQ(es->clock, 3 * 0.0625f);
  EXPECT_FLOAT_EQ(M.m->step_accumulator, 0.0f);
  fx_update(M.m, 0.1f, 0);  // one step, 0.0375 kept
  EXPECT_FLOAT_EQ(es->clock, 4 * 0.0625f);
  EXPECT_NEAR(M.m->step_accumulator, 0.0375f, 1e-6f);
  fx_update(M.m, 0.0f, 0);
  fx_update(M.m, -1.0f, 0);
  fx_update(nullptr, 1.0f, 0);
  EXPECT_FLOAT_EQ(es->clock, 4 * 0.0625f);
}

TEST(ParticleSim, EmissionRates) {
  Library L({{"steady", "flags.emitter = +CycleLoops +PredictableEmissionRate\ngraph.gen_rate = const 30\n" + LONG_LIFE},
             {"random", "flags.emitter = +CycleLoops\ngraph.gen_rate = const 30\n" + LONG_LIFE},
             {"once", "flags.emitter = +OneTimeEmission\ngraph.gen_rate = const 5.7\n" + LONG_LIFE},
             {"once_late", "flags.emitter = +OneTimeEmission\ngraph.gen_rate = const 5\n"
                           "graph.em_start_time = const 0.5\n" +
                               LONG_LIFE}});
  {
    Manager M(L.lib);
    ASSERT_GE(fx_start(M.m, "steady", ORIGIN, nullptr, 1), 0);
    std::vector<int> births;
    int before = 0;
    for (int i = 0; i < 8; i++) {
      fx_update(M.m, STEP, 0);
      births.push_back(fx_particle_count(M.m) - before);
      before = fx_particle_count(M.m);
    }
    EXPECT_EQ(births, (std::vector<int>{0, 1, 0, 1, 0, 1, 0, 1}));
  }
  {
    Manager M(L.lib);
    ASSERT_GE(fx_start(M.m, "random", ORIGIN, nullptr, 1), 0);
    for (int i = 0; i < 600; i++) fx_update(M.m, STEP, 0);
    EXPECT_GT(fx_particle_count(M.m), 250);
    EXPECT_LT(fx_particle_count(M.m), 350);
  }
  {
    Manager M(L.lib);
    ASSERT_GE(fx_start(M.m, "once", ORIGIN, nullptr, 1), 0);
    fx_update(M.m, STEP, 0);
    EXPECT_EQ(fx_particle_count(M.m), 5);
    for (int i = 0; i < 30; i++) fx_update(M.m, STEP, 0);
    EXPECT_EQ(fx_particle_count(M.m), 5);
  }
  {
    Manager M(L.lib);
    ASSERT_GE(fx_start(M.m, "once_late", ORIGIN, nullptr, 1), 0);
    for (int i = 0; i < 90; i++) fx_update(M.m, STEP, 0);
    EXPECT_EQ(fx_particle_count(M.m), 0);
  }
}

TEST(ParticleSim, LifetimeEndsTheParticleAndThenTheEffect) {
  Library L({{"short", "flags.emitter = +OneTimeEmission +PredictableEmissionRate\ngraph.gen_rate = const 3\n"
                       "graph.p_lifetime.min = const 0.5\ngraph.p_lifetime.max = const 0.5\n"}});
  Manager M(L.lib);
  EffectHandle h = fx_start(M.m, "short", ORIGIN, nullptr, 1);
  fx_update(M.m, STEP, 0);
  EXPECT_EQ(fx_particle_count(M.m), 3);
  for (int i = 1; i < 30; i++) fx_update(M.m, STEP, 0);  // age 0.5: still alive
  EXPECT_EQ(fx_particle_count(M.m), 3);
  fx_update(M.m, STEP, 0);
  EXPECT_EQ(fx_particle_count(M.m), 0);
  // The emitter is past its 1 s cycle only later; then the instance ends.
  EXPECT_TRUE(fx_is_alive(M.m, h));
  for (int i = 0; i < 40; i++) fx_update(M.m, STEP, 0);
  EXPECT_FALSE(fx_is_alive(M.m, h));
  EXPECT_EQ(M.m->instances[h & 0xFF].emitter_count, 0);
}

TEST(ParticleSim, ShutDownLoopingEmitterDrainsThenReleases) {
  Library L({{"loop", "flags.emitter = +CycleLoops +PredictableEmissionRate\ngraph.gen_rate = const 60\n"
                      "graph.p_lifetime.min = const 0.2\ngraph.p_lifetime.max = const 0.2\n"
                      "enum.sound_loop_2d = hum\n"}});
  Manager M(L.lib);
  int stops = 0;
  fx_set_sound_callback(
      M.m,
      [](void* user, int command, const char*, const float*, int) {
        if (command == FX_SOUND_STOP) ++*(int*)user;
        return command == FX_SOUND_PLAY ? 7 : 0;
      },
      &stops);
  EffectHandle h = fx_start(M.m, "loop", ORIGIN, nullptr, 1);
  for (int i = 0; i < 30; i++) fx_update(M.m, STEP, 0);
  int alive = fx_particle_count(M.m);
  EXPECT_GE(alive, 11);
  fx_stop(M.m, h);
  EXPECT_EQ(stops, 1);
  fx_update(M.m, STEP, 0);
  EXPECT_EQ(fx_particle_count(M.m), alive - 1);  // no births, the oldest dies
  EXPECT_TRUE(fx_is_alive(M.m, h));
  for (int i = 0; i < 12; i++) fx_update(M.m, STEP, 0);
  EXPECT_EQ(fx_particle_count(M.m), 0);
  EXPECT_FALSE(fx_is_alive(M.m, h));
  EXPECT_EQ(stops, 1);
}

TEST(ParticleSim, GroundResponsesAndGravity) {
  const std::string falling = "flags.emitter = +OneTimeEmission +PredictableEmissionRate\ngraph.gen_rate = const 1\n"
                              "graph.em_vel.z = const -10\nflags.emitter = +CollidesWithGround\n" +
                              LONG_LIFE;
  Library L({{"bounce", falling + "enum.gnd_col_resp = Bounce\n"},
             {"delete", falling + "enum.gnd_col_resp = Delete\n"},
             {"nothing", falling + "enum.gnd_col_resp = Nothing\n"},
             {"heavy", "flags.emitter = +OneTimeEmission +PredictableEmissionRate\ngraph.gen_rate = const 1\n"
                       "val.grav_multiplier = 1\n" + LONG_LIFE}});
  {
    Manager M(L.lib);
    fx_start(M.m, "bounce", ORIGIN, nullptr, 1);
    fx_update(M.m, STEP, 0);
    const EffectParticle* p = first_particle(M.m);
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->velocity[2], 10.0f);
    EXPECT_FLOAT_EQ(p->position[2], 0.0f);
  }
  {
    Manager M(L.lib);
    fx_start(M.m, "delete", ORIGIN, nullptr, 1);
    fx_update(M.m, STEP, 0);
    EXPECT_EQ(fx_particle_count(M.m), 0);
  }
  {
    Manager M(L.lib);
    fx_start(M.m, "nothing", ORIGIN, nullptr, 1);
    fx_update(M.m, STEP, 0);
    const EffectParticle* p = first_particle(M.m);
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->velocity[2], -10.0f);
    EXPECT_FLOAT_EQ(p->position[2], 0.0f);
  }
  // Gravity is a fixed amount per step, whatever the step length.
  for (float step : {1.0f / 60, 1.0f / 30}) {
    Manager M(L.lib);
    fx_set_timestep(M.m, step);
    fx_start(M.m, "heavy", ORIGIN, nullptr, 1);
    fx_update(M.m, step * 1.5f, 0);
    fx_update(M.m, step * 0.75f, 0);
    const EffectParticle* p = first_particle(M.m);
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->velocity[2], -2 * 196.2f, 1e-3f);
  }
}

// One particle followed through its first steps. The manager's own generator starts at state
// 1, so its draws are known: the start takes two per emitter, and a birth takes its start-area
// draws, three velocity draws, the age draw (without PredictableEmissionRate), then lifetime
// and size draws.
TEST(ParticleSim, SteppedParticles) {
  const float u6 = 470211272.0f / 2147483648.0f;  // the sixth draw from state 1
  const std::string once = "flags.emitter = +OneTimeEmission\ngraph.gen_rate = const 1\n";
  const std::string steady = once + "flags.emitter = +PredictableEmissionRate\n";
  struct Case {
    const char* name;
    std::string text;
    int ground;          // ground response set by number, -1 to leave it
    float carrier[3];
    int steps;
    float velocity[3], age, position[3];
  };
  const Case cases[] = {
      // A segment start area: the third draw has bit 3 set, so the far end (-2, 0, 0) is taken
      // and the particle leaves it outwards at vel_from_start.
      {"outward", steady + "flags.emitter = +SurfaceStart\ngraph.start_area.x = const 2\n"
                           "graph.vel_from_start = const 30\n" + LONG_LIFE,
       -1, {0, 0, 0}, 1, {-30, 0, 0}, STEP, {-2.5f, 0, 0}},
      // Linear: the factor 1 - 3 / 60 each step, whatever the speed.
      {"linear_air", steady + "flags.emitter = +LinearAirResistance\ngraph.em_vel.x = const 60\n"
                              "val.air_resistance = 3\n" + LONG_LIFE,
       -1, {0, 0, 0}, 2, {54.15f, 0, 0}, 2 * STEP, {1.95f, 0, 0}},
      // By speed, taken after gravity: |(40, 0, -30)| = 50 gives 1 - 0.6 / 60 x 50 = 0.5.
      {"speed_air", steady + "graph.em_vel.x = const 40\nval.grav_multiplier = 0.15290520\n"
                             "val.air_resistance = 0.6\n" + LONG_LIFE,
       -1, {0, 0, 0}, 1, {20, 0, -15}, STEP, {40 * STEP, 0, 0}},
      // BounceAgeQuarterEnd (16) on a particle of size 2 and life 2 falling through the plane:
      // bounced, put back with its bottom on the plane, age 0.25 x 2 + 0.75 x age.
      {"bounce_age_quarter_end", steady + "flags.emitter = +CollidesWithGround\ngraph.em_vel.x = const 6\n"
                                          "graph.em_vel.z = const -60\ngraph.p_size.min = const 2\n"
                                          "graph.p_size.max = const 2\ngraph.p_lifetime.min = const 2\n"
                                          "graph.p_lifetime.max = const 2\n",
       16, {0, 0, 0}, 1, {6, 0, 60}, 0.5f + 0.75f * STEP, {0.1f, 0, 1}},
      // AgeHalf (9): velocity kept, age moved on by half the lifetime.
      {"age_half", steady + "flags.emitter = +CollidesWithGround\ngraph.em_vel.x = const 6\n"
                            "graph.em_vel.z = const -60\ngraph.p_lifetime.min = const 2\n"
                            "graph.p_lifetime.max = const 2\n",
       9, {0, 0, 0}, 1, {6, 0, -60}, 1 + STEP, {0.1f, 0, 0}},
      // Stop (5): no bounce, no slide.
      {"stop", steady + "flags.emitter = +CollidesWithGround\ngraph.em_vel.x = const 6\n"
                        "graph.em_vel.z = const -60\n" + LONG_LIFE,
       5, {0, 0, 0}, 1, {0, 0, 0}, STEP, {0.1f, 0, 0}},
      // The carrier's velocity is inherited, except by stationary and emitter-relative particles.
      {"carried", steady + "graph.em_vel.x = const 10\n" + LONG_LIFE, -1, {0, 30, -6}, 1, {10, 30, -6}, STEP,
       {10 * STEP, 0.5f, -0.1f}},
      {"carried_stationary", steady + "flags.emitter = +Stationary\ngraph.em_vel.x = const 10\n" + LONG_LIFE, -1,
       {0, 30, -6}, 1, {10, 0, 0}, STEP, {10 * STEP, 0, 0}},
      {"carried_relative", steady + "flags.emitter = +EmitterRelativeParticles\ngraph.em_vel.x = const 10\n" +
                               LONG_LIFE,
       -1, {0, 30, -6}, 1, {10, 0, 0}, STEP, {10 * STEP, 0, 0}},
      // Without PredictableEmissionRate a birth is spread back over its step by the age draw.
      {"born_within_the_step", once + "graph.em_vel.x = const 60\n" + LONG_LIFE, -1, {0, 0, 0}, 1, {60, 0, 0},
       (1 - u6) * STEP, {1 - u6, 0, 0}},
  };
  std::vector<std::pair<std::string, std::string>> effects;
  for (const Case& c : cases) effects.push_back({c.name, c.text});
  Library L(effects);
  ASSERT_NE(L.lib, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int def = fxlib_find(L.lib, c.name);
    ASSERT_GE(def, 0);
    if (c.ground >= 0) L.lib->definitions[def].emitters[0].ground_response = c.ground;
    Manager M(L.lib);
    EffectHandle h = fx_start(M.m, c.name, ORIGIN, nullptr, 1);
    ASSERT_GE(h, 0);
    fx_set_velocity(M.m, h, c.carrier);
    for (int i = 0; i < c.steps; i++) fx_update(M.m, STEP, 0);
    ASSERT_EQ(fx_particle_count(M.m), 1);
    const EffectParticle* p = first_particle(M.m);
    ASSERT_NE(p, nullptr);
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(p->velocity[k], c.velocity[k], 1e-3f) << "velocity " << k;
      EXPECT_NEAR(p->position[k], c.position[k], 1e-4f) << "position " << k;
    }
    EXPECT_NEAR(p->age, c.age, 1e-6f);
  }
}

// A looping emitter keeps the overrun of its clock: with a 0.09 s cycle the clock reads
// 6/60 - 0.09 after seven steps, not 0.
TEST(ParticleSim, LoopingEmitterCarriesItsOverrunIntoTheNextCycle) {
  Library L({{"loop", "flags.emitter = +CycleLoops\nrange.cycle_length = 0.09\n"},
             {"once", "range.cycle_length = 0.09\n"}});
  Manager M(L.lib);
  ASSERT_GE(fx_start(M.m, "loop", ORIGIN, nullptr, 1), 0);
  ASSERT_GE(fx_start(M.m, "once", ORIGIN, nullptr, 1), 0);
  const EmitterState* loop = &M.m->emitters[0];
  for (int i = 0; i < 6; i++) fx_update(M.m, STEP, 0);
  EXPECT_NEAR(loop->clock, 5 * STEP, 1e-6f);
  fx_update(M.m, STEP, 0);
  EXPECT_NEAR(loop->clock, 6 * STEP - 0.09f, 1e-6f);
  for (int i = 0; i < 5; i++) fx_update(M.m, STEP, 0);
  EXPECT_NEAR(loop->clock, 11 * STEP - 0.18f, 1e-6f);
  EXPECT_EQ(loop->active, 1);
  EXPECT_EQ(M.m->emitters[1].active, 0);  // the one without CycleLoops ended with its first cycle
}

TEST(ParticleSim, StretchParticleGrowsMovesAndShrinks) {
  Library L({{"streak", "flags.emitter = +OneTimeEmission +PredictableEmissionRate\ngraph.gen_rate = const 1\n"
                        "enum.particle_type = Stretch\ngraph.em_vel.x = const 60\n"
                        "val.stretch_percent_time = 0.3\nval.destretch_percent_time = 0.7\n"
                        "graph.p_lifetime.min = const 1\ngraph.p_lifetime.max = const 1\n"}});
  Manager M(L.lib);
  fx_start(M.m, "streak", ORIGIN, nullptr, 1);
  std::vector<float> x, len;
  for (int i = 0; i < 60; i++) {
    fx_update(M.m, STEP, 0);
    const EffectParticle* p = first_particle(M.m);
    ASSERT_NE(p, nullptr) << i;
    x.push_back(p->position[0]);
    len.push_back(p->stretch_length);
  }
  EXPECT_FLOAT_EQ(x[10], 0.0f);  // age 11/60 < 0.3: grows in place
  EXPECT_NEAR(len[10], 11.0f, 1e-3f);
  EXPECT_GT(x[30], 0.0f);        // then moves
  EXPECT_FLOAT_EQ(len[30], len[25]);
  EXPECT_LT(len[50], len[40]);   // shrinks after 0.7
  EXPECT_GE(len[59], 0.0f);
  ParticleQuad q;
  ASSERT_EQ(fx_export_particles(M.m, &q, 1), 1);
  EXPECT_EQ(q.kind, (uint32_t)PARTICLE_QUAD_STREAK);
  EXPECT_FLOAT_EQ(q.axis_a[0], q.width * 0.5f);
}

TEST(ParticleSim, ExportCopiesAndCapacities) {
  Library L({{"copies", "flags.emitter = +OneTimeEmission +PredictableEmissionRate\ngraph.gen_rate = const 5\n"
                        "int.multiple_render = 3\ngraph.em_vel_r.x = const 5\n" + LONG_LIFE},
             {"flood", "flags.emitter = +CycleLoops +PredictableEmissionRate\ngraph.gen_rate = const 1000000\n"
                       "int.multiple_render = 2\n" + LONG_LIFE},
             {"shapes", "flags.emitter = +CycleLoops +PredictableEmissionRate\ngraph.gen_rate = const 120000\n"
                        "enum.particle_type = Shape\nshapes.name = rock\n" + LONG_LIFE}});
  {
    Manager M(L.lib);
    fx_start(M.m, "copies", ORIGIN, nullptr, 1);
    fx_update(M.m, STEP, 0);
    fx_update(M.m, STEP, 0);  // shown at the previous step: the positions after the first
    std::vector<ParticleQuad> out(10);
    EXPECT_EQ(fx_export_particles(M.m, out.data(), 10), 10);
    EXPECT_EQ(memcmp(&out[0], &out[2], sizeof(ParticleQuad)), 0);
    EXPECT_NE(memcmp(&out[2], &out[3], sizeof(ParticleQuad)), 0);
    EXPECT_EQ(fx_export_particles(M.m, out.data(), 0), 0);
    EXPECT_EQ(fx_export_particles(nullptr, out.data(), 10), 0);
  }
  {
    Manager M(L.lib);
    EffectHandle h = fx_start(M.m, "flood", ORIGIN, nullptr, 1);
    for (int i = 0; i < 12; i++) fx_update(M.m, STEP, 0);  // the rate is held within the data's numbers
    EXPECT_EQ(fx_particle_count(M.m), FX_MAX_PARTICLES);  // the pool refuses further births
    std::vector<ParticleQuad> out(FX_MAX_PARTICLE_QUADS);
    EXPECT_EQ(fx_export_particles(M.m, out.data(), FX_MAX_PARTICLE_QUADS), FX_MAX_PARTICLE_QUADS);
    EXPECT_EQ(fx_export_instance_particles(M.m, h, out.data(), 100), 100);
    EXPECT_EQ(fx_export_instance_particles(M.m, h + 256, out.data(), 100), 0);  // stale generation
  }
  {
    ASSERT_EQ(fxlib_shape_count(L.lib), 1);
    L.lib->shapes[0].part_count = 1;  // as if the shape's model had been found
    Manager M(L.lib);
    fx_start(M.m, "shapes", ORIGIN, nullptr, 1);
    for (int i = 0; i < 2; i++) fx_update(M.m, STEP, 0);
    EXPECT_GT(fx_particle_count(M.m), FX_MAX_SHAPE_PARTICLES);
    std::vector<ShapeParticle> out(FX_MAX_SHAPE_PARTICLES);
    EXPECT_EQ(fx_export_shapes(M.m, out.data(), FX_MAX_SHAPE_PARTICLES), FX_MAX_SHAPE_PARTICLES);
    ParticleQuad q;
    EXPECT_EQ(fx_export_particles(M.m, &q, 1), 0);  // shape particles are not sprites
  }
}

TEST(ParticleSim, ShapeParticleMatrix) {
  Library L({{"rock", "flags.emitter = +OneTimeEmission +PredictableEmissionRate\ngraph.gen_rate = const 1\n"
                      "enum.particle_type = Shape\nshapes.name = rock\ngraph.p_size.min = const 7\n"
                      "graph.p_size.max = const 7\n" + LONG_LIFE},
             {"hidden", "flags.emitter = +OneTimeEmission +PredictableEmissionRate\ngraph.gen_rate = const 1\n"
                        "enum.particle_type = Shape\nshapes.name = rock\ngraph.size_mul = const 0\n" + LONG_LIFE}});
  L.lib->shapes[0].part_count = 1;
  Manager M(L.lib);
  const float at[3] = {10, 20, 30};
  fx_start(M.m, "rock", at, nullptr, 2);
  fx_start(M.m, "hidden", at, nullptr, 1);
  fx_update(M.m, STEP, -1e9f);
  ShapeParticle sp[4];
  ASSERT_EQ(fx_export_shapes(M.m, sp, 4), 1);
  EXPECT_EQ(sp[0].shape, 0);
  // Identity orientation times the instance scale; the particle size plays no part.
  const float expect[12] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0};
  for (int i = 0; i < 12; i++) EXPECT_FLOAT_EQ(sp[0].matrix.m[i], expect[i]) << i;
  EXPECT_FLOAT_EQ(sp[0].matrix.m[12], 10.0f);
  EXPECT_FLOAT_EQ(sp[0].matrix.m[15], 1.0f);
}

// A one-time emitter's spin rate with XF_AgeNotDistribution is read at the cycle position of its
// emission: its clock reads 0 in its first step, where the start_rot_distribution 1 + 1000 w is 1.
TEST(ParticleSim, SpinRateIsReadWhereTheEmissionWas) {
  Library L({{"spinner", "flags.emitter = +OneTimeEmission +PredictableEmissionRate +XF_RotatesAroundZ "
                         "+XF_AgeNotDistribution\ngraph.gen_rate = const 1\nrange.cycle_length = 1\n"
                         "enum.particle_type = Shape\nshapes.name = rock\n"
                         "graph.start_rot_distribution = poly 1 1 1000\n" + LONG_LIFE}});
  Manager M(L.lib);
  ASSERT_GE(fx_start(M.m, "spinner", ORIGIN, nullptr, 1), 0);
  fx_update(M.m, STEP, -1e9f);
  const EffectParticle* p = first_particle(M.m);
  ASSERT_NE(p, nullptr);
  EXPECT_FLOAT_EQ(p->spin_rate, 1.0f);  // 2 when read 0.001 s late
  EXPECT_FLOAT_EQ(p->spin_axis[2], 1.0f);
}

TEST(ParticleSim, QuadColourTilesAndInterpolation) {
  Library L({{"tiles", "flags.emitter = +OneTimeEmission +PredictableEmissionRate +AdditiveAlpha\n"
                       "graph.gen_rate = const 1\nenum.particle_mode = Tiles\nint.num_tiles.u = 4\n"
                       "int.num_tiles.v = 3\ngraph.tile_advance = const 18.5\ngraph.em_vel.x = const 60\n"
                       "enum.emvc.color_blend = Multiply\ngraph.emvc.r = const 0.5\n"
                       "graph.vertex_color.r = const 0.5\n" + LONG_LIFE}});
  Manager M(L.lib);
  fx_start(M.m, "tiles", ORIGIN, nullptr, 1);
  fx_update(M.m, STEP, 0);
  fx_update(M.m, STEP * 1.5f, 0);  // one more step, half a step left over
  ParticleQuad q;
  ASSERT_EQ(fx_export_particles(M.m, &q, 1), 1);
  EXPECT_EQ(q.kind, (uint32_t)PARTICLE_QUAD_FACING);
  EXPECT_FLOAT_EQ(q.color[0], 0.25f);
  EXPECT_FLOAT_EQ(q.color[1], 1.0f);
  // Tile 18 of a 4 x 3 sheet: column 18 mod 4 = 2, row (18 div 4) mod 3 = 1.
  EXPECT_FLOAT_EQ(q.tex_rect[0], 0.5f);
  EXPECT_FLOAT_EQ(q.tex_rect[1], 1.0f / 3);
  EXPECT_FLOAT_EQ(q.tex_rect[2], 0.75f);
  EXPECT_FLOAT_EQ(q.tex_rect[3], 2.0f / 3);
  EXPECT_EQ(q.additive, 1);
  EXPECT_EQ(q.depth_test, 1);
  // Half way between the positions after steps one and two.
  EXPECT_NEAR(q.centre[0], 1.5f, 1e-4f);
}

TEST(ParticleSim, SameSeedRunsIdentically) {
  Library L({{"spray", "flags.emitter = +CycleLoops +EllipsoidalStartArea\ngraph.gen_rate = const 200\n"
                       "graph.start_area.x = const 3\ngraph.start_area.y = const 2\ngraph.em_vel_r.x = const 5\n"
                       "graph.em_vel_r.z = const 5\nval.grav_multiplier = 0.05\nenum.particle_mode = Tiles\n"
                       "int.num_tiles.u = 4\nflags.emitter = +RandomStartTile\n"
                       "graph.p_lifetime.min = const 0.5\ngraph.p_lifetime.max = const 2\n"}},
            true);
  auto run = [&](std::vector<ParticleQuad>* out) {
    Manager M(L.lib);
    const float a[3] = {5, 5, 0}, b[3] = {-20, 4, 2};
    fx_start(M.m, "spray", a, nullptr, 1);
    fx_start(M.m, "smoke_puff", b, nullptr, 1);
    fx_start(M.m, "dust_burst", a, nullptr, 1);
    for (int i = 0; i < 100; i++) fx_update(M.m, 0.013f + 0.002f * (float)(i % 5), 0);
    out->resize(FX_MAX_PARTICLE_QUADS);
    out->resize((size_t)fx_export_particles(M.m, out->data(), FX_MAX_PARTICLE_QUADS));
  };
  std::vector<ParticleQuad> first, second;
  run(&first);
  run(&second);
  ASSERT_GT(first.size(), 100u);
  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(memcmp(first.data(), second.data(), first.size() * sizeof(ParticleQuad)), 0);
}

TEST(ParticleSim, RodLimitsRelativeDistanceParticles) {
  Library L({{"beam", "flags.emitter = +CycleLoops +PredictableEmissionRate +ProvidesCollisionRod\n"
                      "flags.emitter = +RelativeDistanceLimit\ngraph.gen_rate = const 60\ngraph.em_vel.y = const 60\n"
                      "graph.p_lifetime.min = const 2\ngraph.p_lifetime.max = const 2\n"}});
  Manager M(L.lib);
  EffectHandle h = fx_start(M.m, "beam", ORIGIN, nullptr, 1);
  ASSERT_GE(h, 0);
  const EffectInstance* in = &M.m->instances[h & 0xFF];
  ASSERT_EQ(in->rod_emitter, 0);
  EXPECT_FLOAT_EQ(in->rod_reach, 60 * 2 * 0.7f);
  for (int i = 0; i < 40; i++) fx_update(M.m, STEP, 0);
  EXPECT_NEAR(in->rod_head_length, 40.0f, 1e-3f);
  EXPECT_GT(fx_particle_count(M.m), 30);
  auto farthest = [&] {
    float d = 0;
    for (int p = M.m->emitters[0].first_particle; p >= 0; p = M.m->particles[p].next)
      d = std::max(d, std::fabs(M.m->particles[p].position[1]));
    return d;
  };
  EXPECT_LT(farthest(), in->rod_head_length);
  // Something blocks the beam 5 units out: the particles beyond die at the next step.
  fx_set_rod_length(M.m, h, 5);
  fx_update(M.m, STEP, 0);
  EXPECT_LT(farthest(), 6.0f + 1e-3f);
  EXPECT_LT(fx_particle_count(M.m), 8);
}

TEST(ParticleSim, ParticlesCarryChildEmitters) {
  std::vector<std::string> dict = forge_fx_dictionary();
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_fx_add_effect(&fb, dict, "fireworks",
                      "type = particle\n"
                      "{\nflags.emitter = +OneTimeEmission +PredictableEmissionRate +EmitEmitters\n"
                      "int.emitter_to_spawn = 1\ngraph.gen_rate = const 3\ngraph.em_vel.z = const 30\n"
                      "graph.p_lifetime.min = const 0.5\ngraph.p_lifetime.max = const 0.5\n}\n"
                      "{\nflags.emitter = -AutoStart +CycleLoops +PredictableEmissionRate\n"
                      "graph.gen_rate = const 30\n" + LONG_LIFE + "}\n");
  Bundle bundle{};
  ASSERT_EQ(forge_bundle_open(&bundle, forge_bundle_build(&fb)), 0);
  ForgeBytes elf = forge_fx_boot_elf(dict);
  const Bundle* list[1] = {&bundle};
  EffectLibrary* lib = fxlib_load_boot(elf.data(), elf.size(), list, 1);
  {
    Manager M(lib);
    EffectHandle h = fx_start(M.m, "fireworks", ORIGIN, nullptr, 1);
    ASSERT_GE(h, 0);
    fx_update(M.m, STEP, 0);
    EXPECT_EQ(M.m->instances[h & 0xFF].emitter_count, 4);
    for (int p = M.m->emitters[0].first_particle; p >= 0; p = M.m->particles[p].next) {
      int child = M.m->particles[p].child_emitter;
      ASSERT_GE(child, 1);
      EXPECT_EQ(M.m->emitters[child].parent_particle, p);
    }
    for (int i = 0; i < 10; i++) fx_update(M.m, STEP, 0);
    // Each child emitter follows its carrier (stepped after it, in a later slot).
    int carrier = M.m->emitters[0].first_particle;
    ASSERT_GE(carrier, 0);
    const EmitterState* child = &M.m->emitters[M.m->particles[carrier].child_emitter];
    EXPECT_FLOAT_EQ(child->origin[2], M.m->particles[carrier].position[2]);
    EXPECT_GT(child->origin[2], 1.0f);
    // When the carriers die their emitters shut down but keep their long-lived particles, so
    // the instance lives on after its first emitter is released past its cycle.
    for (int i = 0; i < 60; i++) fx_update(M.m, STEP, 0);
    EXPECT_EQ(M.m->emitters[0].active, 0);
    for (int e = 1; e < 4; e++) {
      EXPECT_EQ(M.m->emitters[e].shut_down, 1);
      EXPECT_EQ(M.m->emitters[e].parent_particle, -1);
    }
    EXPECT_TRUE(fx_is_alive(M.m, h));
  }
  fxlib_free(lib);
  bundle_close(&bundle);
}

// A child emitter that ends before its carrier no longer counts as the carrier's: the slot it
// leaves may go to another effect, which the carrier's death must not shut down.
TEST(ParticleSim, ReleasedChildEmitterIsDetachedFromItsCarrier) {
  std::vector<std::string> dict = forge_fx_dictionary();
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_fx_add_effect(&fb, dict, "carrier",
                      "type = particle\n"
                      "{\nflags.emitter = +OneTimeEmission +PredictableEmissionRate +EmitEmitters\n"
                      "int.emitter_to_spawn = 1\ngraph.gen_rate = const 1\n"
                      "graph.p_lifetime.min = const 1\ngraph.p_lifetime.max = const 1\n}\n"
                      "{\nflags.emitter = -AutoStart\nrange.cycle_length = 0.1\n}\n");
  forge_fx_add_effect(&fb, dict, "other", "type = particle\n{\nflags.emitter = +CycleLoops\n}\n");
  Bundle bundle{};
  ASSERT_EQ(forge_bundle_open(&bundle, forge_bundle_build(&fb)), 0);
  ForgeBytes elf = forge_fx_boot_elf(dict);
  const Bundle* list[1] = {&bundle};
  EffectLibrary* lib = fxlib_load_boot(elf.data(), elf.size(), list, 1);
  {
    Manager M(lib);
    ASSERT_GE(fx_start(M.m, "carrier", ORIGIN, nullptr, 1), 0);
    fx_update(M.m, STEP, 0);
    int carrier = M.m->emitters[0].first_particle;
    ASSERT_GE(carrier, 0);
    EXPECT_EQ(M.m->particles[carrier].child_emitter, 1);
    for (int i = 0; i < 10; i++) fx_update(M.m, STEP, 0);
    EXPECT_EQ(M.m->emitters[1].active, 0);
    EXPECT_EQ(M.m->particles[carrier].child_emitter, -1);
    EffectHandle other = fx_start(M.m, "other", ORIGIN, nullptr, 1);
    ASSERT_GE(other, 0);
    EXPECT_EQ(M.m->emitters[1].instance, other & 0xFF);
    for (int i = 0; i < 60; i++) fx_update(M.m, STEP, 0);  // the carrier dies
    EXPECT_EQ(M.m->emitters[1].shut_down, 0);
    EXPECT_TRUE(fx_is_alive(M.m, other));
  }
  fxlib_free(lib);
  bundle_close(&bundle);
}

// A rate far beyond the pool (read as the largest the data's numbers allow) fills the pool
// within a few steps, and each step ends with what the pool can take.
TEST(ParticleSim, HugeRateFillsThePoolAndTheStepEnds) {
  Library L({{"huge", "flags.emitter = +CycleLoops +PredictableEmissionRate\ngraph.gen_rate = const 1e30\n" +
                          LONG_LIFE}});
  Manager M(L.lib);
  ASSERT_GE(fx_start(M.m, "huge", ORIGIN, nullptr, 1), 0);
  for (int i = 0; i < 12; i++) fx_update(M.m, STEP, 0);  // the rate is held within the data's numbers
  EXPECT_EQ(fx_particle_count(M.m), FX_MAX_PARTICLES);
  EXPECT_LT(M.m->emitters[0].emission_accumulator, 1.0f);
}

// Effect texts whose every number is hostile (beyond a float, as large as one, next to zero, the
// ends of the data's distances; "inf" and "nan" are words, no numbers) start, step and export
// with numbers: each number is held within the data's distances where the text is read, cycle
// lengths and the start clock within the data's times, particles' lifetimes from 0.04 s within
// them too, a rod's speed, reach and radius within the data's distances, and a particle driven
// past any number (an air resistance below 0) dies. Curves are given as constants, polynomials,
// sines and points; the sprites turn and tile, the gusts meet the air, the streaks collide with
// the ground within their rod. The sprites and gusts keep a cycle of a second from its start
// and the sprites no air resistance, so that they are drawn whatever the sign.
TEST(ParticleSim, EffectTextsOfHostileNumbersStepAndExportWithNumbers) {
  const std::string d = std::to_string(DATA_DISTANCE_MAX);
  const std::string values[] = {"1e39", "-1e39", "3e38", "-3e38", "1e30", "1e-30", "2e5", d, "-" + d, "inf", "nan"};
  const char* keys[] = {"start_area.x", "start_area.y", "start_area.z", "vel_from_start", "em_vel.x", "em_vel.y",
                        "em_vel.z", "em_vel_r.x", "em_vel_r.y", "em_vel_r.z", "em_pt_offset.x", "em_pt_offset.y",
                        "em_pt_offset.z", "p_lifetime.min", "p_lifetime.max", "p_size.min", "p_size.max",
                        "p_vel_mult.x", "p_vel_mult.y", "p_vel_mult.z", "em_start_time", "emvc.r", "emvc.g",
                        "emvc.b", "emvc.a", "vertex_color.r", "vertex_color.g", "vertex_color.b", "vertex_color.a",
                        "size_mul", "tile_advance", "rotation", "start_rot_distribution"};
  for (const std::string& v : values)
    for (const std::string& form : {"const " + v, "poly 5 " + v + " " + v + " " + v + " " + v + " " + v + " " + v,
                                     "sin " + v + " " + v + " " + v + " " + v, "lininterp 2 0 " + v + " 1e-30 " + v}) {
      SCOPED_TRACE(form);
      std::string numbers = "graph.gen_rate = const 30\n";
      for (const char* k : {"cycle_shutdown_time", "grav_multiplier", "air_resistance", "stretchlength",
                            "stretch_percent_time", "destretch_percent_time"})
        numbers += std::string("val.") + k + " = " + v + "\n";
      numbers += "vector.em_pt_offset = " + v + " " + v + " " + v + "\n";
      for (const char* k : keys) numbers += std::string("graph.") + k + " = " + form + "\n";
      const std::string timed = "range.cycle_length = " + v + " " + v + "\n" + numbers;
      const std::string steady = numbers + "range.cycle_length = 1\ngraph.em_start_time = const 0\n";
      Library L({{"sprites", "flags.emitter = +CycleLoops +EllipsoidalStartArea +SurfaceStart\n"
                             "flags.particle = +RandomStartRotation +RandomStartTile +DontBillboard\n"
                             "enum.particle_mode = Tiles\nint.num_tiles.u = 4\nint.num_tiles.v = 2\n" + steady +
                             "val.air_resistance = 0\n"},
                 {"gusts", "flags.emitter = +CycleLoops\nflags.particle = +LinearAirResistance\n" + steady},
                 {"streaks", "flags.emitter = +CycleLoops +RelativeDistanceLimit +ProvidesCollisionRod +SurfaceStart\n"
                             "flags.particle = +CollidesWithGround +StretchRealignDirection\n"
                             "enum.particle_type = Stretch\nenum.gnd_col_resp = Bounce\n"
                             "rgb.vertex_color = " + v + " " + v + "\n" + timed}});
      ASSERT_NE(L.lib, nullptr);
      EffectRod rod;
      ASSERT_EQ(fxlib_bounds(L.lib, "streaks", &rod), 1);
      for (float n : {rod.speed, rod.reach, rod.radius, rod.direction[0], rod.direction[1], rod.direction[2]})
        EXPECT_LE(std::fabs(n), DATA_DISTANCE_MAX);
      EXPECT_LE(std::fabs(rod.longest_cycle), DATA_SECONDS_MAX);
      Manager M(L.lib);
      for (const char* name : {"sprites", "gusts", "streaks"}) ASSERT_GE(fx_start(M.m, name, ORIGIN, nullptr, 1), 0);
      static ParticleQuad quads[FX_MAX_PARTICLES];
      int drawn = 0;
      for (int step = 0; step < 90; step++) {
        fx_update(M.m, STEP, 0);
        for (int e = 0; e < FX_MAX_EMITTERS; e++) {
          const EmitterState& es = M.m->emitters[e];
          if (!es.active) continue;
          ASSERT_LE(es.cycle_length, DATA_SECONDS_MAX) << step;
          ASSERT_LE(std::fabs(es.clock), DATA_SECONDS_MAX + 2.0f) << step;
          for (int p = es.first_particle; p >= 0; p = M.m->particles[p].next)
            ASSERT_LE(M.m->particles[p].lifetime, DATA_SECONDS_MAX) << step;
        }
        const int n = fx_export_particles(M.m, quads, FX_MAX_PARTICLES);
        drawn += n;
        for (int q = 0; q < n; q++) {
          const ParticleQuad& k = quads[q];
          for (float x : {k.centre[0], k.centre[1], k.centre[2], k.width, k.height, k.rotation, k.axis_a[0],
                          k.axis_a[1], k.axis_a[2], k.axis_b[0], k.axis_b[1], k.axis_b[2], k.color[0], k.color[1],
                          k.color[2], k.color[3], k.tex_rect[0], k.tex_rect[1], k.tex_rect[2], k.tex_rect[3]})
            ASSERT_TRUE(std::isfinite(x)) << step << " " << q;
        }
      }
      EXPECT_GT(drawn, 0);
    }
}
