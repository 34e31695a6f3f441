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
// Speeds a boss moves at from its data (a helicopter's "Velocity", a boss tank's "MaxVelocity" and
// the speed its "Acceleration" gains in a second, the jumper's "JumpVelocity") are in use within
// AI_MIN_SPEED .. DATA_SPEED_MAX; a value outside, on either side, reads as the key's default. At
// the slowest, AI_LONGEST_FLIGHT units (far more than a leap from the farthest place a jumper
// starts, or a hit helicopter's flight away) take AI_SECONDS_MAX, and a tank comes in from its
// entry 100 units out within seconds; at none or below, a path never ended, a hit helicopter
// spun for good and took no more blows, and a tank never came in or drove away for good.
constexpr float AI_LONGEST_FLIGHT = 1500.0f;
constexpr float AI_MIN_SPEED = AI_LONGEST_FLIGHT / AI_SECONDS_MAX;
// The jumper's leap runs its keys (whose times are the distances along the arc) at its
// "JumpVelocity", in use from JUMPER_MIN_JUMP_VELOCITY.
constexpr float JUMPER_MIN_JUMP_VELOCITY = AI_MIN_SPEED;
// The jumper starts from its "Location" when each coordinate lies within +-JUMPER_REACH of the
// block's middle (as far out as any boss starts: the ambient craft's passes and the helicopter's
// default path begin 150 out); a coordinate beyond reads as its default's, so that its first leap
// ends within a block's play (from 5e4 units out it took over half an hour).
constexpr float JUMPER_REACH = 150.0f;

// The same two sets: the first integer or float property found, 1 with it in *out, else 0.
int ai_prop_number(const AiObject* o, const char* name, Property* out);
// Its number held within [lo, hi] (the infinities at its ends); NaN and no number give the
// fallback.
float ai_prop_float(const AiObject* o, const char* name, float fallback, float lo, float hi);
// The number truncated toward zero and held within +-WHOLE_DATA_MAX; no number gives the fallback.
int32_t ai_prop_whole(const AiObject* o, const char* name, int32_t fallback);
// A yes/no switch: 1 for any number but 0; NaN and no number give the fallback.
int ai_prop_flag(const AiObject* o, const char* name, int fallback);
// A boss's time in seconds, held within +-AI_SECONDS_MAX; no number gives the fallback.
float ai_prop_seconds(const AiObject* o, const char* name, float fallback);
// A boss's hit points ("HitPoints"), held within +-MILITARY_HIT_POINTS_MAX; no number gives the
// fallback.
float ai_prop_hit_points(const AiObject* o, float fallback);
// A number whose use takes only [lo, hi] (one side, or less than the family's range), from the
// same two sets, the first holding a number deciding: within the range as it is; outside it, NaN
// included, or with no number, def (the key's default).
float ai_prop_float_in_use(const AiObject* o, const char* name, float def, float lo, float hi);
// A boss's hits ("HitPoints" counted one a blow), truncated: in use within 1 .. MILITARY_HITS_MAX,
// so that blows beat it within a block's play; outside (below one hit it took no blow at all),
// NaN included, or with no number, the fallback.
int32_t ai_prop_hits(const AiObject* o, int32_t fallback);
// The same "HitPoints" as the share its hits left are of (the health bar): in use within the same
// range, else the fallback.
float ai_prop_hits_share(const AiObject* o, float fallback);
// The jumper's leap speed, "JumpVelocity" (20): in use within JUMPER_MIN_JUMP_VELOCITY ..
// DATA_SPEED_MAX, else the default. Its set-up, its leaps and its flight after the fatal hit all
// take it from here.
float jumper_jump_velocity(const AiObject* o);
// A reference to a list of at least three numbers: 1 and *out, else 0 (out unchanged).
int ai_prop_vec3(PropertySet set, const char* name, Vec3* out);
// The same for a place whose use takes each coordinate within +-reach: 1 and *out, each
// coordinate outside (NaN included) reading as def's; else 0 (out unchanged).
int ai_prop_place_in_use(PropertySet set, const char* name, float reach, Vec3 def, Vec3* out);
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
