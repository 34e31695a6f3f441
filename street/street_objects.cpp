#include "street/street_objects.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "common/data_flag.h"
#include "common/rng.h"
#include "common/text_join.h"
#include "common/trace.h"
#include "street/street_objects_internal.h"

namespace {

const char* const k_prefixes[] = {"", "Effect|", "Sound|", "Shape|", "Color|", "Script|", "OTRef|"};

// The whole objects' scripts in the order they are tried.
struct KindRow {
  const char* script;
  int kind;
};
const KindRow k_kinds[] = {
    {"StreetObject.bsf", STREETOBJ_PLAIN},       {"RoofItem.bsf", STREETOBJ_ROOF_ITEM},
    {"MerryGoRound.bsf", STREETOBJ_MERRY_GO_ROUND}, {"Sign.bsf", STREETOBJ_SIGN},
    {"Billboard.bsf", STREETOBJ_BILLBOARD},      {"Billboard_Bruntle.bsf", STREETOBJ_PARTS_BILLBOARD},
    {"AnimatedSign.bsf", STREETOBJ_ANIMATED_SIGN}, {"Fountain.bsf", STREETOBJ_FOUNTAIN},
    {"DamagingEffect.bsf", STREETOBJ_DAMAGING_EFFECT}, {"WaterTower.bsf", STREETOBJ_WATER_TOWER},
    {"Crane.bsf", STREETOBJ_CRANE},              {"KiteAnchor.bsf", STREETOBJ_KITE_ANCHOR},
    {"ForkLift.bsf", STREETOBJ_FORKLIFT},
};

const char* const k_kind_names[] = {"StreetObject", "RoofItem",       "MerryGoRound", "Sign",
                                    "Billboard",    "Billboard_2Part", "attachment",  "AnimatedSign",
                                    "Billboard_Bruntle", "Fountain",   "DamagingEffect", "WaterTower",
                                    "Crane",        "KiteAnchor",     "ForkLift"};

uint32_t prop_type(const Property& p) { return p.type & 0xffu; }
bool is_number(const Property& p) { return prop_type(p) == PROP_INTEGER || prop_type(p) == PROP_FLOAT; }

// The object's script name, null when it has none or it is not a text.
const char* script_of(PropertySet set) { return streetobj_set_text(set, "ScriptName"); }

// A number of one set through the prefixed lookup held within [lo, hi]; false when absent or no
// number (*out left as the default).
bool set_number(PropertySet set, const char* key, float* out, float lo, float hi) {
  Property p;
  PropertySet where;
  return streetobj_find_prop(set, key, &p, &where) && props_value_number_of(p, lo, hi, out);
}

// A whole number of one set that way, within +-WHOLE_DATA_MAX; no number is as none found.
bool set_whole(PropertySet set, const char* key, int32_t* out) {
  Property p;
  PropertySet where;
  return streetobj_find_prop(set, key, &p, &where) && props_value_whole_of(p, out);
}

// The collision settings of one set: its 6-number box, "CollisionRadius" and "AutoCollisionBox".
struct CollisionSettings {
  float box[6];
  bool has_box;
  float radius;
  int auto_box;
};
void read_collision(PropertySet set, CollisionSettings* c) {
  c->has_box = streetobj_prop_floats(set, "CollisionBox|CollisionBox", c->box, 6) ||
               streetobj_prop_floats(set, "CollisionBox", c->box, 6);
  c->radius = props_find_distance(set, "CollisionRadius", -1.0f);
  c->auto_box = props_find_flag(set, "AutoCollisionBox", 0);
}

void kind_set_up(StreetObjectManager* m, StreetObject* o) {
  const float step = sim_get_step_time();
  switch (o->kind) {
    case STREETOBJ_PLAIN:
      if (streetobj_prop_flag(o, "OnlyHitWithEffNodes", 1)) o->flags |= OnlyHitWithEffNodes;
      if (streetobj_prop_flag(o, "IsSwaying", 0)) o->flags &= ~OnlyHitWithEffNodes;
      if (streetobj_prop_string(o, "AttachEffect")) o->attach_delay = streetobj_prop_float(o, "AttachEffectDelay", 0.0f, -DATA_SECONDS_MAX, DATA_SECONDS_MAX);
      if (streetobj_prop_flag(o, "Oscillate", 0)) {
        o->current_scale = o->scale = streetobj_prop_float(o, "OscillateScale", 1.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
        o->osc_time = rng_next_float() * 5.0f;
      }
      o->think_interval = step + o->attach_delay;
      break;
    case STREETOBJ_ROOF_ITEM:
      o->sub_state = 1;
      o->slide_speed = 0.2f;
      if (const char* fx = streetobj_prop_string(o, "AttachEffect")) {
        const Vec3 offset = vec3(0.0f, 0.0f, streetobj_prop_float(o, "AttachEffectZOffset", 0.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX));
        o->attach_effect = streetobj_start_effect(m, (int)(o - m->objects), fx, nullptr, 1, &offset, nullptr, -1, 1);
      }
      if (streetobj_prop_flag(o, "SpansTwoBuildings", 0)) o->think_interval = step * 5.0f;
      break;
    case STREETOBJ_MERRY_GO_ROUND:
      o->sub_state = 1;
      o->think_interval = 0.2f;
      o->spin_speed = 0.0f;
      o->spin_interval = 0.2f;
      o->spun_monster = -1;
      break;
    case STREETOBJ_SIGN:
    case STREETOBJ_ANIMATED_SIGN: rng_next_float(); break;  // drawn and kept by nothing
    case STREETOBJ_BILLBOARD: {
      const char* type = streetobj_prop_string(o, "Type");
      o->billboard_type = type ? type : "Generic";
      o->hits_left = 3;
      o->bird_effect = o->second_effect = -1;
      o->fall_side = streetobj_prop_float(o, "DestFallDir", 1.0f, -STREETOBJ_HALF_TURNS_MAX, STREETOBJ_HALF_TURNS_MAX);
      break;
    }
    case STREETOBJ_TWO_PART_PIECE: o->swing_direction = 1.0f; break;
    case STREETOBJ_PARTS_BILLBOARD: {
      const char* type = streetobj_set_text(o->own_set, "Type");
      o->billboard_type = type ? type : "Generic";
      o->hits_left = 3;
      o->bird_effect = o->second_effect = -1;
      o->pour_rate = 1.0f;
      o->fall_side = streetobj_prop_float(o, "DestFallDir", 1.0f, -STREETOBJ_HALF_TURNS_MAX, STREETOBJ_HALF_TURNS_MAX);
      o->flags = OnlyHitWithEffNodes | (o->flags & OBJF_ON_BUILDING);
      break;
    }
    case STREETOBJ_FOUNTAIN: o->flags = OnlyHitWithEffNodes | (o->flags & OBJF_ON_BUILDING); break;
    case STREETOBJ_DAMAGING_EFFECT:
      o->think_interval = streetobj_prop_float(o, "DeleteSelfTime", 0.0f, -DATA_SECONDS_MAX, DATA_SECONDS_MAX);
      streetobj_start_effect(m, (int)(o - m->objects), streetobj_prop_string(o, "Effect"), nullptr, 1, nullptr,
                             nullptr, -1, 1);
      break;
    case STREETOBJ_WATER_TOWER:
      o->flags |= PushOutMonsters | OnlyHitWithEffNodes;
      o->suds_delay = streetobj_prop_float(o, "SudsDelay", 3.0f, -DATA_SECONDS_MAX, DATA_SECONDS_MAX);
      o->effect_id = -1;
      break;
    case STREETOBJ_CRANE: {
      o->tilt_axis = vec3(1.0f, 0.0f, 0.0f);
      o->tilt_angle = 0.0f;
      o->end_timer = 1.3f;
      o->turn_direction = rng_next_float() < 0.5f ? 1.0f : -1.0f;
      o->slide_factor = 1.0f;
      o->think_interval = 0.5f;
      o->flags |= PushOutMonsters | OnlyHitWithEffNodes;
      const float sx = rng_next_float() - 0.5f;
      const float sy = rng_next_float() - 0.5f;
      Vec3 d = vec3(sx, sy, 0.0f);
      const float len = vec3_length(d);
      o->slide_direction = len > 1e-6f ? vec3_scale(d, 1.0f / len) : d;
      o->hit_points = streetobj_prop_float(o, "HitPoints", 40.0f, -STREETOBJ_POINTS_MAX, STREETOBJ_POINTS_MAX);
      o->min_rotation = streetobj_prop_float(o, "MinRotation", -1.0f, -STREETOBJ_HALF_TURNS_MAX, STREETOBJ_HALF_TURNS_MAX) * STREETOBJ_PI;
      o->max_rotation = streetobj_prop_float(o, "MaxRotation", 1.0f, -STREETOBJ_HALF_TURNS_MAX, STREETOBJ_HALF_TURNS_MAX) * STREETOBJ_PI;
      // Its own set's speeds and the cargo's turn in half turns, held (no number the default).
      o->turn_speed = o->crane_slide_speed = 1.0f;
      set_number(o->own_set, "RotationVel", &o->turn_speed, -DATA_SPEED_MAX, DATA_SPEED_MAX);
      set_number(o->own_set, "SlideVel", &o->crane_slide_speed, -DATA_SPEED_MAX, DATA_SPEED_MAX);
      float cargo = 0.0f;
      set_number(o->own_set, "CargoZRotOffset", &cargo, -STREETOBJ_HALF_TURNS_MAX, STREETOBJ_HALF_TURNS_MAX);
      o->cargo_yaw_offset = cargo * STREETOBJ_PI;
      break;
    }
    case STREETOBJ_KITE_ANCHOR: o->flags |= OnlyHitWithEffNodes; break;
    case STREETOBJ_FORKLIFT:
      o->flags |= PushOutMonsters | OnlyHitWithEffNodes | Pickupable;
      o->hit_points = std::trunc(streetobj_prop_float(o, "HitPoints", 2.0f, -STREETOBJ_POINTS_MAX, STREETOBJ_POINTS_MAX));
      // Its route's readings are kept: every leg of the route asks for them.
      o->route[0] = streetobj_prop_float(o, "Loc1X", 23.7f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
      o->route[1] = streetobj_prop_float(o, "Loc1Y", 4.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
      o->route[2] = streetobj_prop_float(o, "Loc3X", -33.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
      o->route[3] = streetobj_prop_float(o, "Loc4Y", 4.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
      o->no_shuttle = !streetobj_prop_flag(o, "DoMove4_5", 1);
      o->route_response2 = streetobj_response_dist2(o);
      o->think_interval = 0.1f;
      o->end_timer = 1.5f;
      break;
    default: break;
  }
}

// Both spawns end here.
int spawn_object(StreetObjectManager* m, int kind, PropertySet own, PropertySet placed, const Mat4* placement,
                 int building, int sway) {
  if (kind < 0 || m->count >= STREETOBJ_MAX_OBJECTS || !own.offset || !placement) return -1;
  const int index = m->count++;
  StreetObject* o = &m->objects[index];
  std::memset(o, 0, sizeof *o);
  m->remembered_count[index] = 0;
  m->dead[index] = 0;

  const char* name = props_set_name(own);
  o->name = name && name[0] ? name : nullptr;
  o->own_set = own;
  o->placed_set = placed;
  o->numbers = rb_read_numbers([](const void* object, const char* key, float fallback, float lo, float hi) {
    // Within what a flight can take and within +-DATA_DISTANCE_MAX.
    return streetobj_prop_float((const StreetObject*)object, key, fallback, std::fmax(lo, -DATA_DISTANCE_MAX), std::fmin(hi, DATA_DISTANCE_MAX));
  }, o);
  o->kind = kind;
  o->alive = 1;
  o->matrix = *placement;
  streetobj_axes_from_matrix(o);
  o->heading = std::atan2(o->axes[0].y, o->axes[0].x);
  o->shape = streetobj_set_text(own, "Shape");

  Property flags;
  PropertySet where;
  o->flags = 0;
  if (streetobj_find_prop(own, "Flags", &flags, &where) && prop_type(flags) == PROP_STRING)
    o->flags = object_flags_parse(props_value_string(where, flags), OBJECT_FLAG_NAMES);
  o->building = building;
  if (building >= 0) o->flags |= OBJF_ON_BUILDING;
  o->collider = -1;

  // The model's bounds: a box, replaced by the model's sphere when the host knows one.
  Vec3 centre = vec3(0, 0, 0), lo, hi;
  float radius = 1.0f;
  bool has_centre = false, has_box = false;
  const StreetHostOps* ops = &m->ops;
  if (o->shape && ops->model_bounds_box && ops->model_bounds_box(ops->ctx, o->shape, &lo, &hi)) {
    centre = vec3_scale(vec3_add(lo, hi), 0.5f);
    radius = vec3_length(vec3_scale(vec3_sub(hi, lo), 0.5f));
    has_centre = has_box = true;
  }
  if (o->shape && ops->model_bounds_sphere) {
    Vec3 c = centre;
    float r = radius;
    if (ops->model_bounds_sphere(ops->ctx, o->shape, &c, &r)) {
      centre = c;
      radius = r;
      has_centre = true;
    }
  }
  const float model_box[6] = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
  CollisionSettings a{}, b{};
  read_collision(own, &a);
  b.radius = -1.0f;
  if (placed.offset) read_collision(placed, &b);
  coll_volume_from_props(&o->volume, has_centre ? &centre : nullptr, radius, a.has_box ? a.box : nullptr, a.radius,
                         a.auto_box, b.has_box ? b.box : nullptr, b.radius, b.auto_box, has_box ? model_box : nullptr);
  o->box_min = vec3_sub(o->volume.centre, o->volume.half_extents);
  o->box_max = vec3_add(o->volume.centre, o->volume.half_extents);

  if (sway) sway_init_from_props(&o->sway, own, placed);
  kind_set_up(m, o);
  return index;
}

}  // namespace

// Shared helpers.

StreetEvent* streetobj_push_event(StreetObjectManager* m, int kind) {
  StreetEvent* e = m->event_count < STREETOBJ_MAX_EVENTS ? &m->events[m->event_count++] : &m->scratch;
  std::memset(e, 0, sizeof *e);
  e->kind = kind;
  e->object = e->monster = e->node = -1;
  return e;
}

bool streetobj_usable(const StreetObjectManager* m, int index) {
  return index >= 0 && index < m->count && m->objects[index].alive && !m->dead[index];
}

void streetobj_place(StreetObject* o, Vec3 at) {
  o->matrix.m[12] = at.x;
  o->matrix.m[13] = at.y;
  o->matrix.m[14] = at.z;
  streetobj_matrix_changed(o);
}

void streetobj_axes_from_matrix(StreetObject* o) {
  for (int c = 0; c < 3; c++) o->axes[c] = vec3(o->matrix.m[4 * c], o->matrix.m[4 * c + 1], o->matrix.m[4 * c + 2]);
}

void streetobj_axes_to_matrix(StreetObject* o) {
  for (int c = 0; c < 3; c++) {
    o->matrix.m[4 * c] = o->axes[c].x;
    o->matrix.m[4 * c + 1] = o->axes[c].y;
    o->matrix.m[4 * c + 2] = o->axes[c].z;
    o->matrix.m[4 * c + 3] = 0.0f;
  }
  o->matrix.m[15] = 1.0f;
  streetobj_matrix_changed(o);
}

Vec3 streetobj_own_frame(const StreetObject* o, Vec3 v) {
  return vec3(vec3_dot(v, o->axes[0]), vec3_dot(v, o->axes[1]), vec3_dot(v, o->axes[2]));
}

const char* streetobj_set_text(PropertySet set, const char* key) {
  Property p;
  PropertySet where;
  if (!streetobj_find_prop(set, key, &p, &where) || prop_type(p) != PROP_STRING) return nullptr;
  const char* t = props_value_string(where, p);
  // The data's placeholder "StringNotFound" is no text, as in every resource lookup of the game.
  return t && t[0] && std::strcmp(t, "StringNotFound") != 0 ? t : nullptr;
}

float streetobj_top(const StreetObjectManager* m, const StreetObject* o) {
  Vec3 lo, hi;
  if (o->shape && m->ops.model_bounds_box && m->ops.model_bounds_box(m->ops.ctx, o->shape, &lo, &hi)) return hi.z;
  return o->box_max.z;
}

int streetobj_footprint_at(const StreetObjectManager* m, float x, float y) {
  int found = -1;
  for (int i = 0; i < m->footprint_count; i++) {
    const StreetBuildingInfo* f = &m->footprints[i];
    if (f->min[0] <= x && x <= f->max[0] && f->min[1] <= y && y <= f->max[1]) found = i;
  }
  return found;
}

int streetobj_nearest_monster(const StreetObjectManager* m, Vec3 at) {
  int best = -1;
  float best_d2 = STREETOBJ_MONSTER_REACH * STREETOBJ_MONSTER_REACH;
  for (int i = 0; m->monsters && i < m->monster_count; i++) {
    const Vec3 d = vec3_sub(streetobj_monster_position(&m->monsters[i]), at);
    const float d2 = vec3_dot(d, d);
    if (d2 < best_d2 || (best < 0 && d2 == best_d2)) {
      best = i;
      best_d2 = d2;
    }
  }
  return best;
}

void streetobj_award(StreetObjectManager* m, int object, int monster) {
  StreetObject* o = &m->objects[object];
  if (o->awarded || monster < 0) return;
  o->awarded = 1;
  StreetEvent* e = streetobj_push_event(m, STREET_EVENT_AWARD);
  e->object = object;
  e->monster = monster;
  e->name = o->name;
  e->set = o->own_set;
  const Vec3 at = streetobj_position(o);
  e->position[0] = at.x;
  e->position[1] = at.y;
  e->position[2] = at.z;
  e->value = (float)streetobj_prop_whole(o, "Points", 0);
}

void streetobj_show_shape(StreetObjectManager* m, int object, const char* shape) {
  if (!shape) return;
  StreetObject* o = &m->objects[object];
  o->shape = shape;
  StreetEvent* e = streetobj_push_event(m, STREET_EVENT_SHAPE);
  e->object = object;
  e->name = shape;
  const Vec3 at = streetobj_position(o);
  e->position[0] = at.x;
  e->position[1] = at.y;
  e->position[2] = at.z;
}

void streetobj_sound(StreetObjectManager* m, int object, const char* name, int keep, int monster) {
  if (!name) return;
  StreetEvent* e = streetobj_push_event(m, STREET_EVENT_SOUND);
  e->object = object;
  e->monster = monster;
  e->name = name;
  e->flag = keep;
  const Vec3 at = monster >= 0 && m->monsters && monster < m->monster_count
                      ? streetobj_monster_position(&m->monsters[monster])
                      : streetobj_position(&m->objects[object]);
  e->position[0] = at.x;
  e->position[1] = at.y;
  e->position[2] = at.z;
}

int streetobj_effect_at(StreetObjectManager* m, int object, const char* name, Vec3 at) {
  return streetobj_start_effect(m, object, name, &at, 0, nullptr, nullptr, -1, 0);
}

float streetobj_response_dist2(const StreetObject* o) {
  const float r = streetobj_prop_float(o, "MonsterResponseDist", -1.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
  return r < 0.0f ? -1.0f : r * r;
}

// Manager and spawning.

StreetObjectManager* streetobj_new(const StreetHostOps* ops) {
  StreetObjectManager* m = (StreetObjectManager*)std::calloc(1, sizeof(StreetObjectManager));
  if (!m) return nullptr;
  if (ops) m->ops = *ops;
  m->step_counter = 1;
  m->contact_direction = vec3(1.0f, 0.0f, 0.0f);
  return m;
}

void streetobj_free(StreetObjectManager* m) { std::free(m); }

int streetobj_kind_of(PropertySet set) {
  if (!set.offset) return -1;
  if (props_find_flag(set, "IsMonsterUpgrade", 0)) return -1;
  const char* script = script_of(set);
  if (!script) return -1;
  for (const KindRow& r : k_kinds)
    if (strcasecmp(script, r.script) == 0) return r.kind;
  return -1;
}

const char* streetobj_kind_name(int kind) {
  return kind >= 1 && kind <= STREETOBJ_FORKLIFT ? k_kind_names[kind] : k_kind_names[0];
}

int streetobj_spawn(StreetObjectManager* m, PropertySet own, PropertySet placed, const Mat4* placement, int building,
                    int sway) {
  if (!m) return -1;
  return spawn_object(m, streetobj_kind_of(own), own, placed, placement, building, sway);
}

int streetobj_spawn_part(StreetObjectManager* m, int parent, PropertySet set, const Mat4* placement) {
  if (!m || parent < 0 || parent >= m->count || m->objects[parent].part_count >= STREETOBJ_MAX_PARTS) return -1;
  const char* script = script_of(set);
  int kind = STREETOBJ_ATTACHMENT;
  if (script && strcasecmp(script, "Billboard_2Part.bsf") == 0) kind = STREETOBJ_TWO_PART_PIECE;
  else if (script && strcasecmp(script, "RoofItem.bsf") == 0) kind = STREETOBJ_ROOF_ITEM;
  const int index = spawn_object(m, kind, set, PropertySet{}, placement, -1, 0);
  if (index < 0) return -1;
  m->objects[index].building = -2;
  StreetObject* p = &m->objects[parent];
  p->parts[p->part_count++] = index;
  return index;
}

void streetobj_set_attach_points(StreetObjectManager* m, int index, const float (*points)[3], int count) {
  if (!m || index < 0 || index >= m->count || !points) return;
  StreetObject* o = &m->objects[index];
  const int n = count < 0 ? 0 : count > STREETOBJ_MAX_ATTACH_POINTS ? STREETOBJ_MAX_ATTACH_POINTS : count;
  for (int i = 0; i < n; i++)
    for (int k = 0; k < 3; k++) o->attach_points[i][k] = points[i][k];
  o->attach_point_count = n;
}

int streetobj_assign_buildings(StreetObjectManager* m, const StreetBuildingInfo* footprints, int count) {
  if (!m) return 0;
  const int n = !footprints || count < 0 ? 0 : count > STREETOBJ_MAX_FOOTPRINTS ? STREETOBJ_MAX_FOOTPRINTS : count;
  for (int i = 0; i < n; i++) m->footprints[i] = footprints[i];
  m->footprint_count = n;
  for (int i = 0; i < m->count; i++) {
    StreetObject* o = &m->objects[i];
    if (o->building == -2) {
      o->building = -1;
    } else if (o->building < 0) {
      const Vec3 at = streetobj_position(o);
      o->building = streetobj_footprint_at(m, at.x, at.y);
      if (o->building >= 0) o->flags |= OBJF_ON_BUILDING;
    }
  }
  if (trace_on(TRACE_STREET)) {
    for (int i = 0; i < m->count; i++) {
      const StreetObject* o = &m->objects[i];
      const Vec3 at = streetobj_position(o);
      std::printf("street object %d %s (%s) at %.2f %.2f %.2f, box %.1f %.1f %.1f .. %.1f %.1f %.1f, flags %#x, "
                  "building %d\n",
                  i, o->name ? o->name : "?", streetobj_kind_name(o->kind), at.x, at.y, at.z, o->box_min.x,
                  o->box_min.y, o->box_min.z, o->box_max.x, o->box_max.y, o->box_max.z, o->flags, o->building);
    }
  }
  return m->count;
}

void streetobj_start_effects(StreetObjectManager* m) {
  if (!m) return;
  for (int i = 0; i < m->count; i++) {
    StreetObject* o = &m->objects[i];
    const Vec3 at = streetobj_position(o);
    switch (o->kind) {
      case STREETOBJ_BILLBOARD: {
        rng_next_float();  // compared with -0.33: the birds always come
        if (streetobj_prop_whole(o, "useBirdFx", 1) == 1) {
          const Vec3 bird = vec3(at.x, at.y + 0.5f, at.z + streetobj_top(m, o));
          o->bird_effect = streetobj_effect_at(m, i, "Pigeon_walk", bird);
          o->bird_position[0] = bird.x;
          o->bird_position[1] = bird.y;
          o->bird_position[2] = bird.z;
        }
        for (int k = 0; k < o->part_count; k++) {
          StreetObject* part = &m->objects[o->parts[k]];
          if (part->kind != STREETOBJ_TWO_PART_PIECE) continue;
          part->swing_direction = rng_next_float() < 0.5f ? 1.0f : -1.0f;
        }
        break;
      }
      case STREETOBJ_PARTS_BILLBOARD:
        if (rng_next_float() > 0.33f) {
          const Vec3 bird = vec3(at.x, at.y, at.z + streetobj_top(m, o));
          o->bird_effect = streetobj_effect_at(m, i, "Pigeon_walk", bird);
          o->bird_position[0] = bird.x;
          o->bird_position[1] = bird.y;
          o->bird_position[2] = bird.z;
        }
        for (int k = 0; k < o->part_count && k < 2; k++) {
          if (!streetobj_usable(m, o->parts[k])) continue;
          const Vec3 p = streetobj_position(&m->objects[o->parts[k]]);
          o->part_positions[k][0] = p.x;
          o->part_positions[k][1] = p.y;
          o->part_positions[k][2] = p.z;
        }
        break;
      case STREETOBJ_FOUNTAIN:
        for (int node = 1; node <= 4; node++)
          if (streetobj_prop_flag(o, "AttachFountainFX", 0))
            streetobj_start_effect(m, i, "fountain", nullptr, 1, nullptr, nullptr, node, 1);
        break;
      case STREETOBJ_KITE_ANCHOR: {
        const char* kite = streetobj_prop_string(o, "KiteFX");
        if (!kite) break;
        const Vec3 offset = vec3(streetobj_prop_float(o, "xoffset", 0.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX), streetobj_prop_float(o, "yoffset", 0.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX),
                                 streetobj_prop_float(o, "zoffset", 0.0f, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX));
        streetobj_start_effect(m, i, kite, nullptr, 1, &offset, nullptr, -1, 0);
        break;
      }
      default: break;
    }
  }
}

int streetobj_spawn_named_at(StreetObjectManager* m, const char* set_name, Vec3 at) {
  if (!set_name || !m->ops.find_set) return -1;
  PropertySet set = {};
  m->ops.find_set(&set, m->ops.ctx, set_name);
  if (!set.offset) return -1;
  Mat4 placement;
  mat4_identity(&placement);
  placement.m[12] = at.x;
  placement.m[13] = at.y;
  placement.m[14] = at.z;
  return streetobj_spawn(m, set, PropertySet{}, &placement, -1, 0);
}

// Accessors.

void streetobj_transform_point(const StreetObjectManager* m, int index, const Vec3* local, Vec3* out) {
  // An index outside the records in use transforms nothing: the local point comes back.
  if (!m || index < 0 || index >= m->count) {
    *out = *local;
    return;
  }
  const StreetObject* o = &m->objects[index];
  *out = vec3_add(streetobj_position(o), vec3_from_frame(*local, o->axes[0], o->axes[1], o->axes[2]));
}

void streetobj_set_matrix(StreetObjectManager* m, int index, const Mat4* matrix) {
  if (!m || index < 0 || index >= m->count) return;
  StreetObject* o = &m->objects[index];
  o->matrix = o->previous_matrix = *matrix;
  streetobj_axes_from_matrix(o);
  streetobj_matrix_changed(o);
}

// Property lookups.

int streetobj_find_prop(PropertySet set, const char* key, Property* out, PropertySet* out_set) {
  if (!key || !set.offset) return 0;
  for (const char* prefix : k_prefixes) {
    char name[STREETOBJ_KEY_CHARS];
    text_join(name, sizeof name, prefix, key);
    PropertySet where;
    if (props_find_in_chain(set, name, &where, out)) {
      if (out_set) *out_set = where;
      return 1;
    }
  }
  return 0;
}

int streetobj_prop_floats(PropertySet set, const char* key, float* out, int n) {
  Property p;
  PropertySet where;
  if (n < 0 || n > STREETOBJ_LIST_READ || !streetobj_find_prop(set, key, &p, &where) || prop_type(p) != PROP_REFERENCE)
    return 0;
  Property list[STREETOBJ_LIST_READ];
  const uint32_t count = props_list_kind2(props_value_set(where, p), list, STREETOBJ_LIST_READ);
  if ((int)count < n) return 0;
  for (int i = 0; i < n; i++) out[i] = props_value_distance(list[i]);
  return 1;
}

const char* streetobj_prop_string(const StreetObject* o, const char* key) {
  if (const char* t = streetobj_set_text(o->placed_set, key)) return t;
  return streetobj_set_text(o->own_set, key);
}

int streetobj_prop_flag(const StreetObject* o, const char* key, int fallback) {
  Property p;
  PropertySet where;
  for (PropertySet set : {o->placed_set, o->own_set})
    if (streetobj_find_prop(set, key, &p, &where) && is_number(p)) return props_value_flag(p, fallback);
  return fallback != 0;
}

float streetobj_prop_float(const StreetObject* o, const char* key, float fallback, float lo, float hi) {
  float v = fallback;
  if (!set_number(o->placed_set, key, &v, lo, hi)) set_number(o->own_set, key, &v, lo, hi);
  return v;
}

int32_t streetobj_prop_whole(const StreetObject* o, const char* key, int32_t fallback) {
  int32_t v = fallback;
  if (!set_whole(o->placed_set, key, &v)) set_whole(o->own_set, key, &v);
  return v;
}
