/*
 * Gives each boss, bomb and ambient flyer its starting state once its object exists. boss_setup
 * picks the routine for the object's kind; that routine reads the properties, places the object,
 * starts effects and sounds and, for most flying kinds, lays the first path. Effect ids, targets
 * and part indices use -1 for none, and code that runs later tests for it. Keyed paths share one
 * pattern: start_keyed_path empties the path and sets its rate, then append_key adds points timed
 * by distance. The shield, named path and ambient trip functions at the end can also be called
 * from outside.
 */
#include "military/boss_setup.h"

#include <cstring>

#include "common/data_flag.h"
#include "common/rng.h"
#include "common/whole_number.h"
#include "data/names.h"
#include "military/ai_internal.h"
#include "military/ai_level.h"
#include "military/ai_props.h"

namespace {

constexpr float PI = 3.1415927f;
constexpr uint32_t FLAG_ANIMATED_BODY = 0x08000000;  // helicopters and animated ambient blimps
constexpr uint32_t FLAG_PART = 0x8;
// Has to stay equal to SAUCER_FLAG_SHIELD in boss_saucer.h, the bit that saucer_stop_shield
// clears.
constexpr uint32_t SAUCER_SHIELD = 0x1;
constexpr int BUILDING_FRONT = 2;
constexpr int AMBIENT_POINTS = 8;
constexpr float AMBIENT_SPACING = 37.5f;

int index_of(const AiManager* m, const AiObject* o) { return ai_object_index(m, o); }

// The first weapons may not fire until they are loaded.
void empty_weapons(AiObject* o, int n) {
  // A weapon whose ammo is negative keeps that negative value in ammo_left; the others start at 0
  // and wait for a load such as boss_load_shots in the saucer's launch.
  for (int k = 0; k < n && k < o->weapon_count; k++) {
    Weapon* w = &o->weapons[k];
    w->ammo_left = w->ammo < 0 ? w->ammo : 0;
  }
}

// Appends a key at the running distance from the previous one.
void append_key(AiObject* o, Vec3 p, float tension = 0.0f) {
  // A full path drops the point without telling the caller.
  if (o->path_key_count >= AI_PATH_KEYS) return;
  float time = 0.0f;
  if (o->path_key_count > 0) {
    const AiPathKey* last = &o->path_keys[o->path_key_count - 1];
    // Times add up the straight distances between points, which makes path_rate a speed: points at
    // (0, 0, 0), (0, 0, 5) and (3, 4, 5) get the times 0, 5 and 10.
    time = last->time + vec3_length(vec3_sub(p, last->position));
  }
  o->path_keys[o->path_key_count++] = AiPathKey{p, time, tension, vec3(0.0f, 0.0f, 0.0f)};
  o->path_tangents_done = 0;
}

// Has to come before the first append_key, since it throws away the keys already there. It leaves
// path_flags to the caller.
void start_keyed_path(AiObject* o, float rate) {
  o->motion_mode = AI_MOTION_KEYED;
  o->path_key_count = 0;
  o->path_tangents_done = 0;
  o->path_time = 0.0f;
  o->path_rate = rate;
}

// A part of a saucer (its template named by "Attachment") made at the owner's position: its
// index, or -1.
int make_top_part(AiManager* m, AiObject* owner, uint32_t flags) {
  // Each way to fail, be it no name, no such template or no object created, gives -1, and the
  // owner goes on without a part.
  const char* name = ai_prop_string(owner, "Attachment");
  if (!name) return -1;
  const PropertySet t = ai_find_template(m, name);
  if (!t.offset) return -1;
  const Vec3 at = owner->position;
  AiObject* part = ai_create_object(m, name, t, PropertySet{}, &at);
  if (!part) return -1;
  // Owner and part refer to each other by index: the part through parent, the owner through the
  // value returned here.
  part->parent = index_of(m, owner);
  part->collision_flags |= flags;
  return index_of(m, part);
}

void setup_tank(AiManager* m, AiObject* o) {
  o->collision_flags |= PushOutMonsters | OnlyHitWithEffNodes;
  // Current and maximum hit points start from one read of the property, so the tank begins at full
  // strength.
  o->tank_max_hit_points = o->tank_hit_points = ai_prop_hit_points(o, 51.0f);
  o->acceleration = ai_prop_float_in_use(o, "Acceleration", 20.0f, AI_MIN_SPEED, DATA_SPEED_MAX);
  o->max_speed = ai_prop_float_in_use(o, "MaxVelocity", 15.0f, AI_MIN_SPEED, DATA_SPEED_MAX);
  o->shockwave_damage = ai_prop_float(o, "ShockwaveDamage", 250.0f, -AI_GAIN_MAX, AI_GAIN_MAX);
  o->bomb_timer = ai_prop_seconds(o, "BombFrequency", 10.0f);
  o->wobble_amplitude = 1.0f;
  o->charge_started = 1;
  o->taunt_timer = 5.0f;
  o->awaiting_view = 1;
  o->shockwave_timer = -1.0f;
  // The time the tank attacks before it leaves (6 more after each return): none is the least,
  // for below -6 it would turn back before it reached the street, every time.
  o->leave_duration = o->phase_timer = ai_prop_float(o, "LeaveDuration", 20.0f, 0.0f, AI_SECONDS_MAX);
  o->tank_target = -1;
  o->tank_damage_effect_id = -1;
  // The start is fixed, far out at x -100, whatever position the object was created with.
  o->position = vec3(-100.0f, -10.0f, 0.0f);
  o->angles.z = -1.5707964f;
  o->tank_attach_effect_id = ai_object_effect(m, o, ai_prop_string(o, "AttachEffect"), 1);
  o->charge_effect = ai_prop_string(o, "ShockwaveEffect");
  o->charge_effect_id = ai_object_effect(m, o, o->charge_effect, 0);
  ai_queue_camera(m);
}

// The building a tank bomb falls on: the one a monster stands over, a building near the
// monsters, or any present one; -1 without.
int bomb_target(AiManager* m, float* monster_x) {
  *monster_x = 0.0f;
  // The first monster in list order that is over a building decides, even if others are over
  // buildings too. monster_x stays 0 when no monster chose the building, and setup_tank_bomb then
  // aims at the building's centre.
  for (int i = 0; m->monsters && i < m->monster_count; i++) {
    const Vec3 p = m->monsters[i].position;
    const int b = ai_building_under(m, p.x, p.y);
    if (b >= 0) {
      *monster_x = p.x;
      return b;
    }
  }
  const int picked = ai_pick_building(m, 10.0f);
  if (picked >= 0) return picked;
  const int count = m->buildings ? m->building_count : 0;
  if (count <= 0) return -1;
  // Starts at a random building and walks round the list once: with 10 buildings a draw of 0.7
  // tries 7, 8, 9, 0 and so on until one is present. The remainder keeps the start in range even
  // if the product rounds up to count.
  const int start = whole_number(rng_next_float() * (float)count) % count;
  for (int k = 0; k < count; k++)
    if (m->buildings[(start + k) % count].present) return (start + k) % count;
  return -1;
}

void setup_tank_bomb(AiManager* m, AiObject* o) {
  // Set before the target is looked for, so that a bomb without one still holds a valid "no
  // effect" id.
  o->trail_effect_id = -1;
  o->think_interval = 0.25f;
  float monster_x;
  const int b = bomb_target(m, &monster_x);
  if (b < 0) {
    // With no building to fall on, the bomb is marked destroyed and gets neither a path nor a
    // trail.
    o->bomb_destroyed = 1;
    return;
  }
  const AiBuildingInfo* info = &m->buildings[b];
  const float roof = ai_building_roof(info);
  const Vec3 target = vec3(monster_x != 0.0f ? monster_x : info->centre.x, info->centre.y, roof);
  start_keyed_path(o, 20.0f);
  o->path_flags = AI_PATH_FACE;
  const Vec3 p = o->position;
  append_key(o, p);
  append_key(o, vec3(p.x, p.y, p.z + 5.0f));
  // The top of the arc is halfway to the target at 1.75 times the roof height, so a roof at 20
  // gives a peak of 35.
  append_key(o, vec3(0.5f * (p.x + target.x), 0.5f * (p.y + target.y), 1.75f * roof));
  append_key(o, target);
  o->trail_effect_id = ai_object_effect(m, o, ai_prop_string(o, "AttachEffect"), 0);
}

void setup_helicopter(AiManager* m, AiObject* o) {
  o->heli_hits_left = ai_prop_hits(o, 1);
  o->collision_flags |= OnlyHitWithEffNodes | FLAG_ANIMATED_BODY;
  o->animated = 1;
  o->heli_step = 0.25f;
  o->think_interval = 0.25f;
  o->cruise_speed = o->speed = ai_prop_float_in_use(o, "Velocity", 20.0f, AI_MIN_SPEED, DATA_SPEED_MAX);
  o->heli_state = -1;
  o->speed_ramp = 3;
  o->preferred_target = -1;
  // The helicopter starts with no keys, so a route has to be laid before it can follow one.
  o->path_key_count = 0;
  o->path_time = 0.0f;
  o->path_rate = 60.0f;
  o->path_flags = AI_PATH_FACE;
  o->target_monster = -1;
  o->target_is_point = 0;
  // One of four starting corners: 75 out to either side, at y 25 or -15, and always 25 up.
  const float x = rng_next_float() < 0.5f ? -75.0f : 75.0f;
  const float y = rng_next_float() < 0.5f ? 25.0f : -15.0f;
  o->position = vec3(x, y, 25.0f);
  empty_weapons(o, 2);
  const int me = index_of(m, o);
  o->engine_effect_left = ai_start_effect(m, me, -1, "Grimkite_Engine", o->position, "Attach_Rotor_left", -1);
  // The engine effects are started by hand, one for each rotor attachment, and both ids are
  // registered with ai_keep_effect.
  ai_keep_effect(o, o->engine_effect_left);
  o->engine_effect_right = ai_start_effect(m, me, -1, "Grimkite_Engine", o->position, "Attach_Rotor_Right", -1);
  ai_keep_effect(o, o->engine_effect_right);
  ai_queue_camera(m);
}

void setup_jumper(AiManager* m, AiObject* o) {
  static const char* const ROOF_TARGETS[AI_JUMPER_ROOF_TARGETS] = {"HKPalaceTopAdorn1R", "HKPalaceTopAdorn2",
                                                                   "HKPalaceTopAdorn1L"};
  o->collision_flags |= PushOutMonsters | OnlyHitWithEffNodes;
  o->jumper.jumper_max_hit_points = o->jumper.jumper_hit_points =
      ai_prop_hit_points(o, 51.0f);
  o->jumper.return_timer = ai_prop_seconds(o, "LeaveDelay", 20.0f);
  o->jumper.jumper_effect_b = -1;
  o->jumper.landing_building = -1;
  const Vec3 entry = vec3(-100.0f, -10.0f, 0.0f);
  // The object's own Location wins over the template's, and the fixed entry point is used only
  // when neither gives a usable place. The short-circuit keeps the second read from replacing a
  // place already found.
  if (!ai_prop_place_in_use(o->instance, "Location", JUMPER_REACH, entry, &o->position) &&
      !ai_prop_place_in_use(o->template_set, "Location", JUMPER_REACH, entry, &o->position))
    o->position = entry;
  o->angles.z = PI;
  // Clears the path, so it has to run before jumper_leap_to_building below; the other way round it
  // would wipe out keys laid for the first leap.
  start_keyed_path(o, jumper_jump_velocity(o));
  o->jumper.jumper_effect_a = ai_object_effect(m, o, ai_prop_string(o, "AttachEffect"), 0);
  ai_queue_camera(m);
  jumper_leap_to_building(m, o);
  for (int i = 0; i < AI_JUMPER_ROOF_TARGETS; i++) {
    JumperRoofTarget* r = &o->jumper.roof_targets[i];
    r->radius = 3.0f;
    // Stays -1 when no unused hit target has this name; point is then not filled in, so test
    // target before using it.
    r->target = -1;
    for (int t = 0; t < m->hit_target_count; t++) {
      const AiHitTarget* h = &m->hit_targets[t];
      // Names are compared without regard to case, and the first unused match ends the search.
      if (h->used || !h->name || !names_equal_nocase(h->name, ROOF_TARGETS[i])) continue;
      r->target = t;
      r->point = h->location;
      r->radius = props_find_distance(h->template_set, "HitRadius", 3.0f);
      break;
    }
  }
  ai_queue_sound(m, o, "Hopgrit_Hum_Loop");
}

void setup_jumper_bomb(AiManager* m, AiObject* o) {
  o->bomb_armed = 1;
  o->arming_timer = ai_prop_seconds(o, "DamageDelay", 1.0f);
  o->think_interval = 0.25f;
  o->bomb_trail_id = ai_object_effect(m, o, ai_prop_string(o, "AttachEffect"), 0);
  start_keyed_path(o, ai_prop_float(o, "Velocity", 10.0f, -DATA_SPEED_MAX, DATA_SPEED_MAX));
  const Vec3 p = o->position;
  // Looks 9 towards negative y for the place to drop. If the roof there is less than 6 below the
  // bomb, the slide goes on to 19 and the bomb comes down to height 1; otherwise it lands on that
  // roof. At a slide height of 28, a roof at 10 is landed on and a roof at 25 is passed over.
  float y = p.y - 9.0f;
  const float h = p.z - 2.0f;
  float landing = 1.0f;
  const int b = ai_building_under(m, p.x, y);
  if (b >= 0) {
    const float roof = ai_building_roof(&m->buildings[b]);
    if (h - roof < 6.0f) y = p.y - 19.0f;
    else landing = roof;
  }
  // The path slides level, drops straight down, then runs along the landing height to y -20. Its
  // first key is already 2 below the point where the bomb was created.
  append_key(o, vec3(p.x, p.y, h));
  append_key(o, vec3(p.x, y, h));
  append_key(o, vec3(p.x, y, landing));
  append_key(o, vec3(p.x, -20.0f, landing));
}

void setup_saucer(AiManager* m, AiObject* o) {
  AiSaucerState* s = &o->saucer;
  o->collision_flags |= OnlyHitWithEffNodes;
  s->wobble_amplitude = 1.0f;
  s->saucer_max_hit_points = s->saucer_hit_points = ai_prop_hit_points(o, 51.0f);
  s->flight_speed = 0.125f;
  s->hit_cooldown = 2.0f;
  // A plain assignment, so it also clears any other saucer flag.
  s->saucer_flags = SAUCER_SHIELD;
  s->attack_delay = ai_prop_seconds(o, "WhirlwindLaunchDelay", 3.0f);
  s->whirlwind_chance = ai_prop_float(o, "WhirlwindChance", 0.33f, 0.0f, 1.0f);
  s->leave_timer = ai_prop_seconds(o, "LeaveDelay", 20.0f);
  // shield_effect_id must be -1 before saucer_start_shield is called below, or no shield effect
  // would start.
  s->top_part = s->saucer_damage_effect_id = s->shield_effect_id = s->chargeup_effect_id = s->attack_target = -1;
  // The part is made before the saucer is moved to its entry point; spin_top later copies the
  // saucer's position to it on each step.
  s->top_part = make_top_part(m, o, FLAG_PART);
  ai_queue_sound(m, o, "Gyrix_Hum_Loop");
  o->motion_mode = AI_MOTION_KEYED;
  o->path_time = 0.0f;
  // The entry run crosses from x -50 to 50 at height 22. Its times go from 0 to 1, as in
  // saucer_plan_attack, so the same flight_speed serves as the rate. Its end counts as the first
  // spot.
  o->path_keys[0] = AiPathKey{vec3(-50.0f, -5.0f, 22.0f), 0.0f, 0.0f, vec3(0.0f, 0.0f, 0.0f)};
  o->path_keys[1] = AiPathKey{vec3(50.0f, -5.0f, 22.0f), 1.0f, 0.0f, vec3(0.0f, 0.0f, 0.0f)};
  o->path_key_count = 2;
  o->path_tangents_done = 0;
  o->path_rate = s->flight_speed;
  o->position = vec3(-50.0f, -5.0f, 22.0f);
  o->armed = 1;
  empty_weapons(o, 3);
  saucer_start_shield(m, o);
  ai_queue_camera(m);
}

void setup_whirlwind(AiManager* m, AiObject* o) {
  o->collision_flags |= IsObstacle | FLAG_PART;
  o->think_interval = 0.125f;
  o->attack_check_timer = 2.5f;
  o->whirl_step = 0.125f;
  o->carried_monster = -1;
  o->life = 6.0f;
  o->whirl_effect_id = ai_object_effect(m, o, ai_prop_string(o, "AttachEffect"), 1);
  ai_queue_sound(m, o, "Gyrix_Wind_Loop");
  const Vec3 p = o->position;
  Vec3 target = vec3(0.0f, 0.0f, 0.0f);
  int all_near = 1;
  for (int i = 0; m->monsters && i < m->monster_count; i++) {
    // Overwritten on each pass, so the whirlwind heads for the last monster in the list, or for
    // the origin when there are none.
    target = m->monsters[i].position;
    if (vec3_length(vec3_sub(m->monsters[i].position, p)) > 50.0f) all_near = 0;
  }
  // The result is dropped; the call only moves the random sequence on by one.
  if (all_near) rng_next_float();
  const float l = vec3_length(vec3_sub(target, p));
  float sx = 5.0f, sy = 0.0f;
  if (l >= 1e-6f) {
    // The direction is scaled by the full distance, height included, so a steep aim gives short
    // sideways steps. A target 30 away along x and 40 below is 50 off, which gives 3, doubled
    // below to 6.
    sx = (target.x - p.x) / l * 5.0f;
    sy = (target.y - p.y) / l * 5.0f;
  }
  if (sx * sx + sy * sy < 7.5f * 7.5f) {
    sx *= 2.0f;
    sy *= 2.0f;
  }
  // The step used when a building is in the way: twice as far along x, and along y only if that
  // leads towards negative y.
  const float tx = 2.0f * sx, ty = 2.0f * sy < 0.0f ? 2.0f * sy : 0.0f;
  o->motion_mode = AI_MOTION_KEYED;
  o->path_time = 0.0f;
  o->path_rate = 1.0f;
  o->path_keys[0] = AiPathKey{p, 0.0f, 0.0f, vec3(0.0f, 0.0f, 0.0f)};
  o->path_key_count = 1;
  o->path_tangents_done = 0;
  float h = p.z, cx = p.x, cy = p.y;
  for (int j = 1; j <= 5; j++) {
    if (j == 1) {
      // Starting at 30 with a target at height 0, the five heights are 24, 20, 16, 12 and 12: a
      // first drop of 6, then 4 at a time until it is no more than 12 above the target.
      h -= 6.0f;
    } else if (h > target.z + 12.0f) {
      h -= 4.0f;
      if (h < 12.0f) h = 12.0f;
    }
    float stepx = sx, stepy = sy;
    const int b = ai_building_under(m, cx + sx, cy + sy);
    if (b >= 0 && ai_building_roof(&m->buildings[b]) >= h + 6.0f) {
      // A blocked last step is left out, and the path then ends one key early.
      if (j == 5) break;
      stepx = tx;
      stepy = ty;
    }
    // The drift is uneven: x varies from -2 to +2, but y from -1 to +3.
    cx += stepx - 2.0f + 4.0f * rng_next_float();
    cy += stepy - 1.0f + 4.0f * rng_next_float();
    if (o->path_key_count < AI_PATH_KEYS)
      o->path_keys[o->path_key_count++] = AiPathKey{vec3(cx, cy, h), 1.5f * (float)j, 0.0f, vec3(0.0f, 0.0f, 0.0f)};
  }
}

void setup_blimp(AiManager* m, AiObject* o) {
  static const float BARRIER_POINTS[AI_BLIMP_BARRIERS][2] = {
      {-17.5f, 1.0f}, {17.5f, 1.0f}, {1.0f, 15.0f}, {-17.5f, 15.0f}, {17.5f, 15.0f}};
  o->collision_flags |= OnlyHitWithEffNodes;
  o->motion_mode = AI_MOTION_WAYPOINTS;
  // ai_append_named_path adds to what is there, so the count has to be zeroed first.
  o->waypoint_count = 0;
  ai_append_named_path(m, o, "Path_NYEmpire1");
  o->waypoint_segment = 0;
  o->waypoint_t = 0.0f;
  o->waypoint_speed = 15.0f;
  o->waypoint_flags = AI_WAYPOINT_ORIENT | AI_WAYPOINT_LOOP | AI_WAYPOINT_SMOOTH;
  // If the named path gave no points, the blimp stays where it was created.
  if (o->waypoint_count > 0) o->position = o->waypoints[0];
  o->blimp_hits_left = 3;
  o->reticle_timer = 6.5f;
  o->burst_gap = 0.25f;
  o->blimp_taunt_timer = 3.0f;
  o->blimp_step = 0.25f;
  o->think_interval = 0.25f;
  // One draw settles both generators, so they get different flags each time.
  const int first_pair = rng_next_float() < 0.5f;
  o->generator_flags[0] = first_pair ? 4u : 2u;
  o->generator_flags[1] = first_pair ? 2u : 4u;
  o->target_monster = -1;
  o->target_is_point = 1;
  o->target_point = vec3(-200.0f, 200.0f, 200.0f);
  o->blimp_engine_effect_id = ai_object_effect(m, o, "Blimp_Engines", 0);
  const int me = index_of(m, o);
  for (int k = 0; k < AI_BLIMP_BARRIERS; k++) {
    BlimpBarrier* b = &o->barriers[k];
    b->building = ai_building_under(m, BARRIER_POINTS[k][0], BARRIER_POINTS[k][1]);
    // Done before the building test, so a barrier without a building is left with -1 for its
    // effects and triggers.
    b->first_effect = b->second_effect = b->first_trigger = b->second_trigger = -1;
    if (b->building < 0) continue;
    const AiBuildingInfo* info = &m->buildings[b->building];
    const char* effect = k == 2 ? "Barrier_Top" : "Barrier_Front";
    const float roof = ai_building_roof(info);
    float base_y = info->centre.y - 5.0f;
    float height = roof + 1.0f;
    if (k >= 2) {
      base_y -= 1.0f;
      // Barriers from index 2 on take their height from the one before, which passes barrier 1's
      // height down the row. The loop must therefore run in ascending order.
      height = o->barriers[k - 1].effect_height;
    }
    AiEvent* e = ai_event_push(m, AI_EV_BUILDING_MARK);
    e->building = b->building;
    ai_event_set_actor(m, e, me);
    e->position = o->position;
    b->done = 0;
    b->effect_height = height;
    b->first_effect = ai_start_effect(m, -1, -1, effect, vec3(info->centre.x, base_y, height), nullptr, -1);
    b->first_trigger = ai_volume_trigger_load(m, b->building, "Barrier");
    if (k >= 2) {
      // The second effect stands at this building's own roof, while the first uses the inherited
      // height.
      b->second_effect = ai_start_effect(m, -1, -1, effect, vec3(info->centre.x, base_y + 1.0f, roof + 1.0f), nullptr, -1);
      b->second_trigger = ai_volume_trigger_load(m, b->building, "BarrierTop");
    }
  }
  for (int column = 4; column <= 6; column++) {
    // Damages a block of three columns by two rows on the front of the buildings behind barriers 3
    // and 4, one event per cell: twelve in all when both buildings exist.
    for (int k = 3; k <= 4; k++) {
      if (o->barriers[k].building < 0) continue;
      for (int row = 1; row <= 2; row++) {
        AiEvent* e = ai_event_push(m, AI_EV_CELL_DAMAGE);
        e->building = o->barriers[k].building;
        e->value = BUILDING_FRONT;
        e->args[0] = row;
        e->args[1] = column;
        e->args[2] = 3;
        e->position = o->position;
      }
    }
  }
  ai_queue_camera(m);
}

void setup_ambient(AiManager* m, AiObject* o) {
  o->trips_left = ai_prop_whole(o, "NumTrips", 3);
  // Another draw whose result goes unused; removing it would shift the random numbers that follow,
  // beginning with the trip heights.
  rng_next_float();
  // The rate of 0 is a placeholder until pass_speed is known; path_rate is set from it below.
  start_keyed_path(o, 0.0f);
  o->top_part = -1;
  if (o->kind == BOSS_BLIMP_AMBIENT) {
    o->pass_speed = ai_prop_float(o, "Velocity", 12.0f, -DATA_SPEED_MAX, DATA_SPEED_MAX);
    if (ai_prop_flag(o, "Animate", 0)) {
      o->collision_flags |= FLAG_ANIMATED_BODY;
      o->animated = 1;
    }
    o->path_flags = AI_PATH_FACE;
  } else {
    o->pass_speed = 24.0f;  // the ambient saucer reads no Velocity: it passes at 24, where its leave caps too
  }
  o->path_rate = o->pass_speed;
  ambient_start_trip(o);
  if (o->kind == BOSS_SAUCER_AMBIENT) o->top_part = make_top_part(m, o, 0);
}

}  // namespace

void boss_setup(AiManager* m, AiObject* o) {
  if (!m || !o) return;
  // Cleared before the switch, so a kind without a routine here also counts as set up.
  o->setup_pending = 0;
  switch (o->kind) {
    case BOSS_TANK: setup_tank(m, o); break;
    case BOSS_TANK_BOMB: setup_tank_bomb(m, o); break;
    case BOSS_HELICOPTER: setup_helicopter(m, o); break;
    case BOSS_JUMPER: setup_jumper(m, o); break;
    case BOSS_JUMPER_BOMB: setup_jumper_bomb(m, o); break;
    case BOSS_SAUCER: setup_saucer(m, o); break;
    case BOSS_WHIRLWIND: setup_whirlwind(m, o); break;
    case BOSS_BLIMP: setup_blimp(m, o); break;
    // The generator belongs to whatever building is 5 further along y from it, or to none if the
    // lookup gives -1.
    case BOSS_GENERATOR: o->generator_building = ai_building_under(m, o->position.x, o->position.y + 5.0f); break;
    case BOSS_BLIMP_AMBIENT:
    case BOSS_SAUCER_AMBIENT: setup_ambient(m, o); break;
    default: break;
  }
  // Comes last because the routines above may move or turn the object, and the pose has to match
  // the result.
  ai_update_pose(o);
}

void saucer_start_shield(AiManager* m, AiObject* o) {
  if (!m || !o) return;
  AiSaucerState* s = &o->saucer;
  const char* shield = ai_prop_string(o, "ShieldEffect");
  // Calling this with the shield already up starts no second effect. The flag is set even when no
  // ShieldEffect is named, so the shield state does not depend on there being something to show.
  if (shield && s->shield_effect_id < 0) s->shield_effect_id = ai_object_effect(m, o, shield, 1);
  s->saucer_flags |= SAUCER_SHIELD;
}

void ai_append_named_path(AiManager* m, AiObject* o, const char* set_name) {
  if (!m || !o || !set_name) return;
  const PropertySet set = ai_find_template(m, set_name);
  if (!set.offset) return;
  Property numbers[AI_NAMED_PATH_NUMBERS];
  const int n = (int)props_list_kind2(set, numbers, AI_NAMED_PATH_NUMBERS);
  float v[AI_NAMED_PATH_NUMBERS];
  for (int i = 0; i < n; i++) v[i] = props_value_distance(numbers[i]);
  // Numbers are taken in threes and a remainder is ignored, so 8 numbers give two waypoints.
  // Points beyond AI_WAYPOINTS are dropped.
  for (int i = 0; i + 2 < n && o->waypoint_count < AI_WAYPOINTS; i += 3)
    o->waypoints[o->waypoint_count++] = vec3(v[i], v[i + 1], v[i + 2]);
}

void ambient_start_trip(AiObject* o) {
  const Vec3 p = o->position;
  o->path_time = 0.0f;
  o->path_key_count = 0;
  for (int i = 0; i < AMBIENT_POINTS; i++) {
    // Eight points run from x 150 to 150 - 7 * 37.5 = -112.5, or mirrored when the object is at
    // negative x. Called where such a pass ends, at -112.5, it lays the next one from -150 to
    // 112.5.
    float x = 150.0f - AMBIENT_SPACING * (float)i;
    if (p.x < 0.0f) x = -x;
    const Vec3 point = vec3(x, p.y, p.z + 5.0f * rng_next_float());
    // Times count the distance along x only; the height changes of up to 5 are left out, so the
    // true speed is slightly above path_rate.
    o->path_keys[o->path_key_count++] = AiPathKey{point, AMBIENT_SPACING * (float)i, 0.0f, vec3(0.0f, 0.0f, 0.0f)};
  }
  o->path_tangents_done = 0;
  if (o->kind == BOSS_SAUCER_AMBIENT) {
    o->hover_state = 0;
    // A new hover place from -30 to 30 is drawn for each trip.
    o->hover_x = 60.0f * rng_next_float() - 30.0f;
    // Starts at the first key rather than at the object's old position, so the jump to the start
    // of the trip does not count as movement.
    o->previous_x = o->path_keys[0].position.x;
  }
}
