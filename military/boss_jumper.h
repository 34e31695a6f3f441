// The jumper boss and its bombs. The jumper leaps from roof to roof on high arcs, slams the
// ground when it takes off, drops a bomb each time it lands, breaks named rooftop targets it
// comes near, and now and then leaps back to the middle of the block to wait. Its bombs slide
// off the roof they were dropped on and go off at the end of their path.
#pragma once
#include "military/ai_objects.h"

// JumperFlags.
#define JUMPER_FLAG_BOMB 0x1u
#define JUMPER_FLAG_SPIN 0x2u
#define JUMPER_FLAG_LEAVE 0x4u
#define JUMPER_FLAG_LANDED 0x8u
#define JUMPER_FLAG_DESCENDING 0x10u
#define JUMPER_FLAG_IN_LEAP 0x20u
#define JUMPER_FLAG_SPIN_ENDED 0x40u
#define JUMPER_FLAG_HOME_NEXT 0x80u
#define JUMPER_FLAG_AT_HOME 0x100u
#define JUMPER_BOMB_TEMPLATE "BossJumperBomb"

constexpr float JUMPER_SLAM_REACH = 8.0f;
constexpr float JUMPER_LANDING_WAIT = 2.0f;
constexpr float JUMPER_LAUNCH_DELAY = 0.25f;
constexpr float JUMPER_EXPLODE_DELAY = 0.35f;
constexpr float JUMPER_GROUND_BOMB_ARMING = 2.0f;
constexpr int JUMPER_MAX_FLEE_POINTS = 23;

int jumper_frame_step(AiManager* m, AiObject* o, float dt);
// The jumper's path end: AI_REMOVE when it is to leave, else 1.
int jumper_path_end(AiManager* m, AiObject* o);
// A leap from where the jumper stands to the middle of the block.
void jumper_leap_home(AiManager* m, AiObject* o);
int jumper_bomb_think(AiManager* m, AiObject* o);
// The bomb going off at the end of its path: always AI_REMOVE.
int jumper_bomb_end(AiManager* m, AiObject* o);
