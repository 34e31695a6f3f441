// Frame speed: the sample world (ground, a row of crates and towers) drawn offscreen at
// 1280 x 720 from a fixed camera, in frames and draw items per second; then the same frame
// with each post effect and ambient occlusion, with the milliseconds each adds to a frame.
#include "app/window.h"
#include "data/bundle.h"
#include "model/instance.h"
#include "render/gtao.h"
#include "render/postfx.h"
#include "render/render_scene.h"
#include "render/renderer.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_world_bundle.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

namespace {

const int WIDTH = 1280, HEIGHT = 720;

Mat4 at(float x, float y, float z) {
  Mat4 m;
  mat4_from_z_rotation(&m, x, y, z, 0.0f);
  return m;
}

// The window, the sample world's scene and a renderer bound to it.
struct SampleFrame {
  WindowState ws{};
  Bundle bundle{};
  ModelNameIndex models{};
  RenderScene* scene = nullptr;
  RenderState* renderer = nullptr;
  RenderCamera cam{};
  double seconds = 0.0;

  int open() {
    if (window_create(&ws, "Wreckhold", WIDTH, HEIGHT, 1) != 0) return -1;
    forge_bundle_open(&bundle, forge_sample_world_bundle());
    model_name_index_build(&models, &bundle);
    scene = (RenderScene*)calloc(1, sizeof(RenderScene));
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
    renderer = render_create();
    render_bind_world(renderer, scene);
    cam.y = -80.0f;
    cam.z = 40.0f;
    cam.yaw = 1.5707963f;
    cam.pitch = -0.3f;
    cam.fov = 60.0f;
    return 0;
  }
  void draw() {
    int size[2] = {WIDTH, HEIGHT};
    render_draw_frame(renderer, size, &cam, seconds, 1);
    glFinish();
    seconds += 1.0 / 60.0;
  }
  ~SampleFrame() {
    if (renderer) render_destroy(renderer);
    if (scene) instance_table_free(&scene->models);
    free(scene);
    model_name_index_free(&models);
    bundle_close(&bundle);
    if (ws.gl_context) window_destroy(&ws);
  }
};

void BM_RenderSampleScene(benchmark::State& st) {
  SampleFrame f;
  if (f.open() != 0) {
    st.SkipWithError("no GL context");
    return;
  }
  for (auto _ : st) f.draw();
  st.counters["frames/s"] = benchmark::Counter((double)st.iterations(), benchmark::Counter::kIsRate);
  st.counters["draw items/s"] =
      benchmark::Counter((double)st.iterations() * f.scene->models.draw_item_count, benchmark::Counter::kIsRate);
  st.counters["triangles"] = render_triangle_count(f.renderer);
}
BENCHMARK(BM_RenderSampleScene)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frame with one effect: 0 none, 1 MSAA 4x, 2 to 5 edge smoothing LOW to ULTRA,
// 6 ambient occlusion, 7 MSAA 4x with HIGH and ambient occlusion. "extra ms" is the time per
// frame over that of the frame without effects, each measured in the same run around the
// loop (the first frames, which build targets and shaders, are not counted).
void BM_RenderWithEffect(benchmark::State& st) {
  static const int MSAA[8] = {0, 4, 0, 0, 0, 0, 0, 4}, SMAA[8] = {0, 0, 1, 2, 3, 4, 0, 3}, AO[8] = {0, 0, 0, 0, 0, 0, 1, 1};
  int mode = (int)st.range(0);
  SampleFrame f;
  if (f.open() != 0) {
    st.SkipWithError("no GL context");
    return;
  }
  const int PLAIN_FRAMES = 20;
  postfx_set_options(0, 0);
  gtao_set_options(0, 4.0f);
  f.draw();
  double start = clock_seconds();
  for (int i = 0; i < PLAIN_FRAMES; i++) f.draw();
  double plain_ms = (clock_seconds() - start) * 1000.0 / PLAIN_FRAMES;
  postfx_set_options(MSAA[mode], SMAA[mode]);
  gtao_set_options(AO[mode], 4.0f);
  f.draw();
  start = clock_seconds();
  for (auto _ : st) f.draw();
  double ms = (clock_seconds() - start) * 1000.0 / (double)st.iterations();
  st.counters["extra ms"] = ms - plain_ms;
  st.counters["plain ms"] = plain_ms;
  postfx_set_options(0, 0);
  gtao_set_options(0, 4.0f);
}
BENCHMARK(BM_RenderWithEffect)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
