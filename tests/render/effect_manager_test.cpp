/*
 * Starts effects by name from a small forged bundle and checks handles, budget, pools, callbacks
 * and movement. Each test builds its own Fixture, so pools and generations begin fresh, and the
 * expected slot numbers rely on that. Besides the return values, the tests read the manager's
 * instance, emitter and particle arrays directly; the low eight bits of a handle pick the instance
 * slot. Sounds and camera shakes are observed through callbacks that write into a Recorder, which
 * has to outlive the last manager call that may report to it.
 */
#include "common/trace.h"
#include "render/fx/effect_manager.h"
#include "render/fx/particle_sim.h"

#include "data/bundle.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_effects.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Wraps the body in a single block, so the effect has exactly one emitter even when the body is
// empty. The priority stands before the block because it belongs to the whole effect, not to an
// emitter.
std::string particle(const std::string& priority, const std::string& emitter_body = "") {
  return "type = particle\nenum.fxPriority = " + priority + "\n{\n" + emitter_body + "\n}\n";
}

// Numbers the children from 0 in list order. A repeated child gets a number of its own, so
// {"shake", "shake"} becomes two entries and runs twice.
std::string composite(const std::vector<std::string>& children) {
  std::string t = "type = composite\n";
  for (size_t i = 0; i < children.size(); i++) t += "edf.name." + std::to_string(i) + " = " + children[i] + "\n";
  return t;
}

struct Fixture {
  Bundle bundle = {};
  EffectLibrary* lib = nullptr;
  EffectManager* m = nullptr;

  Fixture() {
    // The same dictionary goes into the effect texts and into the boot executable. Different word
    // lists would make the library read the tokens of the texts as other words.
    std::vector<std::string> dict = forge_fx_dictionary();
    ForgeBundle fb;
    forge_bundle_init(&fb, 0);
    auto add = [&](const char* name, const std::string& text) { forge_fx_add_effect(&fb, dict, name, text); };
    add("med", particle("Medium"));
    add("low", particle("Low"));
    add("high", particle("High"));
    add("noauto", particle("Medium", "flags.emitter = -AutoStart"));
    add("shake", "type = camerashake\n");
    add("two_shakes", composite({"shake", "shake"}));
    // A chain whose starting point selects the depth at which the particle effect is met: from c0,
    // c4 is at depth 4 and med at 5; from c1, med is at depth 4.
    add("c0", composite({"c1"}));
    add("c1", composite({"c2"}));
    add("c2", composite({"c3"}));
    add("c3", composite({"c4"}));
    add("c4", composite({"med"}));
    add("sounds", particle("Medium", "enum.sound_loop_2d = Bank|engine\nenum.sound_2d = bang\n"));
    // The numbers are chosen so that the rod test can tell the results apart: 10 * 2 * 0.5 gives
    // the expected reach of 10, and 3 + 4 the expected radius of 7.
    add("rod", particle("High", "flags.emitter = +ProvidesCollisionRod\ngraph.em_vel.y = const 10\n"
                                "graph.p_lifetime.max = const 2\nval.destretch_percent_time = 0.5\n"
                                "graph.p_size.max = const 3\ngraph.start_area.x = const 4\n"));
    // The first emitter has no flags and the second carries its particles along, so one move of
    // the instance shows both behaviours.
    add("pair", "type = particle\n{\n\n}\n{\nflags.emitter = +EmitterRelativeParticles\n}\n");
    add("turned", "type = particle\n{\nflags.emitter = +RandomizeEmitterXF\n}\n"
                  "{\nflags.emitter = +UseWorldMatrix\n}\n");
    add("five", "type = particle\n{\n}\n{\n}\n{\n}\n{\n}\n{\n}\n");
    add("loop", particle("Medium", "flags.emitter = +CycleLoops"));
    add("once_then_loop", "type = particle\n{\n}\n{\nflags.emitter = +CycleLoops\n}\n");
    add("holds_loop", composite({"med", "loop"}));
    ForgeBytes file = forge_bundle_build(&fb);
    uint8_t* buf = forge_bundle_malloc(file);
    // The buffer is freed here only when the open fails; after a successful open it is left to the
    // bundle, which the destructor closes.
    if (bundle_open(&bundle, buf, (uint32_t)file.size()) != 0) free(buf);
    ForgeBytes elf = forge_fx_boot_elf(dict);
    const Bundle* list[1] = {&bundle};
    lib = fxlib_load_boot(elf.data(), elf.size(), list, 1);
    m = fx_runtime_new(lib);
  }
  // Tears down in the reverse order of construction: the manager refers to the library, and the
  // library was loaded from the bundle.
  ~Fixture() {
    fx_free(m);
    fxlib_free(lib);
    bundle_close(&bundle);
  }
};

const float ORIGIN[3] = {0, 0, 0};

// Holds copies of the name and the position, so a record stays valid after the pointers given to
// the callback are gone.
struct Call {
  int command;
  std::string name;
  float position[3];
  int handle;
};

struct Recorder {
  std::vector<Call> sounds;
  std::vector<int> shake_depths;
  std::vector<std::string> shake_names;
  // Counts up from 100, so a handle from the recorder is not mistaken for the 0 that means no
  // sound, and the order of plays can be read from it.
  int next_handle = 100;
  // Makes the play of "bang" answer 0, as if the sound had not started, while the call is still
  // recorded.
  bool silent_one_shots = false;
};

// The position must point at three floats for every command, stops included, because it is copied
// before the command is looked at. A null name is recorded as an empty string.
int record_sound(void* user, int command, const char* name, const float* position, int handle) {
  Recorder* r = (Recorder*)user;
  r->sounds.push_back({command, name ? name : "", {position[0], position[1], position[2]}, handle});
  // Moves and stops use up no handle, so the numbers follow the plays alone: 100, then 101.
  if (command != FX_SOUND_PLAY) return 0;
  if (r->silent_one_shots && std::string(name) == "bang") return 0;
  return r->next_handle++;
}

int record_shake(void* user, const EffectDef* def, const float*, int depth) {
  Recorder* r = (Recorder*)user;
  r->shake_depths.push_back(depth);
  r->shake_names.push_back(def->name);
  return 0;
}

// Puts a hand-made particle at `pos` into an emitter's list.
int add_particle(EffectManager* m, int emitter, const float* pos) {
  // Takes the head of the free list without a check, so the caller must leave at least one
  // particle free.
  int p = m->free_particle_head;
  // The free list link has to be read before the particle is cleared below, as clearing wipes next
  // and would lose the rest of the list. The live count goes up as well, since killing the effect
  // counts the particle down again.
  m->free_particle_head = m->particles[p].next;
  m->live_particle_count++;
  EffectParticle* pa = &m->particles[p];
  *pa = EffectParticle{};
  pa->alive = 1;
  pa->emitter = emitter;
  // Index 0 is a real emitter, so the zero left by clearing would name one; -1 stands for none.
  pa->child_emitter = -1;
  pa->lifetime = 1;
  for (int i = 0; i < 3; i++) pa->position[i] = pa->previous_position[i] = pos[i];
  pa->next = m->emitters[emitter].first_particle;
  m->emitters[emitter].first_particle = p;
  return p;
}

// Compares the slot only, not the generation, so a stale handle yields the emitters of whatever
// uses the slot now. The result is in pool order, and tests that index it rely on a fresh pool
// being filled in the order of the definition's blocks.
std::vector<int> emitters_of(const EffectManager* m, EffectHandle h) {
  std::vector<int> out;
  for (int e = 0; e < FX_MAX_EMITTERS; e++)
    if (m->emitters[e].active && m->emitters[e].instance == (h & 0xFF)) out.push_back(e);
  return out;
}

}  // namespace

TEST(EffectManager, BudgetRefusesTheStartOverTheLimit) {
  Fixture f;
  ASSERT_NE(f.m, nullptr);
  fx_set_budget(f.m, 1);
  int started = 0;
  // Goes on past the limit to show that refused starts change nothing: indices 0 to 50 start,
  // which makes 51, and the remaining nine are refused alike.
  for (int i = 0; i < 60; i++) {
    EffectHandle h = fx_start(f.m, "med", ORIGIN, nullptr, 1.0f);
    if (i < 51) EXPECT_GE(h, 0) << i;
    else EXPECT_EQ(h, -1) << i;
    started += h >= 0;
  }
  EXPECT_EQ(started, 51);
  setenv("GORVATH_TRACE", "1", 1);
  // The environment is read again only on this call, so each change of the variable needs one. The
  // second pair below switches the trace off for the tests that follow.
  trace_reread();
  testing::internal::CaptureStdout();
  // Another case and the extension still find "med", since the refusal comes from the budget and
  // not from an unknown name. The trace line repeats the name as the caller wrote it.
  EXPECT_EQ(fx_start(f.m, "MED.edf", ORIGIN, nullptr, 1.0f), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "  fx MED.edf: over the budget, not started\n");
  unsetenv("GORVATH_TRACE");
  trace_reread();
  EXPECT_EQ(fx_start(f.m, "low", ORIGIN, nullptr, 1.0f), -1);
  // The limit depends on the priority: at the same load where medium and low are refused, high
  // still starts.
  EXPECT_GE(fx_start(f.m, "high", ORIGIN, nullptr, 1.0f), 0);
  // A persistent start passes, is not counted and survives leaving the block.
  EffectHandle p = fx_start_persistent(f.m, "med", ORIGIN, nullptr, 1.0f);
  ASSERT_GE(p, 0);
  EXPECT_EQ(f.m->instances[p & 0xFF].budget_counted, 0);
  EffectHandle weather = fx_start(f.m, "high", ORIGIN, nullptr, 1.0f);
  // Giving up block ownership is what lets this ordinary start survive the drop below; the other
  // high effect, started just before, goes with the 51 medium ones.
  fx_set_block_owned(f.m, weather, 0);
  fx_drop_block_effects(f.m);
  EXPECT_TRUE(fx_is_alive(f.m, p));
  EXPECT_TRUE(fx_is_alive(f.m, weather));
  int live = 0;
  for (const EffectInstance& in : f.m->instances) live += in.live;
  EXPECT_EQ(live, 2);
  // Dropped effects hand back their place in the budget, so a medium start passes again.
  EXPECT_GE(fx_start(f.m, "med", ORIGIN, nullptr, 1.0f), 0);
}

TEST(EffectManager, BudgetAtHighLoad) {
  // The two loads lie on either side of the limit for low priority: with 30 counted effects it
  // starts, with 31 it does not. Medium and high alternate, so both have to be counted for the sum
  // to come out.
  for (int counted : {30, 31}) {
    Fixture f;
    fx_set_budget(f.m, 3);
    for (int i = 0; i < counted; i++) ASSERT_GE(fx_start(f.m, i % 2 ? "high" : "med", ORIGIN, nullptr, 1), 0);
    EffectHandle low = fx_start(f.m, "low", ORIGIN, nullptr, 1);
    EXPECT_EQ(low >= 0, counted == 30) << counted;
  }
  // Without a budget nothing is counted; the 257th start finds no slot.
  Fixture f;
  for (int i = 0; i < FX_MAX_INSTANCES; i++) ASSERT_GE(fx_start(f.m, "low", ORIGIN, nullptr, 1), 0);
  // High priority is used so that the refusal can only come from the full instance table.
  EXPECT_EQ(fx_start(f.m, "high", ORIGIN, nullptr, 1), -1);
  EXPECT_EQ(f.m->instances[0].budget_counted, 0);
}

TEST(EffectManager, StaleHandlesAreRefusedAfterTheSlotIsReused) {
  Fixture f;
  const float a[3] = {1, 2, 3}, b[3] = {7, 7, 7};
  EffectHandle first = fx_start(f.m, "med", a, nullptr, 1);
  ASSERT_GE(first, 0);
  EXPECT_EQ(first & 0xFF, 0);
  fx_kill(f.m, first);
  EXPECT_FALSE(fx_is_alive(f.m, first));
  EffectHandle second = fx_start(f.m, "med", a, nullptr, 1);
  ASSERT_GE(second, 0);
  EXPECT_EQ(second & 0xFF, 0);
  // The slot is the same, so the handles differ in the generation above the low eight bits: 1 for
  // the first, 2 for the second.
  EXPECT_NE(second, first);
  EXPECT_FALSE(fx_is_alive(f.m, first));
  // Each of these calls gets the stale handle and must leave the new owner of slot 0 alone: its
  // position stays at 1 instead of 7 and its emitter remains.
  fx_set_position(f.m, first, b);
  fx_stop(f.m, first);
  fx_kill(f.m, first);
  EXPECT_TRUE(fx_is_alive(f.m, second));
  EXPECT_FLOAT_EQ(f.m->instances[0].position[0], 1.0f);
  EXPECT_EQ(emitters_of(f.m, second).size(), 1u);
  EXPECT_FALSE(fx_is_alive(f.m, -1));
  // A start that began nothing still uses up a generation; a reset keeps generations.
  EXPECT_EQ(fx_start(f.m, "noauto", a, nullptr, 1), -1);
  EXPECT_EQ(f.m->instances[1].generation, 1u);
  fx_reset(f.m);
  EXPECT_FALSE(fx_is_alive(f.m, second));
  EffectHandle third = fx_start(f.m, "med", a, nullptr, 1);
  // Slot 0 is now used for the third time. Had the reset set its generation back to 0, this start
  // would repeat the value of the first handle, and that old handle would become valid again.
  EXPECT_EQ((uint32_t)third >> 8, 3u);
  EXPECT_EQ(fx_start(f.m, "nonesuch", a, nullptr, 1), -1);
}

TEST(EffectManager, CompositesAndCameraShakes) {
  Fixture f;
  Recorder r;
  fx_set_shake_callback(f.m, record_shake, &r);
  // A shake is handed to the callback and occupies no instance, so -1 here does not mean that
  // nothing happened.
  EXPECT_EQ(fx_start(f.m, "shake", ORIGIN, nullptr, 1), -1);
  ASSERT_EQ(r.shake_depths, std::vector<int>({0}));
  // Only the depths are cleared; the names keep the first shake, which is why three are expected
  // below.
  r.shake_depths.clear();
  EXPECT_EQ(fx_start(f.m, "two_shakes.edf", ORIGIN, nullptr, 1), -1);
  EXPECT_EQ(r.shake_depths, std::vector<int>({1, 1}));
  EXPECT_EQ(r.shake_names, std::vector<std::string>({"shake", "shake", "shake"}));
  // c0 reaches the composite c4 at depth 4, which starts nothing; c1 reaches the particle
  // effect at depth 4, which starts.
  EXPECT_EQ(fx_start(f.m, "c0", ORIGIN, nullptr, 1), -1);
  EffectHandle h = fx_start(f.m, "c1", ORIGIN, nullptr, 1);
  ASSERT_GE(h, 0);
  // Nested children add their emitters to the one instance, which keeps the definition of the name
  // that was started, c1, and not that of med.
  EXPECT_EQ(f.m->instances[h & 0xFF].emitter_count, 1);
  EXPECT_EQ(f.m->instances[h & 0xFF].definition, &f.lib->definitions[fxlib_find(f.lib, "c1")]);
}

TEST(EffectManager, FrameFromTheDirection) {
  Fixture f;
  const float up5[3] = {0, 0, 5};
  EffectHandle h = fx_start(f.m, "med", ORIGIN, up5, 0);
  ASSERT_GE(h, 0);
  const EffectInstance& in = f.m->instances[h & 0xFF];
  // The second row is the direction brought to length 1, and the third is the first crossed with
  // the second: (1,0,0) x (0,0,1) = (0,-1,0). The start passes scale 0, which counts as 1.
  const float want[3][3] = {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
  for (int a = 0; a < 3; a++)
    for (int i = 0; i < 3; i++) EXPECT_NEAR(in.frame[a][i], want[a][i], 1e-6f) << a << i;
  EXPECT_FLOAT_EQ(in.scale, 1.0f);
  EffectHandle g = fx_start(f.m, "med", ORIGIN, nullptr, 2);
  const EffectInstance& id = f.m->instances[g & 0xFF];
  for (int a = 0; a < 3; a++)
    for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(id.frame[a][i], a == i ? 1.0f : 0.0f);
  // An emitter copies the instance frame.
  int e = emitters_of(f.m, h)[0];
  EXPECT_FLOAT_EQ(f.m->emitters[e].frame[2][1], -1.0f);
  // A randomised emitter frame stays orthonormal; a world-matrix emitter uses the identity.
  EffectHandle t = fx_start(f.m, "turned", ORIGIN, up5, 1);
  std::vector<int> ems = emitters_of(f.m, t);
  ASSERT_EQ(ems.size(), 2u);
  const EmitterState& r = f.m->emitters[ems[0]];
  for (int a = 0; a < 3; a++)
    for (int b = 0; b < 3; b++) {
      float d = r.frame[a][0] * r.frame[b][0] + r.frame[a][1] * r.frame[b][1] + r.frame[a][2] * r.frame[b][2];
      EXPECT_NEAR(d, a == b ? 1.0f : 0.0f, 1e-5f) << a << b;
    }
  // The instance frame has 1 here, so an emitter whose frame was merely copied would fail.
  EXPECT_NE(r.frame[0][0], 1.0f);
  // The instance frame has 0 in this place and the identity has 1, which tells the two apart.
  EXPECT_FLOAT_EQ(f.m->emitters[ems[1]].frame[2][2], 1.0f);
}

TEST(EffectManager, FullEmitterPoolSkipsEmitters) {
  Fixture f;
  for (int i = 0; i < 204; i++) ASSERT_GE(fx_start(f.m, "five", ORIGIN, nullptr, 1), 0);  // 1020 emitters
  // Only four emitters are left after the 1020, so the fifth block is skipped and the start still
  // succeeds. With the pool empty, the next start gets no emitter and returns -1, though instance
  // slots remain.
  EffectHandle partial = fx_start(f.m, "five", ORIGIN, nullptr, 1);
  ASSERT_GE(partial, 0);
  EXPECT_EQ(f.m->instances[partial & 0xFF].emitter_count, 4);
  EXPECT_EQ(fx_start(f.m, "med", ORIGIN, nullptr, 1), -1);
  fx_kill(f.m, partial);
  EXPECT_GE(fx_start(f.m, "med", ORIGIN, nullptr, 1), 0);
}

TEST(EffectManager, SoundsPlayMoveAndStop) {
  Fixture f;
  Recorder r;
  r.silent_one_shots = true;
  fx_set_sound_callback(f.m, record_sound, &r);
  const float a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
  EffectHandle h = fx_start(f.m, "sounds", a, nullptr, 1);
  ASSERT_GE(h, 0);
  ASSERT_EQ(r.sounds.size(), 2u);
  EXPECT_EQ(r.sounds[0].command, FX_SOUND_PLAY);
  // Only the part after the bar in "Bank|engine" reaches the callback.
  EXPECT_EQ(r.sounds[0].name, "engine");
  EXPECT_EQ(r.sounds[1].name, "bang");
  EXPECT_FLOAT_EQ(r.sounds[1].position[2], 3.0f);
  r.sounds.clear();
  fx_set_position(f.m, h, b);  // only the loop sound plays, so one move
  ASSERT_EQ(r.sounds.size(), 1u);
  EXPECT_EQ(r.sounds[0].command, FX_SOUND_MOVE);
  EXPECT_EQ(r.sounds[0].handle, 100);
  EXPECT_FLOAT_EQ(r.sounds[0].position[0], 4.0f);
  r.sounds.clear();
  fx_stop(f.m, h);
  ASSERT_EQ(r.sounds.size(), 1u);
  EXPECT_EQ(r.sounds[0].command, FX_SOUND_STOP);
  EXPECT_EQ(r.sounds[0].handle, 100);
  r.sounds.clear();
  fx_kill(f.m, h);
  // The stop has already ended the loop sound, so the kill must not send a second stop for the
  // same handle.
  EXPECT_TRUE(r.sounds.empty());
  // Reset stops what still plays.
  r.silent_one_shots = false;
  fx_start(f.m, "sounds", a, nullptr, 1);
  // Cleared after the start, so that what is counted below comes from the reset alone. Both plays
  // got handles this time, hence two stops.
  r.sounds.clear();
  fx_reset(f.m);
  ASSERT_EQ(r.sounds.size(), 2u);
  EXPECT_EQ(r.sounds[0].command, FX_SOUND_STOP);
  EXPECT_EQ(r.sounds[1].command, FX_SOUND_STOP);
}

TEST(EffectManager, StopAdvancesTheClockToTheShutdownTime) {
  Fixture f;
  fx_set_timestep(f.m, 0.1f);
  // A negative step is refused and the earlier one stays in force.
  fx_set_timestep(f.m, -1);
  EXPECT_FLOAT_EQ(f.m->time_step, 0.1f);
  EffectHandle h = fx_start(f.m, "med", ORIGIN, nullptr, 1);
  int e = emitters_of(f.m, h)[0];
  // A new emitter waits one step before zero, so its first update brings the clock to 0.
  EXPECT_NEAR(f.m->emitters[e].clock, -0.1f, 1e-6f);
  fx_stop(f.m, h);
  EXPECT_EQ(f.m->emitters[e].shut_down, 1);
  // Sums of 0.1 are not exact: the clock may land on 1.0 or a hair below it, and then takes one
  // more step to about 1.1. The bounds accept both.
  EXPECT_GE(f.m->emitters[e].clock, 1.0f - 1e-5f);  // whole steps up to the target
  EXPECT_LT(f.m->emitters[e].clock, 1.1f + 1e-5f);
  EXPECT_TRUE(fx_is_alive(f.m, h));  // released by the update once its particles are gone
}

// An effect loops while an emitter of its own cycles for ever and is not shut down; one-shots,
// stopped or ended effects and stale handles do not.
TEST(EffectManager, LoopingIsAnEmitterThatCyclesForEverAndIsNotStopped) {
  Fixture f;
  struct Case {
    const char* name;
    bool looping;
  };
  for (const Case& c : {Case{"med", false}, Case{"five", false}, Case{"shake", false}, Case{"loop", true},
                        Case{"once_then_loop", true}, Case{"holds_loop", true}}) {
    SCOPED_TRACE(c.name);
    // "shake" returns -1, so for that case the calls below also check that an invalid handle is
    // neither alive nor looping.
    const EffectHandle h = fx_start(f.m, c.name, ORIGIN, nullptr, 1);
    EXPECT_EQ(fx_is_looping(f.m, h), c.looping);
    for (int i = 0; i < 200; i++) fx_update(f.m, 0.1f, 0.0f);  // 20 s: the one-shots end
    EXPECT_EQ(fx_is_alive(f.m, h), c.looping);
    EXPECT_EQ(fx_is_looping(f.m, h), c.looping);
    fx_stop(f.m, h);
    EXPECT_FALSE(fx_is_looping(f.m, h));  // it dies out now
    for (int i = 0; i < 200; i++) fx_update(f.m, 0.1f, 0.0f);
    EXPECT_FALSE(fx_is_alive(f.m, h));
  }
  EXPECT_FALSE(fx_is_looping(f.m, FX_NO_HANDLE));
  EXPECT_FALSE(fx_is_looping(nullptr, 0));
}

TEST(EffectManager, MovingKeepsWorldParticlesAndCarriesRelativeOnes) {
  Fixture f;
  const float start[3] = {10, 0, 0}, moved[3] = {14, 0, 2};
  EffectHandle h = fx_start(f.m, "pair", start, nullptr, 2);
  std::vector<int> ems = emitters_of(f.m, h);
  ASSERT_EQ(ems.size(), 2u);
  const float at[3] = {1, 1, 1};
  int world = add_particle(f.m, ems[0], at);
  int relative = add_particle(f.m, ems[1], at);
  fx_set_position(f.m, h, moved);
  // Positions are in effect units relative to the instance: a world particle moves back by
  // the move divided by the scale.
  EXPECT_FLOAT_EQ(f.m->particles[world].position[0], -1.0f);
  EXPECT_FLOAT_EQ(f.m->particles[world].previous_position[2], 0.0f);
  EXPECT_FLOAT_EQ(f.m->particles[relative].position[0], 1.0f);
  // Re-orienting turns relative particles with the frame: a quarter turn about z.
  const float frame[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
  f.m->particles[relative].velocity[0] = 3;
  // The position is the one already set, so only the rotation acts. The rows of the frame are its
  // axes, so (1, 1, 1) becomes (0,1,0) + (-1,0,0) + (0,0,1) = (-1, 1, 1), and the velocity (3, 0,
  // 0) becomes (0, 3, 0).
  fx_attach(f.m, h, moved, frame);
  EXPECT_NEAR(f.m->particles[relative].position[0], -1.0f, 1e-6f);
  EXPECT_NEAR(f.m->particles[relative].position[1], 1.0f, 1e-6f);
  EXPECT_NEAR(f.m->particles[relative].velocity[1], 3.0f, 1e-6f);
  EXPECT_FLOAT_EQ(f.m->particles[world].position[1], 1.0f);
  EXPECT_FLOAT_EQ(f.m->emitters[ems[0]].frame[0][1], 1.0f);
  EXPECT_EQ(fx_particle_count(f.m), 2);
  fx_kill(f.m, h);
  EXPECT_EQ(fx_particle_count(f.m), 0);
  // Freed particles go to the head of the free list, so the head is the one freed last, from the
  // second emitter.
  EXPECT_EQ(f.m->free_particle_head, relative);
}

TEST(EffectManager, RodFromTheDefinitionAndItsCut) {
  Fixture f;
  EffectRod rod;
  ASSERT_EQ(fxlib_bounds(f.lib, "rod", &rod), 1);
  EXPECT_FLOAT_EQ(rod.speed, 10.0f);
  EXPECT_FLOAT_EQ(rod.direction[1], 1.0f);
  EXPECT_FLOAT_EQ(rod.reach, 10.0f);
  EXPECT_FLOAT_EQ(rod.radius, 7.0f);
  EXPECT_FLOAT_EQ(rod.longest_cycle, 1.0f);
  EXPECT_EQ(rod.loops, 0);
  EXPECT_EQ(fxlib_bounds(f.lib, "med", &rod), 0);
  EXPECT_EQ(fxlib_bounds(f.lib, "nonesuch", &rod), 0);
  EXPECT_EQ(fxlib_bounds(f.lib, "rod", nullptr), 0);

  EffectHandle h = fx_start(f.m, "rod", ORIGIN, nullptr, 2);
  EffectInstance* in = &f.m->instances[h & 0xFF];
  EXPECT_EQ(in->rod_emitter, emitters_of(f.m, h)[0]);
  EXPECT_FLOAT_EQ(in->rod_speed, 10.0f);
  // Set by hand so that the two cuts fall on either side of it: lengths are divided by the scale
  // of 2, giving 8 / 2 = 4 and 4 / 2 = 2.
  in->rod_tail_length = 3;
  fx_set_rod_length(f.m, h, 8);  // head 4, above the tail: the rod stays
  EXPECT_FLOAT_EQ(in->rod_head_length, 4.0f);
  EXPECT_GE(in->rod_emitter, 0);
  fx_set_rod_length(f.m, h, 4);  // head 2, below the tail: dropped, the head length stays
  EXPECT_FLOAT_EQ(in->rod_head_length, 2.0f);
  EXPECT_EQ(in->rod_emitter, -1);
}

TEST(EffectManager, NullAndMissingAreHarmless) {
  EXPECT_EQ(fx_runtime_new(nullptr), nullptr);
  EXPECT_EQ(fx_start(nullptr, "med", ORIGIN, nullptr, 1), -1);
  EXPECT_EQ(fx_start_persistent(nullptr, "med", ORIGIN, nullptr, 1), -1);
  EXPECT_EQ(fx_particle_count(nullptr), 0);
  fx_stop(nullptr, 0);
  fx_kill(nullptr, 0);
  fx_set_position(nullptr, 0, ORIGIN);
  fx_drop_block_effects(nullptr);
  fx_reset(nullptr);
  fx_free(nullptr);
  Fixture f;
  EXPECT_EQ(fx_start(f.m, nullptr, ORIGIN, nullptr, 1), -1);
  // A failed start would give 255 in the low byte, so comparing with 0 checks success as well as
  // the slot, which the refused null name left free.
  EXPECT_EQ(fx_start_attached(f.m, "med", ORIGIN, nullptr, 1) & 0xFF, 0);
}

// A draw lies in [0, 1): the states whose quotient by 2^31 rounds up to 1.0f in single precision
// (2^31 - 64 and above) give the largest float below 1; the others keep their rounded value.
TEST(EffectManager, DrawsStayBelowOne) {
  Fixture f;
  ASSERT_NE(f.m, nullptr);
  struct Case {
    uint32_t before;  // the state whose next state is `after`
    uint32_t after;
    float expect;
  } const cases[] = {
      {739806647u, 2147483646u, 0x1.fffffep-1f},   // the top state
      {1510662174u, 2147483584u, 0x1.fffffep-1f},  // the lowest that rounds to 1.0f
      {102985174u, 2147483583u, 2147483520.0f / 2147483648.0f},
  };
  // Floats just below 2^31 lie 128 apart, so 2147483584 is halfway and rounds up to 2^31, while
  // 2147483583 rounds down to 2147483520. That quotient is itself the largest float below 1, so
  // all three cases expect the same value, the last by plain rounding.
  for (const Case& c : cases) {
    f.m->random_state = c.before;
    EXPECT_EQ(fx_random(f.m), c.expect) << c.after;
    EXPECT_EQ(f.m->random_state, c.after);
    // The first draw has moved the state on, so it is set back to give the signed draw the same
    // extreme value.
    f.m->random_state = c.before;
    EXPECT_LT(fx_random_signed(f.m), 1.0f) << c.after;
  }
}
