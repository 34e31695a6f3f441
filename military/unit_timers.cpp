#include "military/unit_timers.h"

#include <cmath>

#include "military/unit_ai.h"
#include "military/units.h"

int unit_timers_step(Units* units, MilitaryUnit* u, float dt) {
  if (u->anim_name[0]) {
    u->anim_time += dt;
    if (u->anim_duration > 0.0f && u->anim_time >= u->anim_duration) {
      if (u->anim_repeat) {
        u->anim_time = std::fmod(u->anim_time, u->anim_duration);
      } else if (!u->anim_ended) {
        u->anim_ended = 1;
        u->anim_time = u->anim_duration;
        if (u->kind == UNIT_MILITARY_WINDOW && soldier_window_think(units, u) == UNIT_REMOVE) {
          unit_remove(units, u);
          return UNIT_REMOVE;
        }
        if (u->kind == UNIT_SWAT) soldier_ground_think(units, u);
      } else {
        u->anim_time = u->anim_duration;
      }
    }
  }
  if (u->think_interval >= 0.01f) {
    u->think_time += dt;
    if (u->think_time >= u->think_interval) {
      u->think_time = std::fmod(u->think_time, u->think_interval);
      if (unit_think(units, u) == UNIT_REMOVE) {
        unit_remove(units, u);
        return UNIT_REMOVE;
      }
    }
  }
  return 1;
}

// Not built yet: gun posts and dropped objects do nothing of their own, and no unit aims or
// fires its weapons.
int unit_kind_step(Units*, MilitaryUnit*, float) { return 1; }
void unit_weapons_step(Units*, MilitaryUnit*, float) {}
void unit_pick_target_monster(Units*, MilitaryUnit*) {}
