// The face layer and the head look of a monster. Expressions are named entries of the move
// data with a clip of their own; a small queue decides which one plays, how often and what
// follows, and burps come back on timers after eating. The head turns toward the right stick
// within limits and at a limited rate while the current move allows it.
#pragma once
#include <cstdint>

struct MoveExpression;
struct MonsterSlot;
struct World;

#define FACE_QUEUE_ENTRIES 8
#define FACE_BURP_TIMERS 4
// An expression's entry events may start another expression, whose entry events fire at once:
// expressions started within one another's entry events nest at most this deep, so that one
// starting itself (or two starting each other) comes to an end. Deeper, the expression plays
// without its entry events.
#define FACE_NESTED_STARTS 4

struct FaceEntry {
  const MoveExpression* expression;
  const char* name;     // as asked
  int32_t flip;         // 0/1, handed to the face-clip start
  int32_t hold;         // 0/1: replays until replaced
  int32_t play_count;
};

// Entry 0 is the expression that plays now; the entries behind it move up when it is done.
struct FaceQueue {
  FaceEntry entries[FACE_QUEUE_ENTRIES];
  int32_t count;
  float burp_timers[FACE_BURP_TIMERS];  // seconds
  int32_t burp_count;
};

struct HeadLookLimits {
  float yaw_rate;          // radians per second
  float pitch_rate;
  float yaw_range;         // radians
  float pitch_up_range;
  float pitch_down_range;
};

struct HeadLook {
  float yaw;               // radians
  float target_yaw;
  float pitch;
  float target_pitch;
  int32_t active;          // the right stick is off centre
  HeadLookLimits limits;
};

// What face_queue_advance asks for when the face clip has played through.
enum FaceAdvance {
  FACE_PLAY_NEW = 1,    // play the new entry 0
  FACE_REPLAY = 2,      // play the same entry again
  FACE_EMPTY = 3,       // the queue is empty
};

void face_queue_clear(FaceQueue* queue);
// Entry 0 becomes the expression (replaced, not pushed) with its play count: 1, or 0 for a null
// expression or a full queue (its count above 7).
int face_set_expression(FaceQueue* queue, const MoveExpression* expression, const char* name, int flip, int hold,
                        int count);
int face_queue_advance(FaceQueue* queue);
// The expression name of a face code (null for an unknown code), its flip and play count; a
// burp delay above 1 second adds a burp timer while fewer than four run.
const char* face_expression_by_code(FaceQueue* queue, float code, float flip_value, float burp_delay,
                                    float count_value, int* out_flip, int* out_count);
// Runs the burp timers down: 1 when at least one ran out (and was removed).
int face_burp_timers_update(FaceQueue* queue, float dt);

// The monster's expression of that name, when it has one with a clip, goes to the front of the
// queue and plays at once.
void monster_set_face(MonsterSlot* slot, World* world, const char* name, int flip, int hold, int count);
// Starts entry 0's clip on the head and, when it started, the overlay blend into it.
void monster_play_face(MonsterSlot* slot, World* world);
// The monster step's face layer: burp timers, face clip time, and what follows a clip that has
// played through.
void monster_face_step(MonsterSlot* slot, World* world, float dt);

// The monster step's head look: target from the right stick while the node allows it (flag
// 0x200), hold, smoothing, and the angles handed to the animation row.
void monster_head_look_step(MonsterSlot* slot, World* world, uint32_t node_flags, float dt);

void head_look_limits_init(HeadLookLimits* limits);
void head_look_target(HeadLook* look, const HeadLookLimits* limits, int allowed, float stick_x, float stick_y);
void head_look_hold(HeadLook* look, const HeadLookLimits* limits, int unused, uint32_t node_flags);
void head_look_smooth(HeadLook* look, const HeadLookLimits* limits, float dt);
