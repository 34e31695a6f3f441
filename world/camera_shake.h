// Camera shakes: a table of shake slots that effects and monster moves start, each running a
// curve of two wobbling view angles from its own random phases.
#pragma once
#include <cstdint>

#define CAM_SHAKE_SLOTS 11

// Nine floats: length in seconds; the first angle's amplitude at the start and its change
// over the length; the same for the second angle; each angle's phase offset and its rate
// (radians advanced over the whole length).
struct ShakeCurve {
  float length;
  float amp_a;
  float amp_a_change;
  float amp_b;
  float amp_b_change;
  float phase_a_offset;
  float freq_a;
  float phase_b_offset;
  float freq_b;
};

struct CameraShake {
  const ShakeCurve* curve;  // null while the slot was never used
  float elapsed;            // seconds since the start
  float scale;              // amplitude factor
  float phase_a;            // random phases in radians
  float phase_b;
  float position[3];        // where the shake happens
};

// Starts a shake in `slot`. With `only_if_stronger` a running shake that is currently stronger
// than the new one goes on unchanged. The two phases come from the shakes' own Park-Miller
// state (`state`, 0 counts as 1).
void cam_shake_start(CameraShake* slot, const ShakeCurve* curve, const float* position, float scale,
                     int only_if_stronger, uint32_t* state);
// Advances every running shake (a curve whose elapsed time is below its length) by dt.
void cam_shakes_tick(CameraShake* slots, int count, float dt);
// Turns the camera basis (rows right, forward, up) by the running shakes, each weighted by its
// distance from the camera position (1 within 100 units, falling to 0.2 at 800 and beyond),
// into `out` (which may be the input).
void cam_shake_apply(const float* camera_position, const float* basis, const CameraShake* slots, int count,
                     float* out);
