/*
 * Runs a framing camera and a game camera as a pair: each update frames the points first, then
 * moves the game camera, and last copies its output into the world's flat pose array. The set-up
 * of a new level must come before the first update, as it initialises both.
 */
#include "world/world_cameras.h"

#include <cstring>

#include "world/world.h"

namespace {

void publish_pose(World* w) {
  const CameraFrame* f = &w->game_camera.output;
  // The pose is 13 floats: the eye in 0 to 2, the basis in 3 to 11 and the field of view in 12.
  std::memcpy(w->camera_pose, f->eye, 3 * sizeof(float));
  std::memcpy(w->camera_pose + 3, f->basis, 9 * sizeof(float));
  w->camera_pose[12] = f->fov;
}

}  // namespace

int world_camera_frames(const World* w, int player) {
  const WorldScene* s = &w->scene;
  const InstanceTable* t = &s->render.models;
  if (player < 0 || player >= s->monster_row_count || player >= WORLD_MAX_MONSTER_ROWS || !t->instances) return 0;
  int body = s->monster_rows[player].body;
  return body >= 0 && body < t->instance_count && !t->instances[body].hidden;
}

void world_cameras_set_up(World* w, PropertySet tuning, int continuing) {
  if (tuning.offset) cam_read_tuning(&w->camera_tuning, tuning);
  if (continuing) return;
  cam_init(&w->camera_framing, &w->camera_tuning);
  camera_init(&w->game_camera, &w->camera_framing);
  publish_pose(w);
}

void world_cameras_update(World* w, const CameraTarget* subjects, int count, float (*points)[3], int n,
                          const float (*tracked)[3], int tracked_count, int holding, float dt, float aspect) {
  // The returned count replaces n, so the framing also sees the tracked points that were taken in.
  n = cam_collect_points(points, n, tracked, tracked_count);
  cam_framing_update(&w->camera_framing, points, n, holding, dt, aspect);
  camera_update(&w->game_camera, dt, subjects, count, nullptr);
  publish_pose(w);
}

void world_camera_view(const World* w, RenderCamera* view) {
  camera_render_view(&w->game_camera.output, w->camera_shakes, CAM_SHAKE_SLOTS, view);
}
