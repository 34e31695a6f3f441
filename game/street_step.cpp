#include "game/street_step.h"

#include <cstdio>
#include <cstring>

#include "audio/voices.h"
#include "common/trace.h"
#include "game/game.h"
#include "game/host_callbacks.h"
#include "game/world_objects.h"
#include "hud/hud_popups.h"
#include "military/weapon_slots.h"
#include "monster/attacks.h"
#include "monster/health.h"
#include "monster/monster_nodes.h"
#include "render/fx/effect_manager.h"
#include "street/guard_huts.h"
#include "street/people.h"
#include "world/attachments.h"
#include "world/challenge.h"
#include "world/flow_director.h"
#include "world/object_sounds.h"
#include "world/world_players.h"

namespace {

// The name of the monster's current move node, null when it is not set up.
const char* current_node(const MonsterSlot* s) {
  if (!s->set_up || !s->graph.nodes || s->player.node < 0 || s->player.node >= s->graph.node_count) return nullptr;
  return s->graph.nodes[s->player.node].name;
}

// The monster an event names; outside the players it is player 0's.
MonsterSlot* event_monster(Game* g, int index, int players) {
  return &g->slots[index >= 0 && index < players ? index : 0];
}

void remove_effect(PeopleStepState* st, int k) { st->effects[k] = st->effects[--st->effect_count]; }

void effect_at_node(Game* g, const PeopleEvent* e) {
  World* w = &g->world;
  EffectManager* fx = w->effect_manager;
  if (!fx || !e->name) return;
  if (!e->node) {
    const float up[3] = {0.0f, 1.0f, 0.0f};
    fx_start(fx, e->name, e->position, up, 1.0f);
    return;
  }
  Mat4 m;
  const int found = attach_node_matrix_person(&w->scene, e->person, e->node, &m) == 0;
  if (found) {
    float position[3], axes[9];
    matrix_to_position_axes(&m, position, axes);
    fx_start_attached(fx, e->name, position, axes, 1.0f);
  } else {
    fx_start(fx, e->name, e->position, nullptr, 1.0f);
  }
  if (trace_on(TRACE_ALL))
    std::printf("  person %d effect %s on %s%s\n", e->person, e->name, e->node, found ? "" : " (no node)");
}

void effect_on_person(Game* g, const PeopleEvent* e) {
  World* w = &g->world;
  EffectManager* fx = w->effect_manager;
  if (!fx || !e->name) return;
  const Person* p = people_get(w->scene.people, e->person);
  if (e->param == 1 && !(p && challenge_names_target(&w->challenge, p->name))) return;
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
  if (p && h >= 0 && st->effect_count < GAME_MAX_PERSON_EFFECTS)
    st->effects[st->effect_count++] = PersonEffect{h, e->person, e->param, attached, {0.0f, 0.0f, 0.0f}};
}

void stop_person_effects(Game* g, const PeopleEvent* e) {
  PeopleStepState* st = &g->people_step;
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
      std::memcpy(m->velocity, e->position, sizeof m->velocity);
      if (m->dead || m->scale < 0.3f) break;
      m->requested_action = 2;
      if (mdata_action_node(&m->graph, 2, m->variant) >= 0) monster_cancel_action(m, w);
      break;
    }
    case PEOPLE_EVENT_HEALTH: {
      MonsterSlot* m = event_monster(g, e->monster, players);
      const float h = m->health + e->value, top = monster_max_health(m);
      m->health = h < 0.0f ? 0.0f : h > top ? top : h;
      break;
    }
    // The window reaction (kind 6) is the window occupants' and the buildings' to carry out.
    case PEOPLE_EVENT_EFFECT_START: effect_on_person(g, e); break;
    case PEOPLE_EVENT_EFFECT_STOP: stop_person_effects(g, e); break;
    case PEOPLE_EVENT_MESSAGE:
      if (w->main_hud && e->name) {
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
    const bool armed = e->param != 0 && e->name;
    const PropertySet weapon = armed ? props_find_set(p->set, "Weapon|RifleWeapon") : PropertySet{};
    weapon_slot_set(w->units, e->person, weapon, &p->world, 0);
    if (!armed) continue;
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

// Each effect follows its person while both live.
void follow_person_effects(Game* g) {
  World* w = &g->world;
  PeopleStepState* st = &g->people_step;
  for (int k = 0; k < st->effect_count;) {
    const PersonEffect* f = &st->effects[k];
    const Person* p = people_get(w->scene.people, f->person);
    if (!p || !w->effect_manager || !fx_is_alive(w->effect_manager, f->handle)) {
      remove_effect(st, k);
      continue;
    }
    if (f->attached) {
      float position[3], axes[9];
      matrix_to_position_axes(&p->world, position, axes);
      for (int c = 0; c < 3; c++) position[c] += f->offset[c];
      fx_attach(w->effect_manager, f->handle, position, axes);
    }
    k++;
  }
}

}  // namespace

void world_step_people(Game* g, float dt) {
  World* w = &g->world;
  People* people = w->scene.people;
  const int players = world_player_count(w);
  PeopleMonsterView view[GAME_MAX_PLAYERS];
  for (int p = 0; p < players; p++) {
    const MonsterSlot* s = &g->slots[p];
    const float* at = w->step.previous_valid ? w->step.previous_positions[p] : nullptr;
    view[p] = PeopleMonsterView{{at ? at[0] : s->x, at ? at[1] : s->y, at ? at[2] : s->z}, 0.0f, current_node(s)};
  }
  // The window occupants (their band, time left and update) join here with their module.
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
    if (!person || person->mode != PERSON_HELD) {
      s->holds[HOLD_PERSON] = -1;
      continue;
    }
    Mat4 hand;
    if (monster_lift_point(s, w, &hand) == 0) people_hold(people, i, &hand, s->mirrored, dt);
  }

  PeopleEvent events[GAME_PEOPLE_EVENT_DRAIN];
  const int n = people_pop_events(people, events, GAME_PEOPLE_EVENT_DRAIN);
  if (w->units) {
    arm_people(g, events, n);
    update_armed_people(g);
  }
  for (int k = 0; k < n; k++) person_event(g, &events[k], players);
  follow_person_effects(g);
}

// Not built yet: the street-object module does not exist, so this stage does nothing.
void world_step_street_objects(Game*, float) {}
