// Sounds that follow world objects: played on an object, moved with it each step and stopped or
// left where it was when the object goes. Where an object is comes from the running game's
// locator, the one place that knows every module's objects.
#pragma once
#include <cstdint>

#include "model/vec3.h"

struct World;

// WorldObjectKind: what kind of world object a sound follows.
enum WorldObjectKind {
  WOBJ_UNIT = 0,
  WOBJ_PERSON = 1,
  WOBJ_VEHICLE = 2,
  WOBJ_STREET = 3,
  WOBJ_PARADE = 4,
  WOBJ_EDIBLE = 5,
  WOBJ_MONSTER = 6,
  WOBJ_PROP_SLOT = 7,  // a band, hut or bell slot of the people module
};

#define WORLD_MAX_OBJECT_SOUNDS 128
#define WORLD_SOUNDS_PER_OBJECT 16

struct ObjectSound {
  int32_t kind;        // WorldObjectKind
  int32_t index;       // the object's index in its module
  int32_t sub_id;      // a unit's or a vehicle's serial id, a prop slot's id, else 0
  int32_t sound;       // SoundHandle
  int32_t keep;        // 1: left playing where it was when the object goes away
  const char* name;    // points into loaded data
};

// Where the running game finds a world object: 1 and its position when object `index` of that
// WorldObjectKind still exists and is the same object (sub_id: a unit's or a vehicle's serial id
// or a prop slot's id, 0 for the others); a unit's, vehicle's or prop slot's current sub id.
struct ObjectLocator {
  int (*position)(void* user, int kind, int index, int sub_id, float out[3]);
  int (*sub_id)(void* user, int kind, int index);
  void* user;
};

struct ObjectSoundList {
  ObjectSound entries[WORLD_MAX_OBJECT_SOUNDS];
  int32_t count;
};

// 1 and the position when the object still exists and is the same object, else 0.
int world_object_position(World* w, int kind, int index, int sub_id, float out[3]);
// Plays the sound at the object and tracks it; at the fallback position, untracked, when the
// object is gone. A full list, or 16 sounds on one object, refuses the sound.
void world_play_sound_on_object(World* w, int kind, int index, const char* name, int keep, const float* fallback);
// The same for the object of that sub id (a unit's or a vehicle's serial named by its event): an
// object whose slot another has taken since counts as gone.
void world_play_sound_on_serial(World* w, int kind, int index, int sub_id, const char* name, int keep,
                                const float* fallback);
// Stops and forgets the sounds of one object (only those of that name, ASCII case ignored,
// when a name is given).
void world_stop_object_sound(World* w, int kind, int index, const char* name);
// The world step's part: each tracked sound moves to its object; a sound that ended is
// forgotten, and one whose object is gone is stopped (unless kept) and forgotten.
void object_sounds_follow(World* w);
// Stops every tracked sound, kept ones too, and empties the list (a block ends).
void object_sounds_stop_all(World* w);
