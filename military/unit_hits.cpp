/*
 * Applies what monsters do to units. For a blow, unit_hit_by_monster tests every active unit's
 * volume, drops repeats of the same attack and passes the unit to its kind's reaction, which
 * lowers its strength, swaps its effects and may send it into flight with an award. A grab runs in
 * order: find the nearest unit, pick it up, pose it each step, then throw or eat it; posing and
 * throwing ignore a unit that is not held. Effects, sounds and scores leave through the event
 * queue, and units keep effect serials so that a later blow can end the old effect.
 */
#include "military/unit_hits.h"

#include <cmath>
#include <cstdio>

#include "common/data_flag.h"
#include "common/rng.h"
#include "common/trace.h"
#include "military/spawners.h"
#include "military/unit_movement.h"
#include "military/unit_queries.h"
#include "military/units.h"
#include "world/attachments.h"
#include "world/module_views.h"
#include "common/whole_number.h"

namespace {

constexpr float PI = 3.14159265f;
constexpr int32_t DROPPABLE_STRUCK_ACTION = 19;

// Packs the player into the top four bits and the attack serial into the lower 28, plus one:
// player 1 with serial 5 gives 0x10000006. The added one makes player 0 with serial 0 give 1,
// distinct from a zero entry in the ring.
int32_t blow_key(int player, int serial) {
  return (int32_t)(((uint32_t)player << 28) + ((uint32_t)serial & 0x0FFFFFFFu) + 1u);
}

void end_effect(Units* units, int32_t id) {
  if (id < 0) return;
  UnitEvent* e = unit_event_push(&units->events, UNIT_EVENT_END_EFFECT);
  e->id = id;
}

// An effect at the unit's position that follows nothing: its serial, -1 for no name.
int32_t free_effect(Units* units, const MilitaryUnit* u, const char* name) {
  if (!name || !name[0]) return -1;
  UnitEvent* e = unit_event_push(&units->events, UNIT_EVENT_START_EFFECT);
  e->name = name;
  e->offset = e->position = u->position;
  e->direction = vec3(0.0f, 1.0f, 0.0f);
  return unit_event_take_serial(&units->events, e);
}

// "HitEffect%d" of the stage, from the unit's sets (instance first when own) or its type set.
const char* stage_effect(const MilitaryUnit* u, int stage, int own_first) {
  char key[32];
  std::snprintf(key, sizeof key, "HitEffect%d", stage);
  return own_first ? unit_find_prop_text(u, key) : unit_type_text(u, key);
}

// Clearing body_initialised makes move_physics build a fresh body from the unit's matrix, spin and
// volume at its next step. The velocity has to be set by then, before or after this call.
void into_flight(MilitaryUnit* u) {
  u->path.active = 0;
  u->path.move_mode = UNIT_MOVE_PHYSICS;
  u->body_initialised = 0;
}

// Sends the unit away from the monster, with the vertical part made positive so that it never
// starts downwards. For an offset of (3,0,-4), length 5, a truck gets (9,0,12) and another unit
// (7.2,0,1.2).
void fly_away(MilitaryUnit* u, const ModuleMonsterView* m, int truck) {
  const Vec3 d = vec3_sub(u->position, m->position);
  const float len = vec3_length(d);
  // Nearly coinciding positions give no direction to divide out, so the unit leaves along +x.
  if (len < 1e-6f) {
    u->velocity = vec3(truck ? 15.0f : 12.0f, 0.0f, 0.0f);
  } else if (truck) {
    u->velocity = vec3(15.0f * d.x / len, 15.0f * d.y / len, std::fabs(15.0f * d.z / len));
  } else {
    u->velocity = vec3(12.0f * d.x / len, 5.0f * d.y / len, std::fabs(1.5f * d.z / len));
  }
  into_flight(u);
}

// A blow during a bounce does not restart it. The sideways drift points away from the monster
// along x, whatever the unit's heading.
void bounce(MilitaryUnit* u, const ModuleMonsterView* m) {
  if (u->damage_flags & UNIT_DAMAGE_BOUNCING) return;
  u->damage_flags |= UNIT_DAMAGE_BOUNCING;
  u->bounce_count = 2;
  u->drift[0] = u->position.x > m->position.x ? 5.0f : -5.0f;
  u->drift[1] = 0.0f;
  u->vertical_speed = 20.0f;
  if (u->kind == UNIT_VEHICLE_ATTACK) u->think_interval = sim_get_step_time();
}

void fall(MilitaryUnit* u) {
  // The cosine equals -sin(heading), the x part of the unit's forward direction, so the wreck
  // keeps falling the way it flew: heading PI/2 gives -20, heading -PI/2 gives +20.
  u->velocity = vec3(std::cos(u->heading + PI / 2.0f) >= 0.0f ? 20.0f : -20.0f, 2.0f, -3.0f);
  u->spin = vec3(PI / 4.0f, 0.0f, 0.0f);
  into_flight(u);
}

void disarm(MilitaryUnit* u) { unit_arm_weapons(u, 0); }

void destroy_look(MilitaryUnit* u) {
  if (const char* shape = unit_find_prop_text(u, "DestShape")) u->shape = shape;
  u->look = attach_new_look();
  // Assigned, not or-ed: the other damage flags go, among them the bounce that the same blow has
  // just started.
  u->damage_flags = UNIT_DAMAGE_BURNING;
  u->flags &= ~(PushOutMonsters | OnlyHitWithEffNodes);
  disarm(u);
}

bool burning(const MilitaryUnit* u) { return (u->damage_flags & UNIT_DAMAGE_BURNING) != 0; }

void hit_tank(Units* units, MilitaryUnit* u, const ModuleMonsterView* m, int player, float damage) {
  // Written as a negated comparison so that a NaN strength is turned away as well as a used-up
  // one.
  if (!(u->hit_points > 0.0f)) return;
  const int index = unit_index(units, u);
  // A struck tank is no longer followed. The serial is compared too, since an entry may still name
  // an earlier unit of the same slot.
  for (FollowedUnit& f : units->followed)
    if (f.index == index && f.serial == u->serial) f.index = -1;
  u->hit_points -= damage;
  end_effect(units, whole_number(u->damage_effect));
  bounce(u, m);
  if (u->hit_points <= 0.0f && !burning(u)) {
    destroy_look(u);
    fly_away(u, m, 0);
    unit_award_destroyed(units, u, player, 2);
  }
  // Thirds of the full strength choose the effect: with a maximum of 90, 60 left gives stage 2, 30
  // gives stage 1 and exactly 0 gives stage 0. The final effect is a free one that stays where the
  // tank was struck.
  const int stage = whole_number(u->hit_points / (u->max_hit_points / 3.0f));
  if (const char* effect = stage_effect(u, stage, 1))
    u->damage_effect = (float)(u->hit_points > 0.0f ? unit_effect_at(units, u, effect, nullptr)
                                                    : free_effect(units, u, effect));
  if (!burning(u)) unit_effect_at(units, u, unit_find_prop_text(u, "HitEffect"), nullptr);
}

// Counts blows and ignores their damage. Behaviour 5 marks the helicopter as shot down, and the
// last hit sets it once, together with the wreck's shape, the flight and the award.
void hit_helicopter(Units* units, MilitaryUnit* u, const ModuleMonsterView* m, int player) {
  if (u->hits <= 0) return;
  u->hits -= 1;
  end_effect(units, whole_number(u->damage_effect));
  if (u->hits <= 0 && u->behaviour != 5) {
    end_effect(units, whole_number(u->engine_effect));
    if (const char* shape = unit_find_prop_text(u, "DestShape")) u->shape = shape;
    u->look = attach_new_look();
    u->flags &= ~0x8000000u;
    u->behaviour = 5;
    u->flags &= ~(PushOutMonsters | OnlyHitWithEffNodes);
    u->think_interval = sim_get_step_time();
    fly_away(u, m, 0);
    if (u->weapon_count > 0) u->weapons[0].ammo_left = u->weapons[0].ammo < 0 ? u->weapons[0].ammo : 0;
    unit_award_destroyed(units, u, player, 2);
  }
  if (const char* effect = stage_effect(u, u->hits, 0))
    u->damage_effect = (float)unit_effect_at(units, u, effect, nullptr);
}

// There is no test for a truck already beaten: a later attack throws it again, while award_given
// keeps the award to one.
void hit_truck(Units* units, MilitaryUnit* u, const ModuleMonsterView* m, int player) {
  u->hits -= 1;
  end_effect(units, whole_number(u->damage_effect));
  if (u->hits <= 0) {
    unit_show_damage(units, u);
    unit_effect_at(units, u, unit_type_text(u, "HitEffect2"), nullptr);
    unit_award_destroyed(units, u, player, 2);
    fly_away(u, m, 1);
    u->think_interval = 0.25f;
    u->behaviour = 6;
  } else {
    unit_mark_stop_with_unit(units, unit_effect_at(units, u, unit_type_text(u, "HitEffect1"), nullptr));
  }
}

void hit_soldier(Units* units, MilitaryUnit* u, int player) {
  if (u->behaviour == 512) return;
  // One struck soldier alarms his whole group; a cop alarms none. The mask folds the group into 0
  // to 3, so group 5 uses entry 1.
  if (!u->is_cop) units->group_alarm[u->group & 3] = 1;
  disarm(u);
  u->damage_flags &= ~UNIT_DAMAGE_FALL_BACK;
  // Sets the flight and the behaviour 512 that the first line of this method tests. The animation
  // is chosen afterwards.
  unit_knock_away(units, u, player);
  end_effect(units, u->challenge_effect);
  u->challenge_effect = -1;
  unit_set_anim(units, u, "PickedUp", 0);
}

void hit_post(Units* units, MilitaryUnit* u, const ModuleMonsterView* m, int player, const Vec3* push) {
  if (u->hits <= 0) return;
  u->hits -= 1;
  if (trace_on(TRACE_ALL))
    std::printf("%s hit by monster %d: %d hits left\n", u->name ? u->name : "?", player, u->hits);
  end_effect(units, whole_number(u->damage_effect));
  bounce(u, m);
  if (u->hits <= 0 && !burning(u)) {
    destroy_look(u);
    if (unit_prop_flag(u, "IsSinkable", 0)) {
      const Vec3 below = vec3(u->position.x, u->position.y, u->position.z - 10.0f);
      // A sinkable post follows a path ten units straight down instead of flying off. path_end has
      // no case for this kind, so reaching the bottom does not remove it.
      unit_set_path(u, u->position, below, unit_prop_float(u, "SinkRate", 1.0f, -DATA_SPEED_MAX, DATA_SPEED_MAX));
    } else {
      u->velocity = *push;
      into_flight(u);
    }
    unit_award_destroyed(units, u, player, 0);
  }
  if (const char* effect = stage_effect(u, u->hits, 0))
    u->damage_effect =
        (float)(u->hits > 0 ? unit_effect_at(units, u, effect, nullptr) : free_effect(units, u, effect));
  if (!burning(u)) unit_effect_at(units, u, unit_type_text(u, "HitEffect"), nullptr);
}

void hit_bomber(Units* units, MilitaryUnit* u, int player) {
  // Only behaviour 1 can be hit. The last hit moves on to 2, so a falling bomber takes no further
  // blows and gives its spawner back once here.
  if (u->behaviour != 1) return;
  u->hits -= 1;
  const char* effect = unit_type_text(u, "HitEffect");
  if (u->hits > 0) {
    unit_effect_at(units, u, effect, nullptr);
    return;
  }
  u->behaviour = 2;
  u->think_interval = sim_get_step_time();
  fall(u);
  end_effect(units, whole_number(u->engine_effect));
  const Vec3 offsets[3] = {vec3(0.0f, 0.0f, 0.0f), vec3(0.0f, 4.0f, 0.0f), vec3(0.0f, -4.0f, 0.0f)};
  for (const Vec3& o : offsets) unit_effect_at(units, u, effect, &o);
  unit_award_destroyed(units, u, player, 2);
  units_spawner_release(units, u);
}

// One blow is enough. Behaviours 0 and 1 are the two flights that final_bomber_path_end links; 2
// marks the fall, which move_physics turns into an explosion on landing.
void hit_final_bomber(Units* units, MilitaryUnit* u, int player) {
  if (u->behaviour != 0 && u->behaviour != 1) return;
  fall(u);
  end_effect(units, whole_number(u->engine_effect));
  u->think_interval = 0.0f;
  unit_award_destroyed(units, u, player, 2);
  u->behaviour = 2;
}

// The unit's axes (the matrix columns) and translation.
void unit_axes(const MilitaryUnit* u, Vec3 axes[3]) {
  for (int k = 0; k < 3; k++) axes[k] = vec3(u->matrix.m[4 * k], u->matrix.m[4 * k + 1], u->matrix.m[4 * k + 2]);
}

// Three numbers of a list set named by the type set (prefixed lookup), or zero unless it lists
// exactly three.
Vec3 hold_offset(const MilitaryUnit* u, const char* key) {
  Property p;
  PropertySet where{};
  if (!units_find_prop_where(u->type_set, key, &where, &p)) return vec3(0.0f, 0.0f, 0.0f);
  // Room for a fourth item lets a list of four be told from one of exactly three.
  Property items[4];
  if (props_list_kind2(props_value_set(where, p), items, 4) != 3) return vec3(0.0f, 0.0f, 0.0f);
  float v[3];
  for (int k = 0; k < 3; k++) v[k] = props_value_distance(items[k]);
  return vec3(v[0], v[1], v[2]);
}

MilitaryUnit* held_unit(Units* units, int index) {
  MilitaryUnit* u = units_get(units, index);
  return u && u->state == UNIT_HELD ? u : nullptr;
}

// Null when the player has no monster. The blow reactions use the view unchecked and rely on
// unit_hit_by_monster having returned early.
const ModuleMonsterView* monster_of(const Units* units, int player) {
  return units->monsters && player >= 0 && player < units->monster_count ? &units->monsters[player] : nullptr;
}

}  // namespace

void unit_award_destroyed(Units* units, MilitaryUnit* u, int player, int category) {
  if (u->award_given) return;
  // Set before the player is checked, so a unit destroyed by no valid player has used up its award
  // as well.
  u->award_given = 1;
  const float health = unit_prop_float(u, "Health", 0.0f, -UNITS_GAIN_MAX, UNITS_GAIN_MAX);
  const float energy = unit_prop_float(u, "Energy", 0.0f, -UNITS_GAIN_MAX, UNITS_GAIN_MAX);
  const float points = std::trunc(unit_prop_float(u, "Points", 0.0f, -UNITS_GAIN_MAX, UNITS_GAIN_MAX));
  if (player < 0 || player >= UNITS_PLAYERS) return;
  const int kinds[2] = {UNIT_EVENT_HEALTH, UNIT_EVENT_ENERGY};
  const float values[2] = {health, energy};
  for (int k = 0; k < 2; k++) {
    // Zero health or energy sends no event, but the score event below goes out even for zero
    // points.
    if (values[k] == 0.0f) continue;
    UnitEvent* e = unit_event_on(units, u, kinds[k]);
    e->monster = player;
    e->name = u->name;
    e->value = values[k];
  }
  units_add_points(units, (unsigned)player, (unsigned)category, points);
  UnitEvent* e = unit_event_on(units, u, UNIT_EVENT_SCORE);
  e->monster = player;
  e->param = category;
  e->name = u->name;
  e->value = points;
}

void unit_troop_lost(Units* units, MilitaryUnit* u) {
  // A soldier can be reported lost more than once, when grabbed and again when eaten; the flag
  // lets the group's count fall only once.
  if (u->damage_flags & UNIT_DAMAGE_TROOP_LOST) return;
  u->damage_flags |= UNIT_DAMAGE_TROOP_LOST;
  if (u->is_cop) {
    units_spawners_arm(units, u->truck_name, 1);
    return;
  }
  const int g = u->group & (UNITS_TROOP_GROUPS - 1);
  const int had = units->group_live[g];
  units->group_live[g] -= 1;
  // Only the last soldier resets the group: a count of 3 falls to 2 and stops here, while 1 falls
  // to 0, clears the group's three said marks and arms the spawners again. Cops are not counted
  // and arm them at once.
  if (had > 1) return;
  for (int k = 0; k < 3; k++) units->group_said[k][g] = 0;
  units_spawners_arm(units, u->truck_name, 1);
}

void unit_knock_away(Units* units, MilitaryUnit* u, int player) {
  const ModuleMonsterView* m = monster_of(units, player);
  unit_knock_flying(units, u, m ? m->heading : 0.0f);
  unit_voice(units, u, unit_find_prop_text(u, "FlyingSound"));
  u->behaviour = u->kind == UNIT_MILITARY_WINDOW ? 9 : 512;
  u->think_interval = 3.0f;
}

void unit_knock_away_window(Units* units, MilitaryUnit* u, int player) { unit_knock_away(units, u, player); }

int unit_droppable_touch(Units* units, MilitaryUnit* u, int player) {
  const ModuleMonsterView* m = monster_of(units, player);
  // Only the distance along x counts here; the caller has already found the contact, or answers
  // for it.
  if (!m || std::fabs(m->position.x - u->position.x) >= 2.5f) return 1;
  free_effect(units, u, unit_find_prop_text(u, "HitEffect"));
  if (const char* sound = unit_find_prop_text(u, "HitMonsterSound")) {
    UnitEvent* e = unit_event_on(units, u, UNIT_EVENT_SOUND);
    e->param = 1;
    e->name = sound;
  }
  UnitEvent* e = unit_event_on(units, u, UNIT_EVENT_MONSTER_ACTION);
  e->monster = player;
  e->name = u->name;
  e->param = DROPPABLE_STRUCK_ACTION;
  return UNIT_REMOVE;
}

int unit_hit_by_monster(Units* units, int player, const Vec3* centre, float radius, float damage,
                        int attack_serial) {
  const ModuleMonsterView* m = units ? monster_of(units, player) : nullptr;
  if (!m || units->unit_count == 0) return 0;
  const int32_t key = blow_key(player, attack_serial);
  int count = 0;
  for (int i = 0; i < units->unit_count; i++) {
    MilitaryUnit* u = &units->units[i];
    if (u->state != UNIT_ACTIVE) continue;
    CollisionBody body{};
    // The body is made on the spot from the unit's present matrix, so the test does not depend on
    // the bodies registered in the collision world.
    unit_collision_volume(units, u, &body.volume);
    pose_from_mat4(&body.pose, &u->matrix);
    Vec3 n, point, depth;
    if (!coll_body_sphere(&body, centre, radius, &n, &point, &depth)) continue;
    if (u->kind == UNIT_DROPPABLE) {
      count++;
      if (unit_droppable_touch(units, u, player) == UNIT_REMOVE) unit_remove(units, u);
      continue;
    }
    bool seen = false;
    for (int32_t k : u->blow_keys) seen = seen || k == key;
    if (seen) continue;
    // The key is stored before the reaction runs, so an attack that the unit ignores is used up
    // too. The ring overwrites its oldest entry.
    u->blow_keys[u->blow_ring] = key;
    u->blow_ring = (u->blow_ring + 1) % UNIT_BLOW_RING;
    const float len2 = vec3_dot(n, n);
    Vec3 push = vec3(12.0f, 0.0f, 0.0f);
    if (len2 >= 1e-6f) {
      const float len = std::sqrt(len2);
      // The contact normal becomes a throw that never points down: (0.6,0,-0.8) gives (7.2,0,1.2).
      // Only hit_post uses it; the other kinds work out their own direction or need none.
      push = vec3(12.0f * n.x / len, 5.0f * n.y / len, std::fabs(1.5f * n.z / len));
    }
    switch (u->kind) {
      case UNIT_VEHICLE_ATTACK: hit_tank(units, u, m, player, damage); break;
      case UNIT_VEHICLE_HELICOPTER: hit_helicopter(units, u, m, player); break;
      case UNIT_COMBAT_TRUCK: hit_truck(units, u, m, player); break;
      case UNIT_SWAT: hit_soldier(units, u, player); break;
      case UNIT_STATIONARY_ATTACK_OBJECT: hit_post(units, u, m, player, &push); break;
      case UNIT_BOMBER: hit_bomber(units, u, player); break;
      case UNIT_FINAL_BOMBER: hit_final_bomber(units, u, player); break;
      default: continue;  // window soldiers and units of no known kind take no blow
    }
    count++;
  }
  return count;
}

int units_find_nearest(Units* units, const Vec3* hand, const Vec3* monster_point, const Vec3* facing, float reach) {
  if (!units) return -1;
  int best = -1;
  float best_d = 0.0f;
  for (int i = 0; i < units->unit_count; i++) {
    const MilitaryUnit* u = &units->units[i];
    if (u->state != UNIT_ACTIVE || !(u->flags & Pickupable) || (u->flags & BeingHeld)) continue;
    const float d = vec3_length(vec3_sub(u->position, *hand));
    // A unit exactly at the reach still counts, but one level with or behind the monster point
    // does not. Of two equally near units the lower index wins.
    if (d > reach || vec3_dot(vec3_sub(u->position, *monster_point), *facing) <= 0.0f) continue;
    if (best < 0 || d < best_d) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

void unit_pick_up(Units* units, int index, int player, float blend) {
  (void)player;
  MilitaryUnit* u = units_get(units, index);
  if (!u || u->state != UNIT_ACTIVE) return;
  Vec3 axes[3];
  unit_axes(u, axes);
  // The blend has to start from the pose before the grab, so that unit_hold_pose can lead the unit
  // from there into the hand.
  hold_blend_start(&u->hold, axes, u->position, blend);
  // Losing Pickupable hides the unit from units_find_nearest, so a second hand cannot take it.
  u->flags = (u->flags & ~(PushOutMonsters | Pickupable | BeingHeld)) | BeingHeld;
  u->state = UNIT_HELD;
  u->path.active = 0;
  if (u->path.move_mode != UNIT_MOVE_SPLINE) u->path.move_mode = UNIT_MOVE_POLYLINE;
  disarm(u);
  end_effect(units, u->challenge_effect);
  u->challenge_effect = -1;
  if (u->kind == UNIT_COMBAT_TRUCK) {
    u->flags &= ~(Pickupable | PushOutMonsters);
    unit_show_damage(units, u);
    unit_effect_at(units, u, unit_find_prop_text(u, "PickupSound"), nullptr);
  } else if (u->kind == UNIT_MILITARY_WINDOW && u->behaviour != 8) {
    unit_set_anim(units, u, "PickedUp", 0);
    unit_voice(units, u, unit_type_text(u, "PickupSound"));
    u->behaviour = 8;
    disarm(u);
  } else if (u->kind == UNIT_SWAT && u->behaviour != 32) {
    unit_set_anim(units, u, "PickedUp", 0);
    if (!u->is_cop) units->group_alarm[u->group & (UNITS_TROOP_GROUPS - 1)] = 1;
    // A grabbed soldier counts as lost already, which may arm the spawners while he is still in
    // the hand.
    unit_troop_lost(units, u);
    u->behaviour = 32;
    disarm(u);
    if (const char* voice = unit_find_prop_text(u, "VoiceGrabbed")) {
      unit_event_on(units, u, UNIT_EVENT_SOUND);  // param 0, no name: all of the unit's sounds stop
      unit_voice(units, u, voice);
    }
  }
}

// Sets the matrix and the position together; unit_update rebuilds neither for a held unit, so this
// pose stands until the next call.
void unit_hold_pose(Units* units, int index, const Mat4* hand, int mirrored, float dt) {
  MilitaryUnit* u = held_unit(units, index);
  if (!u || !hand) return;
  int major = units_find_whole(u->type_set, "MajorAxis", 2);
  if (major < 0 || major > 2) major = 2;
  const int next = major == 2 ? 0 : major + 1;
  const float* h = hand->m;
  const Vec3 hand_axes[3] = {vec3(h[0], h[1], h[2]), vec3(h[4], h[5], h[6]), vec3(h[8], h[9], h[10])};
  Vec3 axes[3];
  // The hand's third axis goes to the major axis and its second to the next in cyclic order; the
  // cross product fills the one left. With major 2, next is 0 and the index left is 3 - 2 - 0 = 1,
  // so z cross x gives y and the frame stays right-handed.
  axes[major] = hand_axes[2];
  axes[next] = hand_axes[1];
  axes[3 - major - next] = vec3_cross(axes[major], axes[next]);
  const Vec3 o = hold_offset(u, mirrored ? "MirroredHoldOffset" : "HoldOffset");
  Vec3 position = vec3(h[12], h[13], h[14]);
  position = vec3_add(position, vec3_from_frame(o, hand_axes[0], hand_axes[1], hand_axes[2]));
  hold_blend_step(&u->hold, axes, &position, dt);
  float* m = u->matrix.m;
  for (int k = 0; k < 3; k++) {
    m[4 * k] = axes[k].x;
    m[4 * k + 1] = axes[k].y;
    m[4 * k + 2] = axes[k].z;
    m[4 * k + 3] = 0.0f;
  }
  m[12] = position.x;
  m[13] = position.y;
  m[14] = position.z;
  m[15] = 1.0f;
  u->position = position;
}

void unit_throw(Units* units, int index, int player, int eat, const Vec3* velocity) {
  MilitaryUnit* u = held_unit(units, index);
  if (!u) return;
  u->flags &= ~BeingHeld;
  u->state = UNIT_ACTIVE;
  if (u->kind == UNIT_SWAT || u->kind == UNIT_MILITARY_WINDOW) {
    // A soldier who is not eaten is knocked away by the monster's heading; the given velocity is
    // not used for him.
    if (!eat) {
      if (u->kind == UNIT_SWAT) unit_knock_away(units, u, player);
      else unit_knock_away_window(units, u, player);
      return;
    }
    unit_award_destroyed(units, u, player, 1);
    // About one eaten soldier in five also sends the monster timer event.
    if (rng_next_float() <= 0.2f) {
      UnitEvent* e = unit_event_on(units, u, UNIT_EVENT_MONSTER_TIMER);
      e->monster = player;
      e->value = 2.0f;
    }
    if (u->kind == UNIT_SWAT) unit_troop_lost(units, u);
    unit_remove(units, u);
    return;
  }
  // The volume must exist before it is turned into a sphere, or the first build would bring the
  // box back.
  unit_collision_volume(units, u, nullptr);
  coll_box_to_sphere(&u->volume);
  if (u->kind == UNIT_COMBAT_TRUCK) {
    u->flags &= ~Pickupable;
    u->think_interval = 0.125f;
    unit_mark_stop_with_unit(units, unit_effect_at(units, u, unit_type_text(u, "HitEffect2"), nullptr));
    unit_effect_at(units, u, unit_find_prop_text(u, "ThrowSound"), nullptr);
    u->behaviour = 6;
    unit_award_destroyed(units, u, player, 2);
  }
  // Without a velocity the unit flies on with the one it last had.
  if (velocity) u->velocity = *velocity;
  into_flight(u);
}
