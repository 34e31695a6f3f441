// What the rail module's files share: the events an object sends, its lookups placement first,
// its runs and orientation, the chain links and the per-kind think and arrival reactions.
#pragma once
#include "street/rail.h"
#include "common/whole_number.h"

constexpr float RAIL_PI = 3.14159265f;
constexpr float RAIL_HALF_PI = 1.57079633f;

// Whether the object is drawn between its previous and its present matrix, and how far.
bool rail_drawn_between(const Rail* rail, const RailObject* o, float* factor);

// The object's index in its module.
inline int32_t rail_index_of(const Rail* rail, const RailObject* o) { return (int32_t)(o - rail->objects); }

// Lookups placement first: the placement set, then the template set.
const char* rail_text(const RailObject* o, const char* key);
// The number found, or the fallback; for a yes/no switch read as != 0 only.
float rail_number(const RailObject* o, const char* key, float fallback);
// The number found held within [lo, hi], each key within what its use can take; no number is as
// none found, the fallback at the end.
float rail_number(const RailObject* o, const char* key, float fallback, float lo, float hi);
// A yes/no switch found that way (rail_find_flag).
int rail_flag(const RailObject* o, const char* key, int fallback);
// A whole number found, within +-WHOLE_DATA_MAX; no number is as none found.
int32_t rail_whole(const RailObject* o, const char* key, int32_t fallback);
// The template set alone.
const char* rail_template_text(const RailObject* o, const char* key);
int rail_template_flag(const RailObject* o, const char* key, int fallback);
float rail_template_number(const RailObject* o, const char* key, float fallback, float lo, float hi);
int32_t rail_template_whole(const RailObject* o, const char* key, int32_t fallback);
// Gains, damages and points far beyond any real one are held within +-RAIL_GAIN_MAX, so that a
// monster's stay numbers.
constexpr float RAIL_GAIN_MAX = (float)WHOLE_DATA_MAX;
// rail_template_number for the rigid-body reader.
float rail_body_number(const void* o, const char* key, float fallback, float lo, float hi);
// The squared "MonsterResponseDist" of the template, -1 when absent or negative.
float rail_response_sq(const RailObject* o);

// Events. Each starts zeroed with the object's index (or -1) and its position.
VehicleEvent* rail_event(Rail* rail, int kind, const RailObject* o);
// An effect start at `at` along `direction`, following the object when `attach` (else free);
// recorded in the object's effect list when `record`. Its id, or -1 when the name is null or a
// recorded effect finds the object's list full (then nothing starts).
int32_t rail_start_effect(Rail* rail, RailObject* o, const char* name, Vec3 at, Vec3 direction, int attach,
                          int record);
// The same at the object's position along its y axis, following it, not recorded.
int32_t rail_effect_here(Rail* rail, RailObject* o, const char* name);
// A looping sound at the object's position, recorded: its id, or -1 when the name is null or
// the object's list is full (then nothing plays).
int32_t rail_start_sound(Rail* rail, RailObject* o, const char* name);
// Stops a recorded looping sound (only when the id is in the object's list).
void rail_stop_sound(Rail* rail, RailObject* o, int32_t id);
// Stops an effect by id (any id of 0 or more) and drops it from the object's list.
void rail_stop_effect(Rail* rail, RailObject* o, int32_t id);
// The object's shape becomes "DamageShape" (placement first) with a shape event; nothing when it
// has none.
void rail_damage_shape(Rail* rail, RailObject* o);

// Orientation and matrices.
void rail_rebuild_rotation(RailObject* o);
void rail_update_matrix(RailObject* o);
// A straight run from the position to `end`, started at t = 0 with the template's response
// distance.
void rail_start_run(RailObject* o, Vec3 start, Vec3 end, float speed, uint32_t run_flags);
// The path emptied.
void rail_clear_path(RailObject* o);
// The fall: knocked or thrown loose from where the object is.
void rail_start_fall(RailObject* o, Vec3 velocity, Vec3 spin, int spin_given);

// A monster thrown (its velocity), knocked down and hurt by the object: three events.
void rail_knock_monster(Rail* rail, RailObject* car, int32_t monster, Vec3 velocity, float damage);
// The linked object when the link is valid, else null.
RailObject* rail_linked(Rail* rail, RailLink link);
// The nearest monster within `limit` (a strictly nearer one wins); -1 none.
int32_t rail_nearest_monster(const Rail* rail, Vec3 at, float limit, float* distance);
// The last footprint (from the end of the list) whose x and y ranges hold the point, -1 none.
int32_t rail_footprint_at(const Rail* rail, float x, float y);
// 1 when the monster's move name contains the text.
int rail_monster_move_has(const ModuleMonsterView* m, const char* text);

// The kinds' set-up, think and reaction to a motion result.
void rail_setup_kind(Rail* rail, RailObject* o);
// rail_spawn_named with the object standing at the position before its set-up runs, so that
// what the set-up starts on it (a cable car's ambient effect) starts where it stands.
RailObject* rail_spawn_at(Rail* rail, const char* name, Vec3 position);
void rail_think(Rail* rail, RailObject* o);
void rail_arrival(Rail* rail, RailObject* o, int32_t result);
// One fixed step of one object.
void rail_step_object(Rail* rail, RailObject* o);

void rail_elevated_controller_think(Rail* rail, RailObject* o);
void rail_elevated_car_think(Rail* rail, RailObject* o);
void rail_elevated_arrival(Rail* rail, RailObject* o, int32_t result);
void rail_elevated_building_check(Rail* rail, RailObject* o);
void rail_subway_controller_think(Rail* rail, RailObject* o);
void rail_subway_car_think(Rail* rail, RailObject* o);
void rail_cable_controller_think(Rail* rail, RailObject* o);
void rail_cable_car_think(Rail* rail, RailObject* o);
void rail_freighter_think(Rail* rail, RailObject* o);
void rail_freighter_arrival(Rail* rail, RailObject* o, int32_t result);
void rail_train_arrival(Rail* rail, RailObject* o, int32_t result);
