// The units a block definition places: its stationary attack objects ("AttackObjectInstance|")
// and its respawning spawners ("AIDef" with "AIInstance" entries).
#include <cstring>
#include <strings.h>

#include "common/rng.h"
#include "common/whole_number.h"
#include "military/unit_setup.h"
#include "military/units.h"
#include "world/placed_objects.h"

namespace {

constexpr int ATTACK_OBJECTS_READ = 256;
constexpr int AI_INSTANCES_READ = 64;
constexpr float DEG_TO_RAD = 3.14159265f / 180.0f;

// The set starts out empty and stays so for a null name or when no lookup function is installed,
// so callers test its offset before relying on it.
PropertySet objects_entry(Units* units, const char* name) {
  PropertySet set{};
  if (name && units->ops.find_set_in_file) units->ops.find_set_in_file(&set, units->ops.ctx, "Objects1_Props", name);
  return set;
}

void place_attack_objects(Units* units, PropertySet level) {
  if (!units->ops.find_set_in_file) return;
  // The buffer is static and every call overwrites it, so two calls must not overlap.
  static Property rows[ATTACK_OBJECTS_READ];
  PropertySet owner{};
  const uint32_t n = props_find_all(level, "AttackObjectInstance|", &owner, rows, ATTACK_OBJECTS_READ);
  for (uint32_t i = 0; i < n; i++) {
    const PropertySet instance = props_value_set(owner, rows[i]);
    if (!instance.offset) continue;
    const char* name = units_find_prop(instance, "Name");
    const PropertySet type = objects_entry(units, name);
    if (!type.offset || unit_kind_of(type) != UNIT_STATIONARY_ATTACK_OBJECT) continue;
    Property p;
    // Only the presence of the property counts, in either set: an instance that gives it the value
    // 0 is still skipped.
    if (props_find(instance, "NoLoadOnActiveBlock", &p) || props_find(type, "NoLoadOnActiveBlock", &p)) continue;
    // The type's flag serves as the fallback for the instance's, so the instance has the last
    // word: 0 there places the unit even if the type says 1.
    if (props_find_flag(instance, "SpawnDelay", props_find_flag(type, "SpawnDelay", 0))) continue;
    const int index = unit_create(units, name, type, instance);
    if (index < 0) continue;
    MilitaryUnit* u = &units->units[index];
    float at[3];
    world_object_location(instance, at);
    u->position = vec3(at[0], at[1], at[2]);
    // The data gives degrees, and the limits apply before the conversion: 90 becomes about 1.5708
    // radians, and a missing rotation becomes 0.
    u->heading = props_find_float_within(instance, "ZRotation", 0.0f, -DATA_ANGLE_MAX, DATA_ANGLE_MAX) * DEG_TO_RAD;
    unit_read_type_props(units, u);
  }
}

// A unit whose "ScriptName" belongs to the bosses' module: a "Boss_" script or the freighter.
bool owned_by_bosses(Units* units, const char* name) {
  // A name with no entry gives an empty set, hence no script and false, so such a unit still gets
  // a spawner.
  const PropertySet type = objects_entry(units, name);
  const char* script = units_find_prop(type, "ScriptName");
  return script && (std::strncmp(script, "Boss_", 5) == 0 || strcasecmp(script, "freighter.bsf") == 0);
}

}  // namespace

// The result counts spawners only. Attack objects are placed before the "AIDef" check, so a return
// of 0 can still leave new units behind.
int units_place_from_level(Units* units, PropertySet level) {
  if (!units) return 0;
  units->spawner_count = 0;
  units->spawning = 0;
  place_attack_objects(units, level);
  const PropertySet def = props_find_set(level, "AIDef");
  if (!def.offset) return 0;
  Property entries[AI_INSTANCES_READ];
  const uint32_t n = props_list_prefix(def, "AIInstance", entries, AI_INSTANCES_READ);
  // The limit is on filled slots, not entries read: if the second of three entries has no name,
  // the other two take slots 0 and 1.
  for (uint32_t i = 0; i < n && units->spawner_count < UNITS_MAX_SPAWNERS; i++) {
    const PropertySet instance = props_value_set(def, entries[i]);
    const char* name = units_find_prop(instance, "Name");
    if (!name || owned_by_bosses(units, name)) continue;
    AiSpawner* s = &units->spawners[units->spawner_count];
    std::memset(s, 0, sizeof *s);
    s->instance_set = instance;
    // The spawner holds a pointer to the name, so that text must outlive it.
    s->name = name;
    s->min_delay = props_find_seconds(instance, "MinDelay", 10.0f);
    s->respawn_delay = props_find_seconds(instance, "RespawnDelay", 10.0f);
    s->offset_delay = props_find_seconds(instance, "OffsetDelay", 5.0f);
    s->remaining = props_find_whole(instance, "MaxOccurances", 9999);
    // The first wait leaves the respawn delay out: with the defaults 10 and 5, a draw of 0.5 gives
    // 12.5 seconds.
    s->countdown = s->min_delay + rng_next_float() * s->offset_delay;
    s->armed = 1;
    units->spawner_count++;
  }
  return units->spawner_count;
}
