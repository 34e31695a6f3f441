/*
 * Generates small 3-D models as bundle items: a skeleton with placeholder triangles, a globe with
 * city markers, and a flat card. Shapes are assembled as PS2 triangle strips of vertices with
 * normals and colours, turned into header and bulk bytes, and added under "<model>|<part>" names.
 * The globe's surface and its markers use the same angle formula, which is what puts a marker on
 * its place.
 */
#include "tests/forge/forge_frontend_model.h"

#include "data/bundle.h"
#include "tests/forge/forge_shape.h"
#include "tests/forge/forge_skeleton.h"

#include <cmath>

void forge_frontend_triangle_shape(ForgeBundle* fb, const std::string& name) {
  ForgePs2Submesh sm{};
  // The corners are (0, 0), (1, 0) and (2, 1) in the plane z = 0, with normals along +z. `fourth`
  // is 1 only on the last vertex, the one that completes a triangle with the two before it.
  for (int k = 0; k < 3; k++) {
    ForgePs2Vertex v{};
    v.pos[0] = (float)k;
    v.pos[1] = (float)(k == 2);
    v.fourth = k == 2 ? 1.0f : 0.0f;
    v.normal[2] = 127;
    for (int c = 0; c < 4; c++) v.color[c] = 128;
    sm.vertices.push_back(v);
  }
  sm.stream_flags = FORGE_PS2_NORMALS | FORGE_PS2_COLORS;
  ForgeBytes header, bulk;
  forge_shape_ps2(0, {sm}, &header, &bulk);
  forge_bundle_add(fb, name, BUNDLE_STATIC_SHAPE, header, bulk);
}

void forge_frontend_model(ForgeBundle* fb, const std::string& model, const std::vector<std::string>& parts,
                          float root_x) {
  ForgeSkeleton fs;
  fs.with_poses = 1;
  // A bone at rest: no parent (-1), no offset, a unit quaternion and an identity matrix. Copies
  // change only name, parent and position, so the matrix stays the identity even for bones that
  // are moved.
  const ForgeBone identity{-1, 0, {0, 0, 0}, {0, 0, 0, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  ForgeBone root = identity;
  root.name = forge_bundle_string(fb, "Root");
  root.position[0] = root_x;
  fs.bones.push_back(root);
  for (const std::string& part : parts) {
    if (part == "-") continue;
    ForgeBone b = identity;
    // Index 0 is the root, which has to be pushed first for this to hold. The position is relative
    // to it.
    b.parent = 0;
    b.name = forge_bundle_string(fb, part);
    b.position[0] = 1.0f;
    fs.bones.push_back(b);
  }
  forge_bundle_add(fb, model, BUNDLE_SKELETON, forge_skeleton_item(fs, 0));
  // A "-" part has no bone but still gets a shape, named "<model>|Base". More than one "-" would
  // add several shapes of that same name.
  for (const std::string& part : parts) forge_frontend_triangle_shape(fb, model + "|" + (part == "-" ? "Base" : part));
}

namespace {

const float GLOBE_PI = 3.14159265f;
const int GLOBE_BANDS = 12;
const int GLOBE_SEGMENTS = 24;

// Normals are scaled to signed bytes, 1 becoming 127 and -1 becoming -127, so their components
// must lie within -1..1. `closes` marks a vertex that completes a triangle with its two
// predecessors.
ForgePs2Vertex globe_vertex(const float p[3], const float normal[3], const unsigned char color[4], int closes) {
  ForgePs2Vertex v{};
  for (int k = 0; k < 3; k++) {
    v.pos[k] = p[k];
    v.normal[k] = (int8_t)std::lround(normal[k] * 127.0f);
  }
  v.fourth = closes ? 1.0f : 0.0f;
  for (int c = 0; c < 4; c++) v.color[c] = color[c];
  return v;
}

void add_shape(ForgeBundle* fb, const std::string& name, const std::vector<ForgePs2Submesh>& submeshes) {
  ForgeBytes header, bulk;
  forge_shape_ps2(0, submeshes, &header, &bulk);
  forge_bundle_add(fb, name, BUNDLE_STATIC_SHAPE, header, bulk);
}

// A strip of two triangles: the square around `centre` spanned by u and v.
ForgePs2Submesh square(const float centre[3], const float u[3], const float v[3], const float normal[3],
                       const unsigned char color[4]) {
  ForgePs2Submesh sm{};
  sm.stream_flags = FORGE_PS2_NORMALS | FORGE_PS2_COLORS;
  // Strip order, not outline order: vertices 0, 1, 2 form one triangle and 1, 2, 3 the other, so
  // the last two close one each. As u and v are added and subtracted, each is half a side.
  const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  for (int i = 0; i < 4; i++) {
    float p[3];
    for (int k = 0; k < 3; k++) p[k] = centre[k] + corners[i][0] * u[k] + corners[i][1] * v[k];
    sm.vertices.push_back(globe_vertex(p, normal, color, i >= 2));
  }
  return sm;
}

}  // namespace

void forge_frontend_globe_point(const std::vector<float>& degrees, float out[3]) {
  float a[3] = {0, 0, 0};
  // Missing angles count as 0 and those after the third are ignored. The third is read but does
  // not move the point. {0, 0} gives (0, -1, 0), {0, 90} gives (1, 0, 0) and {90, 0} the top (0,
  // 0, 1).
  for (size_t k = 0; k < 3 && k < degrees.size(); k++) a[k] = degrees[k] * GLOBE_PI / 180.0f;
  // The globe's rotation brings this point to the side facing the viewer (-y).
  out[0] = std::cos(a[0]) * std::sin(a[1]);
  out[1] = -std::cos(a[0]) * std::cos(a[1]);
  out[2] = std::sin(a[0]);
}

void forge_frontend_globe(ForgeBundle* fb, const std::string& model, const std::vector<std::string>& cities,
                          const std::vector<std::vector<float>>& places) {
  const unsigned char ocean[4] = {24, 52, 120, 128}, land[4] = {40, 110, 36, 128}, marker[4] = {128, 16, 16, 128};
  std::vector<ForgePs2Submesh> bands;
  // One strip per band of 15 degrees of latitude, from the top down, zigzagging between its upper
  // and lower edge.
  for (int i = 0; i < GLOBE_BANDS; i++) {
    ForgePs2Submesh sm{};
    sm.stream_flags = FORGE_PS2_NORMALS | FORGE_PS2_COLORS;
    // The last column repeats the first meridian to close the ring, giving 25 columns and 50
    // vertices per strip.
    for (int j = 0; j <= GLOBE_SEGMENTS; j++) {
      const float lon = 2.0f * GLOBE_PI * (float)j / (float)GLOBE_SEGMENTS;
      for (int r = 0; r < 2; r++) {
        const float lat = GLOBE_PI / 2 - GLOBE_PI * (float)(i + r) / (float)GLOBE_BANDS;
        const float p[3] = {std::cos(lat) * std::sin(lon), -std::cos(lat) * std::cos(lon), std::sin(lat)};
        // An invented pattern, not a map: on the equator, longitude 30 gives 1 and is land,
        // longitude 90 gives -1 and is ocean.
        const bool green = std::sin(3.0f * lon) * std::cos(2.0f * lat) > 0.35f;
        // On a unit sphere the position is also the normal. The size is read before the push, so
        // the first two vertices of each strip close nothing.
        sm.vertices.push_back(globe_vertex(p, p, green ? land : ocean, (int)sm.vertices.size() >= 2));
      }
    }
    bands.push_back(sm);
  }
  add_shape(fb, model + "|Earth", bands);
  // Stops at the shorter list, so a city without a place gets no marker.
  for (size_t c = 0; c < cities.size() && c < places.size(); c++) {
    float n[3];
    forge_frontend_globe_point(places[c], n);
    // Two tangents of the sphere at the place (the second along the meridian).
    float u[3] = {n[1], -n[0], 0.0f};
    float len = std::sqrt(u[0] * u[0] + u[1] * u[1]);
    // At the poles the horizontal tangent vanishes; the x axis takes its place and avoids dividing
    // by almost zero.
    if (len < 1e-4f) {
      u[0] = 1.0f;
      u[1] = 0.0f;
      len = 1.0f;
    }
    const float size = 0.12f;
    for (int k = 0; k < 2; k++) u[k] *= size / len;
    // The cross product of n and u. As n has length 1 and is perpendicular to u, v also comes out
    // 0.12 long, and the marker is a square of side 0.24.
    const float v[3] = {(n[1] * u[2] - n[2] * u[1]), (n[2] * u[0] - n[0] * u[2]), (n[0] * u[1] - n[1] * u[0])};
    // Raised by 2 percent along the normal, so the flat marker lies wholly outside the unit sphere
    // instead of cutting into it.
    const float centre[3] = {n[0] * 1.02f, n[1] * 1.02f, n[2] * 1.02f};
    add_shape(fb, model + "|" + cities[c], {square(centre, u, v, n, marker)});
  }
}

void forge_frontend_card_model(ForgeBundle* fb, const std::string& model, float half, float depth,
                               const unsigned char color[4]) {
  // The plate lies in the plane y = `depth` with its normal towards the viewer. A `half` of 2
  // spans -2..2 in x and z.
  const float centre[3] = {0.0f, depth, 0.0f}, u[3] = {half, 0.0f, 0.0f}, v[3] = {0.0f, 0.0f, half};
  const float normal[3] = {0.0f, -1.0f, 0.0f};
  add_shape(fb, model + "|Plate", {square(centre, u, v, normal, color)});
}
