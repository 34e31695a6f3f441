#include "world/world_cameras.h"

#include <cstring>

#include "world/world.h"

namespace {

const float DEGREES = 57.29578f;

// In the world and shown: its row has a visible instance.
int framed(const World* w, int player) {
  const WorldScene* s = &w->scene;
  const InstanceTable* t = &s->render.models;
  if (player < 0 || player >= s->monster_row_count || player >= WORLD_MAX_MONSTER_ROWS || !t->instances) return 0;
  int body = s->monster_rows[player].body;
  return body >= 0 && body < t->instance_count && !t->instances[body].hidden;
}

void publish_pose(World* w) {
  const CameraFrame* f = &w->game_camera.output;
  std::memcpy(w->camera_pose, f->eye, 3 * sizeof(float));
  std::memcpy(w->camera_pose + 3, f->basis, 9 * sizeof(float));
  w->camera_pose[12] = f->fov;
}

}  // namespace

void world_cameras_set_up(World* w, PropertySet tuning, int continuing) {
  if (tuning.offset) cam_read_tuning(&w->camera_tuning, tuning);
  if (continuing) return;
  cam_init(&w->camera_framing, &w->camera_tuning);
  camera_init(&w->game_camera, &w->camera_framing);
  publish_pose(w);
}

void world_cameras_update(World* w, float dt, float aspect) {
  int players = w->player_count < 0 ? 0 : w->player_count > WORLD_MAX_PLAYERS ? WORLD_MAX_PLAYERS : w->player_count;
  float points[WORLD_MAX_PLAYERS + CAM_EXTRA_POINTS][3];
  CameraTarget subjects[WORLD_MAX_PLAYERS];
  int n = 0;
  for (int i = 0; i < players; i++) {
    WorldSlotView v{};
    w->modules.slot_view(w->modules.user, i, &v);
    subjects[i] = {v.position[0], v.position[1], v.position[2], v.heading / DEGREES};
    if (!framed(w, i)) continue;
    std::memcpy(points[n], v.position, sizeof points[n]);
    n++;
  }
  // No unit manager tracks positions, and no monster holds anything yet.
  n = cam_collect_points(points, n, nullptr, 0);
  cam_framing_update(&w->camera_framing, points, n, 0, dt, aspect);
  camera_update(&w->game_camera, dt, subjects, players, nullptr);
  publish_pose(w);
}

void world_camera_view(const World* w, RenderCamera* view) {
  camera_render_view(&w->game_camera.output, w->camera_shakes, CAM_SHAKE_SLOTS, view);
}
