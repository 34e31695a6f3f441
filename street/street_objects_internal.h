// What the street-object module's files share: the event queue's producer side, the small
// record helpers and the per-kind steps that one file hands to another.
#pragma once
#include "street/street_objects.h"
#include "common/whole_number.h"

constexpr float STREETOBJ_PI = 3.14159265f;

// The next event of the queue, zero-filled with no object, monster or node; the scratch record
// (lost) when the queue is full.
StreetEvent* streetobj_push_event(StreetObjectManager* m, int kind);

// Within the records in use, alive and not marked dead.
bool streetobj_usable(const StreetObjectManager* m, int index);
inline Vec3 streetobj_position(const StreetObject* o) { return vec3(o->matrix.m[12], o->matrix.m[13], o->matrix.m[14]); }
void streetobj_place(StreetObject* o, Vec3 at);
// The matrix changed: the host draws it again and a touch's kept reach is redone.
inline void streetobj_matrix_changed(StreetObject* o) {
  o->moved = 1;
  o->reach_kept = 0;
}
// The matrix's rotation columns copied into the axes, and back.
void streetobj_axes_from_matrix(StreetObject* o);
void streetobj_axes_to_matrix(StreetObject* o);
// A world direction in the object's own frame.
Vec3 streetobj_own_frame(const StreetObject* o, Vec3 v);
inline void streetobj_mark_dead(StreetObjectManager* m, int index) {
  if (index >= 0 && index < m->count) m->dead[index] = 1;
}
// A text of one set through the prefixed lookup; "", "StringNotFound" and other types are none.
const char* streetobj_set_text(PropertySet set, const char* key);
// The top of the object: its model's maximum z when the host knows its shape, else the box's.
float streetobj_top(const StreetObjectManager* m, const StreetObject* o);
// The footprint index whose x and y ranges hold the point (the last such), -1 none.
int streetobj_footprint_at(const StreetObjectManager* m, float x, float y);
// The nearest monster within STREETOBJ_MONSTER_REACH, -1 none.
int streetobj_nearest_monster(const StreetObjectManager* m, Vec3 at);
// A new object from the set the host finds by that name, standing at the point with the
// identity rotation, on no building and without sway: its index, or -1 (no name, no set).
int streetobj_spawn_named_at(StreetObjectManager* m, const char* set_name, Vec3 at);
// A monster is involved in a blow: an index of 0 or more and a hit record.
inline bool streetobj_has_monster(int monster, const StreetMonsterInfo* info) { return monster >= 0 && info; }
inline Vec3 streetobj_monster_position(const StreetMonsterInfo* info) {
  return vec3(info->position[0], info->position[1], info->position[2]);
}

// Angles the data gives in half turns are held within this many of them (+-DATA_ANGLE_MAX).
constexpr float STREETOBJ_HALF_TURNS_MAX = DATA_ANGLE_MAX / 180.0f;
// Hit points, taken off by a blow's damage or one a blow, are held within +-DATA_COUNT_MAX, so
// that blows use them up within a block's play (a float at 2^30 is not changed by one point).
constexpr float STREETOBJ_POINTS_MAX = (float)DATA_COUNT_MAX;

// Shared events.
void streetobj_award(StreetObjectManager* m, int object, int monster);
// The text becomes the object's model (a kind-3 event); nothing without a text.
void streetobj_show_shape(StreetObjectManager* m, int object, const char* shape);
// A kind-2 sound at the object (on the object, or on the monster when its index is given).
void streetobj_sound(StreetObjectManager* m, int object, const char* name, int keep, int monster);
// A not-attached effect at a point; its id, -1 without a name.
int streetobj_effect_at(StreetObjectManager* m, int object, const char* name, Vec3 at);
// A stop event for the id, which leaves the object's remembered list.
void streetobj_stop_effect(StreetObjectManager* m, int object, int id);
// The billboard's type is this one (ASCII case ignored).
bool streetobj_type_is(const StreetObject* o, const char* type);
// The response distance squared from "MonsterResponseDist": -1 when below 0.
float streetobj_response_dist2(const StreetObject* o);

// The object starts to fly as a rigid body from its matrix with its "Gravity", "Mass",
// "Restitution", "SlidingFriction" and "InertiaSolidity", at the velocity (zero without one).
void streetobj_start_rigid_body(StreetObjectManager* m, StreetObject* o, const Vec3* velocity);

// The per-kind parts that the step and the blows hand on.
void streetobj_think_machine(StreetObjectManager* m, int index, float k);
void streetobj_step_machine(StreetObjectManager* m, int index);
void streetobj_building_fall_machine(StreetObjectManager* m, int index);
void streetobj_blow_machine(StreetObjectManager* m, int index, int monster, const StreetMonsterInfo* info);
void streetobj_step_piece_path(StreetObjectManager* m, int index);
void streetobj_forklift_push(StreetObjectManager* m, int index);
void streetobj_blow_reaction(StreetObjectManager* m, int index, int monster, const StreetMonsterInfo* info, int touch);
