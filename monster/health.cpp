/*
 * Keeps a monster's energy and health within their limits, starts and ends its rage, and turns
 * blows into motion, reactions and damage. Functions taking an EnergyRecord hold the plain rules
 * and report through their result that a rage should start or has ended; functions taking a
 * MonsterSlot act on that with actions, effects and the camera. A pickup goes through
 * monster_add_health_energy to monster_rage_start_sequence, and monster_rage_tick later drains
 * that rage to its end. slot->energy is a copy, so code that changes the record must call
 * monster_energy_refresh afterwards.
 */
#include "monster/health.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/trace.h"
#include "monster/attacks.h"
#include "monster/monster_slot.h"
#include "monster/motion.h"
#include "monster/player_input.h"
#include "monster/script_events.h"
#include "military/hit_reactions.h"
#include "render/fx/effect_manager.h"
#include "world/monster_anim.h"
#include "world/world.h"
#include "world/world_players.h"

namespace {

constexpr float RAD = 0.017453292f;
constexpr float MIN_SCALE_FOR_MOVES = 0.3f;
constexpr float HIT_RUMBLE_STRENGTH = 0.7529412f;

bool starts_with(const char* s, const char* prefix) {
  return s && std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

// A value of 100 or more becomes 100, or 99.9 when blocked, which keeps a blocked monster just
// short of the >= ENERGY_FULL tests. Lower values pass unchanged, negative ones included.
float capped(float value, int blocked) {
  if (value < ENERGY_FULL) return value;
  return blocked ? ENERGY_BLOCKED_CAP : ENERGY_FULL;
}

// The prefix picks the cost; a null or unlisted name costs 15, because starts_with turns null
// down.
float roar_cost(const char* name) {
  if (starts_with(name, "Wendock::")) return 30.0f;
  if (starts_with(name, "Pontu::")) return 8.0f;
  return 15.0f;
}

// ASCII letters compared without case.
bool same_ignoring_case(const char* a, const char* b) {
  for (;; a++, b++) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = (char)(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = (char)(y - 'A' + 'a');
    if (x != y) return false;
    if (!x) return true;
  }
}


}  // namespace

void monster_energy_init(EnergyRecord* e) {
  std::memset(e, 0, sizeof *e);
  e->multiplier = 1.0f;
  // The mask 15 is 1 + 2 + 4 + 8, so every ability but the super jump (16) is there from the
  // start.
  e->ability_mask = ABILITY_DEFAULT_MASK;
}

// The result speaks of the block alone, not of the energy: 40 stored unblocked still returns 1.
int monster_energy_set_capped(float* energy, float value, int blocked) {
  *energy = capped(value, blocked);
  return blocked ? 0 : 1;
}

// Whether a rage may start is the caller's decision. A blocked monster rages too, but from 99.9,
// so the record does not read as full.
void monster_rage_start(EnergyRecord* e, int blocked) {
  e->raging = 1;
  e->rage_time = RAGE_TIME;
  e->multiplier = RAGE_MULTIPLIER;
  e->multiplier_time = RAGE_TIME;
  e->energy = blocked ? ENERGY_BLOCKED_CAP : ENERGY_FULL;
}

void monster_energy_set_pair(EnergyRecord* e, float multiplier, float time) {
  e->multiplier = multiplier;
  e->multiplier_time = time;
}

// The multiplier timer runs apart from the rage, so a pair set by monster_energy_set_pair also
// expires on a monster that is not raging. A multiplier set with time 0 is left alone by the
// timer.
int monster_rage_update(EnergyRecord* e, float dt, float health) {
  if (e->multiplier_time > 0.0f) {
    e->multiplier_time -= dt;
    if (e->multiplier_time <= 0.0f) {
      e->multiplier = 1.0f;
      e->multiplier_time = 0.0f;
    }
  }
  if (e->raging) {
    float drain = dt;
    e->rage_time -= dt;
    const bool time_over = e->rage_time <= RAGE_END_THRESHOLD;
    if (time_over) {
      e->rage_time = 0.0f;
      // Once the timer is over, leftover energy drains at 12 a second instead of 4. rage_time
      // stays at 0, so each later step lands here again until the energy is gone.
      drain = 3.0f * dt;
    }
    e->energy -= drain * ENERGY_FULL / RAGE_TIME;
    if (e->energy < RAGE_END_THRESHOLD) e->energy = 0.0f;
    // While the timer runs, empty energy does not end the rage, but zero health does. A rage begun
    // at 99.9 is out of energy after about 24.98 seconds and still lasts until the timer is over.
    const bool ends = time_over ? (health <= 0.0f || e->energy <= RAGE_END_THRESHOLD) : health <= 0.0f;
    if (ends) {
      e->raging = 0;
      e->rage_time = 0.0f;
      e->energy = 0.0f;
      e->multiplier = 1.0f;
      e->multiplier_time = 0.0f;
      return 1;
    }
    return 0;
  }
  if (health <= 0.0f) {
    e->energy = 0.0f;
    e->multiplier = 1.0f;
    e->multiplier_time = 0.0f;
  }
  return 0;
}

// With energy 95 and amount 10, an airborne hit stores 99 and returns 0, a grounded one stores 100
// and returns 1, and a blocked grounded one stores 99.9 and returns 0.
int energy_gain_from_damage(EnergyRecord* e, int allowed, float amount, int airborne, int blocked) {
  if (!allowed || e->raging) return 0;
  const float v = e->energy + amount;
  if (airborne && v >= ENERGY_FULL) {
    e->energy = ENERGY_AIRBORNE_CAP;
    return 0;
  }
  e->energy = capped(v, blocked);
  return e->energy >= ENERGY_FULL ? 1 : 0;
}

// A monster without health gains nothing, so a pickup cannot revive it. Nor can a negative
// health_gain kill: health 5 with a gain of -20 ends at 1. The result is taken from the uncapped
// sum, so 95 + 10 returns 1 even when blocked and stored as 99.9.
int monster_energy_add_pickup(EnergyRecord* e, float* health, float maximum, float health_gain, float energy_gain,
                              int blocked) {
  if (!health || *health <= 0.0f) return 0;
  *health = std::fmin(std::fmax(*health + health_gain, 1.0f), maximum);
  const float v = std::fmax(e->energy + energy_gain, 0.0f);
  if (!e->raging) {
    e->energy = capped(v, blocked);
    return v >= ENERGY_FULL ? 1 : 0;
  }
  // During a rage smaller gains are dropped, but a gain of 100 or more clears the running rage and
  // returns 1, so that the caller starts a new one with full time.
  if (energy_gain >= ENERGY_FULL) {
    e->raging = 0;
    e->rage_time = 0.0f;
    e->multiplier = 1.0f;
    e->multiplier_time = 0.0f;
    e->energy = capped(v, blocked);
    return 1;
  }
  return 0;
}

float hit_energy_factor(const char* name) {
  if (starts_with(name, "Zorrel::")) return 1.0f;
  if (starts_with(name, "Marrowby::")) return 3.5f;
  return 2.0f;
}

int monster_ability_query(const EnergyRecord* e, const char* name) {
  if (!name) return -1;
  // The name is used twice: in "Wendock::hasRoarEnergy" the part after :: picks the question,
  // while roar_cost reads the prefix of the whole name.
  const char* sep = std::strstr(name, "::");
  const char* fn = sep ? sep + 2 : name;
  const bool all = (e->cheat_flags & ENERGY_CHEAT_ALL_UPGRADES) != 0;
  const int m = e->ability_mask;
  // A rage answers yes without looking at cost or mask. Otherwise both are needed, and the
  // all-upgrades cheat replaces the mask but not the energy.
  if (same_ignoring_case(fn, "hasRoarEnergy"))
    return e->raging || (e->energy >= roar_cost(name) && (all || (m & ABILITY_ROAR_ATTACK)));
  if (same_ignoring_case(fn, "hasRoarAttack")) return all || (m & ABILITY_ROAR_ATTACK) || e->raging;
  if (same_ignoring_case(fn, "hasChargePunch")) return all || (m & ABILITY_CHARGE_PUNCH) || e->raging;
  if (same_ignoring_case(fn, "hasJumpSmash")) return all || (m & ABILITY_JUMP_SMASH) || e->raging;
  if (same_ignoring_case(fn, "hasSuperJump")) return all || (m & ABILITY_SUPER_JUMP) || e->raging;
  if (same_ignoring_case(fn, "canStartRage")) return e->energy >= ENERGY_FULL && !e->raging;
  if (same_ignoring_case(fn, "inRageMode")) return e->raging ? 1 : 0;
  return -1;
}

// Energy stops at 0 instead of going negative: with a cost of 15, 40 leaves 25 and 10 leaves 0. A
// raging monster pays nothing.
float monster_use_roar_energy(EnergyRecord* e, const char* name) {
  const float cost = roar_cost(name);
  if (e->raging) return cost;
  e->energy = e->energy > cost ? e->energy - cost : 0.0f;
  return e->energy;
}

void monster_rage_tick(MonsterSlot* slot, World* world, float dt) {
  if (monster_rage_update(&slot->energy_state, dt, slot->health)) {
    if (slot->rage_effect_running && world && world->effect_manager) fx_kill(world->effect_manager, slot->rage_effect);
    slot->rage_effect_running = 0;
    if (trace_on(TRACE_ALL)) std::printf("  the rage ends\n");
  }
  monster_energy_refresh(slot);
}

// Where the rage effect sits: in front of the head toward the camera, by the monster's radius.
static int rage_effect_point(const MonsterSlot* slot, World* world, float out[3]) {
  // Returns -1 and leaves out untouched when the head's matrix cannot be had, which both callers
  // check before using the point.
  Mat4 head;
  if (mslot_node_matrix(&world->scene, slot->player_index, "Bip01 Head", &head) != 0) return -1;
  const float s = slot->scale > 0.0f ? slot->scale : 1.0f;
  const float r = slot->graph.tuning[MDATA_TUNING_COLLISION_RADIUS];
  const float d = s * (r > 0.0f ? r : MONSTER_DEFAULT_RADIUS);
  float v[3] = {world->camera_pose[6], world->camera_pose[7], world->camera_pose[8]};
  const float l2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  // A direction shorter than 0.001 cannot be normalized reliably, so the x axis stands in and the
  // offset keeps its length.
  if (l2 < 0.000001f) {
    v[0] = 1.0f;
    v[1] = v[2] = 0.0f;
  } else {
    const float l = std::sqrt(l2);
    for (float& c : v) c /= l;
  }
  for (int i = 0; i < 3; i++) out[i] = head.m[12 + i] + v[i] * d;
  return 0;
}

void monster_rage_effect(MonsterSlot* slot, World* world, int start) {
  EffectManager* fx = world ? world->effect_manager : nullptr;
  // The old effect goes before its handle is overwritten; otherwise a second start would leave it
  // running with nothing to stop it.
  if (slot->rage_effect_running && fx) fx_kill(fx, slot->rage_effect);
  slot->rage_effect_running = 0;
  if (!start) return;
  slot->rage_effect = -1;
  float at[3];
  if (fx && slot->rage_fx_name[0] && rage_effect_point(slot, world, at) == 0) {
    slot->rage_effect = fx_start_persistent(fx, slot->rage_fx_name, at, nullptr, 1.0f);
    slot->rage_effect_running = slot->rage_effect >= 0;
  }
  if (trace_on(TRACE_ALL))
    std::printf("  rage effect %s -> %d\n", slot->rage_fx_name, slot->rage_effect_running ? slot->rage_effect : -1);
}

void monster_rage_effect_follow(MonsterSlot* slot, World* world) {
  EffectManager* fx = world->effect_manager;
  if (!fx || !slot->rage_effect_running) return;
  // An effect that ended by itself clears the flag, so its old handle is not moved or killed
  // later.
  if (!fx_is_alive(fx, slot->rage_effect)) {
    slot->rage_effect_running = 0;
    return;
  }
  float at[3];
  if (rage_effect_point(slot, world, at) == 0) fx_set_position(fx, slot->rage_effect, at);
}

float monster_max_health(const MonsterSlot* slot) {
  const float t3 = slot->graph.nodes ? slot->graph.tuning[MDATA_TUNING_T3] : 0.0f;
  return t3 > 0.0f ? t3 : MONSTER_DEFAULT_HEALTH;
}

int monster_energy_blocked(const MonsterSlot* slot, const World* world) {
  // Steps back from this slot to slot 0, so the slot must be the element numbered player_index of
  // one contiguous array of slots.
  const MonsterSlot* all = slot - slot->player_index;
  const int n = world ? world->player_count : 0;
  for (int i = 0; i < n && i < GAME_MAX_PLAYERS; i++) {
    if (i == slot->player_index || !all[i].set_up) continue;
    if (all[i].energy_state.raging || all[i].energy_state.energy >= ENERGY_FULL) return 1;
  }
  return 0;
}

void monster_energy_refresh(MonsterSlot* slot) {
  slot->energy = slot->energy_state.energy;
}

void monster_rage_start_sequence(MonsterSlot* slot, World* world, int blocked) {
  monster_rage_start(&slot->energy_state, blocked);
  monster_energy_refresh(slot);
  // The record already rages here. A dead monster or one scaled below 0.3 skips the move but still
  // gets the effect, banner and camera.
  if (!slot->dead && slot->scale >= MIN_SCALE_FOR_MOVES) monster_request_action(slot, world, MONSTER_ACTION_RAGE);
  if (world) {
    monster_rage_effect(slot, world, 1);
    if (slot->host && slot->host->rage_banner) slot->host->rage_banner(slot->host->user);
    camera_push_timed_script(&world->game_camera, slot->player_index);
  }
}

void monster_add_health_energy(MonsterSlot* slot, World* world, float health_gain, float energy_gain) {
  const int blocked = monster_energy_blocked(slot, world);
  // The same blocked value serves the gain and the rage start, so both use the same energy cap.
  if (monster_energy_add_pickup(&slot->energy_state, &slot->health, monster_max_health(slot), health_gain,
                                energy_gain, blocked) == 1) {
    monster_rage_start_sequence(slot, world, blocked);
    if (trace_on(TRACE_ALL)) std::printf("  rage\n");
  }
  monster_energy_refresh(slot);
}

int monster_hit_class(const MonsterSlot* slot, float damage) {
  const float* t = slot->graph.tuning;
  const float light = slot->set_up ? t[MDATA_TUNING_T0] : MDATA_DEFAULT_HIT_LIGHT;
  const float medium = slot->set_up ? t[MDATA_TUNING_T1] : MDATA_DEFAULT_HIT_MEDIUM;
  const float heavy = slot->set_up ? t[MDATA_TUNING_T2] : MDATA_DEFAULT_HIT_HEAVY;
  if (damage < light) return 4;
  if (damage < medium) return 0;
  if (damage < heavy) return 1;
  return 2;
}

void monster_take_hit(MonsterSlot* slot, World* world, const char* attacker, float damage, int kind,
                      const float* blow, const float* attacker_position) {
  if (slot->dead || slot->health <= 0.0f || (slot->energy_state.cheat_flags & ENERGY_CHEAT_NO_DAMAGE)) return;
  // The blow is merged before hit_reaction_index reads the velocity, so this order matters to the
  // reaction chosen.
  slot->ground_friction = motion_merge_impulse(slot->velocity, blow);
  const float at[2] = {slot->x, slot->y};
  const int from_behind = side_of_heading(at, slot->heading * RAD, attacker_position);
  const int reaction = hit_reaction_index(kind, slot->velocity, slot->mode, from_behind);
  // Only kind 2 passes a push on, so the other kinds do not turn the monster in monster_apply_hit.
  const float push[2] = {kind == 2 ? blow[0] : 0.0f, kind == 2 ? blow[1] : 0.0f};
  monster_apply_hit(slot, world, attacker, damage, kind, reaction, push, from_behind);
}

void monster_apply_hit(MonsterSlot* slot, World* world, const char* attacker, float damage, int kind, int reaction,
                       const float* push, int from_behind) {
  // Remembered so that the rise and turn below are set up only when this hit changed the requested
  // action; a refused or repeated request leaves them as they were.
  const int old = slot->requested_action;
  if (reaction >= 0 && !slot->dead) monster_request_action(slot, world, reaction);
  const int action = slot->requested_action;
  if (action >= 0 && action != old && slot->graph.nodes) {
    const int node = mdata_action_node(&slot->graph, action, slot->variant);
    if (node >= 0) {
      const MoveGraphNode* n = &slot->graph.nodes[node];
      const float blend = n->blend_in;
      slot->blow_rise[1] = 0.0f;
      ModelInstance* inst = nullptr;
      if (world && (slot->mode == 1 || slot->mode == 2) && n->clip &&
          mslot_usable(&world->scene, slot->player_index, &inst) && inst->skeleton.bone_count > 0) {
        Vec3 root;
        if (mslot_clip_root_at(&world->scene, slot->player_index, n->clip, 0.0, &root) == 0) {
          // How far the reaction's root sits below the skeleton's rest is within the body's reach
          // (MDATA_BODY_REACH): a root farther off is no pose of the body and raises nothing (one
          // blow lifted a computer monster, which the height ceiling leaves alone, 5e4 units).
          const float rest = inst->skeleton.nodes[0].position[2];
          const float sc = slot->scale > 0.0f ? slot->scale : 1.0f;
          const float offset = float_in_use(rest - root.z, -MDATA_BODY_REACH, MDATA_BODY_REACH, 0.0f) * sc;
          // A reaction without a blend-in has no time to spread the shift over, so the height
          // jumps at once. Otherwise offset and blend time are stored in blow_rise.
          if (blend <= 0.001f) {
            slot->z += offset;
            slot->blow_rise[2] = 0.0f;
          } else {
            slot->blow_rise[0] = offset;
            slot->blow_rise[1] = slot->blow_rise[2] = blend;
          }
        }
      }
      // A push of almost zero length gives no direction to turn to.
      if (slot->mode != 4 && push[0] * push[0] + push[1] * push[1] > 1e-6f) {
        // The signs make the two cases point opposite ways: a push of (0, 1) gives a target of 180
        // degrees from the front and 0 from behind.
        const float px = from_behind ? -push[0] : push[0], py = from_behind ? push[1] : -push[1];
        float target = std::atan2(px, py) / RAD;
        // Rewrites the target as the heading plus the shortest turn, so a blend does not go the
        // long way round. Heading -170 and target 170 give 880, then 160, then -20, so the target
        // becomes -190.
        target = std::fmod(target - slot->heading + 540.0f, 360.0f) - 180.0f + slot->heading;
        if (blend <= 0.001f) {
          slot->heading = target;
          slot->blow_turn[2] = 0.0f;
        } else {
          slot->blow_turn[0] = slot->heading;
          slot->blow_turn[1] = target;
          slot->blow_turn[2] = slot->blow_turn[3] = blend;
        }
      }
    }
  }
  // Medium and heavy hits rumble a human player's pad.
  if ((kind == 1 || kind == 2) && world && slot->control_kind != CONTROL_COMPUTER &&
      slot->player_index < world_player_count(world) && slot->host && slot->host->pad_rumble)
    slot->host->pad_rumble(slot->host->user, slot->player_index, HIT_RUMBLE_STRENGTH, kind == 1 ? 0.4f : 0.8f);
  slot->health = std::fmax(slot->health - damage, 0.0f);
  // With an action still requested, such as the reaction to this blow, dead is not set here even
  // though the health is 0. monster_take_hit already ignores further blows at that point.
  if (slot->health <= 0.0f && slot->requested_action < 0) {
    if (!slot->dead && slot->scale >= MIN_SCALE_FOR_MOVES) monster_request_action(slot, world, MONSTER_ACTION_DEATH);
    slot->dead = 1;
    slot->velocity[0] = slot->velocity[1] = slot->velocity[2] = 0.0f;
  }
  if (trace_on(TRACE_ALL))
    std::printf("  hit by %s: %.1f, HP %.0f, slot %d\n", attacker ? attacker : "?", damage, slot->health, reaction);
}
