// Climbing and mounting buildings: where the nearest mountable spot of a building face is and
// whether a spot is free (the can-attach codes), whether a step up, down or sideways along the
// face is possible, the attach state a monster keeps while it hangs on a face or stands on a
// roof, the monster's place and yaw on the face, and the two hands that grip the wall.
//
// A building is its damage grid's box: front at min y, columns 5 wide (column 0 the left
// corner, column N = front column count the right corner), storey k at min z + 6 + 3k. The
// buildings of one block row share the grid's row number.
//
// Codes, one table for all checks:
//   5 at the top, can mantle; 4 sideways step reaching or leaving a corner; 3 sideways step
//   along the face; 2 step up or down possible; 1 spot usable / found; 0 no step asked;
//  -1 bottom of the face; -2 a solid part or placed obstacle in the way; -3 another monster
//   there; -4 not attached; -5 another building in the way (or the next one nearer than 8);
//  -7 no usable face; -8 building invalid, rubble or fallen; -9 above 70 or more than 30 off
//   the reference x.
#pragma once
#include <cstdint>

#include "model/math.h"

struct MonsterSlot;
struct World;
struct WorldScene;

#define CLIMB_MAX_OTHERS 4           // other monsters a mount query looks at
#define CLIMB_COLUMN_WIDTH 5.0f
#define CLIMB_STOREY_HEIGHT 3.0f
#define CLIMB_GROUND_FLOOR 6.0f
#define CLIMB_MAX_HEIGHT 70.0f
#define CLIMB_MAX_SIDEWAYS 30.0f
#define CLIMB_HAND_BLEND 0.2f        // a hand's blend when none is given

enum ClimbCode {
  CLIMB_MANTLE = 5,
  CLIMB_CORNER = 4,
  CLIMB_SIDEWAYS = 3,
  CLIMB_STEP = 2,
  CLIMB_OK = 1,
  CLIMB_NONE = 0,
  CLIMB_BOTTOM = -1,
  CLIMB_BLOCKED = -2,
  CLIMB_OCCUPIED = -3,
  CLIMB_NOT_ATTACHED = -4,
  CLIMB_OTHER_BUILDING = -5,
  CLIMB_NO_FACE = -7,
  CLIMB_BUILDING_GONE = -8,
  CLIMB_OUT_OF_REACH = -9,
};

// Face types of attach_find_mount.
enum ClimbFace {
  CLIMB_FACE_LEFT = 0,
  CLIMB_FACE_RIGHT = 1,
  CLIMB_FACE_FRONT = 2,
  CLIMB_FACE_TOP = 5,
};

// Game actions the validation asks for.
#define CLIMB_ACTION_LET_GO 31
#define CLIMB_ACTION_BUILDING_FELL 73

// A spot on a building face: the candidate of attach_find_mount or the transfer target.
struct AttachSpot {
  int32_t building;
  float point[3];
  int32_t column;
  int32_t storey;
  int32_t valid;
};

struct AttachRecord {
  int32_t building;        // -1 none
  float mount_point[3];
  int32_t column;          // 0..N
  int32_t storey;
  int32_t mounted;         // the monster hangs on the face
  int32_t on_top;          // the mount is on the roof
  int32_t column_shifted;  // set by a column shift
  int32_t from_top;        // set when the monster comes down from the roof
  AttachSpot candidate;
  AttachSpot transfer;
  int32_t spider;          // the current node is a spider node
  float blend_total;       // mount blend, seconds
  float blend_left;
  float blend_start[3];    // the position when mounting began, moved along by root motion
  float blend_target[3];   // mount x, mount y, the height at mounting
  float blend_start_heading;
};

// Another monster as the spot check sees it. The box of a monster named by `source` is made
// by the check only for a monster near enough to count (its collision spheres cost the most),
// once for the query: the first check that needs it keeps it in `box` and sets `box_made`.
struct OtherBody {
  float reference[3];      // its mount point while mounted, else its position
  mutable float box[6];    // min x, y, z, max x, y, z; given when `source` is null
  int32_t mounted;
  mutable int32_t box_made;   // `box` holds the box made of `source`
  const MonsterSlot* source;  // the monster whose box the check makes, or null
  const World* world;         // its world
};

// What the checks need of the asking monster.
struct MountQuery {
  float position[3];
  float heading;           // degrees
  float collision_radius;
  float reference_x;
  float lateral_offset;
  float forward_offset;
  int32_t in_water;
  int32_t mounted;
  mutable OtherBody others[CLIMB_MAX_OTHERS];
  mutable int32_t other_count;
  // The asking monster while its others are still to be listed (by the first spot check that
  // reaches them: most questions end before that), and its world. Null: `others` as given.
  mutable const MonsterSlot* unlisted;
  World* world;
  const MonsterSlot* asker;  // whose heading memo gives the heading's sine and cosine; null: worked out
};

struct HandRecord {
  float target_weight;
  float start_weight;
  float blend_left;
  float blend_total;
  int32_t attaching;
  int32_t planted;
  int32_t active;
  Quat current_orientation;
  float current_point[3];
  Quat target_orientation;
  float target_point[3];
};

// The query of a monster slot: its position, heading, tuning offsets and the other player
// monsters that have a move graph and a model row (listed, and their boxes made, when a check
// needs them). in_water is 0; the entries of `others` past `other_count` are left as they were.
// A query is made for the questions of one moment: made again once any monster has moved.
void monster_mount_query(const MonsterSlot* slot, World* world, MountQuery* out);

int attach_check_spot(const WorldScene* scene, int building, const float point[3], const MountQuery* query);
// The same check, for the computer monsters' perception.
int attach_can_mount_at(const WorldScene* scene, int building, const float point[3], const MountQuery* query);
// Finds the nearest spot of that face type and keeps it as the candidate: 1 or a code.
int attach_find_mount(AttachRecord* attach, const WorldScene* scene, const MountQuery* query, int face_type,
                      float extra_height);
int attach_climb_check(const AttachRecord* attach, const WorldScene* scene, const MountQuery* query, int vertical,
                       int sideways, int spider_climb);
// Finds the next building of the row to jump across to and keeps it as the transfer target.
int attach_find_transfer(AttachRecord* attach, const WorldScene* scene, const MountQuery* query, int to_the_right);

void attach_prepare(AttachRecord* attach);
void attach_mount(AttachRecord* attach, const float position[3], float heading, float blend_time);
void attach_clear(AttachRecord* attach);
void attach_take_transfer(AttachRecord* attach);
void attach_shift_column(AttachRecord* attach, int step);
void attach_update_spider_flag(AttachRecord* attach, const char* node_name);

// The place and yaw on the face for this step (root_delta: the step's root motion in x, y, z).
void attach_pose_update(AttachRecord* attach, const WorldScene* scene, uint32_t node_flags, const float root_delta[3],
                        float dt, float out_position[3], float* out_heading);
// Before the move graph takes its next node: -1, or the game action to start (31, 73).
int attach_validate(AttachRecord* attach, const WorldScene* scene, const MountQuery* query, int mode);

int hand_attach(HandRecord* hand, float blend_time, const float point[3], const Quat* orientation);
void hand_detach(HandRecord* hand, float blend_time);
void hand_point_on_face(const AttachRecord* attach, const WorldScene* scene, int hand, float reach, float point[3]);
void hand_update(HandRecord* hand, int hand_number, const AttachRecord* attach, const WorldScene* scene, float reach,
                 const float clip_point[3], float dt, float step_share);
float hand_weight(const HandRecord* hand);

// The monster's side of climbing: readied at every monster set-up; the script functions that
// need more than the attach record (mounting, a hand's grip and release); the validation and
// the pose on the face that the monster step runs; and the hands handed to the animation row.
void monster_climb_reset(MonsterSlot* slot);
void monster_mount_building(MonsterSlot* slot, World* world, float blend_time);
void monster_attach_hand(MonsterSlot* slot, World* world, const float args[4]);
void monster_detach_hand(MonsterSlot* slot, const float args[4]);
int monster_attach_validate(MonsterSlot* slot, World* world);
// Moves the monster toward its place on the face (step_share: dt over the step time).
void monster_attach_pose(MonsterSlot* slot, World* world, uint32_t node_flags, const float root_delta[3], float dt,
                         float step_share);
// The planted hands' lift of the body: the height to add, 0 for none.
float monster_hand_lift(MonsterSlot* slot, World* world);
void monster_hands_step(MonsterSlot* slot, World* world, float dt, float step_share);
