/*
 * Builds the AI objects of a level from property sets: placed bosses, respawn rules for bosses,
 * plain hit targets and ambient attack objects. Each way of making an object looks up a template
 * by name and ends in ai_create_object, which claims a slot, fills it from the template and the
 * instance set, and queues a created event. Callers then mark the object as awaiting set-up where
 * it needs one. ai_load_level starts with ai_reset, so other loading and spawning belongs after
 * it.
 */
#include "military/ai_level.h"

#include <cstdio>
#include <cstring>

#include "common/data_flag.h"
#include "common/rng.h"
#include "military/ai_internal.h"
#include "military/ai_props.h"

namespace {

constexpr int ANIM_SET_SIZE = 64;
constexpr float GENERATOR_THINK = 0.33f;
constexpr int GENERATOR_HIT_POINTS = 3;

// A distance of one set through the module's lookup (integers converted), held within
// +-DATA_DISTANCE_MAX; no number gives the fallback.
float set_distance(PropertySet set, const char* name, float fallback) {
  Property p;
  if (!ai_find_prop(&set, name, &p, nullptr)) return fallback;
  return props_value_float_within(p, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX, fallback);
}

// A yes/no switch of one set that way: 1 for any number but 0; NaN and no number give the
// fallback.
int set_flag(PropertySet set, const char* name, int fallback) {
  Property p;
  return ai_find_prop(&set, name, &p, nullptr) ? props_value_flag(p, fallback) : fallback != 0;
}

// A string property of the set (prefixed lookup), empty text included; null when absent.
const char* set_string(PropertySet set, const char* name) {
  Property p;
  PropertySet holder{};
  // The low byte of the type tells the value's kind. The text is read through holder, the set the
  // lookup reports for the property, not through the set passed in.
  if (!ai_find_prop(&set, name, &p, &holder) || (p.type & 0xFF) != PROP_STRING) return nullptr;
  return props_value_string(holder, p);
}

// The same, counting only non-empty text.
const char* set_text(PropertySet set, const char* name) {
  const char* t = set_string(set, name);
  return t && t[0] ? t : nullptr;
}

// The completion call a boss of this template and instance sends when it is beaten: the
// blimp's own, another boss's "CompletionCallback" (the instance's, else the template's); null
// for no boss or no call.
const char* completion_call(PropertySet instance, PropertySet template_set) {
  const int kind = boss_kind_of_script(set_text(template_set, "ScriptName"));
  if (kind == BOSS_OTHER) return nullptr;
  if (kind == BOSS_BLIMP) return AI_BLIMP_COMPLETION_CALL;
  // Empty text counts as absent here, so an instance with a blank CompletionCallback still falls
  // back to the template's.
  const char* call = set_text(instance, "CompletionCallback");
  return call ? call : set_text(template_set, "CompletionCallback");
}

// The slot a new object takes, -1 when all 48 are live.
int choose_slot(AiManager* m) {
  if (m->object_count == 0) {
    m->object_count = 1;
    return 0;
  }
  // Dead slots are reused lowest first before the table grows: live, dead, live gives slot 1 and
  // the count stays 3. Live objects are not moved, so their indices hold.
  for (int i = 0; i < m->object_count; i++)
    if (!m->objects[i].live) return i;
  if (m->object_count >= AI_MAX_OBJECTS) return -1;
  return m->object_count++;
}

// Gathers three sources for the collision volume: the model's bounds, the template's settings and
// the instance's. coll_volume_from_props receives them all together; a null box or a radius of -1
// stands for a setting that is absent.
void build_volume(AiManager* m, AiObject* o) {
  Vec3 centre = vec3(0.0f, 0.0f, 0.0f);
  float radius = 1.0f;
  float model_box[6];
  int have_box = 0;
  Vec3 lo, hi;
  if (o->shape_name && m->ops.model_bounds_box && m->ops.model_bounds_box(m->ops.ctx, o->shape_name, &lo, &hi) == 1) {
    have_box = 1;
    centre = vec3_scale(vec3_add(lo, hi), 0.5f);
    // Half the box diagonal: lo (-1, 0, -1) and hi (1, 4, 1) give centre (0, 2, 0) and a radius of
    // about 2.45. The model's own sphere, where the host offers one, can replace both.
    radius = 0.5f * vec3_length(vec3_sub(hi, lo));
    if (m->ops.model_bounds_sphere) m->ops.model_bounds_sphere(m->ops.ctx, o->shape_name, &centre, &radius);
    const float box[6] = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
    std::memcpy(model_box, box, sizeof box);
  }
  float template_box[6], instance_box[6];
  const float* tbox = ai_prop_collision_box(o->template_set, template_box);
  const float tradius = set_distance(o->template_set, "CollisionRadius", -1.0f);
  const int tauto = set_flag(o->template_set, "AutoCollisionBox", 0);
  const float* ibox = nullptr;
  float iradius = -1.0f;
  int iauto = 0;
  if (o->instance.offset) {
    ibox = ai_prop_collision_box(o->instance, instance_box);
    iradius = set_distance(o->instance, "CollisionRadius", -1.0f);
    iauto = set_flag(o->instance, "AutoCollisionBox", 0);
  }
  coll_volume_from_props(&o->volume, have_box ? &centre : nullptr, radius, tbox, tradius, tauto, ibox, iradius, iauto,
                         have_box ? model_box : nullptr);
}

// Up to four weapons from the template's weapon system, cluster by cluster.
void load_weapons(AiManager* m, AiObject* o) {
  o->weapon_count = 0;
  if (!m->ops.load_weapon) return;
  PropertySet system = props_find_set(o->template_set, "WeaponSystem|WeaponSystem");
  if (!system.offset) system = props_find_set(o->template_set, "WeaponSystem|");
  if (!system.offset) return;
  Property clusters[AI_MAX_WEAPON_CLUSTERS];
  const int nc = (int)props_list_prefix(system, "WeaponCluster|", clusters, AI_MAX_WEAPON_CLUSTERS);
  for (int c = 0; c < nc && o->weapon_count < AI_MAX_WEAPONS; c++) {
    const PropertySet cluster = props_value_set(system, clusters[c]);
    Property weapons[AI_MAX_CLUSTER_WEAPONS];
    const int nw = (int)props_list_prefix(cluster, "Weapon|", weapons, AI_MAX_CLUSTER_WEAPONS);
    for (int k = 0; k < nw && o->weapon_count < AI_MAX_WEAPONS; k++) {
      // The count goes up only after a successful load, so weapons stay packed: if the second of
      // three is refused, the third lands in slot 1.
      Weapon* w = &o->weapons[o->weapon_count];
      std::memset(w, 0, sizeof *w);
      if (!m->ops.load_weapon(m->ops.ctx, w, props_value_set(cluster, weapons[k]))) {
        std::memset(w, 0, sizeof *w);  // a refused weapon takes no slot
        continue;
      }
      // The limits come from the cluster, so each weapon in it gets the same turret limits.
      turret_limits_from_props(&w->turret, cluster);
      w->turret_mounted = 1;
      o->weapon_count++;
    }
  }
}

}  // namespace

PropertySet ai_find_template(const AiManager* m, const char* name) {
  PropertySet out{};
  if (!m || !m->ops.find_set_in_file || !name) return out;
  // The result is read through the returned pointer, so the host's function must return a valid
  // one even when it finds nothing. Callers take offset 0 as not found.
  return *m->ops.find_set_in_file(&out, m->ops.ctx, AI_TEMPLATE_FILE, name);
}

int ai_completion_call_possible(const AiManager* m, const char* text) {
  if (!m || !text) return 0;
  for (int i = 0; i < m->object_count; i++) {
    const AiObject* o = &m->objects[i];
    // The object's kind was told from its template when it was made: one that is no boss sends
    // no call, and asking every step again cost a name lookup per object.
    if (!o->live || o->kind == BOSS_OTHER) continue;
    const char* call = completion_call(o->instance, o->template_set);
    // A substring match: the text "Beaten" fits a call named "onBossBeaten".
    if (call && std::strstr(call, text)) return 1;
  }
  for (int s = 0; s < m->spawner_count; s++) {
    const BossSpawner* sp = &m->spawners[s];
    if (sp->max_occurances == 0 || !sp->name) continue;
    const char* call = completion_call(sp->set, ai_find_template(m, sp->name));
    if (call && std::strstr(call, text)) return 1;
  }
  return 0;
}

AiObject* ai_create_object(AiManager* m, const char* name, PropertySet template_set, PropertySet instance,
                           const Vec3* location) {
  if (!m) return nullptr;
  const int slot = choose_slot(m);
  if (slot < 0) return nullptr;
  AiObject* o = &m->objects[slot];
  // Wipes what the slot's last object left behind. Zero is a valid index, so parent, spawner and
  // target_monster need their -1 set after this.
  std::memset(o, 0, sizeof *o);
  o->name = name;
  o->template_set = template_set;
  o->instance = instance;
  o->live = 1;
  o->serial = ++m->serial_counter;
  o->parent = -1;
  o->kind = boss_kind_of_script(set_text(template_set, "ScriptName"));
  o->shape_name = set_text(template_set, "Shape");
  if (!o->shape_name) o->shape_name = set_string(template_set, "ShapeName");
  o->render_scale = props_find_distance(template_set, "RenderScale", 1.0f);
  o->health_fraction = 1.0f;
  if (location) o->position = *location;
  o->spawner = -1;
  o->think_interval = 0.25f;
  o->armed = 1;
  o->target_monster = -1;
  sway_init_from_props(&o->sway, template_set, instance);
  build_volume(m, o);
  const char* anim = set_text(template_set, "DefaultAnim");
  if (anim) {
    char set_name[ANIM_SET_SIZE];
    std::snprintf(set_name, sizeof set_name, "ActorAnimShape|%s", anim);
    // The animation starts only if the template has a matching set: DefaultAnim "idle" needs
    // "ActorAnimShape|idle". The buffer leaves room for 48 characters after the prefix, and a
    // longer name is cut for this check.
    if (props_find_set(template_set, set_name).offset) ai_set_anim(m, o, anim);
  }
  load_weapons(m, o);
  ai_update_pose(o);
  // Queued before control returns, so events the caller adds for this object, such as a
  // generator's attached effect, come after its creation.
  AiEvent* e = ai_event_push(m, AI_EV_CREATED);
  ai_event_set_actor(m, e, slot);
  e->name = o->name;
  e->position = o->position;
  return o;
}

int ai_spawn_object(AiManager* m, const char* name, PropertySet instance, const Vec3* location) {
  if (!m || !m->ops.find_set_in_file || !name) return -1;
  const PropertySet t = ai_find_template(m, name);
  if (!t.offset) return -1;
  AiObject* o = ai_create_object(m, name, t, instance, location);
  if (!o) return -1;
  o->setup_pending = 1;
  return ai_object_index(m, o);
}

AiObject* ai_spawn_by_name(AiManager* m, const char* name, const Vec3* location) {
  if (!m || !m->ops.find_set_in_file || !name) return nullptr;
  const PropertySet t = ai_find_template(m, name);
  if (!t.offset) return nullptr;
  // The empty instance has offset 0 but keeps the template's data pointer. Unlike in
  // ai_spawn_object, setup_pending stays 0 here, so a caller that wants the set-up step has to set
  // it.
  return ai_create_object(m, name, t, PropertySet{t.data, 0}, location);
}

int ai_load_level(AiManager* m, PropertySet block) {
  if (!m) return 0;
  // Spawners, hit targets and objects are only added below, so the old level must be cleared
  // first.
  ai_reset(m);

  // The AIDef respawn rules: one random draw per rule kept.
  const PropertySet aidef = props_find_set(block, "AIDef");
  if (aidef.offset) {
    Property entries[AI_MAX_AIDEF_ENTRIES];
    const int n = (int)props_list_prefix(aidef, "AIInstance", entries, AI_MAX_AIDEF_ENTRIES);
    for (int i = 0; i < n && m->spawner_count < AI_MAX_SPAWNERS; i++) {
      const PropertySet set = props_value_set(aidef, entries[i]);
      const char* name = set_text(set, "Name");
      if (!name) continue;
      if (!boss_is_boss_object(ai_find_template(m, name))) continue;
      BossSpawner* s = &m->spawners[m->spawner_count++];
      *s = BossSpawner{};
      s->set = set;
      s->name = name;
      s->min_delay = props_find_float_within(set, "MinDelay", 10.0f, -AI_SECONDS_MAX, AI_SECONDS_MAX);
      s->respawn_delay = props_find_float_within(set, "RespawnDelay", 10.0f, -AI_SECONDS_MAX, AI_SECONDS_MAX);
      s->offset_delay = props_find_float_within(set, "OffsetDelay", 5.0f, -AI_SECONDS_MAX, AI_SECONDS_MAX);
      s->max_occurances = props_find_whole(set, "MaxOccurances", 9999);
      s->spawned = 0;
      // With the default delays, a draw of 0.5 gives a countdown of 0.5 * 5 + 10 = 12.5.
      s->countdown = rng_next_float() * s->offset_delay + s->min_delay;
    }
  }

  // The placed objects: bosses wait for their set-up, plain objects with a HitRadius become
  // hit targets.
  Property entries[AI_MAX_OBJECT_INSTANCES];
  PropertySet holder{};
  const int n = (int)props_find_all(block, "ObjectInstance|", &holder, entries, AI_MAX_OBJECT_INSTANCES);
  for (int i = 0; i < n; i++) {
    const PropertySet set = props_value_set(holder, entries[i]);
    const char* name = props_find_string(set, "Name");
    if (!name || !m->ops.find_set_in_file) continue;
    const PropertySet t = ai_find_template(m, name);
    if (!t.offset) continue;
    Vec3 at = vec3(0.0f, 0.0f, 0.0f);
    ai_prop_vec3(set, "Location", &at);
    if (boss_is_boss_object(t)) {
      AiObject* o = ai_create_object(m, name, t, set, &at);
      if (!o) continue;
      if (o->kind == BOSS_GENERATOR) {
        o->collision_flags |= OnlyHitWithEffNodes;
        // The counter belongs to the host and is raised after use, so generators are numbered in
        // the order they are placed; without a counter each gets 0.
        o->generator_index = m->ops.generator_counter ? (*m->ops.generator_counter)++ : 0;
        o->generator_hit_points = GENERATOR_HIT_POINTS;
        o->generator_damage_effect_id = -1;
        o->think_interval = GENERATOR_THINK;
        // Keep is 0: the id is held in its own field, not in the object's kept list. A null effect
        // name gives -1.
        o->generator_effect_id = ai_object_effect(m, o, ai_prop_string(o, "AttachEffect"), 0);
      }
      o->setup_pending = 1;
    } else if (m->hit_target_count < AI_MAX_HIT_TARGETS) {
      Property radius;
      // Only the presence of HitRadius is checked; the target keeps the template set, from which
      // the value can be read later.
      if (props_find(t, "HitRadius", &radius)) m->hit_targets[m->hit_target_count++] = AiHitTarget{name, at, t, 0};
    }
  }
  return m->spawner_count;
}

int ai_load_attack_objects(AiManager* m, PropertySet block, float y_offset, int which) {
  if (!m) return 0;
  Property entries[AI_MAX_ATTACK_INSTANCES];
  PropertySet holder{};
  const int n = (int)props_find_all(block, "AttackObjectInstance|", &holder, entries, AI_MAX_ATTACK_INSTANCES);
  const char* flag = which == 1 ? "LoadWhenWaiting" : "LoadWhenDistant";
  int made = 0;
  for (int i = 0; i < n; i++) {
    const PropertySet set = props_value_set(holder, entries[i]);
    if (!props_find_flag(set, flag, 0)) continue;
    const char* name = props_find_string(set, "Name");
    const PropertySet t = ai_find_template(m, name);
    const int kind = boss_kind_of_script(set_text(t, "ScriptName"));
    // Other attack objects in the block are skipped even when flagged.
    if (kind != BOSS_BLIMP_AMBIENT && kind != BOSS_SAUCER_AMBIENT) continue;
    Vec3 at = vec3(0.0f, 0.0f, 0.0f);
    ai_prop_vec3(set, "Location", &at);
    // Shifts the placed height: a Location y of 20 with an offset of -50 gives -30.
    at.y += y_offset;
    AiObject* o = ai_create_object(m, name, t, set, &at);
    if (!o) continue;
    o->setup_pending = 1;
    made++;
  }
  return made;
}
