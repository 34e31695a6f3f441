#include "world/placed_objects.h"

#include "model/instance.h"
#include "world/world_scene.h"

namespace {

// The inverse of a rotation-and-translation matrix.
Mat4 rigid_inverse(const Mat4& m) {
  Mat4 r;
  const float* a = m.m;
  float* o = r.m;
  for (int c = 0; c < 3; c++)
    for (int row = 0; row < 3; row++) o[4 * c + row] = a[4 * row + c];
  o[3] = o[7] = o[11] = 0.0f;
  for (int row = 0; row < 3; row++)
    o[12 + row] = -(o[row] * a[12] + o[4 + row] * a[13] + o[8 + row] * a[14]);
  o[15] = 1.0f;
  return r;
}

}  // namespace

void world_object_set_transform(WorldScene* scene, int row, const Mat4* placement, int hidden) {
  if (row < 0 || row >= scene->placed_object_count) return;
  InstanceTable* t = &scene->render.models;
  PlacedObject* o = &scene->placed_objects[row];
  int first = o->first_instance, end = o->instance_end, current = o->main_instance;
  if (current < 0 || current >= t->instance_count) return;
  if (o->linked_count < 0) {
    o->linked_count = 0;
    if (first >= 0 && first < t->instance_count) {
      Mat4 inverse = rigid_inverse(t->instances[first].world_matrix);
      for (int k = first + 1; k < end && k < t->instance_count && o->linked_count < 4; k++)
        mat4_multiply(&o->relative[o->linked_count++], &inverse, &t->instances[k].world_matrix);
    }
  }
  ModelInstance* cur = &t->instances[current];
  cur->world_matrix = *placement;
  cur->posed_every_frame = 1;
  cur->hidden = hidden;
  for (int i = 0; i < scene->obstacle_count; i++) {
    if (scene->obstacles[i] != first) continue;
    float* box = &scene->obstacle_bounds[6 * i];
    box[0] = box[1] = box[2] = 1e30f;
    box[3] = box[4] = box[5] = -1e30f;
  }
  if (first != current && first >= 0 && first < t->instance_count) t->instances[first].hidden = 1;
  for (int k = 0; k < o->linked_count; k++) {
    int idx = first + 1 + k;
    if (idx < 0 || idx >= t->instance_count) continue;
    ModelInstance* linked = &t->instances[idx];
    linked->posed_every_frame = 1;
    mat4_multiply(&linked->world_matrix, placement, &o->relative[k]);
    linked->hidden = hidden;
  }
}

int world_object_swap_model(const ModelNameIndex* models, WorldScene* scene, int row, const char* name) {
  if (row < 0 || row >= scene->placed_object_count || !models || !name) return -1;
  InstanceTable* t = &scene->render.models;
  PlacedObject* o = &scene->placed_objects[row];
  if (o->linked_count < 0 && o->first_instance >= 0 && o->first_instance < t->instance_count) {
    Mat4 m = t->instances[o->first_instance].world_matrix;
    world_object_set_transform(scene, row, &m, t->instances[o->first_instance].hidden);
  }
  if (o->main_instance < 0 || o->main_instance >= t->instance_count) return -1;
  Mat4 at = t->instances[o->main_instance].world_matrix;
  int fresh = instance_spawn_model(models, t, name, &at, nullptr);  // a swap counts no missing model
  if (fresh < 0) return -1;
  t->instances[fresh].posed_every_frame = 1;
  t->instances[fresh].shadow_data = t->instances[o->main_instance].shadow_data;
  t->instances[o->main_instance].hidden = 1;
  o->main_instance = fresh;
  return 0;
}
