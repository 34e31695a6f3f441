/*
 * Keeps the fixed pool of AI objects and passes its state on: events when an object goes,
 * collision bodies for the world, and a matrix and record for the animation pass. An object is
 * known by its slot index, so removal only clears its live flag and shifts nothing. ai_update_pose
 * has to run after a change of position or orientation and before ai_register_bodies or
 * ai_attach_object, since both read the stored matrix.
 */
#include "military/ai_objects.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "data/names.h"
#include "military/ai_internal.h"
#include "military/ai_props.h"
#include "world/attachments.h"
#include "world/rigid_body.h"

namespace {

constexpr uint32_t TRIGGER_MASK = COLL_TRIGGER | COLL_BODY;  // 0x400004
constexpr float TINY_LENGTH = 1e-6f;

// The boss scripts in BossKind order.
constexpr const char* BOSS_SCRIPTS[BOSS_OTHER] = {
    "Boss_Tank.bsf",          "Boss_Tank_Bomb.bsf",      "Boss_Helicopter.bsf",    "Boss_Jumper.bsf",
    "Boss_Jumper_Bomb.bsf",   "Boss_Chicago_Saucer.bsf", "Boss_Chicago_Whirlwind.bsf", "Boss_NY_Blimp.bsf",
    "Boss_NY_Generator.bsf",  "Boss_Blimp_Ambient.bsf",  "Boss_Saucer_Ambient.bsf",
};

}  // namespace

// calloc gives counts, flags and host slots their empty state. Fields where zero would mean
// something else are set by hand: index 0 is a real object, so "no focus boss" has to be -1.
AiManager* ai_create(const AiHostOps* ops) {
  AiManager* m = (AiManager*)std::calloc(1, sizeof(AiManager));
  if (!m) return nullptr;
  if (ops) m->ops = *ops;
  m->focus_boss = -1;
  m->play_min_x = -AI_PLAY_HALF_WIDTH;
  m->play_max_x = AI_PLAY_HALF_WIDTH;
  return m;
}

// Frees the manager block alone. The monster and building arrays are borrowed, and kept effects
// are not stopped here; ai_reset does that.
void ai_destroy(AiManager* m) { std::free(m); }

// Objects are removed before the counts are cleared because ai_remove_object reads spawner_count
// to release a spawner's claim. The removal events stay queued for the host, and serial_counter
// runs on so that serials stay unique across a reset.
void ai_reset(AiManager* m) {
  if (!m) return;
  for (int i = 0; i < m->object_count; i++)
    if (m->objects[i].live) ai_remove_object(m, &m->objects[i]);
  m->object_count = 0;
  m->spawner_count = 0;
  m->spawning = 0;
  m->trigger_count = 0;
  m->hit_target_count = 0;
  m->boss_defeated = 0;
  m->focus_boss = -1;
}

// The index and both events are taken while the record still describes a live object. Once live is
// 0 a second call returns at once, so the events and the spawner's count are not repeated.
void ai_remove_object(AiManager* m, AiObject* o) {
  if (!m || !o || !o->live) return;
  const int index = ai_object_index(m, o);
  for (int k = 0; k < o->effect_count && k < AI_MAX_KEPT_EFFECTS; k++) ai_stop_effect(m, o->effect_ids[k]);
  o->effect_count = 0;
  AiEvent* e = ai_event_push(m, AI_EV_SOUND);
  ai_event_set_actor(m, e, index);
  e->position = o->position;
  e->value = 0;
  e = ai_event_push(m, AI_EV_REMOVED);
  ai_event_set_actor(m, e, index);
  e->name = o->name;
  e->position = o->position;
  o->live = 0;
  if (m->focus_boss == index) m->focus_boss = -1;
  // A spawner makes its next object once the one it made is gone.
  if (o->from_spawner && o->spawner >= 0 && o->spawner < m->spawner_count && m->spawners[o->spawner].spawned > 0)
    m->spawners[o->spawner].spawned--;
}

int ai_object_count(const AiManager* m) { return m ? m->object_count : 0; }

AiObject* ai_get_object(AiManager* m, int i) {
  return m && i >= 0 && i < m->object_count ? &m->objects[i] : nullptr;
}

const AiObject* ai_get_object(const AiManager* m, int i) {
  return m && i >= 0 && i < m->object_count ? &m->objects[i] : nullptr;
}

// Tests the address against the whole array, so a slot at or past object_count still gets its
// index.
int ai_object_index(const AiManager* m, const AiObject* o) {
  if (!m || !o || o < m->objects || o >= m->objects + AI_MAX_OBJECTS) return -1;
  return (int)(o - m->objects);
}

int ai_focus_boss(const AiManager* m) { return m ? m->focus_boss : -1; }

int ai_boss_defeated(const AiManager* m) { return m ? m->boss_defeated : 0; }

void ai_set_play_range(AiManager* m, float min_x, float max_x) {
  if (!m) return;
  m->play_min_x = min_x;
  m->play_max_x = max_x;
}

void ai_set_flow_gate(AiManager* m, int flag) {
  if (m) m->flow_gate = flag != 0;
}

void ai_set_spawning(AiManager* m, int flag) {
  if (m) m->spawning = flag != 0;
}

// The loop index is returned as the kind, so a new script must take the same place in BOSS_SCRIPTS
// as in BossKind, ahead of BOSS_OTHER.
int boss_kind_of_script(const char* script) {
  if (!script || !script[0]) return BOSS_OTHER;
  for (int k = 0; k < BOSS_OTHER; k++)
    if (names_equal_nocase(script, BOSS_SCRIPTS[k])) return k;
  return BOSS_OTHER;
}

// The search runs on a copy because ai_find_prop may move the set it is given. The string is then
// read through the holder, the set where the property was found. The ambient craft count as bosses
// here too.
int boss_is_boss_object(PropertySet template_set) {
  Property p;
  PropertySet set = template_set;
  PropertySet holder{};
  if (!ai_find_prop(&set, "ScriptName", &p, &holder) || (p.type & 0xFF) != PROP_STRING) return 0;
  return boss_kind_of_script(props_value_string(holder, p)) != BOSS_OTHER;
}

void ai_push_hit_request(AiManager* m, int trigger, int monster, Vec3 point) {
  if (!m || trigger < 0 || trigger >= m->trigger_count || m->hit_request_count >= AI_MAX_HIT_REQUESTS) return;
  m->hit_requests[m->hit_request_count++] = AiHitRequest{trigger, monster, point};
}

void ai_register_bodies(AiManager* m, CollisionWorld* world) {
  if (!m || !world) return;
  for (int i = 0; i < m->object_count; i++) {
    const AiObject* o = &m->objects[i];
    if (!o->live || o->setup_pending) continue;
    BodyPose pose;
    pose_from_mat4(&pose, &o->world);
    // Object 3 and trigger 3 share one collider id; only the last argument, 0 for a body and 1 for
    // a trigger box, tells them apart.
    collworld_add_body(world, &o->volume, &pose, o->collision_flags | COLL_BODY, collider_id(COLLIDER_AI, i), 0);
  }
  for (int i = 0; i < m->trigger_count; i++) {
    const VolumeTrigger* t = &m->triggers[i];
    if (t->active != 1) continue;
    BoundingVolume box;
    // The box is built about its own origin and the pose moves it to the centre. With yaw 0 it
    // stays aligned to the world axes.
    const Vec3 lo = vec3_scale(t->extents, -1.0f);
    coll_make_box(&box, &lo, &t->extents);
    BodyPose pose;
    pose_from_yaw(&pose, 0.0f, &t->center);
    const uint32_t mask = TRIGGER_MASK | (t->do_pushout == 1 ? PushOutMonsters : 0u);
    collworld_add_body(world, &box, &pose, mask, collider_id(COLLIDER_AI, i), 1);
  }
}

// Rewrites all sixteen elements, so nothing carries over from the last pose and extra_yaw does not
// build up from call to call.
void ai_update_pose(AiObject* o) {
  float* w = o->world.m;
  if (o->orient_source == AI_ORIENT_ROWS) {
    for (int c = 0; c < 3; c++) {
      w[4 * c] = o->orient_rows[c].x;
      w[4 * c + 1] = o->orient_rows[c].y;
      w[4 * c + 2] = o->orient_rows[c].z;
    }
  } else if (o->orient_source == AI_ORIENT_PATH) {
    // Right is the horizontal perpendicular of the path direction: d = (0,1,0) gives right (1,0,0)
    // and up (0,0,1). A vertical direction has no such perpendicular, so the x axis stands in.
    // path_dir is used as it is, so it must have unit length or the matrix will scale.
    const Vec3 d = o->path_dir;
    Vec3 r = vec3(d.y, -d.x, 0.0f);
    float l = vec3_length(r);
    if (l < TINY_LENGTH) {
      r = vec3(1.0f, 0.0f, 0.0f);
    } else {
      r = vec3_scale(r, 1.0f / l);
      if (vec3_length(r) < TINY_LENGTH) r = vec3(1.0f, 0.0f, 0.0f);
    }
    const Vec3 up = vec3_cross(r, d);
    const Vec3 axes[3] = {r, d, up};
    for (int c = 0; c < 3; c++) {
      w[4 * c] = axes[c].x;
      w[4 * c + 1] = axes[c].y;
      w[4 * c + 2] = axes[c].z;
    }
  } else {
    rot_from_euler(o->angles.x, o->angles.y, o->angles.z, &o->world);
  }
  // Turns right and forward within their own plane and leaves up alone. At a quarter turn right
  // becomes the old forward, and forward the old right negated.
  if (o->extra_yaw != 0.0f) {
    const float c = std::cos(o->extra_yaw), s = std::sin(o->extra_yaw);
    for (int r = 0; r < 3; r++) {
      const float right = w[r], forward = w[4 + r];
      w[r] = c * right + s * forward;
      w[4 + r] = c * forward - s * right;
    }
  }
  w[3] = w[7] = w[11] = 0.0f;
  w[12] = o->position.x;
  w[13] = o->position.y;
  w[14] = o->position.z;
  w[15] = 1.0f;
}

// A dead slot below the count still answers 0, with mode and active at 0, so the caller has to
// test those and not just the result.
int ai_attach_object(const AiManager* m, int index, AttachObject* out) {
  if (!m || index < 0 || index >= m->object_count) return -1;
  const AiObject* o = &m->objects[index];
  out->mode = o->live;
  out->active = o->live;
  out->name = o->name;
  out->model = o->shape_name;
  out->clip = o->clip_name;
  out->set = o->template_set;
  out->matrix = o->world;
  out->anim_time = o->anim_time;
  out->anim_duration = o->anim_length;
  out->scale = o->render_scale;
  out->hold = o->animated;  // the model's own animation runs only for an animated object
  out->turret_count = 0;
  for (int k = 0; k < o->weapon_count && k < AI_MAX_WEAPONS && out->turret_count < ATTACH_MAX_TURRETS; k++) {
    const TurretRecord* t = &o->weapons[k].turret;
    // Weapons without a control node are passed over and the list stays packed, so turret and
    // weapon indices can differ: nodes on weapons 0 and 2 fill turrets 0 and 1.
    if (!t->limits.rotation_control_node && !t->limits.elevation_control_node) continue;
    out->turrets[out->turret_count++] = InstanceTurret{t->limits.rotation_control_node, t->current_yaw,
                                                       t->limits.elevation_control_node, t->current_pitch};
  }
  return 0;
}
