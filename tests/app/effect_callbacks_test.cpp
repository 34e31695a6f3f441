/*
 * Checks the callbacks through which effects reach the game: camera shakes written into the slots
 * of a game record, and a sound service that answers 0. The first tests call the callbacks
 * directly on a zeroed record and read back which slot changed and which curve it got. The last
 * one builds a bundle and an effect library in memory, hooks the callbacks into a manager and
 * starts effects by name, so the same slots are filled by way of the manager.
 */
#include "app/effect_callbacks.h"

#include "app/game_record.h"
#include "data/bundle.h"
#include "render/fx/effect_manager.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_effects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

EffectDef named(const char* name) {
  EffectDef d = {};
  // The zeroed struct and the size less one keep the name terminated even when it is cut.
  strncpy(d.name, name, sizeof d.name - 1);
  d.type = FX_TYPE_CAMERASHAKE;
  return d;
}

// The slot the last call started (its elapsed time is 0 again and its curve set).
std::vector<int> run(GameRecord* g, int count, const EffectDef* def) {
  std::vector<int> slots;
  const float pos[3] = {5, 6, 7};
  for (int i = 0; i < count; i++) {
    // The slot is found by comparing bytes before and after the call, so restarting a slot with
    // identical contents would give -1. Letting time pass first makes a restart visible.
    CameraShake before[CAM_SHAKE_SLOTS];
    memcpy(before, g->play.world.camera_shakes, sizeof before);
    fx_cb_camera_shake(g, def, pos, 0);
    int changed = -1;
    for (int s = 0; s < CAM_SHAKE_SLOTS; s++)
      if (memcmp(&before[s], &g->play.world.camera_shakes[s], sizeof before[s]) != 0) changed = s;
    slots.push_back(changed);
  }
  return slots;
}

// Only slots with a curve age; free ones stay at 0, which the slot choice depends on.
void tick(GameRecord* g, float dt) {
  for (CameraShake& s : g->play.world.camera_shakes)
    if (s.curve) s.elapsed += dt;
}

}  // namespace

TEST(EffectCallbacks, ShakeSlotChoice) {
  auto g = std::make_unique<GameRecord>();
  memset(g.get(), 0, sizeof *g);
  EffectDef def = named("camshake_small");
  EXPECT_EQ(run(g.get(), 1, &def), std::vector<int>({7}));
  EXPECT_FLOAT_EQ(g->play.world.camera_shakes[7].position[1], 6);
  EXPECT_EQ(g->play.world.camera_shakes[7].curve, &CAM_SHAKE_CURVE_DEFAULT);
  EXPECT_FLOAT_EQ(g->play.world.camera_shakes[7].scale, 1);
  tick(g.get(), 1.0f / 30);
  // Slot 7 is at 1/30 s and beats the free slots at 0. Its restart puts it back to 0, so the next
  // six calls go to the others.
  EXPECT_EQ(run(g.get(), 1, &def), std::vector<int>({7}));  // the free slots still hold elapsed 0
  // Within one step: 6, 5, 4, 3, 2, then slot 1.
  EXPECT_EQ(run(g.get(), 6, &def), std::vector<int>({6, 5, 4, 3, 2, 1}));
  // All running: the longest-running slot, the lower one on a tie.
  for (int s = 1; s <= 7; s++) g->play.world.camera_shakes[s].elapsed = 0.1f;
  g->play.world.camera_shakes[3].elapsed = 0.3f;
  g->play.world.camera_shakes[5].elapsed = 0.3f;
  // Slots 3 and 5 tie at 0.3 against 0.1 elsewhere, so 3 is taken.
  EXPECT_EQ(run(g.get(), 1, &def), std::vector<int>({3}));
  // The players' slots are never taken.
  EXPECT_EQ(g->play.world.camera_shakes[0].curve, nullptr);
  EXPECT_EQ(g->play.world.camera_shakes[8].curve, nullptr);
}

TEST(EffectCallbacks, CollapseCurveByName) {
  auto g = std::make_unique<GameRecord>();
  memset(g.get(), 0, sizeof *g);
  EffectDef collapse = named("CAMSHAKE_COLLAPSE");
  fx_cb_camera_shake(g.get(), &collapse, nullptr, 1);
  EXPECT_EQ(g->play.world.camera_shakes[7].curve, &CAM_SHAKE_CURVE_COLLAPSE);
  // A null definition still starts a shake, with the default curve.
  fx_cb_camera_shake(g.get(), nullptr, nullptr, 0);
  EXPECT_EQ(g->play.world.camera_shakes[6].curve, &CAM_SHAKE_CURVE_DEFAULT);
  EXPECT_NE(g->play.world.shake_random_state, 0u);
}

TEST(EffectCallbacks, SoundServiceAnswersNothingPlays) {
  const float pos[3] = {0, 0, 0};
  EXPECT_EQ(fx_cb_sound(nullptr, FX_SOUND_PLAY, "engine", pos, 0), 0);
  EXPECT_EQ(fx_cb_sound(nullptr, FX_SOUND_MOVE, nullptr, pos, 0), 0);
  EXPECT_EQ(fx_cb_sound(nullptr, FX_SOUND_STOP, nullptr, pos, 0), 0);
}

TEST(EffectCallbacks, ManagerShakesTheGameCamera) {
  std::vector<std::string> dict = forge_fx_dictionary();
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_fx_add_sample_effects(&fb, dict);
  ForgeBytes file = forge_bundle_build(&fb);
  Bundle bundle = {};
  uint8_t* buf = forge_bundle_malloc(file);
  ASSERT_EQ(bundle_open(&bundle, buf, (uint32_t)file.size()), 0);
  ForgeBytes elf = forge_fx_boot_elf(dict);
  const Bundle* list[1] = {&bundle};
  EffectLibrary* lib = fxlib_load_boot(elf.data(), elf.size(), list, 1);
  EffectManager* m = fx_runtime_new(lib);
  ASSERT_NE(m, nullptr);
  auto g = std::make_unique<GameRecord>();
  memset(g.get(), 0, sizeof *g);
  fx_set_shake_callback(m, fx_cb_camera_shake, g.get());
  fx_set_sound_callback(m, fx_cb_sound, g.get());
  const float pos[3] = {10, 20, 0};
  EXPECT_GE(fx_start(m, "dust_burst", pos, nullptr, 1), 0);  // smoke and a shake
  EXPECT_EQ(g->play.world.camera_shakes[7].curve, &CAM_SHAKE_CURVE_DEFAULT);
  EXPECT_FLOAT_EQ(g->play.world.camera_shakes[7].position[1], 20);
  // The result is -1 although the shake did start, in slot 6, so -1 alone does not mean that
  // nothing happened.
  EXPECT_EQ(fx_start(m, "camshake_small", pos, nullptr, 1), -1);
  EXPECT_NE(g->play.world.camera_shakes[6].curve, nullptr);
  fx_free(m);
  fxlib_free(lib);
  bundle_close(&bundle);
}
