/*
 * Gives a newly made unit its starting state according to its kind. unit_read_type_props picks a
 * set-up by kind, which reads properties with defaults, chooses position, heading and path where
 * the kind has them, and may queue sounds and effects; the matrix and the challenge marker follow
 * for every kind. Soldiers, posts, the final bomber and dropped objects start from the position
 * they already have, so it must be set before the call, while tanks, trucks and bombers are given
 * a new one. Group counts, voice times and the window soldier mark live in Units and are shared
 * between units.
 */
#include "military/unit_setup.h"
#include "common/whole_number.h"

#include <cmath>
#include <cstdio>
#include <strings.h>

#include "common/data_flag.h"
#include "common/rng.h"
#include "military/spawners.h"
#include "military/unit_ai.h"
#include "military/unit_queries.h"
#include "military/units.h"
#include "world/module_views.h"

namespace {

constexpr float PI = 3.14159265f;
constexpr float HALF_PI = 1.5707964f;
constexpr uint32_t ARMOURED = PushOutMonsters | OnlyHitWithEffNodes;  // 0xc000

// Damage kinds kept in the damage flags word at set-up: tanks take float hit points and
// stages, gun posts whole hits.
constexpr int32_t TANK_DAMAGE_KIND = 3;
constexpr int32_t POST_DAMAGE_KIND = 2;

constexpr float TANK_ENTRY_X = 100.0f;
constexpr float TANK_ROAD_Y = -7.5f;
constexpr float TANK_ENTRY_SPEED = 12.0f;
constexpr float TRUCK_ENTRY_X = 100.0f;
constexpr float TRUCK_ROAD_Y = -8.0f;
constexpr float TRUCK_STOP_AHEAD = 8.0f;
constexpr float TRUCK_STOP_LIMIT = 40.0f;
constexpr float TRUCK_SPEED = 20.0f;
constexpr float BOMBER_ENTRY_X = 120.0f;
constexpr float BOMBER_SPEED = 20.0f;
constexpr float FINAL_BOMBER_ENTRY_X = 100.0f;
constexpr float FINAL_BOMBER_ROAD_Y = -15.0f;
constexpr float FINAL_BOMBER_LOWEST = 20.0f;
constexpr float DROP_SPEED = 12.0f;
constexpr float VOICE_GAP = 3.0f;
constexpr float EMERGE_GAP = 2.0f;
constexpr int CUE_VOICE_MOVE = 2;
constexpr int CUE_EMERGE = 3;
constexpr int GROUP_SAID_AT_CREATION = 2;

// An effect on the unit at its position plus the offset, stopped when the unit goes: its serial
// (-1 for no name).
int32_t effect_stopping_with_unit(Units* units, MilitaryUnit* u, const char* name, Vec3 offset) {
  const int32_t id = unit_effect_at(units, u, name, &offset);
  unit_mark_stop_with_unit(units, id);
  return id;
}

int nearest_within(Units* units, Vec3 at) { return units_nearest_monster_within(units, &at); }

void set_up_tank(Units* units, MilitaryUnit* u) {
  // Assigned rather than or-ed, so any damage flag set earlier is cleared. Flags that must survive
  // have to be added after this.
  u->damage_flags = TANK_DAMAGE_KIND;
  u->flags |= ARMOURED;
  u->hit_points = u->max_hit_points = unit_prop_hit_points(u, 51.0f);
  u->behaviour = 0;
  // -1 stands for no effect, as in the serials unit_effect_at returns.
  u->engine_effect = u->damage_effect = -1.0f;
  u->think_interval = 1.0f / 15.0f;
  u->life_span = unit_prop_float(u, "Lifespan", 1000.0f, -DATA_SECONDS_MAX, DATA_SECONDS_MAX);
  const float x0 = rng_next_float() < 0.5f ? TANK_ENTRY_X : -TANK_ENTRY_X;
  // A heading h faces (-sin h, cos h), so half pi looks towards -x, which is the way a tank
  // entering at x = 100 drives.
  u->heading = x0 > 0.0f ? HALF_PI : -HALF_PI;
  // The position is set before the sound is queued, because the event copies it at that moment.
  u->position = vec3(x0, TANK_ROAD_Y, 0.0f);
  unit_set_path(u, u->position, vec3(-x0, TANK_ROAD_Y, 0.0f), TANK_ENTRY_SPEED);
  unit_sound(units, u, unit_find_prop_text(u, "MovementSound"));
  unit_arm_weapons(u, 1);
}

void set_up_truck(Units* units, MilitaryUnit* u) {
  u->hits = unit_prop_hits(u, 2);
  u->drive_away = unit_prop_flag(u, "DriveAway", 1);
  u->burn_time = 2.0f;
  u->is_truck = unit_prop_flag(u, "IsTruck", 0);
  u->flags |= OnlyHitWithEffNodes;
  if (!u->is_truck) u->flags |= Pickupable;
  u->damage_effect = -1.0f;
  if (const char* ambient = unit_type_text(u, "AmbientEffect")) {
    const float y = unit_prop_float(u, "AmbientEffectYOffset", 0.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
    const float z = unit_prop_float(u, "AmbientEffectZOffset", 0.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
    const Vec3 offset = vec3(0.0f, y, z);
    // damage_effect holds the ambient effect's serial from here on. It stays -1 when the type
    // names no such effect.
    u->damage_effect = (float)effect_stopping_with_unit(units, u, ambient, offset);
  }
  unit_sound(units, u, unit_type_text(u, "EngineSound"));
  u->behaviour = 1;
  u->troop_type_count = 0;
  // The loop ends at the first missing number, so troop types must be numbered without gaps: with
  // TroopType1 and TroopType3 only the first is used. A type without a count gets 5.
  for (int n = 1; n <= UNITS_TROOP_GROUPS; n++) {
    char key[32];
    std::snprintf(key, sizeof key, "TroopType%d", n);
    if (!unit_find_prop_text(u, key)) break;
    std::snprintf(key, sizeof key, "numTroop%dSpawned", n);
    u->troop_counts[n - 1] = unit_prop_whole(u, key, 5);
    u->troop_type_count = n;
  }
  // Its spawners wait until its troops are out.
  units_spawners_arm(units, unit_given_name(u), 0);
  u->side = rng_next_float() > 0.5f ? 1.0f : -1.0f;
  u->position = vec3(TRUCK_ENTRY_X * u->side, TRUCK_ROAD_Y, 0.0f);
  u->heading = PI / (2.0f * u->side);
  const int m = nearest_within(units, u->position);
  const float b = m >= 0 ? units->monsters[m].position.x : 0.0f;
  // The truck stops 8 from the nearest monster, on the side it comes from, or 8 from the middle
  // when no monster is in reach. Coming from the right with a monster at x = 10 it stops at 18.
  // With one at 35 the result of 43 is over the limit and becomes 40.
  float t = TRUCK_STOP_AHEAD * u->side + b;
  if (std::fabs(t) > TRUCK_STOP_LIMIT) t = TRUCK_STOP_LIMIT * u->side;
  unit_set_path(u, u->position, vec3(t, TRUCK_ROAD_Y, 0.0f), TRUCK_SPEED);
  const float reach = unit_prop_float(u, "MonsterResponseDist", -1.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
  u->path.radius_sq = reach * reach;
  u->behaviour = 2;
}

void set_up_soldier(Units* units, MilitaryUnit* u) {
  u->behaviour = 2;
  u->think_interval = 0.25f;
  u->flags |= OnlyHitWithEffNodes | Pickupable;
  u->truck_name = units->spawn_name;
  u->is_grenadier = unit_prop_flag(u, "IsGrenadier", 0);
  u->is_cop = unit_prop_flag(u, "IsCop", 0);
  const int group = unit_prop_whole(u, "GroupIndex", 0);
  // The group indexes the shared per-group arrays, so a number outside them falls back to group 0.
  u->group = group >= 0 && group < UNITS_TROOP_GROUPS ? group : 0;
  // Cops are left out of the group's live count. Any other new soldier also clears its group's
  // alarm.
  if (!u->is_cop) {
    units->group_live[u->group] += 1;
    units->group_alarm[u->group] = 0;
  }
  u->damage_flags |= UNIT_DAMAGE_FALL_BACK;
  u->voice_countdown = 0.0f;
  u->fire_voice_delay = 4.0f;
  // A soldier that was given no path gets an active one of zero length at speed 0, so it stands
  // where it was placed.
  if (!u->path.active) {
    unit_set_path(u, u->position, u->position, 0.0f);
    u->path.flags = 0;
  }
  // The line is said once per group, and with more than 3 seconds between groups. A group silenced
  // by the gap is not marked, so its next soldier can still speak. The absolute difference also
  // lets a voice through when the clock has gone back behind the stamp, as with time 0 and a stamp
  // of 50.
  if (!u->is_cop && !units->group_said[GROUP_SAID_AT_CREATION][u->group] &&
      std::fabs(units->time - units->cue_stamps[CUE_VOICE_MOVE]) > VOICE_GAP) {
    unit_voice(units, u, unit_find_prop_text(u, "VoiceMove"));
    units->group_said[GROUP_SAID_AT_CREATION][u->group] = 1;
    units->cue_stamps[CUE_VOICE_MOVE] = units->time;
  }
}

void set_up_window_soldier(Units* units, MilitaryUnit* u) {
  u->behaviour = 1;
  if (const char* emerge = units_kept_text(units, u, "EmergeSound")) {
    // Drawn before the distance and time tests, so a unit with this sound takes one number from
    // the shared generator whether or not it speaks.
    const float r = rng_next_float();
    const int m = nearest_within(units, u->position);
    if (m >= 0 && std::fabs(units->monsters[m].position.x - u->position.x) <= 30.0f && r < 0.2f &&
        std::fabs(units->time - units->cue_stamps[CUE_EMERGE]) > EMERGE_GAP) {
      unit_voice(units, u, emerge);
      units->cue_stamps[CUE_EMERGE] = units->time;
    }
  }
  u->next_reload_age = 0.0f;
  u->think_interval = 0.25f;
  u->troop_type_count = 0;
  // Only the soldier set up while the shared mark is still 0 counts as the first; the next line
  // sets the mark for those that follow.
  u->first_soldier = units->window_soldiers == 0 ? 1 : 0;
  units->window_soldiers = 1;
  const char* anim = units_kept_type_text(units, u, "DefaultAnim");
  // If this animation does not repeat, its end makes unit_timers_step call soldier_window_think.
  unit_set_anim(units, u, anim ? anim : "WindowEmerge", 0);
}

void set_up_post(MilitaryUnit* u) {
  u->flags |= ARMOURED;
  u->damage_flags = POST_DAMAGE_KIND;
  u->hits = unit_prop_hits(u, 3);
  u->target_state = 0;
  u->locked = 0;
  u->lock_countdown = 0.0f;
  unit_arm_weapons(u, 1);
  u->acquire_countdown = 0.55f;
  u->fire_countdown = 2.0f;
  // The gun starts empty, and post_fire_countdown loads a round when the countdown above, 2 at
  // first, has run out. A negative ammo is carried over unchanged.
  if (u->weapon_count > 0) u->weapons[0].ammo_left = u->weapons[0].ammo < 0 ? u->weapons[0].ammo : 0;
  u->damage_effect = -1.0f;
  u->target_point = u->position;
}

void set_up_bomber(Units* units, MilitaryUnit* u) {
  u->flags |= OnlyHitWithEffNodes;
  // The back row is a row of 1: any other number, or one outside the two rows, is the front.
  Property row;
  const bool back_row = units_find_prop_value(u->type_set, "BuildingRow", &row) &&
                        props_value_float_in_use(row, 0.0f, 1.0f, 0.0f) == 1.0f;
  // With the default height the front row flies at 42 and the back row at 47.
  const float h = unit_prop_float(u, "Height", 42.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX) + (back_row ? 5.0f : 0.0f);
  const float y = back_row ? 15.0f : 5.0f;
  // The sign sets the whole crossing: the back row flies from x = 120 to -120, the front row the
  // other way, and the heading below turns with it.
  const float t = back_row ? 1.0f : -1.0f;
  unit_set_path(u, vec3(BOMBER_ENTRY_X * t, y, h), vec3(-BOMBER_ENTRY_X * t, y, h), BOMBER_SPEED);
  // Must come before the shadow effect, whose offset of -h is added to this position and so puts
  // the shadow at z = 0.
  u->position = u->path.points[0];
  u->heading = t * HALF_PI;
  u->engine_effect = -1.0f;
  if (const char* shadow = unit_find_prop_text(u, back_row ? "ShadowEffect2" : "ShadowEffect1"))
    u->engine_effect = (float)effect_stopping_with_unit(units, u, shadow, vec3(0.0f, 0.0f, -h));
  u->hits = units_find_hits(u->type_set, 1);
  u->behaviour = 1;
  const char* type = units_find_prop(u->type_set, "Type");
  // A carpet bomber thinks once a second, any other type four times. The type's name is compared
  // without regard to case.
  u->think_interval = type && strcasecmp(type, "carpet") == 0 ? 1.0f : 0.25f;
  u->hold_off = 5.0f;
  u->life_span = unit_prop_float(u, "Lifespan", 1000.0f, -DATA_SECONDS_MAX, DATA_SECONDS_MAX);
  unit_arm_weapons(u, 1);
}

void set_up_final_bomber(Units* units, MilitaryUnit* u) {
  u->flags |= OnlyHitWithEffNodes;
  u->run_speed = units_find_number(u->type_set, "Speed", 12.0f, -DATA_SPEED_MAX, DATA_SPEED_MAX);
  const int32_t* height = units->bomb_height_out ? units->bomb_height_out : &units->bomb_height_scratch;
  u->bomb_height = (float)*height;
  // The position the unit was placed at is saved before the path start replaces it below. aim_of
  // uses this point as the final bomber's target.
  u->target_point = u->position;
  // The flight is 5 below the placed height but not under 20: from 40 it is 35, from 22 it is 20.
  const float h = std::fmax(u->position.z - 5.0f, FINAL_BOMBER_LOWEST);
  unit_set_path(u, vec3(-FINAL_BOMBER_ENTRY_X, FINAL_BOMBER_ROAD_Y, h), vec3(FINAL_BOMBER_ENTRY_X, FINAL_BOMBER_ROAD_Y, h),
                1.5f * u->run_speed);
  u->position = u->path.points[0];
  u->heading = -HALF_PI;
  unit_arm_weapons(u, 0);
  // An interval of one step lets the unit think on every step, provided the step is at least the
  // 0.01 that unit_timers_step asks for.
  u->think_interval = sim_get_step_time();
  u->behaviour = 0;
  u->troop_type_count = 0;
  u->engine_effect = -1.0f;
  unit_shadow_effect(units, u);
}

// The building of the step's views whose box holds the point in x and y (the last such), or null.
const ModuleBuildingView* building_under(const Units* units, float x, float y) {
  const ModuleBuildingView* found = nullptr;
  for (int i = 0; i < units->building_count; i++) {
    const ModuleBuildingView* b = &units->buildings[i];
    if (x >= b->box_min.x && x <= b->box_max.x && y >= b->box_min.y && y <= b->box_max.y) found = b;
  }
  return found;
}

void set_up_droppable(Units* units, MilitaryUnit* u) {
  const Vec3 p = u->position;
  float line = p.x;
  if (const ModuleBuildingView* b = building_under(units, p.x, p.y + 3.0f)) {
    const float left = (b->box_min.x + b->box_max.x) * 0.5f - 2.5f * (float)b->front_columns;
    for (int k = 0; k < b->front_columns; k++) {
      const float at = left + 5.0f * (float)k;
      if (at >= p.x) {
        line = at;
        break;
      }
    }
  }
  const int last = units->monster_count - 1;
  // The last monster in the list decides the side: 2.5 to the right when it is further right than
  // the object, otherwise, or with no monster, 2.5 to the left.
  const float c = last >= 0 && units->monsters[last].position.x > p.x ? 2.5f : -2.5f;
  Vec3 landing = vec3(line + c, p.y - 5.0f, 1.0f);
  // Over a building the landing height follows its storeys: 4 of them give 12 + 1.5 + 6 = 19.5.
  // Elsewhere it stays at 1.
  if (const ModuleBuildingView* below = building_under(units, landing.x, landing.y))
    landing.z = (float)below->storeys * 3.0f + 1.5f + 6.0f;
  UnitPath* path = &u->path;
  path->points[0] = p;
  // The middle point lies 60 percent of the way across and 1.5 above the start, so the object
  // rises before it falls.
  path->points[1] = vec3(p.x + 0.6f * (line + c - p.x), p.y - 3.0f, p.z + 1.5f);
  path->points[2] = landing;
  // The spline is timed by growing key times: each point's is the path's length up to it.
  path->key_times[0] = 0.0f;
  path->key_times[1] = vec3_length(vec3_sub(path->points[1], path->points[0]));
  path->key_times[2] = path->key_times[1] + vec3_length(vec3_sub(path->points[2], path->points[1]));
  path->count = 3;
  path->segment = 0;
  path->progress = 0.0f;
  path->spline_time = 0.0f;
  // The points are new, so tangents built for an earlier path must not be reused.
  path->tangents_built = 0;
  path->speed = DROP_SPEED;
  path->active = 1;
  path->move_mode = UNIT_MOVE_SPLINE;
  path->flags = 0;
  // The time of a straight fall to z = 1 at 12 a second, over which the object makes a quarter
  // turn: from z = 25 it takes 2 seconds, at about 0.785 radians a second. A start at exactly z =
  // 1 has no fall time, and the other branch avoids the division by zero.
  const float fall = (p.z - 1.0f) / 12.0f;
  u->spin_rate = fall == 0.0f ? 157.07964f / sim_get_step_time() : HALF_PI / fall;
  if (rng_next_float() > 0.5f) u->spin_rate = -u->spin_rate;
}

void default_anim(Units* units, MilitaryUnit* u) {
  if (const char* anim = units_kept_type_text(units, u, "DefaultAnim")) unit_set_anim(units, u, anim, 0);
}

}  // namespace

void unit_read_type_props(Units* units, MilitaryUnit* unit) {
  switch (unit->kind) {
    case UNIT_VEHICLE_ATTACK: set_up_tank(units, unit); break;
    case UNIT_VEHICLE_HELICOPTER: unit_helicopter_setup(units, unit); break;
    case UNIT_COMBAT_TRUCK: set_up_truck(units, unit); break;
    case UNIT_SWAT:
      set_up_soldier(units, unit);
      default_anim(units, unit);
      break;
    case UNIT_MILITARY_WINDOW: set_up_window_soldier(units, unit); break;
    case UNIT_STATIONARY_ATTACK_OBJECT: set_up_post(unit); break;
    case UNIT_BOMBER: set_up_bomber(units, unit); break;
    case UNIT_FINAL_BOMBER: set_up_final_bomber(units, unit); break;
    case UNIT_DROPPABLE: set_up_droppable(units, unit); break;
    default: default_anim(units, unit); break;
  }
  // Built after the switch, because the set-ups move and turn the unit.
  unit_update_matrix(unit);
  const char* marker = units_kept_text(units, unit, "Effect|ChallengeEffect");
  // Cleared before the early return, so a unit without a marker holds -1 and not an old serial.
  unit->challenge_effect = -1;
  if (!marker) return;
  UnitEvent* e = unit_event_on(units, unit, UNIT_EVENT_START_EFFECT);
  e->name = marker;
  e->offset = vec3(0.0f, 0.0f, 0.0f);
  e->direction = vec3(0.0f, 1.0f, 0.0f);
  e->param = 1;
  e->stop_with_unit = 1;
  unit->challenge_effect = unit_event_take_serial(&units->events, e);
}
