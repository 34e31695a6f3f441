// The renderer on the real backend (offscreen, no X server): a scene built from the sample
// world bundle is drawn with a fixed camera, written as a PNG and checked at chosen pixels.
// The same frame is drawn by child runs with GORVATH_NOVBO and with Mesa looking like an
// old GL.
#include "render/gl_caps.h"
#include "common/trace.h"
#include "render/texture_cache.h"
#include "data/bundle.h"
#include "model/instance.h"
#include "render/mesh_draw.h"
#include "render/renderer.h"
#include "render/screenshot.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_gl.h"
#include "tests/forge/forge_io.h"
#include "tests/forge/forge_world_bundle.h"
#include "render/render_scene.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include "stb_image.h"
#pragma GCC diagnostic pop

namespace {

const int W = 320, H = 240;
const float FOG_RGB[3] = {0.3f, 0.4f, 0.5f};
const float DEG = 3.14159265f / 180.0f;

using Rgb = ForgeRgb;

Mat4 at(float x, float y, float z) {
  Mat4 m;
  mat4_identity(&m);
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

// The sample world as a scene: ground, a crate in front of the camera, a tower to the right,
// and crates that must not be drawn (behind the camera, beyond the far plane, hidden).
struct SampleScene {
  Bundle bundle{};
  ModelNameIndex models{};
  RenderScene* scene = nullptr;
  int hidden_crate = -1;
  int sky = -1;

  int build() {
    if (forge_bundle_open(&bundle, forge_sample_world_bundle()) != 0) return -1;
    if (model_name_index_build(&models, &bundle) != 0) return -1;
    scene = (RenderScene*)calloc(1, sizeof(RenderScene));
    scene->world_bundle = &bundle;
    scene->sky_instance = -1;
    memcpy(scene->fog_color, FOG_RGB, sizeof FOG_RGB);
    scene->fog_start = 400.0f;
    scene->fog_end = 1000.0f;
    Mat4 origin = at(0, 0, 0);
    scene->ground_instance = instance_spawn_model(&models, &scene->models, "ground", &origin, nullptr);
    Mat4 front = at(0, 0, 5), right = at(40, 60, 0), behind = at(0, -200, 5), far = at(0, 3500, 5),
         near_hidden = at(-20, 0, 5);
    if (scene->ground_instance < 0 || instance_spawn_model(&models, &scene->models, "crate", &front, nullptr) < 0 ||
        instance_spawn_model(&models, &scene->models, "Tower.QMK", &right, nullptr) < 0 ||
        instance_spawn_model(&models, &scene->models, "crate", &behind, nullptr) < 0 ||
        instance_spawn_model(&models, &scene->models, "crate", &far, nullptr) < 0)
      return -1;
    hidden_crate = instance_spawn_model(&models, &scene->models, "crate", &near_hidden, nullptr);
    if (hidden_crate < 0) return -1;
    scene->models.instances[hidden_crate].hidden = 1;
    // The sky box stays hidden as an instance; it is drawn only once named the sky.
    sky = instance_spawn_model(&models, &scene->models, "sky", &origin, nullptr);
    if (sky < 0) return -1;
    scene->models.instances[sky].hidden = 1;
    return 0;
  }
  ~SampleScene() {
    if (scene) instance_table_free(&scene->models);
    free(scene);
    model_name_index_free(&models);
    bundle_close(&bundle);
  }
};

RenderCamera fixed_camera() {
  RenderCamera c{};
  c.x = 0;
  c.y = -60;
  c.z = 20;
  c.yaw = 90.0f * DEG;
  c.pitch = -15.0f * DEG;
  c.fov = 60.0f;
  return c;
}

// Pixel (x, y) of a decoded PNG, y counted from the top.
Rgb pixel(const unsigned char* img, int x, int y) {
  const unsigned char* p = img + ((size_t)y * W + x) * 3;
  return {p[0], p[1], p[2]};
}

::testing::AssertionResult near_rgb(Rgb got, int r, int g, int b, int tolerance = 4) {
  return forge_near_rgb(got, r, g, b, tolerance);
}

TEST(RendererFrame, SampleSceneShowsSkyGroundAndModels) {
  ForgeGlWindow window(W, H);
  ASSERT_TRUE(window.ok);
  {
    SampleScene s;
    ASSERT_EQ(s.build(), 0);
    RenderState* r = render_create();
    ASSERT_NE(r, nullptr);
    render_bind_world(r, s.scene);
    RenderCamera cam = fixed_camera();
    int size[2] = {W, H};
    while (glGetError() != GL_NO_ERROR) {
    }
    render_draw_frame(r, size, &cam, 0.0, 1);
    // Ground 200, front crate 12, tower 12: the crates behind the camera, beyond 3000 units
    // and hidden are not drawn.
    EXPECT_EQ(render_triangle_count(r), 224u);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    // Buffer objects are used on this GL unless a child run says otherwise.
    const char* expect = std::getenv("WRECKHOLD_EXPECT_BUFFERS");
    EXPECT_EQ(render_buffers_available(), expect ? std::atoi(expect) : 1);

    std::string dir = forge_temp_dir("renderer");
    std::string png = dir + "/frame.png";
    ASSERT_EQ(shot_write_png(png.c_str(), W, H), 0);
    int w = 0, h = 0, n = 0;
    unsigned char* img = stbi_load(png.c_str(), &w, &h, &n, 3);
    ASSERT_NE(img, nullptr);
    ASSERT_EQ(w, W);
    ASSERT_EQ(h, H);
    const Rgb fog = {(int)lroundf(FOG_RGB[0] * 255), (int)lroundf(FOG_RGB[1] * 255), (int)lroundf(FOG_RGB[2] * 255)};
    // Nothing above the horizon: the fog colour. The near ground: its texture's colour.
    EXPECT_TRUE(near_rgb(pixel(img, W / 2, 5), fog.r, fog.g, fog.b));
    EXPECT_TRUE(near_rgb(pixel(img, 5, 5), fog.r, fog.g, fog.b));
    const uint8_t* g = FORGE_WORLD_GROUND_RGB;
    EXPECT_TRUE(near_rgb(pixel(img, W / 2, H - 8), g[0], g[1], g[2]));
    EXPECT_TRUE(near_rgb(pixel(img, 20, H - 8), g[0], g[1], g[2]));
    const uint8_t* c = FORGE_WORLD_CRATE_RGB;
    EXPECT_TRUE(near_rgb(pixel(img, W / 2, H / 2), c[0], c[1], c[2]));
    const uint8_t* t = FORGE_WORLD_TOWER_RGB;
    EXPECT_TRUE(near_rgb(pixel(img, 228, H - 170), t[0], t[1], t[2]));
    // Where the hidden crate would stand, the ground shows.
    EXPECT_TRUE(near_rgb(pixel(img, 104, 120), g[0], g[1], g[2]));
    stbi_image_free(img);

    // A second frame draws the same from the caches; with the sky box named, the sky shows
    // where the clear colour was, and follows the camera however far it moves.
    render_draw_frame(r, size, &cam, 0.5, 1);
    EXPECT_EQ(render_triangle_count(r), 224u);
    EXPECT_TRUE(near_rgb(forge_read_rgb(W / 2, H / 2), c[0], c[1], c[2]));
    s.scene->sky_instance = s.sky;
    render_draw_frame(r, size, &cam, 1.0, 1);
    EXPECT_EQ(render_triangle_count(r), 236u);
    const uint8_t* sk = FORGE_WORLD_SKY_RGB;
    EXPECT_TRUE(near_rgb(forge_read_rgb(W / 2, H - 5), sk[0], sk[1], sk[2]));
    EXPECT_TRUE(near_rgb(forge_read_rgb(W / 2, 8), g[0], g[1], g[2]));
    RenderCamera away = cam;
    away.x = 40000;
    away.z = 30000;
    render_draw_frame(r, size, &away, 1.0, 1);
    EXPECT_TRUE(near_rgb(forge_read_rgb(W / 2, H / 2), sk[0], sk[1], sk[2]));

    // A scene bound later whose mesh has the same address and submesh count as one cached
    // before, with other vertices: its bounds are made again. The crates' vertices move 250
    // ahead, so the crate that stood behind the camera now stands in view.
    r->merge_off = 1;  // items one by one, each culled by its mesh's bounds
    s.scene->sky_instance = -1;
    render_draw_frame(r, size, &cam, 0.0, 1);
    EXPECT_EQ(render_triangle_count(r), 224u);
    render_bind_world(r, s.scene);
    ShapeMesh* crate = &s.scene->models.meshes[s.scene->models.draw_items[1].mesh].list.meshes[0];
    for (uint32_t v = 0; v < crate->vertex_count; v++) crate->positions[3 * v + 1] += 250.0f;
    render_draw_frame(r, size, &cam, 0.0, 1);
    EXPECT_EQ(render_triangle_count(r), 236u);

    render_destroy(r);
    forge_remove_tree(dir);
  }
}

TEST(RendererFrame, LightsAmbientOverrideFogAndTextureQuality) {
  ForgeGlWindow window(W, H);
  ASSERT_TRUE(window.ok);
  {
    SampleScene s;
    ASSERT_EQ(s.build(), 0);
    RenderState* r = render_create();
    render_bind_world(r, s.scene);
    RenderCamera cam = fixed_camera();
    int size[2] = {W, H};
    const uint8_t* g = FORGE_WORLD_GROUND_RGB;
    const uint8_t* c = FORGE_WORLD_CRATE_RGB;

    // Fog from 100 to 600 along y: the ground some 380 units ahead lies in the fog; with the
    // fog switch off it does not.
    s.scene->fog_start = 100.0f;
    s.scene->fog_end = 600.0f;
    render_draw_frame(r, size, &cam, 0.0, 0);
    EXPECT_TRUE(near_rgb(forge_read_rgb_top(W / 2, 76, H), g[0], g[1], g[2]));
    render_draw_frame(r, size, &cam, 0.0, 1);
    Rgb fogged = forge_read_rgb_top(W / 2, 76, H);
    EXPECT_LT(fogged.r, g[0] - 10);
    EXPECT_GT(fogged.b, g[2] + 10);
    // Fog planes in the wrong order leave the fog off (the clear is still the fog colour).
    s.scene->fog_start = 2000.0f;
    render_draw_frame(r, size, &cam, 0.0, 1);
    EXPECT_TRUE(near_rgb(forge_read_rgb_top(W / 2, 76, H), g[0], g[1], g[2]));
    s.scene->fog_start = 400.0f;
    s.scene->fog_end = 1000.0f;

    // One light shining straight down at a quarter, ambient a half: the ground (facing up)
    // shows three quarters of its texture. A crate with its own black ambient shows its lit
    // top and a black front.
    s.scene->light_count = 1;
    for (int i = 0; i < 3; i++) {
      s.scene->ambient[i] = 0.5f;
      s.scene->light_colors[0][i] = 0.25f;
    }
    s.scene->light_directions[0][2] = -1.0f;
    ModelInstance* crate = &s.scene->models.instances[1];
    crate->ambient_override = 1;
    render_draw_frame(r, size, &cam, 0.0, 0);
    EXPECT_TRUE(near_rgb(forge_read_rgb_top(W / 2, H - 8, H), g[0] * 3 / 4, g[1] * 3 / 4, g[2] * 3 / 4));
    EXPECT_TRUE(near_rgb(forge_read_rgb_top(W / 2, H / 2 + 5, H), 0, 0, 0));
    EXPECT_TRUE(near_rgb(forge_read_rgb_top(W / 2, 100, H), c[0] / 4, c[1] / 4, c[2] / 4));
    // Without the override the crate's front takes the scene ambient.
    crate->ambient_override = 0;
    render_draw_frame(r, size, &cam, 0.0, 0);
    EXPECT_TRUE(near_rgb(forge_read_rgb_top(W / 2, H / 2 + 5, H), c[0] / 2, c[1] / 2, c[2] / 2));

    // A change of texture quality remakes every texture at the next frame.
    GLuint before = r->texture_tables[0].names[bundle_find_name(&s.bundle, "ground_tex")];
    ASSERT_NE(before, 0u);
    render_set_texture_quality((unsigned)render_texture_level(), !render_texture_mipmaps());
    render_draw_frame(r, size, &cam, 0.0, 0);
    GLuint after = r->texture_tables[0].names[bundle_find_name(&s.bundle, "ground_tex")];
    EXPECT_NE(after, 0u);
    EXPECT_EQ(glIsTexture(before) && before != after, GL_FALSE);
    EXPECT_TRUE(near_rgb(forge_read_rgb_top(W / 2, H - 8, H), g[0] * 3 / 4, g[1] * 3 / 4, g[2] * 3 / 4));
    render_set_texture_quality((unsigned)render_texture_level(), !render_texture_mipmaps());

    // A skinned item is never culled: the crate beyond the far plane counts once skinned.
    uint32_t unskinned = render_triangle_count(r);
    DrawItem* far_item = &s.scene->models.draw_items[4];
    ASSERT_EQ(far_item->instance, 4);
    const ShapeMesh* crate_mesh = &s.scene->models.meshes[far_item->mesh].list.meshes[0];
    SkinState skin{};
    skin.positions = crate_mesh->positions;
    skin.normals = crate_mesh->normals;
    skin.vertex_count = crate_mesh->vertex_count;
    far_item->skin = &skin;
    render_draw_frame(r, size, &cam, 0.0, 0);
    EXPECT_EQ(render_triangle_count(r), unskinned + 12);
    far_item->skin = nullptr;
    render_destroy(r);
  }
}

TEST(RendererFrame, WithoutSceneOrWithMagentaTheFrameIsAClear) {
  ForgeGlWindow window(64, 48);
  ASSERT_TRUE(window.ok);
  RenderState* r = render_create();
  RenderCamera cam = fixed_camera();
  int size[2] = {64, 48};
  render_draw_frame(r, size, &cam, 0.0, 1);
  EXPECT_TRUE(near_rgb(forge_read_rgb(10, 10), 120, 153, 227, 2));  // (0.47, 0.6, 0.89)

  setenv("GORVATH_MAGENTA", "", 1);
  trace_reread();  // switches are read once; this one changes while the test runs
  render_draw_frame(r, size, &cam, 0.0, 1);
  unsetenv("GORVATH_MAGENTA");
  trace_reread();
  EXPECT_TRUE(near_rgb(forge_read_rgb(10, 10), 255, 0, 255, 0));
  EXPECT_EQ(render_triangle_count(r), 0u);
  render_destroy(r);
  render_destroy(nullptr);
}

// Water is drawn opaque: a texture of alpha 0.25 shows its own colour, neither cut by the
// frame's alpha test nor blended with what lies below; its wrap mode is left as it stands.
TEST(RendererFrame, WaterIsDrawnOpaqueWithItsTextureAsItIs) {
  ForgeGlWindow window(W, H);
  ASSERT_TRUE(window.ok);
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_bundle_string(&fb, "water_world");
  ForgeBytes rgba;
  for (int i = 0; i < 16; i++) rgba.insert(rgba.end(), {200, 40, 20, 32});  // alpha 32 of 128
  forge_world_add_texture(&fb, "water_tex", 4, 4, rgba);
  Bundle bundle{};
  ASSERT_EQ(forge_bundle_open(&bundle, forge_bundle_build(&fb)), 0);
  RenderScene* scene = (RenderScene*)calloc(1, sizeof(RenderScene));
  scene->world_bundle = &bundle;
  scene->sky_instance = scene->ground_instance = -1;
  const float vertices[] = {-200, -50, 0, 200, -50, 0, -200, 400, 0, 200, 400, 0};
  const uint32_t indices[] = {0, 1, 2, 2, 1, 3};
  RenderWater* w = &scene->water[0];
  w->vertices = vertices;
  w->indices = indices;
  w->vertex_count = 4;
  w->triangle_count = 2;
  w->texture = "water_tex";
  w->envmap_texcoords = [](const void*, const float*, float* out) {
    for (int i = 0; i < 8; i++) out[i] = 0.5f;
  };
  scene->water_count = 1;
  RenderState* r = render_create();
  render_bind_world(r, scene);
  RenderCamera cam = fixed_camera();
  int size[2] = {W, H};
  render_draw_frame(r, size, &cam, 0.0, 0);
  // The texture was last set to clamp (as a material of the frame that clamps it leaves it): the
  // water binds it as it is.
  const GLuint tex = render_texture(r, &bundle, (uint32_t)bundle_find_name(&bundle, "water_tex"), 0);
  ASSERT_NE(tex, 0u);
  const GLint CLAMP_TO_EDGE = 0x812F;
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, CLAMP_TO_EDGE);
  render_draw_frame(r, size, &cam, 0.0, 0);
  EXPECT_EQ(render_triangle_count(r), 2u);
  EXPECT_TRUE(near_rgb(forge_read_rgb_top(W / 2, H - 8, H), 200, 40, 20));
  GLint wrap[2] = {0, 0};
  ASSERT_EQ(render_texture(r, &bundle, (uint32_t)bundle_find_name(&bundle, "water_tex"), 0), tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap[0]);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap[1]);
  EXPECT_EQ(wrap[0], CLAMP_TO_EDGE);
  EXPECT_EQ(wrap[1], CLAMP_TO_EDGE);
  render_destroy(r);
  free(scene);
  bundle_close(&bundle);
}

// Runs the scene test again in a child process with a changed environment.
ForgeRunResult run_scene_child(std::vector<std::string> env, int expect_buffers) {
  env.push_back("WRECKHOLD_EXPECT_BUFFERS=" + std::to_string(expect_buffers));
  return forge_run_program({"/proc/self/exe", "--gtest_filter=RendererFrame.SampleSceneShowsSkyGroundAndModels"}, "",
                           env);
}

TEST(RendererFrame, NoVboDrawsTheSamePixelsFromClientArrays) {
  const struct {
    const char* env;
    int buffers;
  } cases[] = {{"GORVATH_NOVBO=1", 0}, {"GORVATH_NOVBO=yes", 0}, {"GORVATH_NOVBO=0", 1}, {"GORVATH_NOVBO=", 1}};
  for (const auto& c : cases) {
    ForgeRunResult r = run_scene_child({c.env}, c.buffers);
    EXPECT_EQ(r.status, 0) << c.env << "\n" << r.out << r.err;
    // Switched off on purpose: no line about a missing feature.
    EXPECT_EQ(r.out.find("graphics: no vertex buffer objects"), std::string::npos) << c.env;
  }
}

TEST(RendererFrame, OldGlSwitchesBuffersOffAndStillDraws) {
  ForgeRunResult r = run_scene_child({"MESA_GL_VERSION_OVERRIDE=1.4", "MESA_GLSL_VERSION_OVERRIDE=110",
                                      "MESA_EXTENSION_OVERRIDE=-GL_ARB_vertex_buffer_object "
                                      "-GL_ARB_framebuffer_object -GL_EXT_texture_filter_anisotropic"},
                                     0);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("graphics: no vertex buffer objects, drawing from client arrays\n"), std::string::npos)
      << r.out;
}

}  // namespace
