/*
 * Turns blows into consequences for bosses and their parts. An attack sweep tests a sphere against
 * the collision bodies of the objects and hands each hit to a dispatcher, which picks the damage
 * rule by kind. A rule typically lowers a hit count, queues sounds, bar, score and script calls in
 * the manager, and sends the boss off on a new path that its behaviour code takes over when it
 * ends. Nothing is removed inside a rule: AI_REMOVE is returned, and the caller has to act on it.
 */
#include "military/boss_damage.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/rng.h"
#include "military/ai_internal.h"
#include "military/ai_level.h"
#include "military/ai_props.h"
#include "world/rigid_body.h"

namespace {

constexpr uint32_t SAUCER_SHIELD = 0x1;
// Covers the shield and stunned bits and the one between them, so masking with it clears all three
// before one is set.
constexpr uint32_t SAUCER_STATES = 0x7;
constexpr uint32_t SAUCER_STUNNED = 0x4;
constexpr uint32_t JUMPER_HIT_SPIN = 0x2;
constexpr int PART_DESTROY = 999;
constexpr int SCORE_BOSS = 2;
constexpr int SCORE_PART = 0;
// Has to match BLIMP_SINKING in boss_blimp.h, since both files read and write the same
// blimp_state.
constexpr int BLIMP_SINKING = 6;
constexpr float DEFEAT_EXPLOSION_DELAY = 0.35f;
// Room enough for "HitEffect" and any int: 9 characters, at most 11 for the number, and the
// terminator.
constexpr int EFFECT_NAME_SIZE = 32;
// Enough doublings to lift even the smallest positive float to 5, which takes about 152.
constexpr int SCATTER_BOOSTS = 160;

int index_of(const AiManager* m, const AiObject* o) { return ai_object_index(m, o); }

int contains(const char* text, const char* word) { return text && std::strstr(text, word) != nullptr; }

// A text of the object's template alone (non-empty), else null.
const char* template_text(const AiObject* o, const char* name) {
  Property p;
  PropertySet set = o->template_set;
  PropertySet holder{};
  if (!ai_find_prop(&set, name, &p, &holder) || (p.type & 0xFF) != PROP_STRING) return nullptr;
  const char* t = props_value_string(holder, p);
  return t && t[0] ? t : nullptr;
}

// "<base><n>" of the object's sets (instance, then template), else null.
const char* numbered_text(const AiObject* o, const char* base, int n) {
  char name[EFFECT_NAME_SIZE];
  std::snprintf(name, sizeof name, "%s%d", base, n);
  return ai_prop_string(o, name);
}

// Replaces the effect in *slot by the object's "HitEffect<n>" when it has one.
void damage_state_effect(AiManager* m, AiObject* o, int n, int32_t* slot) {
  const char* name = numbered_text(o, "HitEffect", n);
  // Without a text for this number the old effect keeps running.
  if (!name) return;
  ai_stop_effect(m, *slot);
  *slot = ai_object_effect(m, o, name, 0);
}

// The steps common to several defeats. It does not guard against a second call; the callers do
// that with their hit counts or defeat_pass.
void defeat(AiManager* m, AiObject* o, int monster, const char* fallback_call) {
  ai_queue_award(m, o, monster, SCORE_BOSS);
  m->boss_defeated = 1;
  const char* call = ai_prop_string(o, "CompletionCallback");
  ai_queue_script_call(m, o, call ? call : fallback_call);
}

void sound(AiManager* m, AiObject* o, const char* name) { ai_queue_sound(m, o, name); }

// The share of its hit points a boss has left, as the HUD shows it: left / total, and 0 for a
// total of 0 or less (a boss whose data gives it no hit points falls at the first blow).
float health_share(float left, float total) { return total > 0.0f ? left / total : 0.0f; }

// A keyed path from the object's position through the points, with key times from `times`
// (null: the running distance).
void fly_through(AiObject* o, const Vec3* points, int n, const float* times) {
  o->path_key_count = 0;
  o->path_tangents_done = 0;
  o->path_time = 0.0f;
  // The first key is the present position at time 0, so the object does not jump; it also leaves
  // room for only AI_PATH_KEYS - 1 points.
  o->path_keys[o->path_key_count++] = AiPathKey{o->position, 0.0f, 0.0f, vec3(0.0f, 0.0f, 0.0f)};
  float time = 0.0f;
  Vec3 last = o->position;
  for (int i = 0; i < n && o->path_key_count < AI_PATH_KEYS; i++) {
    // Without times, legs of 5 and 8 units give keys at 5 and 13, so path_rate is measured against
    // distance; with step times it is measured against keys.
    time = times ? times[i] : time + vec3_length(vec3_sub(points[i], last));
    last = points[i];
    o->path_keys[o->path_key_count++] = AiPathKey{points[i], time, 0.0f, vec3(0.0f, 0.0f, 0.0f)};
  }
}

// The running integer times 1, 2, 3 ...
const float* step_times() {
  // Exactly 24 values: if AI_PATH_KEYS grew, the new entries would be 0 and the key times would
  // run backwards.
  static const float TIMES[AI_PATH_KEYS] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
  return TIMES;
}

int damage_tank(AiManager* m, AiObject* o, int monster, float damage) {
  if (!ai_valid_monster(m, monster)) return 1;
  const AiMonsterInfo* mi = &m->monsters[monster];
  // A beaten tank takes no more damage. It only shoves aside ground monsters on the side it is
  // heading for, with 3 units of overlap.
  if (o->leaving_for_good) {
    const float mx = mi->position.x, tx = o->position.x;
    if (((o->retreating && mx <= tx + 3.0f) || (!o->retreating && mx >= tx - 3.0f)) && contains(mi->move_name, "Ground"))
      ai_queue_push(m, monster, vec3(0.0f, 15.0f, 0.0f));
    return 1;
  }
  if (o->shockwave_timer > 0.0f) o->shockwave_timer = 1.25f;
  const float max = o->tank_max_hit_points, hp = o->tank_hit_points;
  if (!o->retreating) {
    int back_off;
    // Retreat starts when the blow reaches the next quarter mark. Of 100 points, 80 left needs a
    // blow of 5 and 60 left needs 10; at 25 or less, 1 is enough.
    if (hp > 0.75f * max) back_off = damage >= hp - 0.75f * max;
    else if (hp > 0.5f * max) back_off = damage >= hp - 0.5f * max;
    else if (hp > 0.25f * max) back_off = damage >= hp - 0.25f * max;
    else back_off = damage >= 1.0f;
    if (back_off) {
      o->retreating = 1;
      o->retreat_timer = 1.25f;
      o->phase_timer = -1.0f;
      o->phase = 1;
      if (o->armed) boss_stop_weapons(m, o);
      o->armed = 0;
      sound(m, o, "V_Boss_Damaged");
    }
  }
  // Subtracted only now, because the quarter test above needs the points from before the blow.
  o->tank_hit_points -= damage;
  o->health_fraction = health_share(o->tank_hit_points, max);
  ai_queue_boss_bar(m, o, ai_prop_whole(o, "HudId", 0), o->health_fraction);
  ai_object_effect(m, o, ai_prop_string(o, "HitEffect"), 0);
  // The points left, counted in thirds of the maximum, pick the effect: 60 of 90 gives
  // "HitEffect2".
  damage_state_effect(m, o, whole_number(o->tank_hit_points / (max / 3.0f)), &o->tank_damage_effect_id);
  if (o->tank_hit_points <= 0.0f) {
    ai_queue_award(m, o, monster, SCORE_BOSS);
    sound(m, o, "V_Boss_Defeated");
    if (o->armed) boss_stop_weapons(m, o);
    o->armed = 0;
    // From here on the branch at the top catches later blows, so the award and the script call
    // come once.
    o->leaving_for_good = 1;
    o->phase = 1;
    o->tank_target = monster;
    // Without this flag the sweep skips its memory of recent attacks, so repeated sweeps of one
    // attack can all reach the shove above.
    o->collision_flags &= ~OnlyHitWithEffNodes;
    m->boss_defeated = 1;
    const char* call = ai_prop_string(o, "CompletionCallback");
    ai_queue_script_call(m, o, call ? call : "Error: Boss Tank Completion callback not found!");
  }
  return 1;
}

void set_recentre(AiObject* o, int on) {
  for (int k = 0; k < o->weapon_count && k < AI_MAX_WEAPONS; k++) o->weapons[k].turret.limits.recenter_when_no_target = on;
}

// The size of the blow is ignored: each accepted one costs a single hit, and none is accepted
// while the helicopter still spins from the last.
int damage_helicopter(AiManager* m, AiObject* o, int monster, float damage) {
  (void)damage;
  if (o->spinning || !ai_valid_monster(m, monster) || o->heli_hits_left < 1) return 1;
  o->heli_step = 0.0f;
  // Lets the next think step come without waiting out the old interval.
  o->think_interval = 0.0f;
  o->spinning = 1;
  o->speed_ramp = 3;
  o->speed = o->cruise_speed;
  o->heli_hits_left -= 1;
  o->health_fraction = health_share((float)o->heli_hits_left, ai_prop_hits_share(o, 1.0f));
  ai_queue_boss_bar(m, o, 0, o->health_fraction);
  o->target_monster = -1;
  o->target_is_point = 0;
  // Empties the first two clips so it stops shooting while spinning; a negative clip size is kept
  // as it is.
  for (int k = 0; k < 2 && k < o->weapon_count; k++)
    o->weapons[k].ammo_left = o->weapons[k].ammo < 0 ? o->weapons[k].ammo : 0;
  Vec3 points[7];
  const int n = boss_scatter_path(m, o->position, m->monsters[monster].position, 9.0f, 7, 1, 0.0f, points);
  set_recentre(o, 0);
  // The facing flag is dropped, so the path no longer controls where the helicopter looks.
  o->path_flags &= ~(uint32_t)AI_PATH_FACE;
  o->path_rate = o->speed;
  fly_through(o, points, n, nullptr);
  const char* burst = ai_prop_string(o, o->heli_hits_left > 0 ? "HitEffect4" : "ExplodeEffect");
  if (burst) {
    ai_queue_effect(m, o, burst, nullptr, "Attach_Rotor_Right", -1, 1);
    ai_queue_effect(m, o, burst, nullptr, "Attach_Rotor_left", -1, 1);
  }
  ai_object_effect(m, o, ai_prop_string(o, "HitEffect0"), 0);
  ai_object_effect(m, o, ai_prop_string(o, "HitEffect1"), 0);
  if (o->heli_hits_left == 0) {
    // Only arms the delay here; the burst effects above are separate from the delayed explosion.
    o->explode_timer = DEFEAT_EXPLOSION_DELAY;
    o->shot_down = 1;
    defeat(m, o, monster, "Error-Function Not Found!");
    sound(m, o, "V_Boss_Defeated");
  } else {
    sound(m, o, "V_Boss_Damaged");
  }
  return 1;
}

int damage_jumper(AiManager* m, AiObject* o, int monster, float damage, int touch) {
  // Mere touches do no harm, and the spin flag set below shuts out further blows until it is
  // cleared elsewhere.
  if (!ai_valid_monster(m, monster) || touch || (o->jumper.jumper_flags & JUMPER_HIT_SPIN)) return 1;
  o->jumper.jumper_hit_points -= damage;
  o->jumper.jumper_flags |= JUMPER_HIT_SPIN;
  o->jumper.spin_phase = 0.0f;
  Vec3 points[15];
  // The rise limit of 60 can end the path early, so n may be less than 15.
  const int n = boss_scatter_path(m, o->position, m->monsters[monster].position, 9.0f, 15, 0, 60.0f, points);
  o->path_flags &= ~(uint32_t)AI_PATH_PAUSED;
  o->path_rate = 4.0f;
  fly_through(o, points, n, step_times());
  o->health_fraction = health_share(o->jumper.jumper_hit_points, o->jumper.jumper_max_hit_points);
  ai_queue_boss_bar(m, o, 0, o->health_fraction);
  ai_object_effect(m, o, ai_prop_string(o, "HitEffect"), 0);
  // The limits belong to the lower state: exactly 0.5 gives 1, exactly 0.15 gives 0.
  const int state = o->health_fraction > 0.5f ? 2 : o->health_fraction > 0.15f ? 1 : 0;
  damage_state_effect(m, o, state, &o->jumper.jumper_effect_b);
  const int down = o->jumper.jumper_hit_points <= 0.0f;
  sound(m, o, down ? "V_Boss_Defeated" : "V_Boss_Damaged");
  // Later blows on a beaten jumper can still get here; the pass keeps the award and the countdown
  // to one.
  if (down && o->jumper.defeat_pass == 0) {
    o->jumper.explode_timer = DEFEAT_EXPLOSION_DELAY;
    o->jumper.defeat_pass = 1;
    defeat(m, o, monster, "Error-Function Not Found!");
  }
  return 1;
}

// The bomb harms the monster instead of being harmed, and disarms itself so that it does so once.
int damage_jumper_bomb(AiManager* m, AiObject* o, int monster) {
  if (!ai_valid_monster(m, monster) || !o->bomb_armed || o->arming_timer > 0.0f) return 1;
  const AiMonsterInfo* mi = &m->monsters[monster];
  const char* move = mi->move_name ? mi->move_name : "";
  if (contains(move, "Jump") || contains(move, "Side")) return 1;
  // A monster climbing a front is spared while the bomb is more than 3 above it. A null move name
  // passes both tests.
  if (contains(move, "Front") && o->position.z > mi->position.z + 3.0f) return 1;
  o->bomb_armed = 0;
  ai_queue_push(m, monster, vec3(0.0f, -20.0f, 5.0f));
  ai_queue_reaction(m, monster, "Jump_Air_Borne_Fall");
  // Sent as a negative amount: without a "Damage" property it is -50.
  ai_queue_damage(m, monster, -ai_prop_float(o, "Damage", 50.0f, -AI_GAIN_MAX, AI_GAIN_MAX));
  return 1;
}

int damage_saucer(AiManager* m, AiObject* o, int monster, float damage) {
  AiSaucerState* s = &o->saucer;
  // Tested before the monster is checked, so the shield absorbs any blow; the cooldown lets it
  // flash at most once every 2 seconds.
  if (s->saucer_flags & SAUCER_SHIELD) {
    if (s->hit_cooldown > 0.0f) return 1;
    s->hit_cooldown = 2.0f;
    const char* flash = ai_prop_string(o, "ShieldHitEffect");
    if (flash) ai_start_effect(m, index_of(m, o), -1, flash, vec3_sub(o->position, vec3(0.0f, 0.0f, 3.0f)), nullptr, -1);
    return 1;
  }
  if (!ai_valid_monster(m, monster) || (s->saucer_flags & SAUCER_STUNNED)) return 1;
  s->wobble_amplitude = 20.0f;
  s->saucer_flags = (s->saucer_flags & ~SAUCER_STATES) | SAUCER_STUNNED;
  // Each blow makes it faster, up to the cap: 0.5 becomes 0.5625 and then 0.6.
  s->flight_speed += 0.0625f;
  if (s->flight_speed > 0.6f) s->flight_speed = 0.6f;
  Vec3 points[15];
  const int n = boss_scatter_path(m, o->position, m->monsters[monster].position, 6.0f, 15, 0, 0.0f, points);
  o->path_rate = 8.0f;
  fly_through(o, points, n, step_times());
  s->saucer_hit_points -= damage;
  o->health_fraction = health_share(s->saucer_hit_points, s->saucer_max_hit_points);
  ai_queue_boss_bar(m, o, 0, o->health_fraction);
  if (s->saucer_hit_points > 0.0f) sound(m, o, "V_Boss_Damaged");
  ai_stop_effect(m, s->chargeup_effect_id);
  s->chargeup_effect_id = -1;
  ai_object_effect(m, o, ai_prop_string(o, "HitEffect"), 0);
  const char* state =
      numbered_text(o, "HitEffect", whole_number(s->saucer_hit_points / (s->saucer_max_hit_points / 3.0f)));
  if (state) s->saucer_damage_effect_id = ai_object_effect(m, o, state, 0);
  // The explosion borrows attack_timer for its countdown, and defeat_pass keeps the defeat to one
  // time.
  if (s->saucer_hit_points <= 0.0f && s->defeat_pass == 0) {
    s->attack_timer = DEFEAT_EXPLOSION_DELAY;
    s->defeat_pass = 1;
    sound(m, o, "V_Boss_Defeated");
    defeat(m, o, monster, "Error: Saucer Completion callback not found!");
  }
  return 1;
}

int damage_whirlwind(AiManager* m, AiObject* o, int monster) {
  if (!ai_valid_monster(m, monster)) return 1;
  // Only one monster is carried at a time; while one is held, a hit on another changes nothing for
  // that other.
  if (!ai_valid_monster(m, o->carried_monster)) {
    o->carrying = 1;
    o->motion_mode = AI_MOTION_NONE;
    o->think_interval = o->whirl_step = sim_get_step_time();
    o->carried_monster = monster;
    // The amount grows with the life value: life 3 and damage 10 give 3 / -6 x 10 = -5.
    ai_queue_damage(m, monster, o->life / -6.0f * ai_prop_float(o, "Damage", 10.0f, -AI_GAIN_MAX, AI_GAIN_MAX));
    ai_queue_reaction(m, monster, "React_Tornado");
  }
  if (ai_valid_monster(m, o->carried_monster)) {
    // A turn event carries only the monster and its new heading: no actor, no position.
    AiEvent* e = ai_event_push(m, AI_EV_TURN);
    e->monster = o->carried_monster;
    // Turns the carried monster, not necessarily the one just hit, by about 22.5 degrees per call.
    e->amount = m->monsters[o->carried_monster].heading + 0.3926991f;
  }
  return 1;
}

// A two- or three-point waypoint run of the blimp.
void blimp_run(AiObject* o, const Vec3* points, int n, float speed) {
  for (int i = 0; i < n; i++) o->waypoints[i] = points[i];
  o->waypoint_count = n;
  o->waypoint_segment = 0;
  o->waypoint_t = 0.0f;
  o->waypoint_speed = speed;
  o->motion_mode = AI_MOTION_WAYPOINTS;
  // Without the loop flag the run reaches its end, which is what hands control to blimp_path_end.
  o->waypoint_flags &= ~(uint32_t)(AI_WAYPOINT_ORIENT | AI_WAYPOINT_LOOP);
}

// The point `reach` units away along (x, y) lifted by lift / l x reach, l the length of
// (x, y, lift); straight along x for a zero direction.
Vec3 blimp_away(Vec3 p, float x, float y, float lift, float reach) {
  const float l = std::sqrt(x * x + y * y + lift * lift);
  if (l < 1e-6f) return vec3(p.x + reach, p.y, p.z);
  // For direction (0, 1), lift 0.75 and reach 10 the length is 1.25, so the point lies 8 further
  // in y and 6 higher.
  return vec3(p.x + x / l * reach, p.y + y / l * reach, p.z + lift / l * reach);
}

int damage_blimp(AiManager* m, AiObject* o, int monster, Vec3 direction) {
  const int state = o->blimp_state;
  // Blows during the knock-back, the climb or the sinking are ignored, so one series of hits
  // cannot use up all the points at once.
  if (!ai_valid_monster(m, monster) || !(state == 0 || state == 3 || state == 4 || state == 5)) return 1;
  const int before = o->blimp_hits_left;
  o->blimp_hits_left -= 1;
  if (before > 0) {
    o->health_fraction = (float)o->blimp_hits_left / 3.0f;
    ai_queue_boss_bar(m, o, 0, o->health_fraction);
  }
  // With y made positive the blimp is never pushed towards negative y, whichever side the blow
  // comes from.
  const float x = direction.x, y = std::fabs(direction.y);
  const char* hit = template_text(o, "HitEffect");
  const int me = index_of(m, o);
  if (o->blimp_hits_left == 0) {
    o->blimp_state = BLIMP_SINKING;
    if (o->armed) boss_stop_weapons(m, o);
    o->armed = 0;
    ai_stop_effect(m, o->blimp_engine_effect_id);
    o->blimp_step = 0.0f;
    o->think_interval = 0.0f;
    sound(m, o, "V_Boss_Defeated");
    // Makes the next think step restart the taunt countdown instead of continuing it.
    o->taunted = 1;
    const Vec3 points[3] = {o->position, blimp_away(o->position, x, y, 0.75f, 10.0f), vec3(-12.0f, -10.0f, 0.0f)};
    blimp_run(o, points, 3, 12.5f);
    if (hit) {
      ai_start_effect(m, me, -1, hit, o->position, nullptr, -1);
      ai_start_effect(m, me, -1, hit, vec3_add(o->position, vec3(0.0f, 4.0f, 0.0f)), nullptr, -1);
      ai_start_effect(m, me, -1, hit, vec3_sub(o->position, vec3(0.0f, 4.0f, 0.0f)), nullptr, -1);
    }
    ai_queue_award(m, o, monster, SCORE_BOSS);
    m->boss_defeated = 1;
    ai_queue_script_call(m, o, AI_BLIMP_COMPLETION_CALL);
    return 1;
  }
  // The damage cry shares the countdown with the taunts, so the two do not crowd each other.
  if (!o->taunted && o->blimp_taunt_timer <= 0.0f) {
    sound(m, o, "V_Boss_Damaged");
    o->taunted = 1;
  }
  o->blimp_state = 1;
  o->hit_flash_timer = 1.0f;
  if (hit) ai_start_effect(m, me, -1, hit, o->position, nullptr, -1);
  const Vec3 points[2] = {o->position, blimp_away(o->position, x, y, 0.5f, 25.0f)};
  blimp_run(o, points, 2, 25.0f);
  return 1;
}

}  // namespace

int32_t ai_attack_key(int monster, int32_t attack_id) {
  // The monster takes the top 4 bits, the attack the lower 28. Monster 2 with attack 5 gives
  // 0x20000006, and monster 0 with attack 0 gives 1 rather than 0. Indices 16 apart share their
  // keys.
  return (int32_t)(((uint32_t)monster << 28) + ((uint32_t)attack_id & 0x0FFFFFFFu) + 1u);
}

// Returns how many objects the sphere struck, including those whose rule then ignored the blow.
int ai_attack_sweep(AiManager* m, int monster, Vec3 centre, float radius, float damage, int32_t attack_id) {
  if (!m || monster < 0 || monster >= m->monster_count || m->object_count <= 0) return 0;
  const int32_t key = ai_attack_key(monster, attack_id);
  int hits = 0;
  for (int i = 0; i < m->object_count; i++) {
    AiObject* o = &m->objects[i];
    if (!o->live || o->setup_pending) continue;
    // Tank bombs and kinds beyond the generator cannot be struck by a sweep.
    if (o->kind == BOSS_TANK_BOMB || o->kind > BOSS_GENERATOR) continue;
    CollisionBody body{};
    body.volume = o->volume;
    pose_from_mat4(&body.pose, &o->world);
    Vec3 normal, point, depth;
    if (!coll_body_sphere(&body, &centre, radius, &normal, &point, &depth)) continue;
    const float dd = vec3_dot(depth, depth);
    // A depth too short to normalise gives the x axis, so the rules receive a unit vector.
    const Vec3 dir = dd < 1e-6f ? vec3(1.0f, 0.0f, 0.0f) : vec3_scale(depth, 1.0f / std::sqrt(dd));
    // For flagged objects one attack counts once, however many sweeps it makes; others are hit
    // again on each sweep.
    if (o->collision_flags & OnlyHitWithEffNodes) {
      int seen = 0;
      for (int k = 0; k < AI_RECENT_HITS; k++) seen |= o->recent_hits[k] == key;
      if (seen) continue;
      // A ring: when it is full, the oldest key is overwritten.
      o->recent_hits[o->recent_hit_next] = key;
      o->recent_hit_next = (o->recent_hit_next + 1) % AI_RECENT_HITS;
    }
    hits++;
    if (boss_take_damage(m, o, monster, damage, 0, dir) == AI_REMOVE) ai_remove_object(m, o);
  }
  return hits;
}

// Events about a monster (push, reaction, damage, turn) carry no actor: the monster, its position but for a turn.
int boss_take_damage(AiManager* m, AiObject* o, int monster, float damage, int touch, Vec3 direction) {
  if (!m || !o) return 1;
  switch (o->kind) {
    case BOSS_TANK: return damage_tank(m, o, monster, damage);
    case BOSS_HELICOPTER: return damage_helicopter(m, o, monster, damage);
    case BOSS_JUMPER: return damage_jumper(m, o, monster, damage, touch);
    case BOSS_JUMPER_BOMB: return damage_jumper_bomb(m, o, monster);
    case BOSS_SAUCER: return damage_saucer(m, o, monster, damage);
    case BOSS_WHIRLWIND: return damage_whirlwind(m, o, monster);
    case BOSS_BLIMP: return damage_blimp(m, o, monster, direction);
    // The part gets the touch value as its mode and no damage amount, since a blow costs it one
    // point whatever its strength.
    case BOSS_GENERATOR: return boss_part_hit(m, o, monster, touch);
    default: return 1;
  }
}

// Takes one point, or all of them in the destroy mode, which is also the only mode that works
// without a monster.
int boss_part_hit(AiManager* m, AiObject* o, int monster, int mode) {
  if (!m || !o) return 1;
  if (mode != PART_DESTROY && !ai_valid_monster(m, monster)) return 1;
  o->generator_hit_points = mode == PART_DESTROY ? 0 : o->generator_hit_points - 1;
  const int me = index_of(m, o);
  const Vec3 p = o->position;
  const char* hit = template_text(o, "HitEffect");
  if (hit) ai_start_effect(m, me, -1, hit, p, nullptr, -1);
  // At 0 or below: a part made without the level load's three hit points would pass 0, never to fall.
  if (o->generator_hit_points <= 0) {
    // This play value is what the blimp's generator step watches to switch the barriers off.
    if (o->generator_index >= 0 && o->generator_index < AI_PLAY_VALUES && m->ops.generator_flags)
      m->ops.generator_flags[o->generator_index] = 1;
    const char* dest = template_text(o, "DestEffect");
    // Started with -1 for the object, which is about to be removed.
    if (dest) ai_start_effect(m, -1, -1, dest, vec3(p.x, p.y + 3.0f, p.z), nullptr, -1);
    const char* boom = template_text(o, "ExplodeEffect");
    if (boom) {
      const float corners[4][2] = {{-5.0f, -5.0f}, {5.0f, -5.0f}, {-5.0f, 5.0f}, {5.0f, 5.0f}};
      for (const auto& c : corners) ai_start_effect(m, -1, -1, boom, vec3(p.x + c[0], p.y, p.z + c[1]), nullptr, -1);
    }
    ai_stop_effect(m, o->generator_damage_effect_id);
    if (ai_valid_monster(m, monster)) ai_queue_award(m, o, monster, SCORE_PART);
    ai_stop_effect(m, o->generator_effect_id);
    return AI_REMOVE;
  }
  ai_stop_effect(m, o->generator_damage_effect_id);
  char name[EFFECT_NAME_SIZE];
  // The number is the points left, so a part going from 3 to 2 shows "HitEffect2".
  std::snprintf(name, sizeof name, "HitEffect%d", o->generator_hit_points);
  const char* state = template_text(o, name);
  o->generator_damage_effect_id = state ? ai_start_effect(m, me, -1, state, p, nullptr, -1) : -1;
  return 1;
}

// Fills `out` with a zigzag climb away from `away` and returns the number of points written. The
// step is fixed at the start; only its x or y sign changes on the way.
int boss_scatter_path(AiManager* m, Vec3 from, Vec3 away, float rise_offset, int count, int boost, float max_rise,
                      Vec3* out) {
  // Taken as an absolute value, so the path never descends, even when the attacker is higher.
  const float dz = std::fabs(from.z - (rise_offset + away.z));
  float sx = from.x - away.x, sy = from.y - away.y;
  const float l = std::sqrt(dz * dz + sx * sx + sy * sy);
  float r;
  if (l < 1e-6f) {
    sx = 5.0f;
    sy = 0.0f;
    r = 0.0f;
  } else {
    sx = sx / l * 5.0f;
    sy = sy / l * 5.0f;
    r = dz / l * 5.0f;
  }
  // Both branches above leave a step of length 5, so it comes out 10 long: an offset of 3 in x and
  // 4 in height gives 6 and 8.
  if (std::sqrt(r * r + sx * sx + sy * sy) < 7.5f) {
    sx *= 2.0f;
    sy *= 2.0f;
    r *= 2.0f;
  }
  // Makes the climb at least 5 per point: a rise of 2 goes to 4 and then 8, and 0 goes straight to
  // 5.
  for (int k = 0; boost && r < 5.0f && k < SCATTER_BOOSTS; k++) r = r > 0.0f ? 2.0f * r : 5.0f;
  float cx = from.x, cy = from.y, z = from.z;
  for (int i = 0; i < count; i++) {
    float px = cx + sx, py = cy + sy;
    const int b = m ? ai_building_under(m, px, py) : -1;
    // Compares the roof with the starting height, not the current one, so a tall building is
    // avoided even after the path has climbed.
    if (b >= 0 && from.z + 6.0f <= ai_building_roof(&m->buildings[b])) {
      const float centre_x = m->buildings[b].centre.x;
      // Moving outward past the building's centre turns x back; otherwise y is turned. The new
      // sign holds for the points that follow.
      if ((cx >= 0.0f && cx - centre_x > 0.0f) || (cx <= 0.0f && cx - centre_x <= 0.0f)) sx = -sx;
      else sy = -sy;
      px = cx + sx;
      py = cy + sy;
    }
    z += r;
    cx = px - 2.0f + 4.0f * rng_next_float();
    // The scatter in y runs from -1 to 3, so the path drifts by about 1 towards positive y per
    // point; in x it is even, -2 to 2.
    cy = py - 1.0f + 4.0f * rng_next_float();
    out[i] = vec3(cx, cy, z);
    // The point that passes the limit is still kept: starting at z 10 with a limit of 60, the
    // first one above 70 is the last.
    if (max_rise > 0.0f && z > from.z + max_rise) return i + 1;
  }
  return count;
}

void boss_stop_weapons(AiManager* m, AiObject* o) {
  const int me = index_of(m, o);
  const float down[3] = {0.0f, 0.0f, -1.0f};
  const float at[3] = {o->position.x, o->position.y, o->position.z};
  for (int k = 0; k < o->weapon_count && k < AI_MAX_WEAPONS; k++) {
    Weapon* w = &o->weapons[k];
    if (w->beam_active) {
      // The time is zeroed before the host's fire function gets the weapon, so the host sees a
      // beam with nothing left.
      w->beam_time_left = 0.0f;
      if (m->ops.fire_weapon) m->ops.fire_weapon(m->ops.ctx, w, 0, at, down, nullptr, -1, 0.0f, (uint32_t)me);
    }
    w->charge_started = 0;
    const float reload = w->charge_time + w->firing_offset;
    // Only ever raised, so stopping the weapons cannot shorten a wait that is already longer than
    // the reload.
    if (w->refire_countdown < reload) w->refire_countdown = reload;
  }
  o->armed = 0;
}
