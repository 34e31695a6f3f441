/*
 * Plays the hidden monster's scripted exit through a command queue with a timed producer and a
 * runner. revealwalk_start fills the queue with the opening, revealwalk_update adds the later
 * steps as script time passes, and reveal_run_commands pops the batch and applies it to the slot.
 * The generator stops by itself, but the walk stays active until the slot's reveal_walk_done flag
 * leads to revealwalk_finish, which queues the hide in a single-player game.
 */
#include "monster/reveal_walk.h"

#include <cstdio>
#include <cstring>

#include "common/trace.h"
#include "model/instance.h"
#include "monster/health.h"
#include "monster/monster_slot.h"
#include "monster/planner.h"
#include "monster/reveals.h"
#include "world/monster_anim.h"
#include "world/world.h"

static constexpr float RADIANS_TO_DEGREES = 57.29578f;

// Queues a command when the walk's queue has room; a full queue drops it.
static void queue(RevealWalk* w, int32_t kind, int32_t slot, const char* name, float x, float y, float z, float a,
                  float b) {
  // A whole walk queues at most nine commands (five at the start, the taunt, two for the walk-off
  // and the hide), so the 16 places hold it even if nothing is popped in between.
  if (w->count < 0 || w->count >= REVEAL_WALK_COMMANDS) return;
  w->commands[w->count++] = RevealCommand{kind, slot, name, x, y, z, a, b};
}

void revealwalk_start(RevealWalk* w, int slot, const float* point) {
  *w = RevealWalk{};
  w->slot = slot;
  w->active = slot >= 0;
  // The reset above has already emptied the queue, so a negative slot leaves an inactive walk with
  // no commands.
  if (slot < 0) return;
  const float x = point ? point[0] : 0.0f, y = point ? point[1] : 0.0f, z = point ? point[2] : 0.0f;
  queue(w, REVEAL_CMD_PLACE, slot, nullptr, x, y, z, 3.1415927f, 0.0f);
  queue(w, REVEAL_CMD_PLANNER, slot, nullptr, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  queue(w, REVEAL_CMD_CLIP, slot, "Ground_Idle", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  // The order of the two scale commands matters: the second blends from the scale the first has
  // just set, so the monster grows from 0.1 to 1.
  queue(w, REVEAL_CMD_SCALE, slot, nullptr, 0.0f, 0.0f, 0.0f, 0.1f, 0.0f);  // a tenth of the size at once
  queue(w, REVEAL_CMD_SCALE, slot, nullptr, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f);  // full size over a second
  w->running = 1;
  w->phase = 0.0f;
  w->accumulator = 0.0f;
}

void revealwalk_update(RevealWalk* w, float dt, float monster_x, float camera_x) {
  if (!w->active || !w->running) return;
  w->accumulator += dt;
  if (w->accumulator < REVEAL_WALK_TICK) return;
  // At most one step is made per call, even after a long dt: 3 seconds leave 2.75, cut to 1 below,
  // which later calls use up a step at a time.
  w->accumulator -= REVEAL_WALK_TICK;
  if (w->accumulator > REVEAL_WALK_MAX_CARRY) w->accumulator = REVEAL_WALK_MAX_CARRY;
  // Quarter steps are exact in a float, so these equality tests hit. The phase is tested before it
  // advances: the taunt comes on the third step, after about 0.75 seconds, and the walk-off on the
  // seventeenth.
  if (w->phase == 0.5f) {
    queue(w, REVEAL_CMD_CLIP, w->slot, "Ground_Taunt", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  } else if (w->phase == 4.0f) {
    // Off the block on the side away from the camera.
    const float x = camera_x > monster_x ? -100.0f : 100.0f;
    queue(w, REVEAL_CMD_WALK_TO, w->slot, nullptr, x, -10.0f, 0.0f, 1.0f, 0.0f);
    queue(w, REVEAL_CMD_SPEED, w->slot, nullptr, 0.0f, 0.0f, 0.0f, REVEAL_WALK_SPEED, REVEAL_WALK_SPEED_TIME);
  } else if (w->phase == 5.0f) {
    // Only the generator ends here; active stays set until the go-to is reported and
    // revealwalk_finish runs.
    w->running = 0;
  }
  w->phase += REVEAL_WALK_TICK;
}

int revealwalk_pop(RevealWalk* w, RevealCommand* out, int max) {
  int n = w->count < max ? w->count : max;
  if (n <= 0) return 0;
  std::memcpy(out, w->commands, sizeof(RevealCommand) * (size_t)n);
  std::memmove(w->commands, w->commands + n, sizeof(RevealCommand) * (size_t)(w->count - n));
  w->count -= n;
  return n;
}

// The hidden monster's move requests go to its planner queue; the walk-to asks to be reported,
// so the monster step marks the walk done when it finishes.
// A node the graph lacks (-1) is queued all the same: the planner finishes such a request at
// once, and like any new request it first ends a busy head.
static void queue_node(MonsterSlot* s, int32_t node) { movereq_push_anim(&s->moves, node, 0); }
static void queue_walk(MonsterSlot* s, const float* to, float radius) { movereq_push_goto(&s->moves, to, radius, 1); }
static void reset_requests(MonsterSlot* s) { movereq_reset(&s->moves); }

static void set_instance_hidden(World* world, int row, int hidden) {
  ModelInstance* inst = nullptr;
  if (mslot_usable(&world->scene, row, &inst)) inst->hidden = hidden;
}

static void run_command(const RevealCommand* c, MonsterSlot* slots, int slot_count, int row, World* world) {
  MonsterSlot* s = &slots[row];
  switch (c->kind) {
    case REVEAL_CMD_PLACE:
      s->x = c->x;
      s->y = c->y;
      s->z = c->z;
      s->heading = c->a * RADIANS_TO_DEGREES;
      std::memset(s->velocity, 0, sizeof s->velocity);
      s->mode = 0;
      std::memset(s->root_motion, 0, sizeof s->root_motion);
      s->in_play = 1;
      set_instance_hidden(world, row, 0);
      mslot_set_position(&world->scene, row, s->x, s->y, s->z, s->heading);
      break;
    case REVEAL_CMD_PLANNER: s->planner_driven = 1; break;
    case REVEAL_CMD_CLIP:
      if (s->set_up && s->next_hops_loaded) queue_node(s, c->name ? name_list_find(&s->graph, c->name) : -1);
      break;
    case REVEAL_CMD_SCALE:
      // With a = 0.1 and b = 0 no blend time is left, so the scale becomes 0.1 at once. With a = 1
      // and b = 1 the scale keeps its value here and only the blend is set up.
      s->scale_blend[0] = s->scale;
      s->scale_blend[1] = c->a > 0.0f ? c->a : 1.0f;
      s->scale_blend[2] = c->b > 0.0f ? c->b : 1.0f;
      s->scale_blend[3] = c->b > 0.0f ? c->b : 0.0f;
      if (s->scale_blend[3] == 0.0f) s->scale = s->scale_blend[1];
      break;
    case REVEAL_CMD_WALK_TO:
      if (s->next_hops_loaded) {
        // The queued y is relative to the block offset: -10 with an offset of 200 gives a goal y
        // of 190.
        const float to[3] = {c->x, c->y + world->block_offset, c->z};
        queue_walk(s, to, c->a);
      }
      break;
    case REVEAL_CMD_SPEED: monster_energy_set_pair(&s->energy_state, c->a, c->b); break;
    case REVEAL_CMD_HIDE: reveal_hide_slot(slots, slot_count, world, c->slot); break;
    default: break;
  }
}

void reveal_run_commands(RevealWalk* walk, RevealState* state, MonsterSlot* slots, int slot_count, World* world) {
  const int reveal = world->reveal_slot;
  // The finish comes before the pop, so the hide it queues is carried out in this same call.
  if (reveal >= 0 && reveal < slot_count && slots[reveal].reveal_walk_done) {
    slots[reveal].reveal_walk_done = 0;
    revealwalk_finish(walk, state);
  }
  RevealCommand batch[REVEAL_WALK_COMMANDS];
  const int n = revealwalk_pop(walk, batch, REVEAL_WALK_COMMANDS);
  for (int i = 0; i < n; i++) {
    const RevealCommand* c = &batch[i];
    // A hide carries its own slot, the pending one of the find; the other kinds go to the walk's
    // slot.
    const int row = c->kind == REVEAL_CMD_HIDE ? c->slot : walk->slot;
    if (row < 0 || row != world->reveal_slot || row >= slot_count) continue;
    run_command(c, slots, slot_count, row, world);
    if (trace_on(TRACE_ALL))
      std::printf("  reveal walk %d (%s) [%d] at %.1f %.1f %.1f\n", c->kind, c->name ? c->name : "-", row + 1, c->x,
                  c->y, c->z);
  }
}

void revealwalk_finish(RevealWalk* walk, RevealState* state) {
  if (state->single_player) {
    const int p = state->pending_slot;
    state->pending_slot = -1;
    state->last_revealed = -1;
    if (p >= 0) queue(walk, REVEAL_CMD_HIDE, p, nullptr, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  } else {
    state->pending_slot = -1;
    state->last_revealed = -1;
  }
  walk->active = 0;
}

void reveal_hide_slot(MonsterSlot* slots, int slot_count, World* world, int slot) {
  if (slot < 0 || slot != world->reveal_slot || slot >= slot_count) return;
  MonsterSlot* s = &slots[slot];
  s->in_play = 0;
  // A done flag left set would finish the next walk the first time its commands are run.
  s->reveal_walk_done = 0;
  s->planner_driven = 0;
  reset_requests(s);
  s->scale_blend[1] = 1.0f;
  s->scale = 1.0f;
  s->scale_blend[3] = 0.0f;
  monster_energy_init(&s->energy_state);
  set_instance_hidden(world, slot, 1);
  if (trace_on(TRACE_ALL)) std::printf("  reveal: [%d] hidden\n", slot + 1);
}
