/*
 * Runs one step of the people and one of the street objects. In both, the module gets a view of
 * the monsters and is updated, then its events are popped and carried out as effects, sounds,
 * changes to monsters and impacts. Effects that must be followed or stopped later are listed in
 * the step state, where stop events find them. The follow pass comes last, so that an effect
 * started in a step is already moved with its person, object or monster node in that same step.
 */
#include "game/street_step.h"

#include <cstdio>
#include <cstring>

#include "audio/voices.h"
#include "building/occupants.h"
#include "common/trace.h"
#include "game/follow_lists.h"
#include "game/game.h"
#include "game/host_callbacks.h"
#include "game/world_objects.h"
#include "game/street_setup.h"
#include "hud/hud_popups.h"
#include "military/combat_scoring.h"
#include "military/weapon_slots.h"
#include "model/instance.h"
#include "monster/attacks.h"
#include "monster/health.h"
#include "monster/footsteps.h"
#include "monster/monster_nodes.h"
#include "monster/script_events.h"
#include "render/fx/effect_manager.h"
#include "street/guard_huts.h"
#include "street/people.h"
#include "street/street_objects.h"
#include "world/attachments.h"
#include "world/challenge.h"
#include "world/flow_director.h"
#include "world/monster_anim.h"
#include "world/object_sounds.h"
#include "world/placed_objects.h"
#include "world/world_files.h"
#include "world/world_players.h"
#include "common/whole_number.h"

namespace {

constexpr float OCCUPANT_BAND_NARROW = 20.0f;  // monsters closer together than this share one band
constexpr float OCCUPANT_BAND_HALF = 25.0f;
constexpr float OCCUPANT_BAND_MARGIN = 10.0f;

// The name of the monster's current move node, null when it is not set up.
const char* current_node(const MonsterSlot* s) {
  if (!s->set_up || !s->graph.nodes || s->player.node < 0 || s->player.node >= s->graph.node_count) return nullptr;
  return s->graph.nodes[s->player.node].name;
}

// The monster an event names; outside the players it is player 0's.
MonsterSlot* event_monster(Game* g, int index, int players) {
  return &g->slots[index >= 0 && index < players ? index : 0];
}

// The last entry takes the place of entry k, so order is lost and a loop that removes must look at
// k again before going on.
void remove_effect(PeopleStepState* st, int k) { st->effects[k] = st->effects[--st->effect_count]; }

void effect_at_node(Game* g, const PeopleEvent* e) {
  World* w = &g->world;
  EffectManager* fx = w->effect_manager;
  if (!fx || !e->name) return;
  // These effects are not followed, nor can they be stopped: a looping one is refused.
  if (!e->node) {
    const float up[3] = {0.0f, 1.0f, 0.0f};
    follow_refuse_unlisted(fx, fx_start(fx, e->name, e->position, up, 1.0f));
    return;
  }
  Mat4 m;
  const int found = attach_node_matrix_person(&w->scene, e->person, e->node, &m) == 0;
  if (found) {
    float position[3], axes[9];
    matrix_to_position_axes(&m, position, axes);
    follow_refuse_unlisted(fx, fx_start_attached(fx, e->name, position, axes, 1.0f));
  } else {
    // Without the node the effect still plays, unattached, at the event's own position.
    follow_refuse_unlisted(fx, fx_start(fx, e->name, e->position, nullptr, 1.0f));
  }
  if (trace_on(TRACE_ALL))
    std::printf("  person %d effect %s on %s%s\n", e->person, e->name, e->node, found ? "" : " (no node)");
}

void effect_on_person(Game* g, const PeopleEvent* e) {
  World* w = &g->world;
  EffectManager* fx = w->effect_manager;
  if (!fx || !e->name) return;
  const Person* p = people_get(w->scene.people, e->person);
  // With param 1 the effect starts only on a person the challenge names as a target; a missing
  // person fails the test too.
  if (e->param == 1 && !(p && challenge_names_target(&w->challenge, p->name))) return;
  // A zero value leaves the effect where it starts. It is still listed while its person exists, so
  // that a stop event with the same person and tag finds it.
  const int attached = e->value != 0.0f && p;
  EffectHandle h;
  if (attached) {
    float position[3], axes[9];
    matrix_to_position_axes(&p->world, position, axes);
    h = fx_start_attached(fx, e->name, position, axes, 1.0f);
  } else {
    h = fx_start(fx, e->name, e->position, nullptr, 1.0f);
  }
  PeopleStepState* st = &g->people_step;
  // Without its person nothing could find it to stop it: a looping one is refused.
  if (!p) follow_refuse_unlisted(fx, h);
  else if (follow_admit_effect(fx, h, st->effects, &st->effect_count, GAME_MAX_PERSON_EFFECTS))
    st->effects[st->effect_count++] = PersonEffect{h, e->person, e->param, attached, {0.0f, 0.0f, 0.0f}};
}

void stop_person_effects(Game* g, const PeopleEvent* e) {
  PeopleStepState* st = &g->people_step;
  // Every effect of this person with this tag stops, not just the first.
  for (int k = 0; k < st->effect_count;) {
    if (st->effects[k].person != e->person || st->effects[k].tag != e->param) {
      k++;
      continue;
    }
    if (g->world.effect_manager) fx_stop(g->world.effect_manager, st->effects[k].handle);
    remove_effect(st, k);
  }
}

void person_event(Game* g, const PeopleEvent* e, int players) {
  World* w = &g->world;
  switch (e->kind) {
    case PEOPLE_EVENT_SOUND:
      if (!e->name) break;
      // With a person, a non-zero param plays the sound and zero stops it. Without one, the prop
      // slot carries the sound, and without either it plays at the event's position.
      if (e->person >= 0 && e->param)
        world_play_sound_on_object(w, WOBJ_PERSON, e->person, e->name, e->value != 0.0f, e->position);
      else if (e->person >= 0)
        world_stop_object_sound(w, WOBJ_PERSON, e->person, e->name);
      else if (e->slot >= 0)
        world_play_sound_on_object(w, WOBJ_PROP_SLOT, e->slot, e->name, 0, e->position);
      else
        snd_play(e->name, e->position, 1.0f);
      break;
    case PEOPLE_EVENT_NODE_EFFECT: effect_at_node(g, e); break;
    case PEOPLE_EVENT_KNOCK_DOWN: {
      MonsterSlot* m = event_monster(g, e->monster, players);
      // The velocity is written before the test below, so a dead monster or one scaled under 0.3
      // still takes the push but gets no action.
      std::memcpy(m->velocity, e->position, sizeof m->velocity);
      if (m->dead || m->scale < 0.3f) break;
      m->requested_action = 2;
      // The running action is cut short only when the graph has a node for action 2 in this
      // variant; otherwise the request just stands.
      if (mdata_action_node(&m->graph, 2, m->variant) >= 0) monster_cancel_action(m, w);
      break;
    }
    case PEOPLE_EVENT_HEALTH: {
      MonsterSlot* m = event_monster(g, e->monster, players);
      // The value may be negative, so both ends are clamped: 90 plus 20 with a top of 100 gives
      // 100, and 10 minus 25 gives 0.
      const float h = m->health + e->value, top = monster_max_health(m);
      m->health = h < 0.0f ? 0.0f : h > top ? top : h;
      break;
    }
    case PEOPLE_EVENT_WINDOW_REACTION: {
      const Vec3 at = vec3(e->position[0], e->position[1], e->position[2]);
      building_cell_test_at(&w->scene, &at);
      break;
    }
    case PEOPLE_EVENT_EFFECT_START: effect_on_person(g, e); break;
    case PEOPLE_EVENT_EFFECT_STOP: stop_person_effects(g, e); break;
    case PEOPLE_EVENT_MESSAGE:
      if (w->main_hud && e->name) {
        // A message has no place: the event's position carries the first three colour components
        // and its value the fourth.
        const float colour[4] = {e->position[0], e->position[1], e->position[2], e->value};
        hud_show_banner_simple(w->main_hud, e->name, colour, 0.5f, "");
      }
      break;
    case PEOPLE_EVENT_CONTACT:
      world_impact_on_object(g, (uint32_t)e->slot, e->param, vec3(e->position[0], e->position[1], e->position[2]),
                             e->value);
      break;
    default: break;
  }
  if (trace_on(TRACE_ALL)) std::printf("  people event %d (%s) from %d\n", e->kind, e->name ? e->name : "-", e->person);
}

// The weapon events of people arm or disarm their weapon slots; an armed person is kept in the
// armed list.
void arm_people(Game* g, const PeopleEvent* events, int n) {
  World* w = &g->world;
  PeopleStepState* st = &g->people_step;
  for (int k = 0; k < n; k++) {
    const PeopleEvent* e = &events[k];
    const Person* p = e->kind == PEOPLE_EVENT_WEAPON ? people_get(w->scene.people, e->person) : nullptr;
    if (!p) continue;
    // A zero param or a missing name disarms: the slot is set with an empty property set. The
    // person is not taken off the armed list here.
    const bool armed = e->param != 0 && e->name;
    const PropertySet weapon = armed ? props_find_set(p->set, "Weapon|RifleWeapon") : PropertySet{};
    weapon_slot_set(w->units, e->person, weapon, &p->world, 0);
    if (!armed) continue;
    // A person armed a second time must not be listed twice, or its slot would be updated twice a
    // step. When the list is full the slot stays set but does not follow the person.
    bool listed = false;
    for (int i = 0; i < st->armed_count; i++) listed = listed || st->armed[i] == e->person;
    if (!listed && st->armed_count < GAME_MAX_ARMED_PEOPLE) st->armed[st->armed_count++] = e->person;
  }
}

// The armed people's slots follow their hands and animations; a person gone loses its slot.
void update_armed_people(Game* g) {
  World* w = &g->world;
  PeopleStepState* st = &g->people_step;
  for (int i = 0; i < st->armed_count;) {
    const int person = st->armed[i];
    const Person* p = people_get(w->scene.people, person);
    // A gone person may still have a record, so the mode is tested as well as the pointer.
    if (!p || p->mode == PERSON_GONE) {
      weapon_slot_clear(w->units, person);
      st->armed[i] = st->armed[--st->armed_count];
      continue;
    }
    weapon_slot_update(w->units, person, &p->world, (int)collider_id(COLLIDER_PERSON, person), p->anim_time,
                       p->anim_length);
    i++;
  }
}

// Each effect follows its person while both live; a looping one stops with its person.
void follow_person_effects(Game* g) {
  World* w = &g->world;
  PeopleStepState* st = &g->people_step;
  for (int k = 0; k < st->effect_count;) {
    const PersonEffect* f = &st->effects[k];
    const Person* p = people_get(w->scene.people, f->person);
    if (!p || !w->effect_manager || !fx_is_alive(w->effect_manager, f->handle)) {
      // This must come before the removal: once the entry is dropped, its handle is lost and
      // nothing here could stop the effect.
      if (!p) follow_object_gone(w->effect_manager, f->handle);
      remove_effect(st, k);
      continue;
    }
    if (f->attached) {
      float position[3], axes[9];
      matrix_to_position_axes(&p->world, position, axes);
      // The offset is added along the world axes and does not turn with the person;
      // effect_on_person lists its entries with a zero offset.
      for (int c = 0; c < 3; c++) position[c] += f->offset[c];
      fx_attach(w->effect_manager, f->handle, position, axes);
    }
    k++;
  }
}

}  // namespace

// Steps the window occupants, the people and the guard huts, then carries out what the people
// reported. The occupant band, the time left and the flow state are set first because the updates
// work from them. Held people are moved before the drain, and the effects follow last.
void world_step_people(Game* g, float dt) {
  World* w = &g->world;
  People* people = w->scene.people;
  const int players = world_player_count(w);
  PeopleMonsterView view[GAME_MAX_PLAYERS];
  for (int p = 0; p < players; p++) {
    const MonsterSlot* s = &g->slots[p];
    // The view takes the stored positions of the previous step while they are valid, and otherwise
    // the place where the monster stands now.
    const float* at = w->step.previous_valid ? w->step.previous_positions[p] : nullptr;
    view[p] = PeopleMonsterView{{at ? at[0] : s->x, at ? at[1] : s->y, at ? at[2] : s->z}, 0.0f, current_node(s)};
  }
  // The window occupants appear only in buildings around the monsters, paced by the time left.
  float lo = 1000.0f, hi = -1000.0f;
  for (int p = 0; p < players; p++) {
    if (view[p].position[0] < lo) lo = view[p].position[0];
    if (view[p].position[0] > hi) hi = view[p].position[0];
  }
  WorldScene* scene = &w->scene;
  // Monsters at x 10 and 20 are 10 apart, so the band is 15 plus or minus 25, from -10 to 40. At
  // 10 and 40 they are 30 apart and the band runs from 0 to 50. With no players the starting
  // values give a difference of -2000 and a middle of 0, so the band is -25 to 25.
  if (hi - lo < OCCUPANT_BAND_NARROW) {
    const float middle = (lo + hi) * 0.5f;
    scene->occupant_x_range[0] = middle - OCCUPANT_BAND_HALF;
    scene->occupant_x_range[1] = middle + OCCUPANT_BAND_HALF;
  } else {
    scene->occupant_x_range[0] = lo - OCCUPANT_BAND_MARGIN;
    scene->occupant_x_range[1] = hi + OCCUPANT_BAND_MARGIN;
  }
  scene->occupant_time_left = w->flow ? flow_time_left(w->flow) : scene->military_rates[3];
  occupants_update(scene, dt);
  people_set_flow_state(people, w->flow ? flow_state(w->flow) : 6);
  people_set_drop_spawner(people, world_cb_spawn_unit, g);
  people_update(people, dt, view, players);
  huts_update(&w->scene, dt);

  // Held people go into their monsters' hands; one no longer held leaves the hand.
  for (int p = 0; p < players; p++) {
    MonsterSlot* s = &g->slots[p];
    const int i = s->holds[HOLD_PERSON];
    if (i < 0) continue;
    const Person* person = people_get(people, i);
    // The mode is read after people_update, so a person who came loose in this step is not put
    // back in the hand.
    if (!person || person->mode != PERSON_HELD) {
      s->holds[HOLD_PERSON] = -1;
      continue;
    }
    Mat4 hand;
    // Without a lift point the person stays held but is not moved in this step.
    if (monster_lift_point(s, w, &hand) == 0) people_hold(people, i, &hand, s->mirrored, dt);
  }

  PeopleEvent events[GAME_PEOPLE_EVENT_DRAIN];
  // The events are popped once into one array, because arm_people needs the whole batch before
  // person_event runs. Events beyond the array's size are not carried out in this step.
  const int n = people_pop_events(people, events, GAME_PEOPLE_EVENT_DRAIN);
  // The batch's weapon events arm their people, and the armed people's slots follow them,
  // before the other events are carried out in order; no other kind reads a weapon slot.
  if (w->units) {
    arm_people(g, events, n);
    update_armed_people(g);
  }
  for (int k = 0; k < n; k++) person_event(g, &events[k], players);
  follow_person_effects(g);
}

namespace {

void remove_street_effect(StreetStepState* st, int k) { st->effects[k] = st->effects[--st->effect_count]; }

// Listed when there is room (ended entries dropped first); else a looping one is stopped at once.
void append_street_effect(EffectManager* fx, StreetStepState* st, const StreetEffect& e) {
  // The count is passed by pointer because dropping ended entries changes it; the new entry's
  // index is read only after the call.
  if (follow_admit_effect(fx, e.handle, st->effects, &st->effect_count, GAME_MAX_STREET_EFFECTS))
    st->effects[st->effect_count++] = e;
}

// Gives -1 both for a number outside the map and for an object without a row, such as one whose
// model could not be placed.
int street_row(const Game* g, int object) {
  return object >= 0 && object < GAME_MAX_PLACED_ROWS ? g->street_step.street_to_row[object] : -1;
}

// The object's rotation, its axes normalised (an axis shorter than 1e-6 becomes the unit axis).
void object_axes(const StreetObject* o, float axes[9]) {
  float at[3];
  matrix_to_position_axes(&o->matrix, at, axes);
}

void start_street_effect(Game* g, const StreetEvent* e) {
  World* w = &g->world;
  EffectManager* fx = w->effect_manager;
  if (!fx) return;
  // The flag decides whether the effect is tied to the object. Without it the effect stands free,
  // but it is still listed under its id so that a stop event can end it.
  const StreetObject* o = e->object >= 0 && e->flag ? streetobj_get(w->street_objects, e->object) : nullptr;
  EffectHandle h;
  if (o) {
    float axes[9];
    object_axes(o, axes);
    h = fx_start_attached(fx, e->name, e->position, axes, 1.0f);
  } else {
    h = fx_start(fx, e->name, e->position, nullptr, 1.0f);
  }
  if (h < 0) return;
  // Zeroed so that monster_node is empty, which makes follow_street_effects treat the entry as an
  // object's and not a monster's.
  StreetEffect entry{};
  entry.key = e->id;
  entry.handle = h;
  // The number is kept even if the lookup above found no object; the follow pass then handles it
  // as an object that has gone.
  entry.object = e->flag ? e->object : -1;
  entry.node = e->node;
  // The pointer is kept, not the text, so the name must stay valid for as long as the effect is
  // listed.
  entry.node_name = e->node_name;
  for (int k = 0; k < 3; k++) entry.offset[k] = e->offset[k];
  append_street_effect(fx, &g->street_step, entry);
}

// The effect on the monster's node, or on its nodes numbered 1 to 20 up to the first it lacks.
void monster_node_effects(Game* g, const StreetEvent* e, int player) {
  World* w = &g->world;
  EffectManager* fx = w->effect_manager;
  if (!fx || !e->node_name) return;
  // With the flag set, a node name "Foot" is tried as Foot1, Foot2 and so on; if Foot3 is missing
  // the loop ends with two nodes served. Without the flag the name is used once as it stands.
  for (int i = 1; i <= (e->flag ? 20 : 1); i++) {
    char node[GAME_STREET_NODE_CHARS];
    if (e->flag) std::snprintf(node, sizeof node, "%s%d", e->node_name, i);
    else std::snprintf(node, sizeof node, "%s", e->node_name);
    Mat4 m;
    if (mslot_node_matrix(&w->scene, player, node, &m) != 0) break;
    const float at[3] = {m.m[12], m.m[13], m.m[14]};
    const EffectHandle h = fx_start(fx, e->name, at, nullptr, 1.0f);
    // A failed start skips this node only, while a missing node ends the run.
    if (h < 0) continue;
    StreetEffect entry{};
    entry.handle = h;
    entry.object = -1;
    entry.player = player;
    // The name is copied because the buffer is local to this pass. Being non-empty, it also marks
    // the entry as following a monster's node.
    std::snprintf(entry.monster_node, sizeof entry.monster_node, "%s", node);
    append_street_effect(fx, &g->street_step, entry);
  }
}

void street_event(Game* g, const StreetEvent* e, int players) {
  World* w = &g->world;
  StreetStepState* st = &g->street_step;
  // An event that names no valid monster gets player 0's slot here, so m cannot tell whether one
  // was named. The sound and award cases read e->monster itself for that reason.
  MonsterSlot* m = event_monster(g, e->monster, players);
  switch (e->kind) {
    case STREET_EVENT_EFFECT: start_street_effect(g, e); break;
    case STREET_EVENT_STOP_EFFECT:
      for (int k = 0; k < st->effect_count; k++) {
        if (st->effects[k].key != e->id) continue;
        if (w->effect_manager) fx_stop(w->effect_manager, st->effects[k].handle);
        remove_street_effect(st, k);
        // Only the first entry with this id is stopped, and leaving at once means the entry moved
        // into place k needs no second look.
        break;
      }
      break;
    case STREET_EVENT_SOUND:
      if (e->monster >= 0)
        world_play_sound_on_object(w, WOBJ_MONSTER, e->monster, e->name, e->flag, e->position);
      else
        world_play_sound_on_object(w, WOBJ_STREET, e->object, e->name, e->flag, e->position);
      break;
    case STREET_EVENT_SHAPE:
      if (w->files) world_object_swap_model(&w->files->models, &w->scene, street_row(g, e->object), e->name);
      break;
    case STREET_EVENT_AWARD:
      // With units the award comes from the property set; without them the event can only count
      // towards the challenge. The value is converted only between -2e9 and 2e9, which fits 32
      // bits; a larger one or a NaN counts as 0. The counting is part of the condition and stands
      // before the trace test, so it happens with tracing off too; swapping the two would lose it.
      if (w->units) {
        units_award_from_props(w->units, (unsigned)e->monster, e->set, 0);
      } else if (e->name && challenge_count_event(&w->challenge, e->name, e->value > -2e9f && e->value < 2e9f ? whole_number(e->value) : 0) >= 1 && trace_on(TRACE_ALL)) {
        std::printf("  challenge: %s counted, %d/%d%c", e->name, challenge_total_progress(&w->challenge),
                    challenge_total_required(&w->challenge), '\n');
      }
      break;
    // The index is taken from the slot and not from e->monster, so it is always a valid one.
    case STREET_EVENT_MONSTER_EFFECT: monster_node_effects(g, e, (int)(m - g->slots)); break;
    case STREET_EVENT_MONSTER_HEADING:
      // The event gives radians and the slot keeps degrees: 1.5708 becomes 90. Heading and place
      // are set outright, not reached by walking, so the feet are released after either.
      m->heading = e->value * 57.29578f;
      monster_feet_let_go(m);
      break;
    case STREET_EVENT_MONSTER_PLACE:
      m->x = e->position[0];
      m->y = e->position[1];
      m->z = e->position[2];
      monster_feet_let_go(m);
      break;
    case STREET_EVENT_MONSTER_VELOCITY: std::memcpy(m->velocity, e->velocity, sizeof m->velocity); break;
    case STREET_EVENT_MONSTER_MOVE:
      // A monster without health or not set up keeps its current node.
      if (m->health > 0.0f && m->set_up) monster_request_node(m, w, e->name);
      break;
    case STREET_EVENT_CONTACT:
      world_impact_on_object(g, (uint32_t)e->id, e->flag, vec3(e->position[0], e->position[1], e->position[2]), e->value);
      break;
    default: break;
  }
  if (trace_on(TRACE_ALL)) std::printf("  street event %d (%s) from %d\n", e->kind, e->name ? e->name : "-", e->object);
}

// Each street effect follows what it is on; one whose effect has ended is forgotten, also while
// its object stands, so that ended effects never fill the list against new ones.
void follow_street_effects(Game* g) {
  World* w = &g->world;
  EffectManager* fx = w->effect_manager;
  StreetStepState* st = &g->street_step;
  for (int k = 0; k < st->effect_count;) {
    StreetEffect* f = &st->effects[k];
    if (!fx || !fx_is_alive(fx, f->handle)) {
      remove_street_effect(st, k);
      continue;
    }
    Mat4 m;
    if (f->monster_node[0]) {
      // Here the entry is dropped at once, whereas one on a street object stays listed after the
      // object has gone.
      if (mslot_node_matrix(&w->scene, f->player, f->monster_node, &m) != 0) {
        follow_object_gone(fx, f->handle);
        remove_street_effect(st, k);
        continue;
      }
      const float at[3] = {m.m[12], m.m[13], m.m[14]};
      fx_set_position(fx, f->handle, at);
    } else if (f->object >= 0) {
      const StreetObject* o = streetobj_get(w->street_objects, f->object);
      if (!o || !o->alive) {
        // The entry stays listed, now following nothing: a stop event can still find it by its
        // key, and the alive test above drops it once the effect has ended.
        f->object = -1;  // a one-shot stays where it is, a looping one stops
        follow_object_gone(fx, f->handle);
        k++;
        continue;
      }
      const int row = street_row(g, f->object);
      // Without a row inside the scene's count there is no model to ask for a node, and the offset
      // is then taken from the object itself.
      const int instance = row >= 0 && row < w->scene.placed_object_count ? w->scene.placed_objects[row].main_instance : -1;
      float at[3], axes[9];
      if ((f->node_name || f->node > 0) && instance >= 0 &&
          instance_node_matrix(&w->scene.render.models, instance, f->node_name, f->node, &m) == 0) {
        // The offset runs along the node's own axes: (0, 2, 0) adds twice elements 4 to 6 to the
        // place in elements 12 to 14. The matrix is used unnormalised, so a scaled node stretches
        // the offset too.
        for (int c = 0; c < 3; c++)
          at[c] = m.m[12 + c] + f->offset[0] * m.m[c] + f->offset[1] * m.m[4 + c] + f->offset[2] * m.m[8 + c];
        // The position from the matrix is dropped, since it lacks the offset already worked into
        // at.
        float unused[3];
        matrix_to_position_axes(&m, unused, axes);
      } else {
        const Vec3 local = vec3(f->offset[0], f->offset[1], f->offset[2]);
        Vec3 p;
        streetobj_transform_point(w->street_objects, f->object, &local, &p);
        at[0] = p.x, at[1] = p.y, at[2] = p.z;
        object_axes(o, axes);
      }
      fx_attach(fx, f->handle, at, axes);
    }
    k++;
  }
}

}  // namespace

// Steps the street objects in a fixed order: touches, update, models for new objects, events, held
// objects, drawing matrices, effects. Each stage uses what the ones before it left, so moving one
// can show an object or effect a step late.
void world_step_street_objects(Game* g, float dt) {
  World* w = &g->world;
  StreetObjectManager* street = w->street_objects;
  if (!street) return;
  const int players = world_player_count(w);

  // The monsters as the street objects see them; their body spheres touch the objects.
  static_assert(GAME_STREET_MONSTER_VIEWS == GAME_MAX_PLAYERS, "one view per player");
  StreetMonsterInfo* view = g->street_step.monsters;
  // Without a first monster no views are built, and the update gets a null pointer and a count of
  // 0.
  const int viewed = players > 0 && g->slots[0].monster_index >= 0 ? players : 0;
  StreetTouchList touchable;
  for (int p = 0; p < viewed; p++) {
    const MonsterSlot* s = &g->slots[p];
    view[p] = StreetMonsterInfo{{s->x, s->y, s->z}, s->heading / 57.29578f, current_node(s)};
    // The view is filled before this test, so that a slot not set up keeps its place and view[p]
    // stays player p; it merely touches nothing.
    if (!s->set_up || s->monster_index < 0) continue;
    float spheres[GAME_STREET_TOUCH_SPHERES][4];
    const int n = monster_collision_spheres(s, w, spheres, GAME_STREET_TOUCH_SPHERES);
    streetobj_touch(street, p, &view[p], spheres, n, &touchable);
  }

  StreetBuildingInfo footprints[STREETOBJ_MAX_FOOTPRINTS];
  // Read afresh each step, so that a building that has begun to sink is passed on as falling.
  const int built = game_street_footprints(g, footprints);
  streetobj_update(street, dt, viewed ? view : nullptr, viewed, footprints, built);
  // Objects made since the last step (in it, or by a blow, a shot or an impact after it) show
  // their models before their events are carried out.
  game_street_place_made(g);

  StreetEvent events[GAME_STREET_EVENT_BATCH];
  // Popping goes on until nothing comes back, so a queue longer than one batch is still emptied in
  // this step.
  for (int n; (n = streetobj_pop_events(street, events, GAME_STREET_EVENT_BATCH)) > 0;)
    for (int k = 0; k < n; k++) street_event(g, &events[k], players);

  // Held street objects follow their monsters' hands.
  for (int p = 0; p < players; p++) {
    MonsterSlot* s = &g->slots[p];
    Mat4 hand;
    if (s->holds[HOLD_STREET] >= 0 && monster_lift_point(s, w, &hand) == 0)
      streetobj_hold(street, s->holds[HOLD_STREET], &hand, s->mirrored, dt);
  }

  // Every object that has moved shows its drawing matrix; a removed one is hidden.
  for (int i = 0; i < streetobj_count(street); i++) {
    const StreetObject* o = streetobj_get(street, i);
    // An object that has not moved keeps the transform its row already has.
    if (!o->moved) continue;
    Mat4 m;
    streetobj_render_matrix(street, i, &m);
    world_object_set_transform(&w->scene, street_row(g, i), &m, o->alive ? 0 : 1);
  }
  // Effects on a model's node read the instance's node matrix, so they are placed after the loop
  // above has updated the rows.
  follow_street_effects(g);
}
