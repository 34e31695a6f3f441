// The running game's side of the parade and the hidden items: the modules made at block set-up
// (the items hidden before the window occupants are sorted, the pending cryotubes placed), run
// by the module runner, and their events carried out: effects that follow parade objects and
// item actors, sounds, awards, score counts, popups, banners, reactions, gags, the bikers'
// weapons and the hidden monster's reveal. The parade objects the monsters hold are placed in
// their hands after the drain.
#pragma once
#include <cstdint>

struct Game;
struct ParadeEvent;
struct EdibleEvent;

#define GAME_PARADE_EFFECTS 32
#define GAME_EDIBLE_EFFECTS 64
#define DISPATCH_PARADE_BATCH 64
#define DISPATCH_EDIBLE_BATCH 32

// An effect that follows a parade object; challenge markers stop with their object.
struct ParadeEffectEntry {
  int32_t handle;      // EffectHandle
  int32_t object;
  int32_t challenge;
  float offset[3];     // world axes
};

// An effect that follows an item actor.
struct EdibleEffectEntry {
  int32_t handle;      // EffectHandle
  int32_t actor;
  int32_t key;         // the module's effect serial
  float offset[3];
};

struct StreetEventLists {
  ParadeEffectEntry parade[GAME_PARADE_EFFECTS];
  int32_t parade_count;
  EdibleEffectEntry edible[GAME_EDIBLE_EFFECTS];
  int32_t edible_count;
};

// Block set-up: the old module goes, its follow list empties and (parade) the monsters let go of
// its objects; a loaded block gets its module. The edibles hide their items building by building
// beside the window occupants, whose order is then sorted, and place the pending cryotubes.
void game_edibles_set_up(Game* g);
void game_parade_set_up(Game* g);
// The module goes (a block is left, or the game ends) and its follow list empties; the last one
// both.
void game_parade_free(Game* g);
void game_edibles_free(Game* g);
void game_street_modules_free(Game* g);

// The module runner's parade stage: the flow state, the update with the step's monster views
// and the camera's x, the drain, the held objects, the effects, the bikers' weapons.
void game_parade_step(Game* g, float dt);
// The parade of a frame that only looks on: the update without monsters around the view's x,
// then the same drain and the effects kept on their objects.
void game_parade_view_step(Game* g, float dt, float focus_x);
// The edibles stage: the actors step; (the rage runs down) then the drain and the effects.
void game_edibles_update(Game* g, float dt);
void game_edibles_drain(Game* g);

void game_handle_parade_event(Game* g, const ParadeEvent* e);
void game_handle_edible_event(Game* g, const EdibleEvent* e);
