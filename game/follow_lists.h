// What the running game's follow lists share. Each list holds the effects (or sounds) started for
// the objects of one module and keeps them on their objects until they are stopped or end. The
// lists have fixed sizes, so nothing may run that no list holds and that would never end:
// - an entry whose effect (or sound) has ended is dropped as the list goes, so ended entries
//   never fill a list against new ones;
// - an effect a list cannot hold (full, or nothing to follow where a stop must find it) runs out
//   by itself when it is a one-shot and is stopped at once when it loops;
// - a looping effect whose object goes stops with it; a one-shot stays where it is until it ends.
#pragma once
#include <cstdint>

#include "audio/voices.h"
#include "render/fx/effect_manager.h"

// Drops every entry whose effect has ended (all of them without a manager), the last entry
// moved into the place; the count left.
template <typename Entry>
int follow_drop_ended_effects(const EffectManager* fx, Entry* entries, int32_t* count) {
  for (int i = 0; i < *count;) {
    if (fx && fx_is_alive(fx, entries[i].handle)) i++;
    else entries[i] = entries[--*count];
  }
  return *count;
}

// Whether one more entry fits: when the list is full its ended entries are dropped first.
template <typename Entry>
bool follow_effect_room(const EffectManager* fx, Entry* entries, int32_t* count, int capacity) {
  return *count < capacity || follow_drop_ended_effects(fx, entries, count) < capacity;
}

// An effect that runs without an entry: a looping one is stopped at once, since nothing could
// stop it later; a one-shot runs out by itself.
inline void follow_refuse_unlisted(EffectManager* fx, EffectHandle h) {
  if (fx && fx_is_looping(fx, h)) fx_kill(fx, h);
}

// Whether an effect just started (h) may take an entry: false for no effect, and for a full list,
// where the effect is left unlisted as follow_refuse_unlisted says.
template <typename Entry>
bool follow_admit_effect(EffectManager* fx, EffectHandle h, Entry* entries, int32_t* count, int capacity) {
  if (h < 0) return false;
  if (follow_effect_room(fx, entries, count, capacity)) return true;
  follow_refuse_unlisted(fx, h);
  return false;
}

// The object an effect followed has gone: a looping effect stops with it (and dies out); a
// one-shot is left to end where it is.
inline void follow_object_gone(EffectManager* fx, EffectHandle h) {
  if (fx && fx_is_looping(fx, h)) fx_stop(fx, h);
}

// Whether one more sound entry fits: when the list is full the entries whose sound no longer
// plays are dropped first. `sound` names the entry's SoundHandle field.
template <typename Entry>
bool follow_sound_room(Entry* entries, int32_t* count, int capacity, SoundHandle Entry::*sound) {
  if (*count < capacity) return true;
  for (int i = 0; i < *count;) {
    if (snd_is_playing(entries[i].*sound)) i++;
    else entries[i] = entries[--*count];
  }
  return *count < capacity;
}
