/*
 * Builds a bundle of simple box models with one-colour materials, and sets fog and lighting for a
 * scene. Geometry is gathered quad by quad into a submesh, which add_part then tags with a
 * material and stores as a named static shape. A material has to be added before the parts that
 * use it, because they refer to it by the name index add_material returns. Coordinates are z-up,
 * with models standing on z = 0.
 */
#include "tests/forge/forge_block_bundle.h"

#include <cstdio>
#include <vector>

#include "data/bundle.h"
#include "data/texture.h"
#include "render/render_scene.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_material.h"
#include "tests/forge/forge_shape.h"
#include "tests/forge/forge_texture.h"

namespace {

const int TEXTURE_SIZE = 8;

// One quad as four strip vertices: corner, corner + a, corner + b, corner + a + b, facing a x b.
void add_quad(ForgePs2Submesh* s, const float c[3], const float a[3], const float b[3]) {
  // The cross product is reduced to the sign of each component, which gives a proper unit
  // direction only when a and b lie along axes, as they do for the boxes and the ground.
  const float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  for (int k = 0; k < 4; k++) {
    ForgePs2Vertex v{};
    float fa = (float)(k & 1), fb = (float)(k >> 1);
    for (int i = 0; i < 3; i++) v.pos[i] = c[i] + fa * a[i] + fb * b[i];
    // 1 marks vertices 2 and 3, each of which completes a triangle of this quad; the two that
    // start the strip get 0.
    v.fourth = k >= 2 ? 1.0f : 0.0f;
    for (int i = 0; i < 3; i++) v.normal[i] = (int8_t)(n[i] > 0 ? 127 : n[i] < 0 ? -127 : 0);
    v.uv[0] = (int16_t)(fa * 4096.0f);
    v.uv[1] = (int16_t)(fb * 4096.0f);
    s->vertices.push_back(v);
  }
}

// A box from lo to hi, its faces facing out.
void add_box(ForgePs2Submesh* s, float x0, float y0, float z0, float x1, float y1, float z1) {
  // Each corner and edge pair is chosen so that a x b points outwards, for example X x Y = +z on
  // top and X x -Y = -z below. This needs lo < hi on every axis; swapping one pair turns faces
  // inwards.
  float dx = x1 - x0, dy = y1 - y0, dz = z1 - z0;
  const float X[3] = {dx, 0, 0}, Y[3] = {0, dy, 0}, Z[3] = {0, 0, dz};
  const float mX[3] = {-dx, 0, 0}, mY[3] = {0, -dy, 0};
  const float top[3] = {x0, y0, z1}, bottom[3] = {x0, y1, z0}, front[3] = {x0, y0, z0};
  const float back[3] = {x1, y1, z0}, left[3] = {x0, y1, z0}, right[3] = {x1, y0, z0};
  add_quad(s, top, X, Y);
  add_quad(s, bottom, X, mY);
  add_quad(s, front, X, Z);
  add_quad(s, back, mX, Z);
  add_quad(s, left, mY, Z);
  add_quad(s, right, Y, Z);
}

// A texture of one colour and a material using it; the material's name index.
uint16_t add_material(ForgeBundle* fb, const char* name, uint8_t r, uint8_t g, uint8_t b, float alpha,
                      int alpha_tested) {
  char texture[64];
  std::snprintf(texture, sizeof texture, "%s_tex", name);
  uint32_t tex_name = forge_bundle_string(fb, texture);
  ForgeBytes pixels;
  for (int i = 0; i < TEXTURE_SIZE * TEXTURE_SIZE; i++) {
    forge_put_u8(&pixels, r);
    forge_put_u8(&pixels, g);
    forge_put_u8(&pixels, b);
    forge_put_u8(&pixels, 128);
  }
  forge_bundle_add(fb, texture, BUNDLE_TEXTURE,
                   forge_texture_ps2_header(TEXTURE_PS2_RGBA32, 0, TEXTURE_SIZE, TEXTURE_SIZE, 0), pixels);
  ForgeMaterial m{};
  m.kind = 2;
  // White leaves the colour to the texture, while the material's own alpha sets the opacity.
  m.color[0] = m.color[1] = m.color[2] = 1.0f;
  m.color[3] = alpha;
  if (alpha_tested) m.flags |= 1u << 20;
  m.texture_name = (uint16_t)tex_name;
  forge_bundle_add(fb, name, BUNDLE_MATERIAL, forge_material(m, 0));
  return (uint16_t)forge_bundle_string(fb, name);
}

void add_part(ForgeBundle* fb, const char* model, int part, uint16_t material, ForgePs2Submesh s) {
  char name[64];
  std::snprintf(name, sizeof name, "%s|part%d", model, part);
  // The submesh was passed by value, so setting the material and flags here leaves the caller's
  // copy as it was.
  s.material = material;
  s.stream_flags = FORGE_PS2_NORMALS | FORGE_PS2_TEXCOORDS;
  ForgeBytes header, bulk;
  forge_shape_ps2(0, {s}, &header, &bulk);
  forge_bundle_add(fb, name, BUNDLE_STATIC_SHAPE, header, bulk);
}

ForgePs2Submesh box(float x0, float y0, float z0, float x1, float y1, float z1) {
  ForgePs2Submesh s{};
  add_box(&s, x0, y0, z0, x1, y1, z1);
  return s;
}

}  // namespace

ForgeBytes forge_block_world_bundle() {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  // Has to come before the first add_material, whose texture name would otherwise take index 0.
  forge_bundle_string(&fb, "block_world");  // string 0 names no texture

  uint16_t ground_mat = add_material(&fb, "ground_mat", 110, 110, 100, 1.0f, 0);
  ForgePs2Submesh ground{};
  const float half = 1000.0f, tile = 100.0f;
  const float a[3] = {tile, 0, 0}, b[3] = {0, tile, 0};
  // 400 separate tiles: the last corner is at -1000 + 19 * 100 = 900, so the ground spans -1000 to
  // 1000 on both axes.
  for (int j = 0; j < 20; j++)
    for (int i = 0; i < 20; i++) {
      const float corner[3] = {-half + i * tile, -half + j * tile, 0};
      add_quad(&ground, corner, a, b);
    }
  add_part(&fb, "ground", 0, ground_mat, ground);

  uint16_t body = add_material(&fb, "wall_mat", 170, 160, 150, 1.0f, 0);
  uint16_t roof = add_material(&fb, "roof_mat", 90, 60, 50, 1.0f, 0);
  for (int t = 0; t < FORGE_BLOCK_BUILDING_TEMPLATES; t++) {
    char model[32], mat[32];
    std::snprintf(model, sizeof model, "building_%d", t);
    std::snprintf(mat, sizeof mat, "window_mat_%d", t);
    // Template 1 alone has alpha-tested windows and template 2 alone a half-transparent awning, so
    // the other templates stay plain opaque. The colour sums fit a byte up to t = 6; at t = 7 the
    // window's red would be 250 but the awning's green 260, which wraps to 4.
    uint16_t window = add_material(&fb, mat, (uint8_t)(40 + 30 * t), 90, (uint8_t)(200 - 20 * t), 1.0f, t == 1);
    std::snprintf(mat, sizeof mat, "awning_mat_%d", t);
    uint16_t awning = add_material(&fb, mat, 200, (uint8_t)(50 + 30 * t), 60, t == 2 ? 0.5f : 1.0f, 0);
    float h = 30.0f + 10.0f * (float)t;
    add_part(&fb, model, 0, body, box(-10, -10, 0, 10, 10, h));
    add_part(&fb, model, 1, roof, box(-11, -11, h, 11, 11, h + 1.5f));
    // Windows stand 0.4 out from the walls at y = -10 and y = 10, so their outer faces do not
    // coincide with the wall. For t = 0 they run from z = 4 to 26.
    add_part(&fb, model, 2, window, box(-8, -10.4f, 4, 8, -10, h - 4));
    add_part(&fb, model, 3, window, box(-8, 10, 4, 8, 10.4f, h - 4));
    add_part(&fb, model, 4, awning, box(-9, -13, 3, 9, -10.4f, 3.6f));
  }
  for (int k = 0; k < FORGE_BLOCK_PROP_KINDS; k++) {
    char model[32], mat[32];
    std::snprintf(model, sizeof model, "prop_%d", k);
    std::snprintf(mat, sizeof mat, "prop_mat_%d", k);
    uint16_t m = add_material(&fb, mat, (uint8_t)(60 + 40 * k), 180, 90, 1.0f, 0);
    float s = 1.0f + 0.5f * (float)k;
    add_part(&fb, model, 0, body, box(-0.3f, -0.3f, 0, 0.3f, 0.3f, 3));
    add_part(&fb, model, 1, m, box(-s, -s, 3, s, s, 3 + s));
    add_part(&fb, model, 2, roof, box(-s, -s, 0, s, s, 0.2f));
  }
  uint16_t skin = add_material(&fb, "monster_mat", 60, 140, 60, 1.0f, 0);
  // The six boxes meet without gaps: legs from z = 0 to 5, torso to 12, head to 15, and arms
  // starting at the torso's sides, x = -3 and 3.
  add_part(&fb, "monster", 0, skin, box(-3, -2, 5, 3, 2, 12));
  add_part(&fb, "monster", 1, skin, box(-1.5f, -1.5f, 12, 1.5f, 1.5f, 15));
  add_part(&fb, "monster", 2, skin, box(-3, -1, 0, -1, 1, 5));
  add_part(&fb, "monster", 3, skin, box(1, -1, 0, 3, 1, 5));
  add_part(&fb, "monster", 4, skin, box(-5, -1, 7, -3, 1, 12));
  add_part(&fb, "monster", 5, skin, box(3, -1, 7, 5, 1, 12));
  for (int k = 0; k < FORGE_BLOCK_PLATES; k++) {
    char model[32], mat[32];
    std::snprintf(model, sizeof model, "plate_%d", k);
    std::snprintf(mat, sizeof mat, "plate_mat_%d", k);
    // Plate 0 is red and any later one blue, so plates beyond the second would look alike.
    uint16_t m = add_material(&fb, mat, k == 0 ? 230 : 40, 40, k == 0 ? 40 : 230, 1.0f, 0);
    add_part(&fb, model, 0, m, box(-5, -0.1f, 2, 5, 0.1f, 12));
  }
  return forge_bundle_build(&fb);
}

// Fills only light 0, matching light_count, and leaves the scene's other fields to the caller. The
// direction points mostly down and has length of about 0.99, so it is nearly but not exactly
// normalised.
void forge_block_scene_lights(RenderScene* scene, float fog_start, float fog_end) {
  scene->fog_color[0] = 0.5f, scene->fog_color[1] = 0.55f, scene->fog_color[2] = 0.6f;
  scene->fog_start = fog_start;
  scene->fog_end = fog_end;
  scene->light_count = 1;
  scene->ambient[0] = scene->ambient[1] = scene->ambient[2] = 0.35f;
  scene->light_colors[0][0] = scene->light_colors[0][1] = scene->light_colors[0][2] = 0.8f;
  scene->light_directions[0][0] = 0.3f, scene->light_directions[0][1] = 0.5f, scene->light_directions[0][2] = -0.8f;
}
