// A block's challenge: up to four goals, each a list of target names with a required count,
// counted from the world's events, settled when the block's results begin; and the upgrade
// power-up the challenge may put on offer once its goals are met.
#pragma once
#include <cstdint>

#include "data/props.h"

enum : int32_t {
  CHALLENGE_MAX_GOALS = 4,
  CHALLENGE_MAX_NAMES = 16,
  CHALLENGE_DEFAULT_POINTS = 5000,
};

// The upgrade bits (the same bits as the monsters' abilities).
enum UpgradeBits : int32_t {
  UPGRADE_CHARGE_PUNCH = 1,
  UPGRADE_DOUBLE_JUMP = 2,
  UPGRADE_ROAR_ATTACK = 4,
  UPGRADE_JUMP_SMASH = 8,
  UPGRADE_SUPER_JUMP = 16,
};

struct ChallengeGoal {
  const char* names[CHALLENGE_MAX_NAMES];  // into the block's property data
  int32_t name_count;
  int32_t required;  // never 0; negative: met while fewer than -required were counted
  int32_t progress;
};

struct Challenge {
  PropertySet definition;  // the block's "ChallengeDef", empty when none
  ChallengeGoal goals[CHALLENGE_MAX_GOALS];
  int32_t goal_count;
  const char* name;
  int32_t met;              // 1 met, -1 no goals, 0 not (yet) met
  int32_t offered_upgrade;  // UpgradeBits, 0 none
  // The power-up.
  float position[3];
  float upgrade_delay;
  float collision_radius;
  const char* effect_name;
  const char* text_key;
  float text_colour[4];
  int32_t state;  // 0 not on offer, 1 on offer, 2 just taken
  int32_t offered_once;
  float delay_timer;
  float taken_timer;
  int32_t granted_bits;
};

// What the HUD is handed.
struct ChallengeInfo {
  int32_t boss;
  const char* name;
  const char* icon;
  float icon_scale;
  float shift_x;
  int32_t offered_upgrade;
  int32_t total_required;
  float pause_scale;
};

void challenge_reset(Challenge* c);
int32_t challenge_load(Challenge* c, PropertySet block_definition, PropertySet block_entry, int32_t mode,
                       int32_t bosses, const char* monster, int32_t owned_upgrades);
int32_t challenge_count_event(Challenge* c, const char* name, int32_t points);
int32_t challenge_count_named(Challenge* c, const char* name, int32_t amount);
int32_t challenge_names_target(const Challenge* c, const char* name);
int32_t challenge_total_required(const Challenge* c);
int32_t challenge_total_progress(const Challenge* c);
int32_t challenge_finish(Challenge* c, int32_t mode, float time_left);
int32_t challenge_check(Challenge* c);
int32_t challenge_met(const Challenge* c);
int32_t challenge_bonus_points(const Challenge* c);
int32_t challenge_describe(const Challenge* c, int32_t bosses, ChallengeInfo* out);
float challenge_icon_scale(const Challenge* c, int32_t paused);
const char* challenge_def_name(PropertySet definition);
const char* challenge_def_icon(PropertySet definition);
float challenge_def_shift_x(PropertySet definition);

// Names and text keys of an upgrade bit ("" / "Upgrade0" / "Inst_Upgrade0" for any other value).
const char* upgrade_name(int32_t bits);
const char* upgrade_text_key(int32_t bits);
const char* upgrade_hint_key(int32_t bits);
