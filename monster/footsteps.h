// A monster's feet: move events plant the foot that is ahead and drag the other with a lift arc
// over the cross-fade, the monster is pulled so that a planted foot stays put, per-foot IK
// targets and weights go to the model's leg IK each time it is posed, and footstep and landing
// effects are chosen by ground or water.
#pragma once
#include <cstdint>

#include "common/pow_memo.h"
#include "data/props.h"
#include "model/foot_ik.h"
#include "model/vec3.h"

struct ModelInstance;
struct MonsterSlot;
struct World;

#define FOOT_FX_NAME_CHARS 64  // 63 characters and the terminating zero
enum FootFxName { FOOTFX_GROUND_STEP = 0, FOOTFX_WATER_STEP, FOOTFX_GROUND_IMPACT, FOOTFX_WATER_IMPACT, FOOTFX_COUNT };

// Effect file names; an empty one means no effect.
struct FootFxNames {
  char names[FOOTFX_COUNT][FOOT_FX_NAME_CHARS];
};

enum : uint32_t {
  FOOT_PLANTED = 0x1,
  FOOT_LIFTING = 0x2,
  FOOT_SMOOTHING = 0x4,   // the smoothed point has been started
  FOOT_BLENDING = 0x10,   // the weight blend has been started
  FOOT_PLANT_NODES = 0x10d0,  // node flags under which feet are planted
};

struct FootRecord {
  float target_weight;
  float weight;
  float lift_height;
  float plant[3];
  float smoothed[3];
  uint32_t flags;  // FOOT_*
};

// The feet's smoothing raises fixed bases to the steps since the last solve, mostly the same
// number: the powers are kept.
enum { FOOT_POWERS = 5 };  // weight and point bases planted and free, the root base

struct FootState {
  FootRecord feet[2];
  int32_t planted;          // the foot planted last, -1 none
  uint32_t node_flags;      // of the current move-graph node
  int32_t drag_disabled;
  float rest_height;        // the right foot's height in the bind pose
  float point_base_planted;
  float weight_base_planted;
  float point_base_free;
  float weight_base_free;
  float root_base;          // "RTWSmoothFactor"
  float drag_scale;         // "FootIKDragHeightScale"
  int32_t chain_length;     // leg bones, 0: no foot IK
  PowMemo powers[FOOT_POWERS];
};

// What the foot operations know of the monster at a move event.
struct FootContext {
  float foot[2][3];         // world positions of foot 0 and foot 1
  float position[3];
  float facing[2];          // (-sin h, cos h)
  float velocity[3];        // velocity plus steer velocity
  float ground;
  int32_t in_water;
  float water_level;
  uint32_t node_flags;
  int32_t mirrored;
  float rest[2][3];         // the feet's bind positions (model space)
  int32_t rest_valid;
};

// What the leg IK solver of one pose hands the feet.
struct FootIkContext {
  float position[3];
  float heading;            // degrees
  float ground;
  int32_t valid[2];
  float pose[2][3];         // the feet as posed, model space
  float rest[2][3];         // the legs' rest places (their chain roots), model space
  float reach[2];
  float fade_left;          // cross-fade time left and total
  float fade_total;
  float steps;              // simulation steps since the last solve
};

// An effect to start: its file name, where, and which foot (2: none).
struct FootFxRequest {
  const char* name;
  float position[3];
  int32_t in_water;
  int32_t foot;
};

// The monster's foot-IK hook: the record the leg IK fills and calls back, with what the
// callback needs to reach the monster.
struct MonsterFootIk {
  FootIkRecord record;
  FootIkHook hook;
  MonsterSlot* slot;
  World* world;
  float time;               // step time since the last solve
};

void footfx_defaults(FootFxNames* names);
int footfx_from_props(FootFxNames* names, PropertySet set);
const char* foot_node_name(int side, int mirrored);
void feet_init(FootState* feet, int drag_disabled);
void feet_configure(FootState* feet, PropertySet set, const ModelInstance* instance);
void feet_set_node_flags(FootState* feet, uint32_t flags);
void foot_release(FootState* feet, int side, int by_mirror);
// The switch that suppresses planting, root pulling and footstep effects (one for all).
void feet_suppress(int on);
int feet_suppressed();
// Forgets the lift limit that the first dragged foot of a run fixes (for tests).
void feet_reset_drag_limit();
int foot_plant(FootState* feet, int blocked, const FootContext* context);
int footstep_fx(const FootFxNames* names, int side, const FootContext* context, FootFxRequest* out);
int landing_fx(const FootFxNames* names, const float point[3], float ground_z, int in_water, float water_z,
               FootFxRequest* out);
// Moves position (x, y) toward keeping the planted foot where it was planted: 1 when moved.
int feet_root_pull(FootState* feet, uint32_t node_flags, const float foot_positions[2][3], float position[3],
                   float heading, float steps);
void feet_ik_update(FootState* feet, const FootIkContext* context, float weights[2], Vec3 targets[2]);

// The monster's foot IK: set-up from its "MiscData" set and its model, and the arming that the
// monster step does every step (the model's pose then calls back once).
void monster_feet_setup(MonsterSlot* slot, World* world, PropertySet misc);
void monster_feet_arm(MonsterSlot* slot, World* world, float dt);
// Starts a footstep or landing effect as the request places it: 1 when it runs. It is the
// monster's own (started persistent: the effect budget never refuses it) and no list follows it,
// so a looping one is refused: stopped at once. Any other ends with the attempt at the latest:
// it is the block's, and the block's end drops it, so that one whose cycle or particles last
// longer than an attempt does not live on through the next.
int monster_foot_effect(World* world, const FootFxRequest* request);
// The monster step's parts: the impact effect of a landing at ground height g, the pull toward
// the planted foot, and both feet let go when the monster is pushed.
void monster_landing_effect(MonsterSlot* slot, World* world, float ground);
void monster_feet_adjust(MonsterSlot* slot, World* world, uint32_t node_flags, float steps);
void monster_feet_release(MonsterSlot* slot);
// Both feet let go and no foot counts as planted, also when the last plant's index is already
// gone (the pull toward the planted foot forgets it while the foot still holds).
void monster_feet_let_go(MonsterSlot* slot);
// What the foot script functions hand the foot code: both feet in the world (their nodes under
// the monster's root; its position when a node is missing), the monster's position, facing and
// velocity, the ground and water under it, its node flags and the feet's bind positions.
void monster_foot_context(MonsterSlot* slot, World* world, FootContext* context);
