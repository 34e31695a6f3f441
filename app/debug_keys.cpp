/*
 * Turns the keys pressed in a frame into changes of the game record, and mouse and held keys into
 * movement of the free camera. debug_keys first changes a choice such as the block, night or the
 * monster and then runs the block set-up, which builds the scene from the record. The free camera
 * functions touch only the view and speed they are given, so the speed set by the wheel has to be
 * handed on by the caller.
 */
#include "app/debug_keys.h"

#include <cmath>

#include "app/game_record.h"
#include "app/session.h"
#include "app/window.h"
#include "monster/monster_step.h"
#include "monster/node_clip.h"
#include "world/world_cameras.h"

namespace {

// Windows virtual-key codes, used as indices into the pressed and held tables; letters and digits
// equal their ASCII codes.
enum DebugKey {
  KEY_SHIFT = 0x10,
  KEY_PAGE_UP = 0x21,
  KEY_PAGE_DOWN = 0x22,
  KEY_DIGIT_1 = 0x31,
  KEY_A = 'A',
  KEY_D = 'D',
  KEY_E = 'E',
  KEY_F = 'F',
  KEY_G = 'G',
  KEY_H = 'H',
  KEY_K = 'K',
  KEY_L = 'L',
  KEY_M = 'M',
  KEY_N = 'N',
  KEY_Q = 'Q',
  KEY_S = 'S',
  KEY_W = 'W',
};

// Radians per pixel: a drag of 100 pixels turns the view by -0.5, about 29 degrees.
const float TURN_PER_PIXEL = -0.005f;
// Just under a quarter turn (1.5708), so the view never points straight up or down.
const float PITCH_LIMIT = 1.5f;

int player1_has_monster(const GameRecord* g) { return g->play.world.player_count > 0 && g->play.slots[0].monster_index >= 0; }

}  // namespace

int debug_keys(GameRecord* g, const WindowState* w) {
  if (g->frontend_mode) return 0;
  World* world = &g->play.world;
  const int* pressed = w->pressed;
  int rebuilt = 0;
  if (pressed[KEY_PAGE_DOWN] && world->block_count > 0) {
    world->current_block = (world->current_block + 1) % (int)world->block_count;
    session_setup_block(g);
    rebuilt = 1;
  }
  if (pressed[KEY_PAGE_UP] && world->block_count > 0) {
    int count = (int)world->block_count;
    // Adding count first keeps the remainder from going negative: from block 0 of 5 it is (0 + 5 -
    // 1) % 5 = 4.
    world->current_block = (world->current_block + count - 1) % count;
    session_setup_block(g);
    rebuilt = 1;
  }
  if (pressed[KEY_N]) {
    world->night = !world->night;
    session_setup_block(g);
    rebuilt = 1;
  }
  if (pressed[KEY_F]) g->fog_flag = !g->fog_flag;
  if (pressed[KEY_H]) g->keep_attack_spheres = !g->keep_attack_spheres;
  if (pressed[KEY_M]) {
    int next = g->play.slots[0].monster_index + 1;
    // The round includes -1, no monster: with three characters it runs 0, 1, 2, -1, 0.
    if (next >= (int)g->play.character_count) next = -1;
    g->play.slots[0].monster_index = next;
    // Other players get this monster only while they have none; a monster already chosen stays.
    for (int k = 1; k < GAME_MAX_PLAYERS; k++)
      if (g->play.slots[k].monster_index < 0) g->play.slots[k].monster_index = next;
    g->play.debug_clip = -1;
    session_setup_block(g);
    rebuilt = 1;
  }
  if (pressed[KEY_G] && player1_has_monster(g)) {
    g->play.game_camera_flag = !g->play.game_camera_flag;
    world_cameras_set_up(world, PropertySet{}, 0);
    if (g->play.game_camera_flag)
      for (int k = 0; k < world->player_count && k < GAME_MAX_PLAYERS; k++)
        if (g->play.slots[k].set_up) monster_start_node_clip(&g->play.slots[k], world);
  }
  if (!g->play.game_camera_flag && player1_has_monster(g)) {
    if (pressed[KEY_L]) {
      g->play.debug_clip++;
      session_setup_block(g);
      rebuilt = 1;
    } else if (pressed[KEY_K]) {
      // Stepping back ends at clip 0: 2 gives 1, while 1, 0 and -1 give 0.
      g->play.debug_clip = g->play.debug_clip < 2 ? 0 : g->play.debug_clip - 1;
      session_setup_block(g);
      rebuilt = 1;
    }
  }
  // Key 8 counts only when there is an extra city.
  int cities = 7 + (g->extra_city_count > 0 ? 1 : 0);
  for (int n = 1; n <= cities; n++) {
    if (!pressed[KEY_DIGIT_1 + n - 1] || n - 1 == g->play.city_index) continue;
    session_load_city(g, n - 1, 0, -1);
    rebuilt = 1;
  }
  return rebuilt;
}

void free_camera_mouse(RenderCamera* view, float* speed, const WindowState* w) {
  // Two notches up give 1.5625 times the speed, one down 0.8 times.
  if (w->wheel) *speed *= powf(1.25f, (float)w->wheel);
  if (!w->drag_dx && !w->drag_dy) return;
  view->yaw += TURN_PER_PIXEL * (float)w->drag_dx;
  view->pitch += TURN_PER_PIXEL * (float)w->drag_dy;
  if (view->pitch < -PITCH_LIMIT) view->pitch = -PITCH_LIMIT;
  if (view->pitch > PITCH_LIMIT) view->pitch = PITCH_LIMIT;
}

void free_camera_keys(RenderCamera* view, float speed, float dt, const WindowState* w) {
  const int* held = w->held;
  float step = dt * speed * (held[KEY_SHIFT] ? 4.0f : 1.0f);
  float c = cosf(view->yaw), s = sinf(view->yaw);
  // Only yaw enters the step, so looking up or down does not change the height.
  if (held[KEY_W]) view->x += step * c, view->y += step * s;
  if (held[KEY_S]) view->x -= step * c, view->y -= step * s;
  if (held[KEY_A]) view->x += step * -s, view->y += step * c;
  if (held[KEY_D]) view->x += step * s, view->y += step * -c;
  if (held[KEY_E]) view->z += step;
  if (held[KEY_Q]) view->z -= step;
}
