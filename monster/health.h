// A monster's health, energy, rage and abilities: the energy record, health and energy gains
// with the rage start, the rage update, roar costs, ability queries and the hits it takes.
#pragma once
#include <cstdint>

struct MonsterSlot;
struct World;

#define RAGE_TIME 25.0f
#define RAGE_MULTIPLIER 1.33f
#define ENERGY_FULL 100.0f
#define ENERGY_BLOCKED_CAP 99.9f    // while another monster rages or is full
#define ENERGY_AIRBORNE_CAP 99.0f   // an airborne wall hit never fills the energy
#define RAGE_END_THRESHOLD 0.001f
#define MONSTER_ACTION_RAGE 54
#define MONSTER_ACTION_DEATH 67

enum AbilityBits : int32_t {
  ABILITY_CHARGE_PUNCH = 1,
  ABILITY_DOUBLE_JUMP = 2,
  ABILITY_ROAR_ATTACK = 4,
  ABILITY_JUMP_SMASH = 8,
  ABILITY_SUPER_JUMP = 16,
};
#define ABILITY_DEFAULT_MASK 15
// The profile's cheat flags that the copy in the energy record is asked for.
#define ENERGY_CHEAT_NO_DAMAGE 0x4u
#define ENERGY_CHEAT_ALL_UPGRADES 0x8u

struct EnergyRecord {
  float energy;           // 0 .. 100
  int32_t raging;
  float rage_time;        // seconds left of the rage's full-drain phase
  float multiplier;       // time scale of the monster's moves (1.33 while raging)
  float multiplier_time;  // seconds until the multiplier returns to 1 (0: no timer)
  int32_t ability_mask;   // AbilityBits
  uint32_t cheat_flags;   // the profile's cheat flags taken at set-up
};

void monster_energy_init(EnergyRecord* e);
// energy = value below 100, else 99.9 when blocked, else 100; 1 when not blocked.
int monster_energy_set_capped(float* energy, float value, int blocked);
void monster_rage_start(EnergyRecord* e, int blocked);
void monster_energy_set_pair(EnergyRecord* e, float multiplier, float time);
// Once per step: runs the multiplier timer and the rage's drain; 1 when a rage ended.
int monster_rage_update(EnergyRecord* e, float dt, float health);
// Energy of a damaging wall hit; 1 when the energy reached 100.
int energy_gain_from_damage(EnergyRecord* e, int allowed, float amount, int airborne, int blocked);
// Health and energy of a pickup; 1 when the rage should start.
int monster_energy_add_pickup(EnergyRecord* e, float* health, float maximum, float health_gain, float energy_gain,
                              int blocked);
// Energy factor of a wall hit by the function name's namespace.
float hit_energy_factor(const char* name);
// 1/0 for the seven ability names, -1 for any other name.
int monster_ability_query(const EnergyRecord* e, const char* name);
// Spends the roar's cost; the new energy (the cost while raging).
float monster_use_roar_energy(EnergyRecord* e, const char* name);

// The dispatcher's per-step rage update of a slot: the energy record's update (a rage that ends
// kills the rage effect and is traced), then the HUD copy.
void monster_rage_tick(MonsterSlot* slot, World* world, float dt);
// Stops the running rage effect and, with start, starts the monster's "RageFx" effect in front
// of its head (toward the camera); the world step keeps it there (monster_rage_effect_follow).
void monster_rage_effect(MonsterSlot* slot, World* world, int start);
void monster_rage_effect_follow(MonsterSlot* slot, World* world);
// The monster's maximum health: tuning value T3 when above 0, else 200.
float monster_max_health(const MonsterSlot* slot);
// 1 when another monster slot in use rages or has a full energy.
int monster_energy_blocked(const MonsterSlot* slot, const World* world);
// The slot's HUD copy of the energy follows the energy record.
void monster_energy_refresh(MonsterSlot* slot);
// The rage start: rage, requested action 54, rage camera.
void monster_rage_start_sequence(MonsterSlot* slot, World* world, int blocked);
// Health and energy gained from eating, pickups and events, with the rage start.
void monster_add_health_energy(MonsterSlot* slot, World* world, float health_gain, float energy_gain);
// The knock-back class of a hit of that damage without a class of its own: 4 below the light
// threshold, 0 below the medium one, 1 below the heavy one, else 2 (the move data's T0..T2 when
// the monster is set up, else 3, 15 and 30).
int monster_hit_class(const MonsterSlot* slot, float damage);
// A blow taken: knock-back, reaction, damage. blow and attacker are three floats each.
void monster_take_hit(MonsterSlot* slot, World* world, const char* attacker, float damage, int kind,
                      const float* blow, const float* attacker_position);
void monster_apply_hit(MonsterSlot* slot, World* world, const char* attacker, float damage, int kind, int reaction,
                       const float* push, int from_behind);
