/*
 * Connects the world's camera callbacks to the framing camera and the game camera in the game
 * record, which comes back as an opaque user pointer. Framing goes first in both set-up and
 * update, because the game camera is initialised from it. A fresh set-up and each update end by
 * publishing camera_pose; shakes are left out of that pose and are passed in only when a view is
 * made.
 */
#include "app/game_cameras.h"

#include "app/game_record.h"
#include "model/instance.h"
#include "world/world_services.h"

#include <cstring>

namespace {

const float DEGREES = 57.29578f;

// In the world and shown: its row has a visible instance.
int framed(const GameRecord* g, int player) {
  const WorldScene* s = &g->world_scene;
  if (player < 0 || player >= s->monster_row_count || player >= WORLD_MAX_MONSTER_ROWS || !s->instances) return 0;
  int body = s->monster_rows[player].body;
  return body >= 0 && body < s->instance_count && !s->instances[body].hidden;
}

void publish_pose(GameRecord* g) {
  const CameraFrame* f = &g->game_camera.output;
  // The pose holds the eye in 0 to 2, the basis in 3 to 11 and the field of view in 12.
  std::memcpy(g->camera_pose, f->eye, 3 * sizeof(float));
  std::memcpy(g->camera_pose + 3, f->basis, 9 * sizeof(float));
  g->camera_pose[12] = f->fov;
}

}  // namespace

void game_cameras_install(WorldServices* s, GameRecord* g) {
  s->cameras_set_up = game_cameras_set_up;
  s->camera_shakes_tick = game_cameras_tick_shakes;
  s->cameras_update = game_cameras_update;
  s->user = g;
}

void game_cameras_set_up(void* game, PropertySet tuning, int continuing) {
  GameRecord* g = (GameRecord*)game;
  if (tuning.offset) cam_read_tuning(&g->camera_tuning, tuning);
  // A continuing game may take new tuning but keeps its cameras where they are.
  if (continuing) return;
  cam_init(&g->camera_framing, &g->camera_tuning);
  camera_init(&g->game_camera, &g->camera_framing);
  publish_pose(g);
}

void game_cameras_tick_shakes(void* game, float dt) {
  GameRecord* g = (GameRecord*)game;
  cam_shakes_tick(g->camera_shakes, CAM_SHAKE_SLOTS, dt);
}

void game_cameras_update(void* game, float dt, float aspect) {
  GameRecord* g = (GameRecord*)game;
  // The clamp keeps the loop within the fixed arrays below.
  int players = g->player_count < 0 ? 0 : g->player_count > GAME_MAX_PLAYERS ? GAME_MAX_PLAYERS : g->player_count;
  float points[GAME_MAX_PLAYERS + CAM_EXTRA_POINTS][3];
  CameraTarget subjects[GAME_MAX_PLAYERS];
  int n = 0;
  for (int i = 0; i < players; i++) {
    const MonsterSlot* slot = &g->slots[i];
    // Headings are stored in degrees and the camera takes radians: 90 becomes about 1.571.
    subjects[i] = {slot->x, slot->y, slot->z, slot->heading / DEGREES};
    if (!framed(g, slot->player_index)) continue;
    points[n][0] = slot->x;
    points[n][1] = slot->y;
    points[n][2] = slot->z;
    n++;
  }
  // No unit manager tracks positions, and no monster holds anything yet.
  n = cam_collect_points(points, n, nullptr, 0);
  cam_framing_update(&g->camera_framing, points, n, 0, dt, aspect);
  camera_update(&g->game_camera, dt, subjects, players, nullptr);
  publish_pose(g);
}

void game_cameras_view(const GameRecord* g, RenderCamera* view) {
  camera_render_view(&g->game_camera.output, g->camera_shakes, CAM_SHAKE_SLOTS, view);
}
