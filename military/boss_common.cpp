#include "military/boss_common.h"

#include "common/rng.h"
#include "military/ai_internal.h"

void boss_taunt(AiManager* m, AiObject* o) {
  if (o->taunt_timer > 0.0f) return;
  o->taunt_timer = BOSS_TAUNT_GAP;
  ai_play_sound(m, ai_object_index(m, o), BOSS_TAUNT_SOUND, o->position);
}

int boss_draw_monster(AiManager* m) {
  const float draw = rng_next_float();
  return m->monster_count > 0 ? rng_index(draw, m->monster_count) : -1;
}

void boss_load_shots(AiObject* o, int k, int n) {
  if (k < 0 || k >= o->weapon_count || k >= AI_MAX_WEAPONS) return;
  Weapon* w = &o->weapons[k];
  w->ammo_left = n < w->ammo ? n : w->ammo;
}

float boss_monster_x(const AiManager* m, int monster) {
  return ai_valid_monster(m, monster) ? m->monsters[monster].position.x : 0.0f;
}
