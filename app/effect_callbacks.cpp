/*
 * Serves the effect manager's requests for camera shakes and emitter sounds. A shake goes into the
 * world's shake table with a curve picked by the effect's name. A sound command is passed to the
 * voices, and the handle returned by a play command is what later move and stop commands must
 * bring back.
 */
#include "app/effect_callbacks.h"

#include "app/game_record.h"
#include "audio/voices.h"
#include "render/fx/effect_manager.h"

#include <strings.h>

const ShakeCurve CAM_SHAKE_CURVE_DEFAULT = {0.75f, 0.005f, -0.005f, 0.005f, -0.005f, 160, -40, 135, -50};
const ShakeCurve CAM_SHAKE_CURVE_COLLAPSE = {0.5f, 0.014f, -0.014f, 0.014f, -0.014f, 160, -80, 135, -100};

namespace {

const int FIRST_EFFECT_SHAKE = 1;
const int LAST_EFFECT_SHAKE = 7;

// The sound service: effects play positional, kept sounds at full volume with the default range.
int sound_play_at(const char* name, const float* position) { return snd_play_at(name, position, 0.0f, 1, 1.0f); }
void sound_set_position(int handle, const float* position) { snd_set_position(handle, position); }
void sound_stop(int handle) { snd_stop(handle); }

}  // namespace

int fx_cb_camera_shake(void* game, const EffectDef* def, const float* position, int depth) {
  (void)depth;
  GameRecord* g = (GameRecord*)game;
  if (!g) return 0;
  CameraShake* table = g->play.world.camera_shakes;
  int chosen = FIRST_EFFECT_SHAKE;
  for (int i = FIRST_EFFECT_SHAKE + 1; i <= LAST_EFFECT_SHAKE; i++) {
    if (!table[i].curve || table[i].elapsed > table[chosen].elapsed) chosen = i;
  }
  // The name is compared without regard to case; a null def takes the default curve.
  const ShakeCurve* curve = def && !strcasecmp(def->name, "camshake_collapse") ? &CAM_SHAKE_CURVE_COLLAPSE
                                                                               : &CAM_SHAKE_CURVE_DEFAULT;
  cam_shake_start(&table[chosen], curve, position, 1.0f, 0, &g->play.world.shake_random_state);
  return 0;
}

int fx_cb_sound(void* game, int command, const char* name, const float* position, int handle) {
  (void)game;
  if (command == FX_SOUND_PLAY) return sound_play_at(name, position);
  // Every command other than play and move stops the sound, so a new command needs its own test
  // before this one.
  if (command == FX_SOUND_MOVE) sound_set_position(handle, position);
  else sound_stop(handle);
  return 0;
}
