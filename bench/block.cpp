// A full city block drawn offscreen at 1280 x 720: 200 buildings of five templates (five parts
// each), 1,000 props of four kinds (three parts each), a monster whose parts move every frame
// and 50 sprite effects of 20 quads, about 4,000 draw items in all, seen from a street camera.
// Reports frames per second (each frame waited for with glFinish) and the main thread's
// processor time per draw item spent inside the frame's draw call.
#include "app/window.h"
#include "data/bundle.h"
#include "model/instance.h"
#include "render/fx/particle_sim.h"
#include "render/render_scene.h"
#include "render/renderer.h"
#include "tests/forge/forge_block_bundle.h"
#include "tests/forge/forge_bundle.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

const int WIDTH = 1280, HEIGHT = 720;
const int BUILDINGS = 200, PROPS = 1000, EFFECTS = 50, QUADS_PER_EFFECT = 20;

Mat4 at(float x, float y, float z, float angle = 0.0f) {
  Mat4 m;
  mat4_from_z_rotation(&m, x, y, z, angle);
  return m;
}

double thread_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

struct BlockFrame {
  WindowState ws{};
  Bundle bundle{};
  ModelNameIndex models{};
  RenderScene* scene = nullptr;
  RenderState* renderer = nullptr;
  RenderCamera cam{};
  std::vector<ParticleQuad> quads;
  int monster_first_item = 0, monster_items = 0;
  double seconds = 0.0;

  int open() {
    if (window_create(&ws, "Wreckhold", WIDTH, HEIGHT, 1) != 0) return -1;
    forge_bundle_open(&bundle, forge_block_world_bundle());
    model_name_index_build(&models, &bundle);
    scene = (RenderScene*)calloc(1, sizeof(RenderScene));
    scene->world_bundle = &bundle;
    scene->sky_instance = -1;
    forge_block_scene_lights(scene, 600.0f, 1400.0f);
    Mat4 origin = at(0, 0, 0);
    scene->ground_instance = instance_spawn_model(&models, &scene->models, "ground", &origin, nullptr);
    // Buildings along ten streets, props on the pavements between them.
    for (int i = 0; i < BUILDINGS; i++) {
      char name[32];
      std::snprintf(name, sizeof name, "building_%d", (i * 7) % FORGE_BLOCK_BUILDING_TEMPLATES);
      Mat4 m = at(-475.0f + 50.0f * (float)(i % 20), 60.0f * (float)(i / 20), 0.0f, (float)(90 * (i % 4)));
      instance_spawn_model(&models, &scene->models, name, &m, nullptr);
    }
    for (int i = 0; i < PROPS; i++) {
      char name[32];
      std::snprintf(name, sizeof name, "prop_%d", i % FORGE_BLOCK_PROP_KINDS);
      Mat4 m = at(-490.0f + 10.0f * (float)(i % 100), -20.0f + 60.0f * (float)(i / 100) + 5.0f * (float)(i % 3), 0.0f);
      instance_spawn_model(&models, &scene->models, name, &m, nullptr);
    }
    monster_first_item = scene->models.draw_item_count;
    Mat4 m = at(0, -40, 0);
    instance_spawn_model(&models, &scene->models, "monster", &m, nullptr);
    monster_items = scene->models.draw_item_count - monster_first_item;
    int32_t smoke = bundle_find_name(&bundle, "prop_mat_0_tex");
    for (int e = 0; e < EFFECTS; e++)
      for (int q = 0; q < QUADS_PER_EFFECT; q++) {
        ParticleQuad p{};
        p.kind = PARTICLE_QUAD_FACING;
        p.centre[0] = -450.0f + 18.0f * (float)e + (float)(q % 5);
        p.centre[1] = 30.0f + 7.0f * (float)(e % 7);
        p.centre[2] = 4.0f + (float)q;
        p.width = p.height = 3.0f;
        p.color[0] = p.color[1] = p.color[2] = 1.0f;
        p.color[3] = 0.6f;
        p.tex_rect[2] = p.tex_rect[3] = 1.0f;
        p.texture_bundle = &bundle;
        p.texture_name = smoke;
        p.depth_test = 1;
        quads.push_back(p);
      }
    scene->particle_quads = quads.data();
    scene->particle_quad_count = (int32_t)quads.size();
    renderer = render_create();
    render_bind_world(renderer, scene);
    cam.x = 0.0f;
    cam.y = -220.0f;
    cam.z = 90.0f;
    cam.yaw = 1.5707963f;
    cam.pitch = -0.28f;
    cam.fov = 60.0f;
    return 0;
  }
  // The monster walks: its parts' draw matrices change every frame, as animation sets them.
  void step() {
    seconds += 1.0 / 60.0;
    float x = 100.0f * (float)std::sin(seconds * 0.5);
    for (int k = 0; k < monster_items; k++)
      scene->models.draw_items[monster_first_item + k].matrix = at(x, -40.0f, 0.0f, (float)(seconds * 30.0));
  }
  // Draws a frame; the main thread's processor seconds inside the draw call.
  double draw() {
    int size[2] = {WIDTH, HEIGHT};
    step();
    double start = thread_seconds();
    render_draw_frame(renderer, size, &cam, seconds, 1);
    double spent = thread_seconds() - start;
    glFinish();
    return spent;
  }
  ~BlockFrame() {
    if (renderer) render_destroy(renderer);
    if (scene) instance_table_free(&scene->models);
    free(scene);
    model_name_index_free(&models);
    bundle_close(&bundle);
    if (ws.gl_context) window_destroy(&ws);
  }
};

void BM_DrawFullBlock(benchmark::State& st) {
  BlockFrame f;
  if (f.open() != 0) {
    st.SkipWithError("no GL context");
    return;
  }
  for (int i = 0; i < 3; i++) f.draw();  // textures, buffers and batches made
  double main_thread = 0.0;
  for (auto _ : st) main_thread += f.draw();
  double frames = (double)st.iterations();
  st.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  st.counters["draw items"] = f.scene->models.draw_item_count;
  st.counters["us/draw item"] = main_thread * 1e6 / frames / f.scene->models.draw_item_count;
  st.counters["main ms/frame"] = main_thread * 1e3 / frames;
  st.counters["triangles"] = render_triangle_count(f.renderer);
}
BENCHMARK(BM_DrawFullBlock)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
