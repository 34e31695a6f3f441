// The rail module: its record, the objects and their kinds, placing, spawning by name and by
// spawner, each kind's set-up, the fixed-step update with the monsters' touches, and removal.
#include "street/rail.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "common/data_flag.h"
#include "common/rng.h"
#include "common/trace.h"
#include "street/rail_internal.h"
#include "world/attachments.h"
#include "world/collision.h"
#include "world/collision_cull.h"

namespace {

const char* const KIND_SCRIPTS[RAIL_KIND_COUNT] = {
    "ElevatedTrainController.bsf", "ElevatedTrain.bsf", "NewYorkTrainController.bsf", "NewYorkTrain.bsf",
    "CableCarController.bsf",      "CableCar.bsf",      "freighter.bsf",              "Train.bsf",
};

constexpr float CAR_INTERVAL = 5.0f;           // a cable-car controller's default "CarInterval"
constexpr float FIRST_CABLE_CAR_X = 45.0f;     // its first car stands between x 45 and 55
constexpr float CABLE_LINE_OFFSET = 7.2f;      // cable cars run this far in front of their controller
constexpr float MONSTER_BOX_HALF = 3.0f;       // a monster without a box: +-3 around it
constexpr float MONSTER_BOX_HEIGHT = 8.5f;

int kind_of_script(const char* script) {
  if (!script) return RAIL_NOT_RAIL;
  for (int k = 0; k < RAIL_KIND_COUNT; k++)
    if (strcasecmp(script, KIND_SCRIPTS[k]) == 0) return k;
  return RAIL_NOT_RAIL;
}

// The object's "Objects1_Props" set and its kind; the kind -1 when either is missing.
int template_of(const Rail* rail, const char* name, PropertySet* out) {
  *out = PropertySet{};
  if (!rail || !name || !rail->ops.find_set_in_file) return RAIL_NOT_RAIL;
  rail->ops.find_set_in_file(out, rail->ops.ctx, RAIL_OBJECTS_FILE, name);
  if (!out->offset) return RAIL_NOT_RAIL;
  return kind_of_script(rail_find_string(*out, "ScriptName"));
}

// The new object's shape and body constants from its template's kept readings; the first object
// of a template reads them (its only set is the template yet) and they are kept while there is room.
void read_template(Rail* rail, RailObject* o) {
  for (int i = 0; i < rail->template_reading_count; i++) {
    const RailTemplateReadings* r = &rail->template_readings[i];
    if (r->set.data == o->template_set.data && r->set.offset == o->template_set.offset) {
      o->shape = r->shape;
      o->look = attach_new_look();
      o->numbers = r->numbers;
      return;
    }
  }
  o->shape = rail_find_string(o->template_set, "Shape");
  o->look = attach_new_look();
  o->numbers = rb_read_numbers(rail_body_number, o);
  if (rail->template_reading_count < RAIL_TEMPLATE_READINGS)
    rail->template_readings[rail->template_reading_count++] = RailTemplateReadings{o->template_set, o->shape, o->numbers};
}

// A record for a new object: the first removed one at least two steps old, else a new one.
RailObject* allocate(Rail* rail, const char* name, PropertySet tmpl, int kind) {
  int index = -1;
  for (int i = 0; i < rail->count; i++)
    if (rail->objects[i].mode == RAIL_REMOVED && rail->objects[i].removed_age > 1) {
      index = i;
      break;
    }
  if (index < 0) {
    if (rail->count >= RAIL_MAX_OBJECTS) return nullptr;
    index = rail->count++;
  }
  RailObject* o = &rail->objects[index];
  // A removed object's body may still be in this step's collision world (several steps in one
  // update): it no longer points into the record.
  collworld_release_body(rail->world, o->collider, collider_id(COLLIDER_RAIL, index), 0);
  std::memset(o, 0, sizeof *o);
  o->name = name;
  o->template_set = tmpl;
  o->kind = kind;
  o->mode = RAIL_FREE;
  o->serial = ++rail->serial_counter;
  o->collider = -1;
  o->next.index = -1;
  o->lanes[0][0].index = -1;
  o->ambient_sound = o->stopping_sound = o->sparks_effect = o->ambient_effect = o->light_effect = -1;
  read_template(rail, o);
  const bool controller =
      kind == RAIL_ELEVATED_CONTROLLER || kind == RAIL_SUBWAY_CONTROLLER || kind == RAIL_CABLE_CONTROLLER;
  o->invisible = controller || (o->shape && strcasecmp(o->shape, "InvisShape") == 0);
  rail_rebuild_rotation(o);
  rail_update_matrix(o);
  o->previous = o->matrix;
  return o;
}

// A spawner's turn: its object made with the spawner's entry as the placement; null when none.
RailObject* spawn_for(Rail* rail, const RailSpawner* sp) {
  PropertySet tmpl;
  const int kind = template_of(rail, sp->name, &tmpl);
  if (kind < 0) return nullptr;
  RailObject* o = allocate(rail, sp->name, tmpl, kind);
  if (!o) return nullptr;
  o->placement_set = sp->instance_set;
  if (trace_on(TRACE_ALL)) std::printf("rail: the spawner makes %s (%d left)\n", sp->name, sp->remaining);
  rail_setup_kind(rail, o);
  return o;
}

void run_spawners(Rail* rail, float step) {
  if (!rail->spawners_enabled) return;
  for (int i = 0; i < rail->spawner_count; i++) {
    RailSpawner* sp = &rail->spawners[i];
    if (sp->live != 0 || sp->remaining == 0) continue;
    sp->countdown -= step;
    if (!sp->active || sp->countdown > 0.0f) continue;
    sp->countdown = rng_next_float() * sp->offset_delay + sp->respawn_delay;
    if (sp->remaining > 0) sp->remaining -= 1;  // a negative count never runs out
    sp->live += 1;
    // An object that cannot be made is not live: the spawner tries again at its next turn
    // (the turn is still used up).
    if (!spawn_for(rail, sp)) sp->live = 0;
  }
}

// The object's body as the touch and blow tests take it.
CollisionBody test_body(Rail* rail, RailObject* o) {
  CollisionBody b{};
  rail_collision_volume(rail, o, &b.volume);
  pose_from_mat4(&b.pose, &o->matrix);
  b.mask = (o->flags & ~(BeingHeld | COLL_BODY)) | COLL_BODY;
  b.owner = collider_id(COLLIDER_RAIL, rail_index_of(rail, o));
  b.second_id = -1;
  return b;
}

bool touches(const CollisionBody* body, const ModuleMonsterView* m) {
  Vec3 normal, point, depth;
  if (m->sphere_count > 0 && m->spheres) {
    for (int k = 0; k < m->sphere_count; k++) {
      const Vec3 c = vec3(m->spheres[k][0], m->spheres[k][1], m->spheres[k][2]);
      if (coll_sphere_misses(&body->volume, &body->pose, &c, m->spheres[k][3])) continue;
      if (coll_body_sphere(body, &c, m->spheres[k][3], &normal, &point, &depth)) return true;
    }
    return false;
  }
  Vec3 lo = m->box_min, hi = m->box_max;
  if (!(hi.x > lo.x)) {
    const Vec3 p = m->position;
    lo = vec3(p.x - MONSTER_BOX_HALF, p.y - MONSTER_BOX_HALF, p.z);
    hi = vec3(p.x + MONSTER_BOX_HALF, p.y + MONSTER_BOX_HALF, p.z + MONSTER_BOX_HEIGHT);
  }
  const Vec3 centre = vec3_scale(vec3_add(lo, hi), 0.5f), half = vec3_scale(vec3_sub(hi, lo), 0.5f);
  return coll_box_box(body, &centre, &half, &normal, &point, &depth) != 0;
}

// The quick miss answer (coll_sphere_misses) with a box's track axis, y, tried first: a far
// sphere mostly lies beyond the object's ends.
bool sphere_misses(const BoundingVolume* v, const BodyPose* pose, const Vec3* centre, float radius) {
  if (v->kind != BOUND_BOX) return coll_sphere_misses(v, pose, centre, radius);
  const Vec3 d = vec3_sub(*centre, pose->position);
  if (coll_beyond_box_axis(d, pose->y_axis, v->centre.y, v->half_extents.y, radius)) return true;
  if (coll_beyond_box_axis(d, pose->x_axis, v->centre.x, v->half_extents.x, radius)) return true;
  return coll_beyond_box_axis(d, pose->z_axis, v->centre.z, v->half_extents.z, radius);
}

// True when the quick miss answer clears every sphere of the monster: touches would say no.
// A monster given by its box is not cleared here.
bool spheres_cleared(const BoundingVolume* volume, const BodyPose* pose, const ModuleMonsterView* m) {
  if (!(m->sphere_count > 0 && m->spheres)) return false;
  for (int k = 0; k < m->sphere_count; k++) {
    const Vec3 c = vec3(m->spheres[k][0], m->spheres[k][1], m->spheres[k][2]);
    if (!sphere_misses(volume, pose, &c, m->spheres[k][3])) return false;
  }
  return true;
}

bool can_be_touched(const RailObject* o) {
  return o->kind == RAIL_ELEVATED_CAR || o->kind == RAIL_SUBWAY_CAR || o->kind == RAIL_CABLE_CAR ||
         o->kind == RAIL_FREIGHTER;
}

void monster_touches(Rail* rail) {
  for (int i = 0; i < rail->count; i++) {
    RailObject* o = &rail->objects[i];
    if (o->mode != RAIL_FREE || o->invisible || !can_be_touched(o) || (o->flags & OnlyHitWithEffNodes) ||
        o->hit_stamp == rail->step_counter)
      continue;
    // The whole body is made for the first monster not cleared by the object's pose and kept
    // volume; a touch is only found with it made, so from a hit on the clearing reads the body
    // taken before the hit, as the touches do.
    if (!o->volume_ready) rail_collision_volume(rail, o, nullptr);
    const BoundingVolume* volume = &o->volume;
    BodyPose pose;
    pose_from_mat4(&pose, &o->matrix);
    CollisionBody body;
    bool made = false;
    for (int m = 0; m < rail->monster_count && o->mode == RAIL_FREE; m++) {
      if (spheres_cleared(volume, &pose, &rail->monsters[m])) continue;
      if (!made) {
        body = test_body(rail, o);
        volume = &body.volume;
        made = true;
      }
      if (!touches(&body, &rail->monsters[m])) continue;
      rail_hit(rail, o, m, 1);
      o->hit_stamp = rail->step_counter;
    }
  }
}

void fixed_step(Rail* rail, float step) {
  rail->accumulator -= step;
  rail->clock += step;
  rail->step_counter++;
  for (int i = 0; i < rail->count; i++) {
    rail->objects[i].previous = rail->objects[i].matrix;
    rail->objects[i].previous_valid = 1;
  }
  run_spawners(rail, step);
  // Objects made during the step are stepped too when they come after the one stepping.
  for (int i = 0; i < rail->count; i++) rail_step_object(rail, &rail->objects[i]);
  monster_touches(rail);
}

}  // namespace

Rail* rail_new(const RailHostOps* ops) {
  Rail* rail = (Rail*)std::calloc(1, sizeof(Rail));
  if (!rail) return nullptr;
  if (ops) rail->ops = *ops;
  vehicle_events_init(&rail->events);
  rail->next_effect_id = 1;
  rail->next_sound_id = 1;
  return rail;
}

void rail_free(Rail* rail) { std::free(rail); }

void rail_set_physics_world(Rail* rail, CollisionWorld* world) {
  if (rail) rail->world = world;
}

void rail_set_military(Rail* rail, Units* units) {
  if (rail) rail->units = units;
}

int32_t rail_is_rail_script(const char* script) { return kind_of_script(script) >= 0; }

int32_t rail_kind_of(const Rail* rail, const char* name) {
  PropertySet tmpl;
  return template_of(rail, name, &tmpl);
}

void rail_setup_kind(Rail* rail, RailObject* o) {
  const float step = sim_get_step_time();
  switch (o->kind) {
    case RAIL_ELEVATED_CONTROLLER: {
      o->slow_type = rail_text(o, "SlowTrainType");
      o->fast_type = rail_text(o, "SpeedingTrainType");
      o->int_a = rail_whole(o, "NumChainedTrain", 1);
      o->rail_flags = RAIL_CTRL_LANE_A_ON | RAIL_CTRL_LANE_B_ON;
      if (rng_next_float() > 0.5f) o->rail_flags |= RAIL_CTRL_LANE_A_BIT;
      o->think_interval = 0.4f;
      float latency = rail_number(o, "AvgSpawnTrainLatency", 6.0f, -DATA_SECONDS_MAX, DATA_SECONDS_MAX);
      o->float_b = (rng_next_float() + 1.0f) * latency * 0.25f;
      latency = rail_number(o, "AvgSpawnTrainLatency", 6.0f, -DATA_SECONDS_MAX, DATA_SECONDS_MAX);
      o->float_a = (rng_next_float() + 1.0f) * latency * 0.25f;
      break;
    }
    case RAIL_ELEVATED_CAR: {
      o->state = RAIL_CAR_ENTERING;
      o->horn_timer = 0.0f;
      o->think_interval = 0.15f;
      o->flags |= RAIL_BODY_ELEVATED | RAIL_BODY_TRAIN | PushOutMonsters;
      if (!rail_flag(o, "KnockDownMonster", 0)) o->flags |= Pickupable;
      // Hits a car takes, one a blow, held where a block's blows use them up.
      o->int_a = whole_number(
          rail_template_number(o, "HitPoints", 5.0f, -(float)DATA_COUNT_MAX, (float)DATA_COUNT_MAX));
      o->crash_timer = 2.0f;
      if (rail_template_flag(o, "KnockDownMonster", 0)) o->rail_flags |= RAIL_CAR_RUNS_OVER;
      break;
    }
    case RAIL_SUBWAY_CONTROLLER:
      o->think_interval = step;
      o->state = 0;
      break;
    case RAIL_SUBWAY_CAR:
      o->state = 0;
      o->horn_timer = 0.0f;
      o->think_interval = 0.75f;
      o->float_a = 0.75f;
      o->flags |= RAIL_BODY_TRAIN | PushOutMonsters;
      o->ambient_sound = rail_start_sound(rail, o, rail_text(o, "AmbientSound"));
      break;
    case RAIL_CABLE_CONTROLLER: o->think_interval = 1.0f; break;
    case RAIL_CABLE_CAR:
      o->flags |= PushOutMonsters | OnlyHitWithEffNodes | Pickupable;
      o->ambient_effect =
          rail_start_effect(rail, o, rail_template_text(o, "AmbientEffect"), o->position, o->rotation[1], 1, 1);
      o->heading = RAIL_HALF_PI;
      rail_rebuild_rotation(o);
      o->state = RAIL_CABLE_NEW;
      o->think_interval = step;
      break;
    case RAIL_FREIGHTER: {
      o->state = RAIL_SHIP_CRUISING;
      o->horn_cooldown = 0;
      o->think_interval = step;
      o->flags |= OnlyHitWithEffNodes;
      // The ship goes to its run's start before its ambient effect starts, so that the effect
      // starts where the ship stands and stays on it (the effects and sounds draw nothing).
      const float side = rng_next_float() >= 0.5f ? 1.0f : -1.0f;
      o->float_c = 6.0f;
      rail_start_run(o, vec3(100.0f * side, -7.2f, -0.5f), vec3(-100.0f * side, -7.2f, -0.5f), 6.0f, 0);
      o->heading = side * RAIL_HALF_PI;
      rail_rebuild_rotation(o);
      o->ambient_effect =
          rail_start_effect(rail, o, rail_template_text(o, "AmbientEffect"), o->position, o->rotation[1], 1, 1);
      rail_start_sound(rail, o, rail_template_text(o, "EntranceSound"));
      if (rail_flag(o, "Oscillate", 0)) o->float_b = 5.0f * rng_next_float();
      break;
    }
    case RAIL_TRAIN: {
      const int32_t d = rail_whole(o, "Direction", -1);
      o->int_b = d;
      // The train faces along its run (its model's front is its +y): toward +x for a negative
      // direction, toward -x otherwise.
      o->heading = d < 0 ? -RAIL_HALF_PI : RAIL_HALF_PI;
      const float y = o->position.y, z = o->position.z;
      rail_start_run(o, vec3(150.0f * (float)d, y, z), vec3(-150.0f * (float)d, y, z), 30.0f, 0);
      o->run_t = rng_next_float();
      o->position = vec3_add(o->run_start, vec3_scale(vec3_sub(o->run_end, o->run_start), o->run_t));
      break;
    }
    default: break;
  }
  rail_rebuild_rotation(o);
  rail_update_matrix(o);
}

int32_t rail_create(Rail* rail, const char* name, Vec3 position, float heading, PropertySet placement) {
  PropertySet tmpl;
  const int kind = template_of(rail, name, &tmpl);
  if (kind < 0) return -1;
  RailObject* o = allocate(rail, name, tmpl, kind);
  if (!o) return -1;
  o->placement_set = placement;
  o->position = position;
  o->heading = heading;
  o->orientation_fixed = 0;
  rail_rebuild_rotation(o);
  rail_setup_kind(rail, o);
  if (kind == RAIL_CABLE_CONTROLLER) {
    const float r = rng_next_float();
    o->think_interval = rail_template_number(o, "CarInterval", CAR_INTERVAL, -DATA_SECONDS_MAX, DATA_SECONDS_MAX);
    rail_spawn_at(rail, rail_template_text(o, "CarType"),
                  vec3(FIRST_CABLE_CAR_X + 10.0f * r, o->position.y - CABLE_LINE_OFFSET, 0.0f));
  }
  rail_update_matrix(o);
  o->previous = o->matrix;
  return rail_index_of(rail, o);
}

RailObject* rail_spawn_named(Rail* rail, const char* name) { return rail_spawn_at(rail, name, vec3(0.0f, 0.0f, 0.0f)); }

RailObject* rail_spawn_at(Rail* rail, const char* name, Vec3 position) {
  PropertySet tmpl;
  const int kind = template_of(rail, name, &tmpl);
  if (kind < 0) return nullptr;
  RailObject* o = allocate(rail, name, tmpl, kind);
  if (!o) return nullptr;
  o->position = position;
  rail_update_matrix(o);
  o->previous = o->matrix;
  rail_setup_kind(rail, o);
  return o;
}

int32_t rail_load_spawners(Rail* rail, PropertySet block) {
  if (!rail) return 0;
  rail->spawner_count = 0;
  rail->spawners_enabled = 0;
  const PropertySet ai = props_find_set(block, "AIDef");
  if (!ai.offset) return 0;
  Property entries[RAIL_SPAWNER_LIST_MAX];
  const uint32_t n = props_list_prefix(ai, "AIInstance", entries, RAIL_SPAWNER_LIST_MAX);
  for (uint32_t i = 0; i < n && rail->spawner_count < RAIL_MAX_SPAWNERS; i++) {
    const PropertySet instance = props_value_set(ai, entries[i]);
    const char* name = rail_find_string(instance, "Name");
    if (rail_kind_of(rail, name) < 0) continue;
    RailSpawner* sp = &rail->spawners[rail->spawner_count++];
    *sp = RailSpawner{};
    sp->name = name;
    sp->instance_set = instance;
    sp->min_delay = sp->respawn_delay = 10.0f;
    sp->offset_delay = 5.0f;
    rail_find_number(instance, "MinDelay", &sp->min_delay, -DATA_SECONDS_MAX, DATA_SECONDS_MAX);
    rail_find_number(instance, "RespawnDelay", &sp->respawn_delay, -DATA_SECONDS_MAX, DATA_SECONDS_MAX);
    rail_find_number(instance, "OffsetDelay", &sp->offset_delay, -DATA_SECONDS_MAX, DATA_SECONDS_MAX);
    int32_t most = 9999;
    rail_find_whole(instance, "MaxOccurances", &most);
    sp->remaining = most;
    sp->live = 0;
    sp->active = 1;
    sp->countdown = rng_next_float() * sp->offset_delay + sp->min_delay;
  }
  return rail->spawner_count;
}

void rail_enable_spawners(Rail* rail, int32_t on) {
  if (rail) rail->spawners_enabled = on;
}

void rail_update(Rail* rail, float dt, const ModuleMonsterView* monsters, int32_t monster_count,
                 const BuildingFootprint* footprints, int32_t footprint_count) {
  if (!rail) return;
  rail->monsters = monsters;
  rail->monster_count = monsters && monster_count > 0 ? monster_count : 0;
  rail->footprints = footprints;
  rail->footprint_count = footprints && footprint_count > 0 ? footprint_count : 0;
  rail->accumulator += dt;
  if (rail->accumulator > RAIL_ACCUMULATOR_CAP) rail->accumulator = RAIL_ACCUMULATOR_CAP;
  for (;;) {
    const float step = sim_get_step_time();
    if (!(step > 0.0f) || rail->accumulator < step) break;
    fixed_step(rail, step);
  }
}

int32_t rail_count(const Rail* rail) { return rail ? rail->count : 0; }

RailObject* rail_get(Rail* rail, int32_t index) {
  return rail && index >= 0 && index < rail->count ? &rail->objects[index] : nullptr;
}

const RailObject* rail_get(const Rail* rail, int32_t index) {
  return rail && index >= 0 && index < rail->count ? &rail->objects[index] : nullptr;
}

void rail_remove(Rail* rail, RailObject* o) {
  if (!rail || !o || o->mode == RAIL_REMOVED) return;
  for (int i = 0; i < o->sound_count; i++) rail_event(rail, RAIL_EVENT_SOUND_STOP, o)->id = o->sounds[i];
  for (int i = 0; i < o->effect_count; i++) rail_event(rail, RAIL_EVENT_EFFECT_STOP, nullptr)->id = o->effects[i];
  o->sound_count = o->effect_count = 0;
  o->mode = RAIL_REMOVED;
  o->removed_age = 0;
  o->flags = 0;
  o->motion = RAIL_MOTION_NONE;
  rail_event(rail, RAIL_EVENT_REMOVED, o)->name = o->name;
}

void rail_clear(Rail* rail) {
  if (!rail) return;
  for (int i = 0; i < rail->count; i++) rail_remove(rail, &rail->objects[i]);
  rail->spawner_count = 0;
  rail->spawners_enabled = 0;
  rail->award_latch[0] = rail->award_latch[1] = 0;
  rail->accumulator = 0.0f;
}

int rail_attach_object(Rail* rail, int index, AttachObject* out) {
  RailObject* o = rail_get(rail, index);
  if (!o) return -1;
  out->mode = o->mode;
  out->draw_off = o->invisible;
  out->id = o->serial;
  out->name = o->name;
  out->model = o->shape;
  out->look = o->look;
  out->set = o->template_set;
  // The drawing matrix of rail_render_matrix; an object at rest keeps it.
  float factor;
  if (rail_drawn_between(rail, o, &factor))
    pose_interpolate_kept(&o->drawn_at_rest, &out->matrix, &o->previous, &o->matrix, factor);
  else
    out->matrix = o->matrix;
  return 0;
}

int32_t rail_nearest_monster(const Rail* rail, Vec3 at, float limit, float* distance) {
  int32_t best = -1;
  float best_d = limit;
  for (int m = 0; m < rail->monster_count; m++) {
    const float d = vec3_length(vec3_sub(rail->monsters[m].position, at));
    if (d < best_d) {
      best_d = d;
      best = m;
    }
  }
  if (distance) *distance = best_d;
  return best;
}

int32_t rail_footprint_at(const Rail* rail, float x, float y) {
  for (int i = rail->footprint_count - 1; i >= 0; i--) {
    const BuildingFootprint* f = &rail->footprints[i];
    if (f->low.x <= x && x <= f->high.x && f->low.y <= y && y <= f->high.y) return i;
  }
  return -1;
}

int rail_monster_move_has(const ModuleMonsterView* m, const char* text) {
  return m->move_name && std::strstr(m->move_name, text) != nullptr;
}

RailObject* rail_linked(Rail* rail, RailLink link) {
  RailObject* o = rail_get(rail, link.index);
  return o && o->mode != RAIL_REMOVED && o->serial == link.serial ? o : nullptr;
}
