#include "military/spawners.h"

#include <strings.h>

#include "common/rng.h"
#include "military/unit_setup.h"
#include "military/units.h"

namespace {

bool same_name(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

}  // namespace

void units_spawners_step(Units* units, float s) {
  if (!units->spawning) return;
  for (int i = 0; i < units->spawner_count; i++) {
    AiSpawner* sp = &units->spawners[i];
    if (sp->live != 0 || sp->remaining == 0) continue;
    sp->countdown -= s;
    if (!sp->armed || sp->countdown > 0.0f) continue;
    // The counts change before the unit is made: a name that is not found, or a full unit pool,
    // spends the occurrence and leaves the spawner waiting on a live unit of its name.
    sp->countdown = sp->respawn_delay + rng_next_float() * sp->offset_delay;
    sp->live += 1;
    if (sp->remaining > 0) sp->remaining -= 1;  // a negative count never runs out
    if (!units->ops.find_set_in_file) continue;
    PropertySet type{};
    units->ops.find_set_in_file(&type, units->ops.ctx, "Objects1_Props", sp->name);
    const int index = type.offset ? unit_create(units, sp->name, type, sp->instance_set) : -1;
    if (index < 0) continue;
    units->units[index].spawner = i;
    unit_read_type_props(units, &units->units[index]);
  }
}

void units_spawner_release(Units* units, const MilitaryUnit* unit) {
  for (int i = 0; i < units->spawner_count; i++)
    if (same_name(units->spawners[i].name, unit->name)) units->spawners[i].live -= 1;
}

void units_spawners_arm(Units* units, const char* name, int armed) {
  for (int i = 0; i < units->spawner_count; i++)
    if (same_name(units->spawners[i].name, name)) units->spawners[i].armed = armed;
}
