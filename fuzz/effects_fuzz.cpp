// The effect library: the token dictionary of a boot executable and the effect texts of a
// bundle (input: the executable, then the bundle). Every curve is evaluated, and each effect is
// started and stepped on a manager, as the game would run what it loaded.
#include "data/bundle.h"
#include "fuzz/fuzz_bundle.h"
#include "fuzz/fuzz_parts.h"
#include "render/fx/effect_library.h"
#include "render/fx/effect_manager.h"
#include "render/fx/particle_sim.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

int no_shake(void*, const EffectDef*, const float*, int) { return 0; }
int some_sound(void*, int command, const char*, const float*, int) { return command == FX_SOUND_PLAY ? 7 : 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzParts parts = fuzz_split(data, size, 2);
  Bundle b;
  const Bundle* list[1] = {&b};
  bool have_bundle = fuzz_open_bundle(&b, parts.data[1], parts.size[1]);
  // An exact-size copy of the executable, so a read past its end is seen.
  std::vector<uint8_t> boot(parts.data[0], parts.data[0] + parts.size[0]);
  EffectLibrary* lib = fxlib_load_boot(boot.data(), boot.size(), list, have_bundle ? 1 : 0);
  if (lib) {
    for (int d = 0; d < fxlib_def_count(lib); d++) {
      const EffectDef* def = fxlib_def_at(lib, d);
      for (int e = 0; e < def->emitter_count && e < 8; e++)
        for (int c = 0; c < FX_CURVE_SLOTS; c++)
          for (float x : {-1.0f, 0.0f, 0.5f, 1.0f, 3.0f}) fx_curve_eval(lib, &def->emitters[e].curves[c], x);
    }
    for (int s = 0; s < fxlib_shape_count(lib) && s < 8; s++) {
      const BundleItem* shape_parts[FX_SHAPE_MAX_PARTS];
      fxlib_shape_parts(lib, s, shape_parts, FX_SHAPE_MAX_PARTS);
    }
    if (EffectManager* m = fx_runtime_new(lib)) {
      fx_set_shake_callback(m, no_shake, nullptr);
      fx_set_sound_callback(m, some_sound, nullptr);
      const float at[3] = {0, 0, 0}, up[3] = {0, 0, 1};
      for (int d = 0; d < fxlib_def_count(lib) && d < 32; d++) {
        EffectRod rod;
        fxlib_bounds(lib, fxlib_def_at(lib, d)->name, &rod);
        fx_start(m, fxlib_def_at(lib, d)->name, at, d % 2 ? up : nullptr, 1.0f);
      }
      for (int step = 0; step < 4; step++) fx_update(m, 1.0f / 30.0f, 0.0f);
      fx_free(m);
    }
    fxlib_free(lib);
  }
  if (have_bundle) bundle_close(&b);
  return 0;
}
