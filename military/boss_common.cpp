/*
 * Helpers that several bosses call from their own steps: timed taunts, random targets, shot
 * counts, a search for the nearest building, and the route and explosion after a defeat. They keep
 * no state of their own; timers, keys and counts live in the object or are passed in by the
 * caller.
 */
#include "military/boss_common.h"

#include <cmath>

#include "common/rng.h"
#include "military/ai_internal.h"
#include "military/ai_props.h"

void boss_taunt(AiManager* m, AiObject* o) {
  if (o->taunt_timer > 0.0f) return;
  o->taunt_timer = BOSS_TAUNT_GAP;
  ai_queue_sound(m, o, BOSS_TAUNT_SOUND);
}

int boss_draw_monster(AiManager* m) {
  // Drawn before the count is looked at, so the random sequence advances even without monsters.
  const float draw = rng_next_float();
  return m->monster_count > 0 ? rng_index(draw, m->monster_count) : -1;
}

void boss_load_shots(AiObject* o, int k, int n) {
  if (k < 0 || k >= o->weapon_count || k >= AI_MAX_WEAPONS) return;
  Weapon* w = &o->weapons[k];
  // A negative clip size survives: with ammo -1 and n 4, -1 is stored.
  w->ammo_left = n < w->ammo ? n : w->ammo;
}

float boss_monster_x(const AiManager* m, int monster) {
  return ai_valid_monster(m, monster) ? m->monsters[monster].position.x : 0.0f;
}

int boss_nearest_building(const AiManager* m, Vec3 p, float reach) {
  constexpr float BOTTOM_MAX = 1000.0f;
  int best = -1;
  float best_distance = 0.0f;
  for (int b = 0; b < m->building_count; b++) {
    const AiBuildingInfo* info = &m->buildings[b];
    if (p.x < info->box_min.x - reach || p.x > info->box_max.x + reach || p.y < info->box_min.y - reach ||
        p.y > info->box_max.y + reach)
      continue;
    if (info->box_max.z < 0.0f || info->box_min.z > BOTTOM_MAX) continue;
    // Negative inside the footprint: for edges 0 and 20, x = 4 gives -4. The deepest point
    // therefore wins, and y plays no part.
    const float d = p.x < info->centre.x ? info->box_min.x - p.x : p.x - info->box_max.x;
    if (best < 0 || d < best_distance) {
      best = b;
      best_distance = d;
    }
  }
  return best;
}

void boss_escape_route(AiObject* o) {
  constexpr float HEIGHT = 75.0f, SIDE_X = 100.0f, RATE = 25.0f;
  const float side = o->position.x >= 0.0f ? SIDE_X : -SIDE_X;
  const Vec3 points[6] = {o->position,
                          vec3(side, 0.0f, HEIGHT),
                          vec3(0.0f, -40.0f, HEIGHT),
                          vec3(-34.0f, 10.0f, 24.0f),
                          vec3(-10.0f, 76.0f, 54.0f),
                          vec3(-4.0f, 165.0f, 0.0f)};
  // The legs after the first, measured once.
  const float lengths[4] = {std::sqrt(side * side + 1600.0f), 79.101204f, 76.36753f, 104.27368f};
  float time = 0.0f;
  o->path_key_count = 0;
  for (int i = 0; i < 6; i++) {
    // Only the first leg depends on the start. From (60, 0, 75) key 1 is at 40 and key 2 at about
    // 147.7.
    if (i == 1) time = vec3_length(vec3_sub(points[1], points[0]));
    if (i >= 2) time += lengths[i - 2];
    o->path_keys[o->path_key_count++] = AiPathKey{points[i], time, 0.0f, vec3(0.0f, 0.0f, 0.0f)};
  }
  o->path_tangents_done = 0;
  o->path_time = 0.0f;
  o->path_rate = RATE;
}

void boss_defeat_countdown(AiManager* m, AiObject* o, int32_t* pass, float* timer, float step, float delay,
                           const char* effect) {
  // A pass of 0 (not beaten) or 2 (already exploded) leaves the timer untouched.
  if (*pass != 1) return;
  *timer -= step;
  if (*timer > 0.0f) return;
  *timer = delay;
  *pass = 2;
  ai_object_effect(m, o, ai_prop_string(o, effect), 0);
}
