/*
 * Puts people into a loaded block and adds them to the scene's people_count. For actors, the block
 * definition's entry gives the place and heading, while its Name leads to a template set in the
 * city's files that says who is spawned. The crowds come from the runner sets and the pending flag
 * in WorldFiles, so that state is shared between blocks rather than held by the scene.
 */
#include "game/actors.h"

#include <cstdio>
#include <cstring>

#include "audio/voices.h"
#include "common/trace.h"
#include "data/props.h"
#include "street/parade.h"
#include "street/people.h"
#include "world/placed_objects.h"
#include "world/world_files.h"
#include "world/world_scene.h"

void world_spawn_actors(WorldFiles* files, WorldScene* scene) {
  if (!files || !scene || !scene->people) return;
  PropertySet def = scene->block_definition;
  // Static storage keeps the 512 entries off the stack, so the function must not be re-entered.
  static Property list[ACTORS_READ_MAX];
  uint32_t n = props_list_prefix(def, "ActorInstance|", list, ACTORS_READ_MAX);
  for (uint32_t i = 0; i < n; i++) {
    PropertySet actor = props_value_set(def, list[i]);
    if (!actor.offset) continue;
    if (props_find_flag(actor, "SpawnedItem", 0)) continue;  // the people module drops those later
    const char* name = props_find_string(actor, "Name");
    PropertySet tmpl = {};
    if (name) world_files_find_set(&tmpl, files, name);
    if (!tmpl.offset) {
      // An entry without a Name is counted here too, as its template stays empty.
      scene->not_found_count++;
      continue;
    }
    const char* script = props_find_string(tmpl, "Script|ScriptName");
    if (script && parade_is_parade_object(script)) continue;
    float at[3];
    world_object_location(actor, at);
    if (trace_on(TRACE_ALL))
      std::printf("actor %s (%s) at %.1f %.1f %.1f\n", name, script ? script : "-", at[0], at[1], at[2]);
    const float heading = props_find_float_within(actor, "ZRotation", 0.0f, -DATA_ANGLE_MAX, DATA_ANGLE_MAX);
    int person = people_spawn(scene->people, tmpl, at, heading);
    people_set_spawn_props(scene->people, person, actor);
    scene->people_count++;
  }
  people_set_actor_set(scene->people, def);
}

void world_spawn_crowds(WorldFiles* files, WorldScene* scene) {
  if (!files || !scene || !scene->people) return;
  if (!files->crowd_pending || files->runner_count <= 0) return;
  // Checked before the pending flag is cleared, so a block that declines leaves the crowd for a
  // later one.
  if (!props_find_flag(scene->block_definition, "CreateCrowd", 1)) return;
  files->crowd_pending = 0;
  // Caps the count at the limit, so no more than WORLD_FILES_MAX_RUNNERS sets are handed over.
  int count = files->runner_count < WORLD_FILES_MAX_RUNNERS ? files->runner_count : WORLD_FILES_MAX_RUNNERS;
  const float left[3] = {-14.0f, 0.5f, 0.0f}, right[3] = {8.0f, -3.0f, 0.0f};
  scene->people_count += people_create_crowd(scene->people, files->runner_sets, count, left);
  scene->people_count += people_create_crowd(scene->people, files->runner_sets, count, right);
  int slot = snd_track_start(CROWD_SOUND, 1);
  if (slot >= 0) {
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    snd_track_set_position(slot, origin);
  }
}
