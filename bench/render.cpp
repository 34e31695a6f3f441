// Frame speed: the sample world (ground, a row of crates and towers) drawn offscreen at
// 1280 x 720 from a fixed camera, in frames and draw items per second.
#include "app/window.h"
#include "data/bundle.h"
#include "model/instance.h"
#include "render/renderer.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_world_bundle.h"
#include "render/render_scene.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

namespace {

const int WIDTH = 1280, HEIGHT = 720;

Mat4 at(float x, float y, float z) {
  Mat4 m;
  mat4_identity(&m);
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

void BM_RenderSampleScene(benchmark::State& st) {
  WindowState ws{};
  if (window_create(&ws, "Wreckhold", WIDTH, HEIGHT, 1) != 0) {
    st.SkipWithError("no GL context");
    return;
  }
  Bundle bundle{};
  ModelNameIndex models{};
  forge_bundle_open(&bundle, forge_sample_world_bundle());
  model_name_index_build(&models, &bundle);
  RenderScene* scene = (RenderScene*)calloc(1, sizeof(RenderScene));
  scene->world_bundle = &bundle;
  scene->sky_instance = -1;
  scene->fog_color[0] = 0.3f, scene->fog_color[1] = 0.4f, scene->fog_color[2] = 0.5f;
  scene->fog_start = 300.0f;
  scene->fog_end = 900.0f;
  Mat4 origin = at(0, 0, 0);
  scene->ground_instance = instance_spawn_model(&models, &scene->models, "ground", &origin, nullptr);
  for (int j = 0; j < 10; j++)
    for (int i = 0; i < 10; i++) {
      Mat4 m = at(-90.0f + 20.0f * (float)i, 20.0f * (float)j, (i + j) % 3 ? 5.0f : 0.0f);
      instance_spawn_model(&models, &scene->models, (i + j) % 3 ? "crate" : "tower", &m, nullptr);
    }
  RenderState* r = render_create();
  render_bind_world(r, scene);
  RenderCamera cam{};
  cam.y = -80.0f;
  cam.z = 40.0f;
  cam.yaw = 1.5707963f;
  cam.pitch = -0.3f;
  cam.fov = 60.0f;
  int size[2] = {WIDTH, HEIGHT};
  double seconds = 0.0;
  for (auto _ : st) {
    render_draw_frame(r, size, &cam, seconds, 1);
    glFinish();
    seconds += 1.0 / 60.0;
  }
  st.counters["frames/s"] = benchmark::Counter((double)st.iterations(), benchmark::Counter::kIsRate);
  st.counters["draw items/s"] =
      benchmark::Counter((double)st.iterations() * scene->models.draw_item_count, benchmark::Counter::kIsRate);
  st.counters["triangles"] = render_triangle_count(r);
  render_destroy(r);
  instance_table_free(&scene->models);
  free(scene);
  model_name_index_free(&models);
  bundle_close(&bundle);
  window_destroy(&ws);
}
BENCHMARK(BM_RenderSampleScene)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
