/*
 * Builds the sample world's bundle: flat-coloured models made of axis-aligned quads, each with a
 * small texture and a material of its own. Boxes are turned into quads, collected in a submesh and
 * handed to add_textured_model, which stores texture, material and shape under linked names. The
 * public box functions give other art code, such as forge_unit_art, the same path. The bundle is
 * shared by all of these calls and is built into bytes once they are done.
 */
#include "tests/forge/forge_world_bundle.h"

#include <array>
#include <cmath>
#include <vector>

#include "data/bundle.h"
#include "data/texture.h"
#include "tests/forge/forge_bosses.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_buildings.h"
#include "tests/forge/forge_edibles.h"
#include "tests/forge/forge_material.h"
#include "tests/forge/forge_traffic.h"
#include "tests/forge/forge_people.h"
#include "tests/forge/forge_rail.h"
#include "tests/forge/forge_shape.h"
#include "tests/forge/forge_street.h"
#include "tests/forge/forge_texture.h"
#include "tests/forge/forge_units.h"

const uint8_t FORGE_WORLD_GROUND_RGB[3] = {200, 120, 40};
const uint8_t FORGE_WORLD_CRATE_RGB[3] = {40, 80, 200};
const uint8_t FORGE_WORLD_TOWER_RGB[3] = {60, 170, 70};
const uint8_t FORGE_WORLD_SKY_RGB[3] = {150, 190, 240};

namespace {

const int TEXTURE_SIZE = 8;

// One quad as four strip vertices: corner, corner + a, corner + b, corner + a + b. Seen from
// the side that a x b points to, both triangles turn counter-clockwise.
void add_quad(ForgePs2Submesh* s, const float c[3], const float a[3], const float b[3], float uv_repeat) {
  // The cross product a x b gives the facing, so the order of a and b decides which side of the
  // quad is the front.
  const float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  float len = 0.0f;
  for (float v : n) len += v * v;
  for (int k = 0; k < 4; k++) {
    ForgePs2Vertex v{};
    float fa = (float)(k & 1), fb = (float)(k >> 1);
    for (int i = 0; i < 3; i++) v.pos[i] = c[i] + fa * a[i] + fb * b[i];
    // Vertices 2 and 3 each complete a triangle and get 1; the first two get 0, which sets a new
    // quad apart from the one before it in the same vertex list.
    v.fourth = k >= 2 ? 1.0f : 0.0f;
    // Keeps just the sign on each axis, which is a unit normal only for axis-aligned quads: a =
    // (2,0,0) and b = (0,2,0) give n = (0,0,4) and so (0,0,127). A quad without area gets a zero
    // normal.
    for (int i = 0; i < 3; i++) v.normal[i] = (int8_t)(len > 0.0f ? (n[i] > 0 ? 127 : n[i] < 0 ? -127 : 0) : 0);
    // One repeat is 4096 steps, so uv_repeat has to stay below 8: 8 x 4096 = 32768 no longer fits
    // an int16_t.
    v.uv[0] = (int16_t)(fa * uv_repeat * 4096.0f);
    v.uv[1] = (int16_t)(fb * uv_repeat * 4096.0f);
    s->vertices.push_back(v);
  }
}

// A box from `lo` to `hi`, its six faces facing out (or in, for a sky box).
void add_box(ForgePs2Submesh* s, const float lo[3], const float hi[3], int inward = 0) {
  // `lo` has to be below `hi` on each axis; with one axis swapped the faces would point inward. A
  // box appends 6 x 4 = 24 vertices, so several can share a submesh.
  float dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
  const float X[3] = {dx, 0, 0}, Y[3] = {0, dy, 0}, Z[3] = {0, 0, dz};
  const float mX[3] = {-dx, 0, 0}, mY[3] = {0, -dy, 0};
  const float c_bottom[3] = {lo[0], hi[1], lo[2]};
  const float c_top[3] = {lo[0], lo[1], hi[2]};
  const float c_front[3] = {lo[0], lo[1], lo[2]};
  const float c_back[3] = {hi[0], hi[1], lo[2]};
  const float c_left[3] = {lo[0], hi[1], lo[2]};
  const float c_right[3] = {hi[0], lo[1], lo[2]};
  auto face = [&](const float* c, const float* a, const float* b) {
    // Swapping a and b negates a x b, so the quad keeps its four corners but faces the other way.
    if (inward) add_quad(s, c, b, a, 1.0f);
    else add_quad(s, c, a, b, 1.0f);
  };
  face(c_top, X, Y);       // +z
  face(c_bottom, X, mY);   // -z
  face(c_front, X, Z);     // -y
  face(c_back, mX, Z);     // +y
  face(c_left, mY, Z);     // -x
  face(c_right, Y, Z);     // +x
}

void add_textured_model(ForgeBundle* fb, const char* model, const char* material, const char* texture,
                        const uint8_t rgb[3], const ForgePs2Submesh& shape_template, const float* sphere = nullptr) {
  uint32_t tex_name = forge_bundle_string(fb, texture);
  uint32_t mat_name = forge_bundle_string(fb, material);
  ForgeBytes pixels;
  for (int i = 0; i < TEXTURE_SIZE * TEXTURE_SIZE; i++) {
    forge_put_u8(&pixels, rgb[0]);
    forge_put_u8(&pixels, rgb[1]);
    forge_put_u8(&pixels, rgb[2]);
    // Alpha of 1.0 is 128 on the PS2, so these texels are opaque.
    forge_put_u8(&pixels, 128);
  }
  forge_world_add_texture(fb, texture, TEXTURE_SIZE, TEXTURE_SIZE, pixels);
  ForgeMaterial m{};
  m.kind = 2;
  m.color[0] = m.color[1] = m.color[2] = m.color[3] = 1.0f;
  m.texture_name = (uint16_t)tex_name;
  forge_bundle_add(fb, material, BUNDLE_MATERIAL, forge_material(m, 0));
  ForgePs2Submesh s = shape_template;
  s.material = (uint16_t)mat_name;
  // The flags have to match what add_quad fills in for each vertex: normals and texture
  // coordinates.
  s.stream_flags = FORGE_PS2_NORMALS | FORGE_PS2_TEXCOORDS;
  ForgeBytes header, bulk;
  forge_shape_ps2(0, {s}, &header, &bulk);
  // `sphere` points to four floats, the centre and then the radius. It is patched into the
  // finished header, so this has to come before the shape is added to the bundle.
  if (sphere) forge_shape_ps2_set_sphere(&header, sphere, sphere[3]);
  forge_bundle_add(fb, model, BUNDLE_STATIC_SHAPE, header, bulk);
}

}  // namespace

void forge_world_add_texture(ForgeBundle* fb, const std::string& name, int width, int height, const ForgeBytes& rgba) {
  // `rgba` has to hold width x height x 4 bytes, which is 256 for the 8 x 8 textures of
  // add_textured_model; both sizes have to fit 16 bits.
  forge_bundle_add(fb, name, BUNDLE_TEXTURE,
                   forge_texture_ps2_header(TEXTURE_PS2_RGBA32, 0, (uint16_t)width, (uint16_t)height, 0), rgba);
}

void forge_world_add_box(ForgeBundle* fb, const std::string& model, const float lo[3], const float hi[3],
                         const uint8_t rgb[3]) {
  forge_world_add_boxes(fb, model, {{lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]}}, rgb);
}

void forge_world_add_boxes(ForgeBundle* fb, const std::string& model, const std::vector<std::array<float, 6>>& boxes,
                           const uint8_t rgb[3]) {
  ForgePs2Submesh mesh{};
  for (const std::array<float, 6>& b : boxes) add_box(&mesh, &b[0], &b[3]);
  // The joined names, "tank_mat" and "tank_tex" for "tank", are temporaries that live until this
  // call ends, so their pointers are good only during it.
  add_textured_model(fb, model.c_str(), (model + "_mat").c_str(), (model + "_tex").c_str(), rgb, mesh);
}

ForgeBytes forge_sample_world_bundle() {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_bundle_string(&fb, "sample_world");  // string 0 names no texture

  // The ground in tiles, so that per-vertex fog and lighting stay close to per-pixel.
  ForgePs2Submesh ground{};
  const float h = FORGE_WORLD_GROUND_HALF, tile = 2 * h / FORGE_WORLD_GROUND_TILES;
  const float a[3] = {tile, 0, 0}, b[3] = {0, tile, 0};
  for (int j = 0; j < FORGE_WORLD_GROUND_TILES; j++)
    for (int i = 0; i < FORGE_WORLD_GROUND_TILES; i++) {
      // The first tile starts at -h and the last one ends at h, so the ground is centred on the
      // origin.
      const float corner[3] = {-h + i * tile, -h + j * tile, 0};
      add_quad(&ground, corner, a, b, 1.0f);
    }
  add_textured_model(&fb, "ground", "ground_mat", "ground_tex", FORGE_WORLD_GROUND_RGB, ground);

  ForgePs2Submesh crate{};
  const float c = FORGE_WORLD_CRATE_SIZE / 2;
  const float clo[3] = {-c, -c, -c}, chi[3] = {c, c, c};
  add_box(&crate, clo, chi);
  // The cube's half diagonal, sqrt(3) times half its side: about 1.732 for a side of 2.
  const float crate_sphere[4] = {0, 0, 0, c * 1.7320508f};
  add_textured_model(&fb, "crate", "crate_mat", "crate_tex", FORGE_WORLD_CRATE_RGB, crate, crate_sphere);

  ForgePs2Submesh tower{};
  const float tlo[3] = {-5, -5, 0}, thi[3] = {5, 5, 60};
  add_box(&tower, tlo, thi);
  // Centred half way up the tower, with the distance to a corner as radius: sqrt(25 + 25 + 900),
  // about 30.8.
  const float tower_sphere[4] = {0, 0, 30, std::sqrt(5.0f * 5.0f * 2.0f + 30.0f * 30.0f)};
  add_textured_model(&fb, "tower", "tower_mat", "tower_tex", FORGE_WORLD_TOWER_RGB, tower, tower_sphere);

  ForgePs2Submesh sky{};
  const float slo[3] = {-50000, -50000, -50000}, shi[3] = {50000, 50000, 50000};
  // The last argument turns the faces inward, since the sky is seen from inside its box.
  add_box(&sky, slo, shi, 1);
  add_textured_model(&fb, "sky", "sky_mat", "sky_tex", FORGE_WORLD_SKY_RGB, sky);

  // These calls add their models to the same bundle, so they have to come before
  // forge_bundle_build.
  forge_sample_building_art(&fb);
  forge_person_model(&fb);
  forge_traffic_art(&fb);
  forge_sample_street_art(&fb);
  forge_street_models(&fb);
  forge_boss_models(&fb);
  forge_unit_art(&fb);
  forge_rail_art(&fb);

  return forge_bundle_build(&fb);
}
