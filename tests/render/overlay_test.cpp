// The frame's late passes on the real backend (offscreen): a ground decal, the sprite of a
// running effect and the 2D overlay over the sample world; and the front-end's kind of scene
// (overlay only) in a 16:9 window, pillarboxed to the centred 4:3 band, with an embedded view.
#include "data/bundle.h"
#include "gui/gui.h"
#include "model/instance.h"
#include "render/fx/particle_sim.h"
#include "render/overlay.h"
#include "render/renderer.h"
#include "render/shadow.h"
#include "tests/forge/forge_gl.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_effects.h"
#include "tests/forge/forge_world_bundle.h"
#include "render/render_scene.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const float DEG = 3.14159265f / 180.0f;

::testing::AssertionResult near_rgb(ForgeRgb got, int r, int g, int b, int tolerance = 6) {
  return forge_near_rgb(got, r, g, b, tolerance);
}

GuiDrawItem plain_item(float x0, float y0, float x1, float y1, float r, float g, float b, float a = 1) {
  GuiDrawItem it{};
  it.x0 = x0;
  it.y0 = y0;
  it.x1 = x1;
  it.y1 = y1;
  it.s1 = it.t1 = 1;
  it.r = r;
  it.g = g;
  it.b = b;
  it.a = a;
  return it;
}

// One effect: a single magenta sprite of size 8 that stays where it is born.
struct EffectSetup {
  Bundle bundle{};
  EffectLibrary* lib = nullptr;
  EffectManager* m = nullptr;
  EffectSetup() {
    std::vector<std::string> dict = forge_fx_dictionary();
    ForgeBundle fb;
    forge_bundle_init(&fb, 0);
    forge_fx_add_effect(&fb, dict, "marker",
                        "type = particle\n{\nflags.emitter = +OneTimeEmission +PredictableEmissionRate\n"
                        "graph.gen_rate = const 1\ngraph.p_size.min = const 8\ngraph.p_size.max = const 8\n"
                        "graph.p_lifetime.min = const 50\ngraph.p_lifetime.max = const 50\n"
                        "graph.vertex_color.r = const 1\ngraph.vertex_color.g = const 0\n"
                        "graph.vertex_color.b = const 1\n}\n");
    ForgeBytes file = forge_bundle_build(&fb);
    forge_bundle_open(&bundle, file);
    ForgeBytes elf = forge_fx_boot_elf(dict);
    const Bundle* list[1] = {&bundle};
    lib = fxlib_load_boot(elf.data(), elf.size(), list, 1);
    m = fx_runtime_new(lib);
  }
  ~EffectSetup() {
    fx_free(m);
    fxlib_free(lib);
    bundle_close(&bundle);
  }
};

}  // namespace

TEST(FrameLatePasses, DecalSpriteAndOverlayOverTheSampleScene) {
  const int W = 320, H = 240;
  ForgeGlWindow window(W, H);
  ASSERT_TRUE(window.ok);
  {
    Bundle world{};
    ASSERT_EQ(forge_bundle_open(&world, forge_sample_world_bundle()), 0);
    ModelNameIndex models{};
    ASSERT_EQ(model_name_index_build(&models, &world), 0);
    RenderScene* scene = (RenderScene*)calloc(1, sizeof(RenderScene));
    scene->world_bundle = &world;
    scene->sky_instance = -1;
    const float fog[3] = {0.3f, 0.4f, 0.5f};
    memcpy(scene->fog_color, fog, sizeof fog);
    scene->fog_start = 400;
    scene->fog_end = 1000;
    Mat4 origin;
    mat4_identity(&origin);
    scene->ground_instance = instance_spawn_model(&models, &scene->models, "ground", &origin, nullptr);
    ASSERT_GE(scene->ground_instance, 0);

    // Half-black decals on the ground at the bottom of the view, left to right: one whose
    // texture is not in the (absent) decal bundle, one of layer 0 and one of layer 1.
    ShadowBatchBuffer shadows;
    shadow_buffer_init(&shadows);
    struct Decal {
      float x;
      const char* texture;
      int kind;
    } const decals[3] = {{-10, "shadow_blob", SHADOW_KIND_GROUND}, {0, nullptr, SHADOW_KIND_GROUND},
                         {10, nullptr, SHADOW_KIND_DECAL}};
    for (const Decal& d : decals) {
      ShadowVertex* q = shadow_buffer_add_quad(&shadows, d.texture, d.kind, 0);
      ASSERT_NE(q, nullptr);
      const float corners[6][2] = {{-4, -48}, {4, -48}, {-4, -32}, {-4, -32}, {4, -48}, {4, -32}};
      for (int i = 0; i < 6; i++) q[i] = {d.x + corners[i][0], corners[i][1], 0.01f, 0, 0, 0, 0, 0, 0.5f};
    }
    scene->shadow_buffer = &shadows;

    // The effect's sprite 30 units above the ground straight ahead: on screen at (160, 25).
    EffectSetup fx;
    const float at[3] = {0, 0, 30};
    ASSERT_GE(fx_start(fx.m, "marker", at, nullptr, 1), 0);
    fx_update(fx.m, 0.1f, 0);
    std::vector<ParticleQuad> quads(FX_MAX_PARTICLE_QUADS);
    scene->particle_quad_count = fx_export_particles(fx.m, quads.data(), FX_MAX_PARTICLE_QUADS);
    ASSERT_EQ(scene->particle_quad_count, 1);
    scene->particle_quads = quads.data();

    // An effect shape particle: the crate model (from a hidden crate instance) to the left; one
    // of a shape the scene holds no meshes for, to the right, draws nothing.
    Mat4 away = origin;
    away.m[12] = -500;
    int crate = instance_spawn_model(&models, &scene->models, "crate", &away, nullptr);
    ASSERT_GE(crate, 0);
    scene->models.instances[crate].hidden = 1;
    uint32_t crate_mesh = 0;
    for (int32_t i = 0; i < scene->models.draw_item_count; i++)
      if (scene->models.draw_items[i].instance == crate) crate_mesh = scene->models.draw_items[i].mesh;
    SceneMesh shape_meshes[FX_SHAPE_MAX_PARTS] = {};
    shape_meshes[0] = scene->models.meshes[crate_mesh];
    const int32_t shape_mesh_counts[1] = {1};
    ShapeParticle shapes[2] = {};
    for (int k = 0; k < 2; k++) {
      mat4_identity(&shapes[k].matrix);
      shapes[k].matrix.m[12] = k == 0 ? -20 : 20;
      shapes[k].matrix.m[14] = 5;
      shapes[k].shape = k;
    }
    scene->shape_particles = shapes;
    scene->shape_particle_count = 2;
    scene->effect_shape_meshes = shape_meshes;
    scene->effect_shape_mesh_counts = shape_mesh_counts;
    scene->effect_shape_count = 1;

    // The overlay: a red square, an additive green one over a grey one, and a movie item.
    GuiDrawItem items[4] = {plain_item(20, 20, 60, 60, 1, 0, 0), plain_item(100, 400, 140, 440, 0.5f, 0.5f, 0.5f),
                            plain_item(100, 400, 140, 440, 0, 0.5f, 0), plain_item(200, 20, 240, 60, 1, 1, 1)};
    items[2].additive = 1;
    items[3].texture = -1;
    scene->overlay_items = items;
    scene->overlay_item_count = 4;

    RenderState* r = render_create();
    render_bind_world(r, scene);
    RenderCamera cam{};
    cam.y = -60;
    cam.z = 20;
    cam.yaw = 90 * DEG;
    cam.pitch = -15 * DEG;
    cam.fov = 60;
    int size[2] = {W, H};
    while (glGetError() != GL_NO_ERROR) {
    }
    render_draw_frame(r, size, &cam, 0.0, 1);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    const uint8_t* g = FORGE_WORLD_GROUND_RGB;
    EXPECT_TRUE(near_rgb(forge_read_rgb_top(160, 25, H), 255, 0, 255));           // the sprite
    EXPECT_TRUE(near_rgb(forge_read_rgb_top(160, 3, H), 77, 102, 128));           // fog above it
    const uint8_t* c = FORGE_WORLD_CRATE_RGB;
    EXPECT_TRUE(near_rgb(forge_read_rgb_top(100, 118, H), c[0], c[1], c[2]));     // the effect shape
    EXPECT_TRUE(near_rgb(forge_read_rgb_top(220, 118, H), g[0], g[1], g[2]));     // no shape 1
    EXPECT_TRUE(near_rgb(forge_read_rgb_top(73, H - 3, H), g[0], g[1], g[2]));              // not drawn
    EXPECT_TRUE(near_rgb(forge_read_rgb_top(160, H - 3, H), g[0] / 2, g[1] / 2, g[2] / 2));  // layer 0
    EXPECT_TRUE(near_rgb(forge_read_rgb_top(247, H - 3, H), g[0] / 2, g[1] / 2, g[2] / 2));  // layer 1
    EXPECT_TRUE(near_rgb(forge_read_rgb_top(20, 20, H), 255, 0, 0));              // overlay (40, 40)
    EXPECT_TRUE(near_rgb(forge_read_rgb_top(60, 210, H), 128, 255, 128));         // grey plus green
    EXPECT_TRUE(near_rgb(forge_read_rgb_top(110, 20, H), 0, 0, 0));               // movie item, no picture

    // With a picture the movie item shows it, tinted by the item colour.
    const uint8_t picture[16] = {0, 200, 0, 255, 0, 200, 0, 255, 0, 200, 0, 255, 0, 200, 0, 255};
    render_set_video_frame(r, picture, 2, 2);
    items[3].b = 0.5f;
    render_draw_frame(r, size, &cam, 0.0, 1);
    EXPECT_TRUE(near_rgb(forge_read_rgb_top(110, 20, H), 0, 200, 0));
    EXPECT_EQ(r->video_upload_pending, 0);
    EXPECT_NE(r->video_texture, 0u);

    render_destroy(r);
    shadow_buffer_free(&shadows);
    instance_table_free(&scene->models);
    free(scene);
    model_name_index_free(&models);
    bundle_close(&world);
  }
}

TEST(FrameLatePasses, WideWindowIsPillarboxedAndShowsEmbeddedViews) {
  const int W = 480, H = 270;  // 16:9: the 4:3 band is 360 pixels wide from x = 60
  ForgeGlWindow window(W, H);
  ASSERT_TRUE(window.ok);
  {
    // The front-end's kind of scene: black fog colour, overlay only.
    RenderScene* scene = (RenderScene*)calloc(1, sizeof(RenderScene));
    scene->fog_end = 1;
    scene->sky_instance = -1;
    scene->ground_instance = -1;
    scene->pillarbox = 1;

    ParticleQuad sprite{};
    sprite.kind = PARTICLE_QUAD_FACING;
    sprite.centre[1] = 10;  // ahead of the view camera at (0, -1, 0)
    sprite.width = sprite.height = 2;
    sprite.color[1] = sprite.color[3] = 1;
    sprite.tex_rect[2] = sprite.tex_rect[3] = 1;
    OverlayViewport view{};
    view.quads = &sprite;
    view.quad_count = 1;

    GuiDrawItem items[5] = {plain_item(-1000, 0, 1640, 100, 1, 0, 0), plain_item(-1000, 400, 1640, 480, 0, 0, 1),
                            plain_item(0, 0, 0, 0, 0, 0, 0), plain_item(0, 0, 0, 0, 0, 0, 0),
                            plain_item(0, 110, 40, 150, 1, 1, 0)};
    items[1].pillarbox_exempt = 1;
    items[2].texture = -2;  // the one view
    items[3].texture = -2;  // beyond the view count: nothing
    scene->overlay_items = items;
    scene->overlay_item_count = 5;
    scene->overlay_views = &view;
    scene->overlay_view_count = 1;

    RenderState* r = render_create();
    render_bind_world(r, scene);
    render_set_overlay_time(r, 2.0);
    RenderCamera cam{};
    cam.fov = 60;
    int size[2] = {W, H};
    render_draw_frame(r, size, &cam, 0.0, 0);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    // The top band only inside the 4:3 band; the exempt bottom band across the width.
    EXPECT_TRUE(near_rgb(forge_read_rgb_top(59, 10, H), 0, 0, 0));
    EXPECT_TRUE(near_rgb(forge_read_rgb_top(60, 10, H), 255, 0, 0));
    EXPECT_TRUE(near_rgb(forge_read_rgb_top(419, 10, H), 255, 0, 0));
    EXPECT_TRUE(near_rgb(forge_read_rgb_top(420, 10, H), 0, 0, 0));
    EXPECT_TRUE(near_rgb(forge_read_rgb_top(5, H - 5, H), 0, 0, 255));
    EXPECT_TRUE(near_rgb(forge_read_rgb_top(W - 5, H - 5, H), 0, 0, 255));
    // Virtual x = 0 lies at the band's left edge: the yellow item starts at pixel 60.
    EXPECT_TRUE(near_rgb(forge_read_rgb_top(62, 72, H), 255, 255, 0));
    EXPECT_TRUE(near_rgb(forge_read_rgb_top(57, 72, H), 0, 0, 0));
    // The embedded view's sprite at the centre.
    EXPECT_TRUE(near_rgb(forge_read_rgb_top(W / 2, H / 2, H), 0, 255, 0));
    EXPECT_FLOAT_EQ((float)r->overlay_clock, 2.0f);
    EXPECT_EQ(r->overlay_pass, 0);

    // Without the flag nothing is clipped.
    scene->pillarbox = 0;
    render_draw_frame(r, size, &cam, 0.0, 0);
    EXPECT_TRUE(near_rgb(forge_read_rgb_top(5, 10, H), 255, 0, 0));

    render_destroy(r);
    free(scene);
  }
}
