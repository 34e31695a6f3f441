/*
 * Answers a hit on a building with a sound, a swarm or an effect, each behind its own gate kept in
 * the Building, so a run of hits does not set them off every time.
 */
#include "building/building_reactions.h"

#include <cstdio>

#include "audio/voices.h"
#include "building/building.h"
#include "common/trace.h"
#include "street/people.h"
#include "world/world.h"
#include "world/world_files.h"

void building_react_alarm(World* world, Building* b, float strength) {
  if (!world || !b) return;
  WorldScene* scene = &world->scene;
  const int index = building_index(scene, b);
  const float clock = world->world_time;
  const float at[3] = {b->world.m[12], b->world.m[13], b->world.m[14]};
  // With a duration of 5, an alarm begun at 100 restarts only on a hit after 105, and not at all
  // if it plays once.
  if (b->alarm_sound &&
      (!b->alarm_played || (clock - b->alarm_timer > b->alarm_duration && !b->alarm_play_once))) {
    if (b->alarm_handle != 0) snd_stop(b->alarm_handle);
    b->alarm_handle = snd_play_at(b->alarm_sound, at, 0.0f, 1, 1.0f);
    // Noted even when the voice was refused (handle 0), so a refused alarm waits out its duration
    // too.
    b->alarm_timer = clock;
    b->alarm_played = 1;
    if (trace_on(TRACE_ALL))
      std::printf("  building %d alarm %s%s\n", index, b->alarm_sound, b->alarm_handle ? "" : " (refused)");
  }
  if (strength < BUILDING_REACT_STRENGTH) return;
  if (b->school && clock >= b->school_next_time) {
    // Moved on before the lookup, so a school whose swarm is not found still waits.
    b->school_next_time = clock + BUILDING_SCHOOL_PAUSE;
    PropertySet swarm{};
    if (b->swarm && world->files) world_files_find_set(&swarm, world->files, b->swarm);
    const bool placed = swarm.offset && scene->people;
    if (placed) people_add_bell(scene->people, swarm, at);
    if (trace_on(TRACE_ALL))
      std::printf("  building %d school: swarm %s at %.1f %.1f %.1f%s\n", index, b->swarm ? b->swarm : "-", at[0], at[1],
                  at[2], placed ? "" : " (none)");
  }
  if (b->chicken_restaurant && !b->chickens_released) {
    b->chickens_released = 1;
    // Only x comes from the building; the run starts at a fixed y and at ground height, heading
    // along +y.
    const float run[3] = {at[0], -10.0f, 0.0f}, direction[3] = {0.0f, 1.0f, 0.0f};
    world_queue_effect(scene, "Chickens_Run", run, direction);
    if (trace_on(TRACE_ALL)) std::printf("  building %d chickens at %.1f %.1f %.1f\n", index, run[0], run[1], run[2]);
  }
}
