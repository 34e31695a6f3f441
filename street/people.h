// The people of a block: walkers, runners, window people, crowds, bands and guards, and the
// grab, hold, throw and eat operations that monsters use on them.
#pragma once

struct AttachObject;

struct People;

// Answers the length of a clip found by name, else by a skeleton's bind clip; 0 when none.
typedef float (*PeopleClipLengthFn)(void* user, const char* clip_name, const char* skeleton_name);

// The module for a block; null when it cannot be made.
People* people_new(PeopleClipLengthFn clip_length, void* user);
void people_free(People* module);
// What the animation pass reads of object `index` (a person): 0 with *out filled, -1 past
// the module's last object.
int people_attach_object(const People* module, int index, AttachObject* out);
