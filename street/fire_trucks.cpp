// Fire trucks: a truck drives along the front street, stops in front of a standing building,
// turns its turret to the building's face and sprays it with its water beam, which damages the
// building and knocks back monsters in its way; then it drives on and leaves the block.
#include <cmath>
#include <utility>

#include "common/rng.h"
#include "military/units.h"
#include "street/traffic.h"
#include "street/traffic_internal.h"

namespace {

constexpr float TRUCK_LANE_Y = -15.0f;
constexpr float TRUCK_END_X = 75.0f;
constexpr float TRUCK_SPEED = 8.0f;
constexpr float MUZZLE_RISE = 3.0f;
constexpr float SHORTEST_TRACE = 0.001f;
constexpr uint32_t CAST_EXCLUDE = 0x8;
constexpr float AXIS_EPSILON = 1e-6f;

// The weapon's row set: the first "Weapon|" of the template's weapon cluster, and the cluster.
PropertySet weapon_row(PropertySet set, PropertySet* cluster) {
  const PropertySet system = props_find_set(set, "WeaponSystem|WeaponSystem");
  *cluster = props_find_set(system, "WeaponCluster|WeaponCluster");
  if (!cluster->offset) return PropertySet{};
  Property weapons[4];
  PropertySet where{};
  if (props_find_all(*cluster, "Weapon|", &where, weapons, 4) == 0) return PropertySet{};
  return props_value_set(where, weapons[0]);
}

// A value of the truck's weapon held within [lo, hi]: the row's, else its "Weapons" entry's,
// else the default; no number gives the default.
float weapon_within(PropertySet row, PropertySet entry, const char* key, float fallback, float lo, float hi) {
  return traffic_number(row, key, traffic_number(entry, key, fallback, lo, hi), lo, hi);
}

// A whole number of the weapon found that way; no number gives the default.
int32_t weapon_whole(PropertySet row, PropertySet entry, const char* key, int32_t fallback) {
  return traffic_whole(row, key, traffic_whole(entry, key, fallback));
}

float weapon_seconds(PropertySet row, PropertySet entry, const char* key) {
  return weapon_within(row, entry, key, 0.0f, -DATA_SECONDS_MAX, DATA_SECONDS_MAX);
}

const char* weapon_text(PropertySet row, PropertySet entry, const char* key) {
  const char* text = traffic_prop_text(row, key);
  return text ? text : traffic_prop_text(entry, key);
}

// The truck's weapon from its row and the "Weapons" entry the row names, whatever the weapon's
// type and whether or not the block has military units.
void load_weapon(Traffic* t, Weapon* w, PropertySet row) {
  *w = Weapon{};
  PropertySet entry{};
  const char* name = traffic_prop_text(row, "WeaponName");
  if (name && t->ops.find_set_in_file) t->ops.find_set_in_file(&entry, t->ops.ctx, TRAFFIC_WEAPONS_FILE, name);
  w->name = weapon_text(row, entry, "WeaponName");
  w->node = weapon_text(row, entry, "WeaponNode");
  w->fire_effect = weapon_text(row, entry, "FireEffect");
  w->impact_effect = weapon_text(row, entry, "ImpactEffect");
  w->ammo = weapon_whole(row, entry, "Ammo", 0);
  w->start_ammo = weapon_whole(row, entry, "StartAmmo", -1);
  w->reaction_level = weapon_whole(row, entry, "ReactionLevel", -1);
  w->charge_time = weapon_seconds(row, entry, "ChargeTime");
  w->firing_offset = weapon_seconds(row, entry, "FiringOffset");
  w->refire_delay = weapon_seconds(row, entry, "RefireDelay");
  w->duration = weapon_seconds(row, entry, "Duration");
  w->impact_damage = weapon_within(row, entry, "ImpactDamage", 0.0f, -WEAPON_DAMAGE_MAX, WEAPON_DAMAGE_MAX);
  w->damage_per_second = weapon_within(row, entry, "DamagePerSec", 0.0f, -WEAPON_DAMAGE_MAX, WEAPON_DAMAGE_MAX);
  w->velocity = weapon_within(row, entry, "Velocity", 0.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
  w->max_firing_range = weapon_within(row, entry, "MaxFiringRange", 10.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
  w->horizontal_knockback = weapon_within(row, entry, "HorizontalKnockback", 0.0f, -DATA_SPEED_MAX, DATA_SPEED_MAX);
  w->vertical_knockback = weapon_within(row, entry, "VerticalKnockback", 0.0f, -DATA_SPEED_MAX, DATA_SPEED_MAX);
  w->gravity = weapon_within(row, entry, "Gravity", 0.0f, -WEAPON_FACTOR_MAX, WEAPON_FACTOR_MAX);
  w->ammo_left = w->start_ammo != -1 ? w->start_ammo : w->ammo;
  w->flags = w->ammo != 0 ? WEAPON_FLAG_AMMO_COUNTS : 0;
  w->refire_countdown = w->charge_time + w->firing_offset;
}

// The matrix's first three columns, each normalised (a vanishing one becomes its unit axis).
void frame_of(const Mat4* m, Vec3 out[3]) {
  for (int k = 0; k < 3; k++) {
    const Vec3 a = vec3(m->m[4 * k], m->m[4 * k + 1], m->m[4 * k + 2]);
    const float length = vec3_length(a);
    if (length < AXIS_EPSILON) out[k] = vec3(k == 0 ? 1.0f : 0.0f, k == 1 ? 1.0f : 0.0f, k == 2 ? 1.0f : 0.0f);
    else out[k] = vec3_scale(a, 1.0f / length);
  }
}

int node_of(Traffic* t, const Vehicle* truck, const char* node, Mat4* out) {
  return node && t->ops.node_matrix && t->ops.node_matrix(t->ops.ctx, truck, node, out);
}

// Where the segment first meets a monster without a collision world: its box when it has no
// spheres, else its spheres. The distance along the segment, or -1.
float segment_hits_monster(const ModuleMonsterView* m, Vec3 origin, Vec3 dir, float length) {
  float best = -1.0f;
  if (m->sphere_count <= 0 || !m->spheres) {
    float near = 0.0f, far = length;
    const float o[3] = {origin.x, origin.y, origin.z}, d[3] = {dir.x, dir.y, dir.z};
    const float lo[3] = {m->box_min.x, m->box_min.y, m->box_min.z}, hi[3] = {m->box_max.x, m->box_max.y, m->box_max.z};
    for (int k = 0; k < 3; k++) {
      if (std::fabs(d[k]) < 1e-9f) {
        if (o[k] < lo[k] || o[k] > hi[k]) return -1.0f;
        continue;
      }
      float a = (lo[k] - o[k]) / d[k], b = (hi[k] - o[k]) / d[k];
      if (a > b) std::swap(a, b);
      if (a > near) near = a;
      if (b < far) far = b;
      if (near > far) return -1.0f;
    }
    return near;
  }
  for (int s = 0; s < m->sphere_count; s++) {
    const Vec3 c = vec3(m->spheres[s][0], m->spheres[s][1], m->spheres[s][2]);
    const float r = m->spheres[s][3];
    const Vec3 oc = vec3_sub(origin, c);
    const float b = vec3_dot(oc, dir);
    const float q = vec3_dot(oc, oc) - r * r;
    const float disc = b * b - q;
    if (disc < 0.0f) continue;
    float hit = -b - std::sqrt(disc);
    if (hit < 0.0f) hit = q <= 0.0f ? 0.0f : -1.0f;
    if (hit >= 0.0f && hit <= length && (best < 0.0f || hit < best)) best = hit;
  }
  return best;
}

struct BeamHit {
  float distance;   // -1 none
  int32_t monster;  // -1 none
  int32_t building; // -1 none
};

// The segment traced through the collision world (the truck's own body left out), else
// against the monsters.
BeamHit trace_beam(Traffic* t, Vehicle* truck, Vec3 origin, Vec3 dir, float length) {
  BeamHit h{-1.0f, -1, -1};
  CollisionWorld* world = t->world;
  if (world) {
    const int32_t own = collworld_body_valid(world, truck->collider,
                                             collider_id(COLLIDER_VEHICLE, traffic_index(t, truck)), 0);
    uint32_t saved = 0;
    if (own >= 0) {
      saved = world->bodies[own].mask;
      world->bodies[own].mask |= CAST_EXCLUDE;
    }
    RayHit hit{};
    const int found = collworld_raycast(world, &origin, &dir, length, COLL_ALL, CAST_EXCLUDE, 0, &hit);
    if (own >= 0) world->bodies[own].mask = saved;
    if (!found) return h;
    h.distance = hit.distance;
    if (hit.body >= 0 && hit.body < world->body_count) {
      const ColliderId owner = world->bodies[hit.body].owner;
      const int index = collider_index(owner);
      if (collider_kind(owner) == COLLIDER_MONSTER && index < t->monster_count) h.monster = index;
      if (collider_kind(owner) == COLLIDER_BUILDING) h.building = index;
    }
    return h;
  }
  for (int m = 0; m < t->monster_count && t->monsters; m++) {
    const float d = segment_hits_monster(&t->monsters[m], origin, dir, length);
    if (d >= 0.0f && (h.distance < 0.0f || d < h.distance)) {
      h.distance = d;
      h.monster = m;
    }
  }
  return h;
}

// One spray frame's segment traced; damage and events on what it meets.
void spray(Traffic* t, Vehicle* truck, Vec3 origin, Vec3 dir, float length, int has_effect_info, float step) {
  FireTruck* f = &truck->truck;
  const Weapon* w = &f->weapon;
  const BeamHit hit = trace_beam(t, truck, origin, dir, length);
  truck->beam_active = 1;
  truck->beam_origin = origin;
  truck->beam_direction = dir;
  if (hit.distance < 0.0f) {
    truck->beam_length = length > 0.0f ? length : 0.0f;
    return;
  }
  if (has_effect_info) f->beam_front = f->beam_tail + hit.distance;
  truck->beam_length = hit.distance;
  float damage = f->first_frame ? w->impact_damage : w->damage_per_second * step;
  if (!f->first_frame && w->damage_per_second <= 0.0f) damage = 0.0f;
  f->first_frame = 0;
  if (!(damage > 0.0f)) return;
  const Vec3 at = vec3_add(origin, vec3_scale(dir, hit.distance));
  if (hit.building >= 0) {
    VehicleEvent* e = vehicle_event_push(&t->events, TRAFFIC_EVENT_HIT_BUILDING);
    e->object = hit.building;
    e->name = w->name;
    e->position = at;
    e->value = damage;
  } else if (hit.monster >= 0) {
    const float flat = std::sqrt(dir.x * dir.x + dir.y * dir.y);
    const float ux = flat > 0.0f ? dir.x / flat : 0.0f, uy = flat > 0.0f ? dir.y / flat : 0.0f;
    VehicleEvent* e = vehicle_event_push(&t->events, TRAFFIC_EVENT_HIT_MONSTER);
    e->object = traffic_index(t, truck);
    e->monster = hit.monster;
    e->parameter = w->reaction_level;
    e->name = w->name;
    e->a = ux * w->horizontal_knockback;
    e->b = uy * w->horizontal_knockback;
    e->c = w->vertical_knockback;
    e->direction = dir;
    e->position = at;
    e->value = damage;
    traffic_free_effect(t, w->impact_effect, at, vec3(0.0f, 0.0f, 1.0f));
  }
}

}  // namespace

void fire_truck_set_up(Traffic* t, Vehicle* v) {
  FireTruck* f = &v->truck;
  v->tick_interval = sim_get_step_time();
  f->target_building = -2;
  f->target_distance = traffic_number(v->set, "TargetDistance", 5.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
  f->fire_duration = traffic_number(v->set, "FireDuration", 5.0f, -DATA_SECONDS_MAX, DATA_SECONDS_MAX);
  f->max_velocity = traffic_number(v->set, "MaxVelocity", 8.0f, -DATA_SPEED_MAX, DATA_SPEED_MAX);
  const float side = rng_next_float();
  const float start_x = side < 0.5f ? -TRUCK_END_X : TRUCK_END_X;
  v->heading = side < 0.5f ? -TRAFFIC_PI / 2.0f : TRAFFIC_PI / 2.0f;
  v->path.start = vec3(start_x, TRUCK_LANE_Y, 0.0f);
  v->path.target = vec3(-start_x, TRUCK_LANE_Y, 0.0f);
  v->path.t = 0.0f;
  v->path.speed = TRUCK_SPEED;
  v->path.moving = 1;
  v->path.response_dist_sq = traffic_response_distance(v->set);
  v->position = v->path.start;
  traffic_rotation_from_heading(v);
  // The weapon of the cluster's first row, with the row's values over its "Weapons" entry.
  PropertySet cluster{};
  load_weapon(t, &f->weapon, weapon_row(v->set, &cluster));
  f->has_weapon = f->weapon.name != nullptr;
  turret_limits_from_props(&f->weapon.turret, cluster);
  f->weapon.turret.projectile_speed = f->weapon.velocity;
  f->weapon.turret.gravity_scale = f->weapon.gravity;
}

void fire_truck_tick(Traffic* t, Vehicle* v, float step) {
  FireTruck* f = &v->truck;
  if (f->target_building == -2) {
    f->target_building = -1;
    if (t->building_count > 0) {
      const int start = traffic_whole(rng_next_float() * (float)t->building_count);
      for (int k = 0; k < t->building_count; k++) {
        const int b = (start + k) % t->building_count;
        if (!t->buildings[b].rubble) {
          f->target_building = b;
          break;
        }
      }
    }
  }
  const int b = f->target_building;
  const int valid = b >= 0 && b < t->building_count && !t->buildings[b].rubble;
  if (f->stopped) {
    // The duration runs out once and the truck drives on; a truck whose data gave no duration
    // stays where it stopped.
    if (f->fire_duration > 0.0f) {
      f->fire_duration -= step;
      if (f->fire_duration <= 0.0f) {
        f->aim_set = 0;
        v->path.speed = f->max_velocity;
        f->weapon.turret.limits.recenter_when_no_target = 1;
      }
    }
    return;
  }
  if (!valid) return;
  const ModuleBuildingView* building = &t->buildings[b];
  const float centre_x = (building->box_min.x + building->box_max.x) * 0.5f;
  if (!(std::fabs(v->position.x - centre_x) < f->target_distance)) return;
  f->stopped = 1;
  v->path.speed = 0.0f;
  if (f->aim_set) return;
  float z = (float)building->storeys * 3.0f + 1.5f + 6.0f;
  const float y = (building->box_min.y + building->box_max.y) * 0.5f - 5.0f + (float)building->side_columns * 2.5f + 10.0f;
  if (z > 15.0f) z = 15.0f + (z - 15.0f) * rng_next_float();
  f->aim_point = vec3(centre_x, y, z);
  f->aim_set = 1;
}

void fire_truck_weapon_step(Traffic* t, Vehicle* v, float step) {
  FireTruck* f = &v->truck;
  Weapon* w = &f->weapon;
  TurretRecord* turret = &w->turret;
  Mat4 node;
  const int node_found = node_of(t, v, w->node, &node);
  const Vec3 muzzle = node_found ? vec3(node.m[12], node.m[13], node.m[14])
                                 : vec3_add(v->position, vec3(0.0f, 0.0f, MUZZLE_RISE));
  const float yaw = std::atan2(-v->matrix.m[4], v->matrix.m[5]);
  const int aim_ready = turret_aim(turret, &v->matrix, &muzzle, f->aim_set ? &f->aim_point : nullptr, step);
  const float target_distance = f->aim_set ? vec3_length(vec3_sub(f->aim_point, muzzle)) : 0.0f;
  const float r = turret->current_yaw, e = turret->current_pitch;
  const Vec3 dir = vec3(std::cos(e) * -std::sin(yaw + r), std::cos(e) * std::cos(yaw + r), std::sin(e));

  // The firing frame: the muzzle node's axes (kept when the turret turns a node of the model),
  // else the truck's, turned by the turret.
  Vec3 frame[3];
  frame_of(node_found ? &node : &v->matrix, frame);
  const char* control = turret->limits.rotation_control_node ? turret->limits.rotation_control_node
                                                             : turret->limits.elevation_control_node;
  Mat4 control_matrix;
  if (!(node_found && control && node_of(t, v, control, &control_matrix))) basis_rotate(frame, yaw, r, e);
  for (int k = 0; k < 3; k++) v->firing_frame[k] = frame[k];

  const int has_effect_info = t->ops.effect_info != nullptr;
  Vec3 fx_vector;
  float fx_speed = 0.0f, fx_length = 0.0f, fx_lifetime = 0.0f;
  int32_t fx_relative = 0;
  const int fx_found = has_effect_info && w->fire_effect &&
                       t->ops.effect_info(t->ops.ctx, w->fire_effect, &fx_vector, &fx_speed, &fx_length, &fx_lifetime,
                                          &fx_relative);
  // The shot direction, along which the fire effect starts: the effect's own axis in the firing
  // frame; without one, the frame's first axis.
  Vec3 shot;
  basis_transform(frame, 1, &dir, fx_found ? &fx_vector : nullptr, &shot);

  if (f->firing) {
    f->spray_left -= step;
    if (f->spray_left <= 0.0f) {
      f->firing = 0;
      w->refire_countdown = std::fmax(w->charge_time, w->refire_delay);
      v->beam_active = 0;
      traffic_stop_effect(t, &v->fire_effect);
    } else {
      f->spray_elapsed += step;
      if (!has_effect_info) {
        f->beam_tail = 0.0f;
        f->beam_front = w->velocity > 0.0f ? std::fmin(f->spray_elapsed * w->velocity, w->max_firing_range)
                                           : w->max_firing_range;
      } else if (fx_found) {
        f->beam_tail = f->spray_elapsed > fx_lifetime ? f->beam_tail + fx_speed * step : 0.0f;
        f->beam_front = std::fmin(f->beam_front + fx_speed * step, fx_length);
        if (!(f->beam_front > f->beam_tail)) f->beam_front = f->beam_tail = 0.0f;
      } else {
        f->beam_front = f->beam_tail = 0.0f;
      }
      // The beam runs along the turret's direction, whichever way the effect's particles go.
      const float length = f->beam_front - f->beam_tail;
      if (length > SHORTEST_TRACE)
        spray(t, v, vec3_add(muzzle, vec3_scale(dir, f->beam_tail)), dir, length, has_effect_info, step);
    }
  }

  const int ready = f->has_weapon && f->aim_set && aim_ready && target_distance <= w->max_firing_range;
  if (t->units && !units_weapons_free(t->units)) return;
  const int limited = (w->flags & WEAPON_FLAG_AMMO_COUNTS) != 0;
  if (w->ammo_left > 0 || !limited) {
    w->refire_countdown -= step;
    const float floor = ready ? 0.0f : w->charge_time + w->firing_offset;
    if (w->refire_countdown < floor) w->refire_countdown = floor;
  }
  if (!ready || f->firing || w->refire_countdown > 0.0f) return;
  if (limited) {
    if (w->ammo_left <= 0) return;
    w->ammo_left--;
  }
  f->firing = 1;
  f->first_frame = 1;
  f->spray_left = w->duration;
  f->spray_elapsed = f->beam_front = f->beam_tail = 0.0f;
  if (!w->fire_effect) return;
  VehicleEvent* ev = vehicle_event_push(&t->events, TRAFFIC_EVENT_EFFECT_START);
  v->fire_effect = vehicle_event_new_id(&t->events, ev);
  ev->object = traffic_index(t, v);
  ev->serial = v->serial;
  ev->name = w->fire_effect;
  ev->position = muzzle;
  ev->direction = shot;
}
