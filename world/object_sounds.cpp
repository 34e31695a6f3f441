/*
 * Keeps a list that ties playing sounds to world objects by kind, index and sub id. Starting a
 * sound asks the locator for the object's position and adds an entry. The follow step then asks
 * again for each entry, moving the voice or dropping the entry once the sound has ended or the
 * object is gone. Entries are removed by swapping, so their order means nothing.
 */
#include "world/object_sounds.h"

#include <cstdio>

#include "audio/sound_program.h"
#include "audio/voices.h"
#include "common/trace.h"
#include "data/names.h"
#include "world/world.h"

namespace {

// The last entry moves into slot i, so a loop that removes must look at i again before going on.
// The list must not be empty.
void remove_at(ObjectSoundList* list, int i) { list->entries[i] = list->entries[--list->count]; }

int clamp_count(ObjectSoundList* list) {
  if (list->count < 0) list->count = 0;
  if (list->count > WORLD_MAX_OBJECT_SOUNDS) list->count = WORLD_MAX_OBJECT_SOUNDS;
  return list->count;
}

int sub_id_of(World* w, int kind, int index) {
  if (kind != WOBJ_UNIT && kind != WOBJ_VEHICLE && kind != WOBJ_PROP_SLOT) return 0;
  const ObjectLocator* l = &w->object_locator;
  return l->sub_id ? l->sub_id(l->user, kind, index) : 0;
}

}  // namespace

// A monster index is checked against the player count here, before the locator is asked; an
// unknown kind gives 0.
int world_object_position(World* w, int kind, int index, int sub_id, float out[3]) {
  if (!w) return 0;
  if (kind == WOBJ_MONSTER && (index < 0 || index >= w->player_count || index >= WORLD_MAX_PLAYERS)) return 0;
  if (kind < WOBJ_UNIT || kind > WOBJ_PROP_SLOT) return 0;
  const ObjectLocator* l = &w->object_locator;
  return l->position && l->position(l->user, kind, index, sub_id, out) ? 1 : 0;
}

void world_play_sound_on_object(World* w, int kind, int index, const char* name, int keep, const float* fallback) {
  if (!w) return;
  // The sub id is read now, which ties the sound to the object currently in that slot.
  world_play_sound_on_serial(w, kind, index, sub_id_of(w, kind, index), name, keep, fallback);
}

void world_play_sound_on_serial(World* w, int kind, int index, int sub_id, const char* name, int keep,
                                const float* fallback) {
  if (!w || !name || !name[0]) return;
  float at[3];
  if (!world_object_position(w, kind, index, sub_id, at)) {
    // Its object is not there: a one-shot plays once where it was asked for; a looping one is
    // not started, since nothing would follow it to stop it.
    if (snd_sound_loops(name)) {
      if (trace_on(TRACE_ALL)) printf("  sound %s on object %d.%d: no object, not started\n", name, kind, index);
      return;
    }
    snd_play(name, fallback, 1.0f);
    return;
  }
  ObjectSoundList* list = &w->object_sounds;
  const int n = clamp_count(list);
  // Both limits are tested before the voice starts, so a refused sound never plays untracked. With
  // 16 entries on one object, the next is refused.
  if (n >= WORLD_MAX_OBJECT_SOUNDS) return;
  int same = 0;
  for (int i = 0; i < n; i++) {
    const ObjectSound* e = &list->entries[i];
    if (e->kind == kind && e->index == index && e->sub_id == sub_id) same++;
  }
  if (same >= WORLD_SOUNDS_PER_OBJECT) return;
  const SoundHandle h = snd_play_at(name, at, 0.0f, 1, 1.0f);
  // Handle 0 means nothing started, so no entry is made.
  if (h == 0) return;
  list->entries[list->count++] = ObjectSound{kind, index, sub_id, h, keep ? 1 : 0, name};
  if (trace_on(TRACE_ALL)) printf("  sound %s on object %d.%d%s\n", name, kind, index, keep ? " (kept)" : "");
}

void world_stop_object_sound(World* w, int kind, int index, const char* name) {
  if (!w) return;
  ObjectSoundList* list = &w->object_sounds;
  clamp_count(list);
  for (int i = 0; i < list->count;) {
    const ObjectSound* e = &list->entries[i];
    // The sub id is not compared, so sounds of an earlier object in the same slot stop too.
    if (e->kind != kind || e->index != index || (name && !names_equal_nocase(e->name, name))) {
      i++;
      continue;
    }
    if (trace_on(TRACE_ALL)) printf("  sound %s on object %d.%d stopped\n", e->name, e->kind, e->index);
    snd_stop(e->sound);
    remove_at(list, i);
  }
}

void object_sounds_follow(World* w) {
  ObjectSoundList* list = &w->object_sounds;
  clamp_count(list);
  for (int i = 0; i < list->count;) {
    const ObjectSound* e = &list->entries[i];
    if (!snd_is_playing(e->sound)) {
      remove_at(list, i);
      continue;
    }
    float at[3];
    if (world_object_position(w, e->kind, e->index, e->sub_id, at)) {
      snd_set_position(e->sound, at);
      i++;
      continue;
    }
    if (trace_on(TRACE_ALL))
      printf("  sound %s gone with object %d.%d%s\n", e->name, e->kind, e->index,
             e->keep ? " (kept: left where it was)" : "");
    // A kept sound plays on at its last position, but with its entry gone, the stop functions here
    // no longer reach it.
    if (!e->keep) snd_stop(e->sound);
    remove_at(list, i);
  }
}

void object_sounds_stop_all(World* w) {
  ObjectSoundList* list = &w->object_sounds;
  for (int i = 0; i < clamp_count(list); i++) snd_stop(list->entries[i].sound);
  list->count = 0;
}
