// The AI module's property lookups and small shared services: a prefixed lookup that also walks
// dotted paths of set names, readers of numbers, texts, vectors and collision boxes, the start
// of a named animation, the choice of a building near the monsters, the jumper's leap from roof
// to roof, and the trigger boxes that buildings carry.
#pragma once
#include "common/whole_number.h"
#include "data/props.h"
#include "military/ai_objects.h"

// The property `name` of the set, tried bare and then with "Effect|", "Sound|", "Shape|",
// "OTRef|", "Anim|", "Script|". A name starting with "." is a path of references ending in
// the property name; *set becomes the set reached (empty when a piece is missing). 1 when found
// (*out filled, *out_set the set holding it when given), else 0.
int ai_find_prop(PropertySet* set, const char* name, Property* out, PropertySet* out_set);
// The object's instance set first, then its template: a non-empty text, else null.
const char* ai_prop_string(const AiObject* o, const char* name);
// Damage and counts a boss's data gives are held within +-AI_GAIN_MAX where they are read: far
// beyond any real one, yet a sum or count of them stays a number. Its hit points are held where
// blows can use them up (MILITARY_HIT_POINTS_MAX, MILITARY_HITS_MAX).
constexpr float AI_GAIN_MAX = (float)WHOLE_DATA_MAX;

// Times a boss waits, stays away or takes to come (its leaves and returns, a spawn rule's delays,
// its bombs', guns' and whirlwinds' delays) are held within +-AI_SECONDS_MAX where they are read:
// five minutes, far beyond the data's own tens of seconds, so that a boss away or still to come
// is back within a block's play, where blows can beat it (the data's own range is days).
constexpr float AI_SECONDS_MAX = 300.0f;
static_assert(AI_SECONDS_MAX <= DATA_SECONDS_MAX, "a boss's times are held within the data's");
// The jumper's leap runs its keys (whose times are the distances along the arc) at its
// "JumpVelocity": at least JUMPER_MIN_JUMP_VELOCITY, at which a leap across the block ends within
// AI_SECONDS_MAX, and at most DATA_SPEED_MAX.
constexpr float JUMPER_MIN_JUMP_VELOCITY = 1.0f;

// The same two sets: the first integer or float property found, 1 with it in *out, else 0.
int ai_prop_number(const AiObject* o, const char* name, Property* out);
// Its number held within [lo, hi] (the infinities at its ends); NaN and no number give the
// fallback.
float ai_prop_float(const AiObject* o, const char* name, float fallback, float lo, float hi);
// A number whose use takes only [lo, hi] (one side, or less than the family's range): outside it
// (NaN too) and no number give the fallback, the field's own default.
float ai_prop_in_use(const AiObject* o, const char* name, float fallback, float lo, float hi);
// The number truncated toward zero and held within +-WHOLE_DATA_MAX; no number gives the fallback.
int32_t ai_prop_whole(const AiObject* o, const char* name, int32_t fallback);
// A yes/no switch: 1 for any number but 0; NaN and no number give the fallback.
int ai_prop_flag(const AiObject* o, const char* name, int fallback);
// A boss's time in seconds, held within +-AI_SECONDS_MAX; no number gives the fallback.
float ai_prop_seconds(const AiObject* o, const char* name, float fallback);
// A boss's hit points ("HitPoints"), held within +-MILITARY_HIT_POINTS_MAX; no number gives the
// fallback.
float ai_prop_hit_points(const AiObject* o, float fallback);
// A boss's hits ("HitPoints" counted one a blow), truncated and held within +-MILITARY_HITS_MAX;
// no number gives the fallback.
int32_t ai_prop_hits(const AiObject* o, int32_t fallback);
// The jumper's leap speed, "JumpVelocity" (20): held within JUMPER_MIN_JUMP_VELOCITY ..
// DATA_SPEED_MAX; no number, or one that does not carry a leap on (0 or below), is the default.
// Its set-up, its leaps and its flight after the fatal hit all take it from here.
float jumper_jump_velocity(const AiObject* o);
// A reference to a list of at least three numbers: 1 and *out, else 0 (out unchanged).
int ai_prop_vec3(PropertySet set, const char* name, Vec3* out);
// The set's collision box (six numbers of "CollisionBox|CollisionBox" or "CollisionBox"): out,
// or null when there is none.
float* ai_prop_collision_box(PropertySet set, float out[6]);
// Starts the animation of that name ("ActorAnimShape|%s" in the template).
void ai_set_anim(AiManager* m, AiObject* o, const char* name);
// A present building whose centre x lies within the monsters' x range widened by margin + 10,
// searched from a random start in a random direction; -1 when none.
int ai_pick_building(AiManager* m, float margin);
// The index of the last building whose footprint holds (x, y), -1 when none.
int ai_building_under(const AiManager* m, float x, float y);
// floors x 3 + 7.5.
float ai_building_roof(const AiBuildingInfo* b);
// The jumper's leap to a building (or to a random spot without one), and the arc itself.
void jumper_leap_to_building(AiManager* m, AiObject* jumper);
void jumper_leap_arc(AiManager* m, AiObject* o, Vec3 start, Vec3 apex, Vec3 end);
// The trigger box "VolumeTrigger|<name>" of building b: its index, or -1.
int ai_volume_trigger_load(AiManager* m, int building, const char* name);
