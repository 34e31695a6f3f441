#include "monster/script_events.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/float_minmax.h"
#include "common/trace.h"
#include "model/instance.h"
#include "monster/attacks.h"
#include "monster/building_hits.h"
#include "monster/climbing.h"
#include "monster/health.h"
#include "monster/monster_props.h"
#include "monster/monster_slot.h"
#include "monster/move_player.h"
#include "render/fx/effect_manager.h"
#include "street/people.h"
#include "street/traffic.h"
#include "world/camera_shake.h"
#include "world/flow_director.h"
#include "world/monster_anim.h"
#include "world/object_sounds.h"
#include "world/world.h"
#include "world/world_files.h"
#include "common/whole_number.h"

namespace {

constexpr float RAD = 0.017453292f;
constexpr float MIN_SCALE_FOR_MOVES = 0.3f;

// The shake of the monsters' moves: the default curve of the camera shakes.
constexpr ShakeCurve MONSTER_SHAKE = {0.75f, 0.005f, -0.005f, 0.005f, -0.005f, 160, -40, 135, -50};
// Each player's monster shakes its own slot; their turns add up. The curve's amplitudes only
// fall over its length.
static_assert(GAME_MAX_PLAYERS * MONSTER_SHAKE.amp_a * MDATA_SHAKE_MAX < 1.5707964f &&
                  GAME_MAX_PLAYERS * MONSTER_SHAKE.amp_b * MDATA_SHAKE_MAX < 1.5707964f &&
                  MONSTER_SHAKE.amp_a_change <= 0.0f && MONSTER_SHAKE.amp_b_change <= 0.0f,
              "the monsters' shakes together turn the view less than a quarter turn");

// The chain of script-function names, in the order they are compared: a contains entry finds
// its text anywhere in the name, any other compares the whole name. An entry may carry up to
// three texts.
struct ScriptEntry {
  const char* text[3];
  int contains;
};

const ScriptEntry SCRIPT_CHAIN[SCRIPT_FUNCTION_COUNT] = {
    {{"Monsters::jumpNull"}, 0},
    {{"Monsters::jumpNorm"}, 0},
    {{"Monsters::jumpLow"}, 0},
    {{"Monsters::jumpDrop"}, 0},
    {{"Monsters::jumpHighMonster"}, 0},
    {{"Monsters::addVelocity"}, 0},
    {{"Monsters::doFart"}, 0},
    {{"Monsters::doBarf"}, 0},
    {{"Monsters::addPeople"}, 0},
    {{"Monsters::gainHealth"}, 0},
    {{"Monsters::disableGravity"}, 0},
    {{"Monsters::didDoubleJump"}, 0},
    {{"Monsters::footStep"}, 0},
    {{"Monsters::footPlant"}, 0},
    {{"Monsters::cancelFootStep"}, 0},
    {{"Monsters::setMirrorState"}, 0},
    {{"Monsters::faceAnim"}, 0},
    {{"Monsters::prepareToMount"}, 0},
    {{"Monsters::mountBuilding"}, 0},
    {{"Monsters::unmountBuilding"}, 0},
    {{"Monsters::attachHand"}, 0},
    {{"Monsters::detachHand"}, 0},
    {{"Monsters::transferMount"}, 0},
    {{"Monsters::setScale"}, 0},
    {{"Monsters::startRespawn"}, 0},
    {{"Monsters::becomeHuman"}, 0},
    {{"Monsters::doGrabPerson"}, 0},
    {{"Monsters::doGrabObject"}, 0},
    {{"Monsters::grabBoulder"}, 0},
    {{"Monsters::throwObject"}, 0},
    {{"::doGrabPowerup", "::destroyPowerup", "::checkForHazard"}, 1},
    {{"::useRoarEnergy"}, 1},
    {{"Tuskel::eatPerson"}, 0},
    {{"Dorvik::crazyDorvik"}, 0},
    {{"Monsters::fireWeapon", "Throg::fireWeapon"}, 0},
    {{"Monsters::changeMountRail"}, 0},
    {{"Monsters::transitionFromBuildingTop"}, 0},
    {{"::hitBuildingFront"}, 1},
    {{"::damageRoof"}, 1},
};

enum {
  FN_JUMP_NULL = 1, FN_JUMP_NORM, FN_JUMP_LOW, FN_JUMP_DROP, FN_JUMP_HIGH, FN_ADD_VELOCITY, FN_FART, FN_BARF,
  FN_ADD_PEOPLE, FN_GAIN_HEALTH, FN_DISABLE_GRAVITY, FN_DOUBLE_JUMP, FN_FOOT_STEP, FN_FOOT_PLANT, FN_CANCEL_FOOT,
  FN_SET_MIRROR, FN_FACE_ANIM, FN_PREPARE_MOUNT, FN_MOUNT, FN_UNMOUNT, FN_ATTACH_HAND, FN_DETACH_HAND,
  FN_TRANSFER_MOUNT, FN_SET_SCALE, FN_RESPAWN, FN_BECOME_HUMAN, FN_GRAB_PERSON, FN_GRAB_OBJECT, FN_GRAB_BOULDER,
  FN_THROW, FN_ITEM_SCRIPT, FN_ROAR_ENERGY, FN_EAT_PERSON, FN_CRAZY, FN_FIRE_WEAPON, FN_MOUNT_RAIL,
  FN_FROM_TOP, FN_HIT_FRONT, FN_DAMAGE_ROOF,
};

// Jumps and added velocities come from the move data: each part of the velocity they leave is
// held within +-MDATA_SPEED_MAX.
void set_velocity(MonsterSlot* s, float x, float y, float z) {
  s->velocity[0] = mdata_speed(x);
  s->velocity[1] = mdata_speed(y);
  s->velocity[2] = mdata_speed(z);
}

void gain_health(MonsterSlot* s, float amount) {
  if (s->health > 0.0f) s->health = std::fmin(std::fmax(s->health + amount, 0.0f), monster_max_health(s));
}

void effect_slot_event(MonsterSlot* s, World* w, const MoveEvent* e) {
  const int n = (int32_t)e->value;
  // The slot number indexes the slot table and shifts the live mask: a negative one is as
  // out of range as one of 32 or more.
  if (n < 0 || n >= MONSTER_SCRIPT_EFFECTS || !w->effect_manager) return;
  const uint32_t bit = 1u << n;
  if (s->script_effect_live & bit) {
    const int32_t h = s->script_effects[n];
    const bool alive = fx_is_alive(w->effect_manager, h);
    if (alive) fx_stop(w->effect_manager, h);
    s->script_effect_live &= ~bit;
    if (trace_on(TRACE_ALL)) std::printf("  effect slot %d: %d %s\n", n, h, alive ? "shut down" : "already over");
  }
  if (e->values[0] == 0.0f || !e->name) return;
  // The slot's helper point (its mirror twin while mirrored) carries the effect, for as long as
  // it lives, whatever the mirror does afterwards.
  const HelperPoint* p = mdata_helper_point(&s->graph, n, s->mirrored);
  const int number = p ? (int)(p - s->graph.helpers) : -1;
  float position[3] = {}, axes[9];
  EffectHandle h = -1;
  if (number >= 0 && monster_helper_matrix(s, w, number, position, axes) == 0)
    h = fx_start_attached(w->effect_manager, e->name, position, axes, 1.0f);
  if (h >= 0) {
    s->script_effects[n] = h;
    s->script_effect_points[n] = number;
    s->script_effect_live |= bit;
  }
  if (trace_on(TRACE_ALL)) {
    const char* node = "-";
    ModelInstance* inst = nullptr;
    if (p && mslot_usable(&w->scene, s->player_index, &inst) && p->node >= 0 &&
        (uint32_t)p->node < inst->skeleton.bone_count && inst->skeleton.nodes[p->node].name)
      node = inst->skeleton.nodes[p->node].name;
    std::printf("  effect %s in slot %d (node %d, %s) at %.1f %.1f %.1f -> %d\n", e->name, n, number, node,
                position[0], position[1], position[2], h);
  }
}

// The target scale is held within MDATA_SCALE_MAX, the blend time as a move's blends are.
void set_scale(MonsterSlot* s, const MoveEvent* e) {
  s->scale_blend[0] = s->scale;
  s->scale_blend[1] = e->values[0] > 0.0f ? float_min(e->values[0], MDATA_SCALE_MAX) : 1.0f;
  const float blend = mdata_blend_time(e->values[1]);
  s->scale_blend[2] = s->scale_blend[3] = blend > 0.001f ? blend : 0.0f;
  if (s->scale_blend[2] <= 0.0f) s->scale = s->scale_blend[1];
}

// The monster's human form as the respawn request gives it: whether it still exists, whether
// it still runs loose (on its path and not held), where it is and its heading in radians.
void human_form_spot(const MonsterSlot* s, World* w, RespawnSpec* spec) {
  const Person* p = people_get_const(w->scene.people, s->holds[HOLD_HUMAN_FORM]);
  if (!p || p->mode == PERSON_GONE) return;
  spec->has_spot = 1;
  spec->spot_only = p->path_active && p->mode != PERSON_HELD;
  spec->spot[0] = p->position.x;
  spec->spot[1] = p->position.y;
  spec->spot[2] = p->position.z;
  spec->spot_heading = p->heading * RAD;
}

// The flow director says where a respawning monster comes back (and spends a continue in a
// campaign): where its human form still runs, in place; where the form is held or lies thrown,
// falling in there; without one, falling in along the game camera's line of view. The human
// form goes once the monster takes its place.
void respawn_place(MonsterSlot* s, World* w) {
  const float* pose = w->camera_pose;  // position, right, forward, up, vertical field of view
  RespawnSpec spec{};
  human_form_spot(s, w, &spec);
  spec.origin_x = pose[0];
  spec.origin_y = pose[1];
  spec.origin_z = pose[2];
  spec.dir_x = pose[6];
  spec.dir_y = pose[7];
  spec.dir_z = pose[8];
  spec.extra_angle = pose[12] * 0.5f;
  RespawnPlace place{};
  flow_respawn_place(w->flow, s->player_index, &spec, &place);
  s->x = place.position[0];
  s->y = place.position[1];
  s->z = place.position[2];
  for (float& v : s->root_motion) v = 0.0f;
  s->heading = place.heading * 57.29578f;
  s->human_form = 0;
  const int falling = place.place != 0;
  if (falling) {
    s->scale = s->scale_blend[1] = 1.0f;
    s->scale_blend[3] = 0.0f;
    s->mode = 1;
    s->respawn_fall = 1;
    monster_request_node(s, w, "Jump_Butt_Slam_fall");
  }
  if (place.spot && s->holds[HOLD_HUMAN_FORM] >= 0 && w->scene.people)
    people_remove(w->scene.people, s->holds[HOLD_HUMAN_FORM]);
  if (trace_on(TRACE_ALL))
    std::printf("  respawn at %.1f %.1f %.1f%s, %d lives\n", s->x, s->y, s->z, falling ? ", falling" : "",
                flow_continues_left(w->flow, s->player_index));
}

}  // namespace

void monster_respawn(MonsterSlot* s, World* w) {
  s->health = monster_max_health(s);
  s->dead = 0;
  if (s->fire_state == 3) s->fire_state = 1;  // held while human: the world step starts them again
  if (!w->flow) {
    s->scale = s->scale_blend[1] = 1.0f;
    s->scale_blend[3] = 0.0f;
  }
  ModelInstance* inst = nullptr;
  if (mslot_usable(&w->scene, s->player_index, &inst)) inst->hidden = 0;
  if (w->flow) respawn_place(s, w);
  s->holds[HOLD_HUMAN_FORM] = -1;
}

int monster_may_respawn(const MonsterSlot* s, World* w) {
  if (!w->flow) return s->dead;
  // Busy while another monster holds the human form.
  const Person* human = people_get_const(w->scene.people, s->holds[HOLD_HUMAN_FORM]);
  return flow_can_respawn(w->flow, s->player_index, human && human->mode == PERSON_HELD);
}

namespace {

// The monster turns into a person who runs off as a streaker (only while the flow lets it
// wait for a respawn): its fire effects are held, its model hidden, and the person is its human
// form until it respawns. Asked again while its human form still exists, it renews the request
// only, so the form the respawn takes the place of is never lost.
void become_human(MonsterSlot* s, World* w) {
  ModelInstance* inst = nullptr;
  People* people = w->scene.people;
  if (!people || !mslot_usable(&w->scene, s->player_index, &inst)) return;
  const int ok = w->flow ? flow_request_respawn(w->flow, s->player_index) == 1 : 1;
  if (trace_on(TRACE_ALL))
    std::printf("  becomeHuman: %s (state %d)\n", ok ? "a streaker" : "not in play",
                w->flow ? flow_state(w->flow) : -1);
  // A monster that already runs about as a person keeps that one (asked again while it waits).
  const Person* was = people_get_const(people, s->holds[HOLD_HUMAN_FORM]);
  if (!ok || (was && was->mode != PERSON_GONE)) return;
  if (s->fire_state == 2 && w->effect_manager)
    for (int32_t h : s->fire_effects)
      if (h >= 0) fx_stop(w->effect_manager, h);
  if (s->fire_state != 0) s->fire_state = 3;
  PropertySet person{};
  world_files_find_set(&person, w->files, monster_is_female(s, w) == 1 ? "NakedFemale" : "NakedMale");
  if (!person.offset) return;
  const float at[3] = {s->x, s->y, s->z};
  const int i = people_spawn_streaker(people, person, at, w->camera_pose[0]);
  s->holds[HOLD_HUMAN_FORM] = i;
  if (i < 0) return;
  inst->hidden = 1;
  s->human_form = 1;
}

void script_function(MonsterSlot* s, World* w, const MoveEvent* e) {
  const char* name = e->name;
  const float* a = e->values;
  if (trace_on(TRACE_ALL)) std::printf("  script %s (%g %g %g %g)\n", name, a[0], a[1], a[2], a[3]);
  const float m = s->mirrored ? -1.0f : 1.0f;
  const float h = s->heading * RAD;
  const float fx = -std::sin(h), fy = std::cos(h), rx = std::cos(h), ry = std::sin(h);
  switch (script_function_entry(name)) {
    case FN_JUMP_NULL: set_velocity(s, m * a[0], a[2], 0.0f); break;
    case FN_JUMP_NORM: set_velocity(s, m * a[0], 0.0f, 22.0f); break;
    case FN_JUMP_LOW: set_velocity(s, m * a[0], 0.0f, 15.0f); break;
    case FN_JUMP_DROP: set_velocity(s, 0.0f, 0.0f, -10.0f); break;
    case FN_JUMP_HIGH: set_velocity(s, a[0] * fx, a[0] * fy, 32.0f); break;
    case FN_ADD_VELOCITY:
      if (whole_number(a[0]) != 0)
        set_velocity(s, s->velocity[0] + a[1] * rx + a[2] * fx, s->velocity[1] + a[1] * ry + a[2] * fy,
                     s->velocity[2] + a[3]);
      else
        set_velocity(s, s->velocity[0] + a[1], s->velocity[1] + a[2], s->velocity[2] + a[3]);
      break;
    case FN_GAIN_HEALTH:
      if (monster_held_shaker_kind(s, w) == 2 && whole_number(a[1]) == 1) {
        if (s->health > 0.0f) s->health = std::fmin(std::fmax(s->health - 40.0f, 0.0f), monster_max_health(s));
        if (whole_number(a[2]) == 1) {
          monster_set_face(s, w, "Expression_Barf", 0, 0, 1);
          monster_request_node(s, w, "React_Ground_Heavy_Back");
        }
      } else {
        gain_health(s, a[0]);
      }
      break;
    case FN_ADD_PEOPLE: {
      const int k = monster_held_shaker_kind(s, w);
      if (k == 1) monster_start_node_effect(s, w, "People_Pour", "fxNode_Belch");
      if (k == 2) monster_start_node_effect(s, w, "Garbage_Pour", "fxNode_Belch");
      break;
    }
    case FN_DISABLE_GRAVITY: s->gravity_off = 1; break;
    case FN_DOUBLE_JUMP: s->double_jump_used = 1; break;
    case FN_SET_MIRROR: s->mirror_request = a[0] != 0.0f; break;
    case FN_SET_SCALE: set_scale(s, e); break;
    case FN_RESPAWN: monster_respawn(s, w); break;
    case FN_BECOME_HUMAN: become_human(s, w); break;
    case FN_GRAB_PERSON: {
      // Refused only while a person or a unit is held, as the script function says: another
      // held object (a vehicle, a street object) may stay held beside the person taken.
      if (s->holds[HOLD_PERSON] >= 0 || s->holds[HOLD_UNIT] >= 0) break;
      const float reach[3] = {a[1], a[2], a[3]};
      if (monster_grab_window_person(s, w, reach) < 0) monster_grab_window_unit(s, w, reach);
      break;
    }
    case FN_GRAB_OBJECT: monster_grab(s, w); break;
    case FN_GRAB_BOULDER:
      // A boulder made in the monster's hands, then grabbed.
      if (w->traffic && traffic_spawn_vehicle(w->traffic, "Boulder", vec3(s->x, s->y, s->z + 6.5f), 0.0f, -1) >= 0)
        monster_grab(s, w);
      break;
    case FN_THROW: monster_release_held(s, w, a[0] != 0.0f, a[1], a[2], a[3]); break;
    case FN_ITEM_SCRIPT: {
      const float reach[3] = {a[1], a[2], a[3]};
      const int r = monster_item_script(s, w, name, reach);
      if (trace_on(TRACE_ALL)) std::printf("  %s: %d\n", name, r);
      break;
    }
    case FN_ROAR_ENERGY:
      monster_use_roar_energy(&s->energy_state, name);
      monster_energy_refresh(s);
      break;
    case FN_EAT_PERSON: gain_health(s, 10.0f); break;
    case FN_CRAZY:
      monster_energy_set_pair(&s->energy_state, 1.5f, 35.0f);
      monster_energy_refresh(s);
      break;
    case FN_FART: monster_do_fart(s, w); break;
    case FN_BARF: monster_do_gag(s, w, "doBarf"); break;
    case FN_FOOT_STEP: foot_release(&s->feet, whole_number(a[0]), s->mirrored); break;
    // The arguments pick the calls: footPlant's effect names start the footfall, cancelFootStep's feet are planted.
    case FN_FOOT_PLANT: {
      FootContext c;
      monster_foot_context(s, w, &c);
      FootFxRequest r;
      if (footstep_fx(&s->foot_fx, whole_number(a[0]), &c, &r) && w->effect_manager) {
        monster_foot_effect(w, &r);
        if (trace_on(TRACE_ALL))
          std::printf("  footfall %s at %.1f %.1f %.1f\n", r.name, r.position[0], r.position[1], r.position[2]);
      }
      break;
    }
    case FN_CANCEL_FOOT: {
      FootContext c;
      monster_foot_context(s, w, &c);
      foot_plant(&s->feet, whole_number(a[0]), &c);
      break;
    }
    case FN_FACE_ANIM: {
      int flip = 0, count = 0;
      if (const char* face = face_expression_by_code(&s->face, a[0], a[1], a[2], a[3], &flip, &count))
        monster_set_face(s, w, face, a[1] != 0.0f, 0, whole_number(a[3]));
      break;
    }
    case FN_FIRE_WEAPON: {
      // The roar (or the brain) fires with 0; the fart only with 1 behind it.
      const char* weapon = a[0] == 0.0f ? (std::strncmp(name, "Throg::", 7) == 0 ? "brain" : "roar")
                                        : (a[1] == 1.0f ? "fart" : nullptr);
      monster_weapons_trigger(&s->weapons, weapon);
      break;
    }
    case FN_HIT_FRONT: monster_hit_building_front(s, w, a, hit_energy_factor(name)); break;
    case FN_DAMAGE_ROOF:
      monster_hit_building_roof(s, w, std::strncmp(name, "Monsters::", 10) == 0 ? "Bip01 R Foot" : "Bip01 Spine");
      break;
    // Mounting, climbing along the face and the hands' grip.
    case FN_PREPARE_MOUNT: attach_prepare(&s->attach); break;
    case FN_MOUNT: monster_mount_building(s, w, a[0]); break;
    case FN_UNMOUNT: attach_clear(&s->attach); break;
    case FN_ATTACH_HAND: monster_attach_hand(s, w, a); break;
    case FN_DETACH_HAND: monster_detach_hand(s, a); break;
    case FN_TRANSFER_MOUNT: attach_take_transfer(&s->attach); break;
    case FN_MOUNT_RAIL: attach_shift_column(&s->attach, m * a[0] < 0.0f ? -1 : 1); break;
    case FN_FROM_TOP: s->attach.from_top = 1; break;
    default: break;
  }
}

}  // namespace

int script_function_entry(const char* name) {
  if (!name) return 0;
  for (int i = 0; i < SCRIPT_FUNCTION_COUNT; i++) {
    const ScriptEntry* e = &SCRIPT_CHAIN[i];
    for (int k = 0; k < 3 && e->text[k]; k++)
      if (e->contains ? std::strstr(name, e->text[k]) != nullptr : std::strcmp(name, e->text[k]) == 0) return i + 1;
  }
  return 0;
}

void monster_fire_events(MonsterSlot* slot, World* world, float from, float to) {
  const int node = slot->player.node;
  if (node < 0 || node >= slot->graph.node_count || !slot->graph.nodes) return;
  const MoveGraphNode* n = &slot->graph.nodes[node];
  int32_t first = 0;
  const int32_t count = mgraph_events_in_span(n, from, to, &first);
  for (int32_t i = 0; i < count; i++) monster_script_event(slot, world, &n->events[first + i]);
}

void monster_request_node(MonsterSlot* slot, World* world, const char* node_name) {
  if (slot->dead || slot->scale < MIN_SCALE_FOR_MOVES || !node_name) return;
  const int n = name_list_find(&slot->graph, node_name);
  if (n < 0) return;
  slot->holds[HOLD_REQUESTED_NODE] = n + 1;
  monster_cancel_action(slot, world);
}

void monster_request_action(MonsterSlot* slot, World* world, int action) {
  if (slot->dead || slot->scale < MIN_SCALE_FOR_MOVES) return;
  slot->requested_action = action;
  if (slot->graph.nodes && mdata_action_node(&slot->graph, action, slot->variant) >= 0)
    monster_cancel_action(slot, world);
}

void monster_script_event(MonsterSlot* slot, World* world, const MoveEvent* e) {
  if (!slot || !world || !e) return;
  switch (e->type) {
    case MOVE_EVENT_ATTACK: monster_attack_event(slot, e); break;
    case MOVE_EVENT_SOUND: {
      const float at[3] = {slot->x, slot->y, slot->z};
      world_play_sound_on_object(world, WOBJ_MONSTER, slot->player_index, e->name, 0, at);
      break;
    }
    case MOVE_EVENT_MODE:
      slot->mode = (int32_t)e->value;
      if (slot->mode != 0) monster_feet_release(slot);
      break;
    case MOVE_EVENT_TOGGLE: slot->mirror_request = !slot->mirror_request; break;
    case MOVE_EVENT_CAMERA_SHAKE: {
      const int p = slot->player_index;
      const int k = p == 0 ? 0 : 7 + p;
      if (k < CAM_SHAKE_SLOTS) {
        MoveEventWord v;
        v.u = e->value;
        const float at[3] = {slot->x, slot->y, slot->z};
        cam_shake_start(&world->camera_shakes[k], &MONSTER_SHAKE, at, v.f, 1, &world->shake_random_state);
      }
      break;
    }
    case MOVE_EVENT_EFFECT: effect_slot_event(slot, world, e); break;
    case MOVE_EVENT_BODY: {
      MoveEventWord v;
      v.u = e->value;
      slot->body_adjust[0] = e->values[0];
      slot->body_adjust[1] = e->values[1];
      slot->body_adjust[2] = v.f;
      break;
    }
    case MOVE_EVENT_COLLISION:
      slot->centre_adjust[0] = e->values[0];
      slot->centre_adjust[1] = e->values[1];
      break;
    case MOVE_EVENT_SCRIPT:
      if (e->name) script_function(slot, world, e);
      break;
    case MOVE_EVENT_VARIANT: slot->variant = (int32_t)e->value; break;
    default: break;
  }
}
