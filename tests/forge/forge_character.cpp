/*
 * Turns a monster described as a tree of bones with boxes into its files: a model bundle, a bundle
 * of clips and a property file. rest_frame chains the bones' local frames up to the root;
 * character_skeleton stores the inverse of each result as the bind transform and, through
 * box_tris, moves the boxes into model space for body_shape. The bundle's byte order also picks
 * the shape format, Wii for big-endian and PS2 for little-endian. Bones are known by their index
 * throughout, in parents, tracks, triangles and the cape, so their order must not change on its
 * own.
 */
#include "tests/forge/forge_character.h"
#include "tests/forge/forge_weapons.h"

#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_city.h"
#include "tests/forge/forge_cloth.h"
#include "tests/forge/forge_hostile.h"
#include "tests/forge/forge_move_graph.h"
#include "tests/forge/forge_shape.h"
#include "tests/forge/forge_world_bundle.h"

#include <cmath>
#include <cstring>

namespace {

enum : uint8_t {
  ITEM_STATIC_SHAPE = 0,
  ITEM_SKELETON = 3,
  ITEM_CLIP = 4,
  ITEM_SKINNED_SHAPE = 17,
  ITEM_SKIN_DATA = 25,
};

// A rigid transform: rotation block r (column-major 3x3) and translation t.
struct Frame {
  // r[0..2] is where the x axis goes, r[3..5] the y axis and r[6..8] the z axis.
  float r[9];
  float t[3];
};

// The rotation block a pose builds from a quaternion (the format's convention).
void frame_from_quat(const float q[4], const float p[3], Frame* f) {
  // The rows of the usual quaternion matrix are stored as columns, so the turn is that of the
  // conjugate: a quarter turn about z, (0, 0, 0.707, 0.707), takes the x axis to -y.
  float x = q[0], y = q[1], z = q[2], w = q[3];
  float m[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),
                2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
                2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y)};
  std::memcpy(f->r, m, sizeof m);
  std::memcpy(f->t, p, 12);
}

// With w = 1 the vector is a point and gets the translation; with w = 0 it is a direction and is
// only rotated. `out` must not overlap `v`, which is read again for each row.
void apply(const Frame& f, const float v[3], float w, float out[3]) {
  for (int r = 0; r < 3; r++) out[r] = f.r[r] * v[0] + f.r[3 + r] * v[1] + f.r[6 + r] * v[2] + w * f.t[r];
}

Frame compose(const Frame& a, const Frame& b) {
  Frame o;
  // The result applies b first and then a: b's axes are turned as directions, and its origin is
  // moved as a point.
  for (int c = 0; c < 3; c++) apply(a, &b.r[3 * c], 0.0f, &o.r[3 * c]);
  apply(a, b.t, 1.0f, o.t);
  return o;
}

Frame rest_frame(const ForgeCharacter& c, int index) {
  const ForgeCharBone& b = c.bones[(size_t)index];
  Frame local;
  frame_from_quat(b.rotation, b.position, &local);
  // A parent that is not before the bone ends the chain like a missing one, so the recursion goes
  // to smaller indexes and must stop. In the sample, the head adds up to 7 + 1 + 5 + 0.3 = 13.3
  // above the root.
  if (b.parent < 0 || b.parent >= index) return local;
  return compose(rest_frame(c, b.parent), local);
}

// One triangle of the skinned body: corners, face normal, colour and bone.
struct Tri {
  float p[3][3];
  float n[3];
  uint8_t color[3];
  uint16_t bone;
};

void box_tris(const Frame& f, const ForgeCharBone& b, uint16_t bone, std::vector<Tri>* out) {
  const float* lo = b.box_min;
  const float* hi = b.box_max;
  // Equal corners on all three axes mean a bone without a body, such as the sample's neck. A box
  // that is flat on one or two axes is still drawn.
  if (lo[0] == hi[0] && lo[1] == hi[1] && lo[2] == hi[2]) return;
  // Six faces by their corners (bit 0 x, bit 1 y, bit 2 z of the box), two triangles each.
  static const int faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
  static const float normals[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
  float corners[8][3];
  for (int k = 0; k < 8; k++) {
    // Corner 5 has bits 0 and 2 set, so it takes the high x, the low y and the high z.
    float local[3] = {(k & 1) ? hi[0] : lo[0], (k & 2) ? hi[1] : lo[1], (k & 4) ? hi[2] : lo[2]};
    apply(f, local, 1.0f, corners[k]);
  }
  for (int s = 0; s < 6; s++) {
    float n[3];
    // Turned with w = 0, so the bone's position does not leak into the normal.
    apply(f, normals[s], 0.0f, n);
    const int* q = faces[s];
    const int order[2][3] = {{q[0], q[1], q[2]}, {q[0], q[2], q[3]}};
    for (const auto& o : order) {
      Tri t;
      for (int k = 0; k < 3; k++) std::memcpy(t.p[k], corners[o[k]], 12);
      // Counter-clockwise seen from outside: the corners' cross product points along the normal.
      float u[3], v[3];
      for (int a = 0; a < 3; a++) u[a] = t.p[1][a] - t.p[0][a], v[a] = t.p[2][a] - t.p[0][a];
      float cross[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      // Swapping the last two corners reverses the winding. Face 0 needs it: corners 0, 2, 6 give
      // a cross product along +x, while its normal is -x.
      if (cross[0] * n[0] + cross[1] * n[1] + cross[2] * n[2] < 0) {
        float keep[3];
        std::memcpy(keep, t.p[1], 12);
        std::memcpy(t.p[1], t.p[2], 12);
        std::memcpy(t.p[2], keep, 12);
      }
      std::memcpy(t.n, n, 12);
      std::memcpy(t.color, b.color, 3);
      t.bone = bone;
      out->push_back(t);
    }
  }
}

// The cape's particles: row-major, top row first.
void cape_particle(const ForgeCharCape& cape, int column, int row, float out[3]) {
  // Model space, not the bone's frame: columns run towards +x and rows hang down. With a top at
  // 12.5 and a spacing of 1.5, row 2 is at 12.5 - 3 = 9.5.
  out[0] = cape.top_left[0] + cape.spacing * (float)column;
  out[1] = cape.top_left[1];
  out[2] = cape.top_left[2] - cape.spacing * (float)row;
}

int cape_index(const ForgeCharCape& cape, int column, int row) { return row * cape.columns + column; }

// The cape's triangles as particle numbers, two per grid cell, facing -y (outward behind a
// monster that faces +y).
std::vector<uint32_t> cape_triangles(const ForgeCharCape& cape) {
  std::vector<uint32_t> t;
  for (int r = 0; r + 1 < cape.rows; r++)
    for (int c = 0; c + 1 < cape.columns; c++) {
      // a and b are the cell's upper corners, d and e the lower ones, and both triangles share the
      // diagonal a-e. A grid of 3 columns and 4 rows has 2 x 3 cells and so 12 triangles; a single
      // row or column has none.
      uint32_t a = (uint32_t)cape_index(cape, c, r), b = (uint32_t)cape_index(cape, c + 1, r);
      uint32_t d = (uint32_t)cape_index(cape, c, r + 1), e = (uint32_t)cape_index(cape, c + 1, r + 1);
      t.insert(t.end(), {a, e, b, a, d, e});
    }
  return t;
}

ForgeClothPiece cape_piece(const ForgeCharCape& cape) {
  ForgeClothPiece p;
  p.gravity = 20.0f;
  p.mass = 1.0f;
  p.drag = 1.0f;
  p.max_substep = 1.0f / 60.0f;
  p.jump_speed = 60.0f;  // a monster placed somewhere else snaps its cape and fades it in
  p.fade_time = 0.25f;
  p.stretch_passes = 2;
  p.velocity_flag = 1;
  // Vertices are added in the order of cape_index, so a particle's number is also its vertex
  // number. Anchors, springs and triangles below rely on that.
  for (int r = 0; r < cape.rows; r++)
    for (int c = 0; c < cape.columns; c++) {
      ForgeClothVertex v = {};
      cape_particle(cape, c, r, v.position);
      v.normal[1] = -1.0f;
      v.weights[0] = 1.0f;
      v.bones[0] = (uint16_t)cape.bone;
      v.influence_count = 1;
      // The top row is marked here and listed in the anchors as well; the two must name the same
      // vertices.
      v.flags = r == 0 ? 1 : 0;
      p.vertices.push_back(v);
      if (r == 0) p.anchors.push_back((uint32_t)cape_index(cape, c, r));
    }
  float s = cape.spacing;
  for (int r = 0; r < cape.rows; r++)
    for (int c = 0; c < cape.columns; c++) {
      uint32_t a = (uint32_t)cape_index(cape, c, r);
      // Springs go only to the right and downwards, so each grid edge gets one spring and not two.
      // The rest length is the spacing s, and 1.21 * s * s is the square of 1.1 * s: 2.7225 for a
      // spacing of 1.5, which is 1.65 squared.
      if (c + 1 < cape.columns)
        p.springs.push_back({a, (uint32_t)cape_index(cape, c + 1, r), s, 1.21f * s * s, 0.2f, 80.0f});
      if (r + 1 < cape.rows)
        p.springs.push_back({a, (uint32_t)cape_index(cape, c, r + 1), s, 1.21f * s * s, 0.2f, 80.0f});
    }
  p.triangles = cape_triangles(cape);
  return p;
}

// The cape drawn as a static shape: three vertices per triangle, each on its particle.
void cape_shape(const ForgeCharCape& cape, uint16_t material, int big_endian, ForgeBytes* header, ForgeBytes* bulk) {
  std::vector<uint32_t> tris = cape_triangles(cape);
  // Undoes cape_index: with 3 columns, particle 7 is column 1 of row 2.
  auto corner = [&](uint32_t particle, float out[3]) {
    cape_particle(cape, (int)particle % cape.columns, (int)particle / cape.columns, out);
  };
  if (big_endian) {
    ForgeWiiSubmesh s{};
    s.material = material;
    s.attributes = FORGE_WII_NORMAL | FORGE_WII_COLOR;
    s.indices_per_vertex = 1;
    std::vector<uint16_t> order;
    for (uint32_t p : tris) {
      ForgeWiiVertex v{};
      corner(p, v.pos);
      v.normal[1] = -1.0f;
      std::memcpy(v.color, cape.color, 3);
      v.color[3] = 255;
      // Corners are not shared between triangles, so the index list simply counts 0, 1, 2 and so
      // on; the index is taken before the vertex is added.
      order.push_back((uint16_t)s.vertices.size());
      s.vertices.push_back(v);
    }
    forge_gx_command(&s.display_list, FORGE_GX_TRIANGLES, order, 0, 1);
    forge_shape_wii(0, {s}, header, bulk);
    return;
  }
  ForgePs2Submesh s{};
  s.material = material;
  s.stream_flags = FORGE_PS2_NORMALS | FORGE_PS2_COLORS;
  for (size_t i = 0; i < tris.size(); i += 3) {
    // The decoder flips the winding of triangles closed at an odd vertex.
    size_t closing = s.vertices.size() + 2;
    uint32_t order[3] = {tris[i], tris[i + 1], tris[i + 2]};
    // The first triangle closes at vertex 2 and keeps its order; the second closes at vertex 5 and
    // has its first two corners swapped, so that the decoder's flip restores the facing. The swap
    // reverses the winding without moving the closing corner.
    if (closing & 1) std::swap(order[0], order[1]);
    for (int k = 0; k < 3; k++) {
      ForgePs2Vertex v{};
      corner(order[k], v.pos);
      // Only the third vertex of a triple is marked as closing a triangle, which keeps
      // neighbouring triples from being joined into further triangles.
      v.fourth = k == 2 ? 1.0f : 0.0f;
      v.normal[1] = -127;
      // Colours are scaled so that 255 becomes 128, the same full value as the alpha below; the
      // fraction is cut off, so 150 gives 75.
      for (int c = 0; c < 3; c++) v.color[c] = (uint8_t)(cape.color[c] * 128 / 255);
      v.color[3] = 128;
      s.vertices.push_back(v);
    }
  }
  forge_shape_ps2(0, {s}, header, bulk);
}

void body_shape(const std::vector<Tri>& tris, uint16_t material, int big_endian, ForgeBytes* header,
                ForgeBytes* bulk) {
  if (big_endian) {
    ForgeWiiSubmesh s{};
    s.material = material;
    s.attributes = FORGE_WII_FOUR_BONES | FORGE_WII_NORMAL | FORGE_WII_COLOR;
    s.indices_per_vertex = 1;
    std::vector<uint16_t> order;
    for (const Tri& t : tris)
      for (int k = 0; k < 3; k++) {
        ForgeWiiVertex v{};
        std::memcpy(v.pos, t.p[k], 12);
        v.weights[0] = 1.0f;
        // The first weight carries everything and the other three stay 0, but all four slots name
        // the same bone so that each holds a valid index.
        for (int b = 0; b < 4; b++) v.bones[b] = t.bone;
        std::memcpy(v.normal, t.n, 12);
        std::memcpy(v.color, t.color, 3);
        v.color[3] = 255;
        order.push_back((uint16_t)s.vertices.size());
        s.vertices.push_back(v);
      }
    forge_gx_command(&s.display_list, FORGE_GX_TRIANGLES, order, 0, 1);
    forge_shape_wii(1, {s}, header, bulk);
    return;
  }
  ForgePs2Submesh s{};
  s.material = material;
  s.stream_flags = FORGE_PS2_NORMALS | FORGE_PS2_COLORS;
  for (const Tri& t : tris) {
    size_t closing = s.vertices.size() + 2;
    int order[3] = {0, 1, 2};
    // The same swap as in cape_shape, done on corner numbers so that position and closing mark
    // stay in step.
    if (closing & 1) std::swap(order[0], order[1]);
    for (int k = 0; k < 3; k++) {
      ForgePs2Vertex v{};
      std::memcpy(v.pos, t.p[order[k]], 12);
      v.weight = 4096;
      // Stored as four times the bone number in one byte, so bone 19 becomes 76 and the highest
      // bone number that fits is 63.
      v.bone_bytes[0] = v.bone_bytes[1] = (uint8_t)(4 * t.bone);
      // Rounded rather than cut off, because a rotated box has normals between -1 and 1 on several
      // axes; 1.0 becomes 127.
      for (int c = 0; c < 3; c++) v.normal[c] = (int8_t)lroundf(127.0f * t.n[c]);
      // The closing mark that cape_shape puts in `fourth` goes into normal[3] for the skinned
      // layout.
      v.normal[3] = k == 2 ? 1 : 0;
      for (int c = 0; c < 3; c++) v.color[c] = (uint8_t)(t.color[c] * 128 / 255);
      v.color[3] = 128;
      s.vertices.push_back(v);
    }
  }
  forge_shape_ps2(1, {s}, header, bulk);
}

ForgeQuantClip quant_clip(const ForgeCharacter& c, const ForgeCharClip& clip, uint16_t skeleton_name) {
  ForgeQuantClip q;
  q.duration = clip.duration;
  q.skeleton_name = skeleton_name;
  // One position and one rotation track per bone, in bone order, with the extra ones after them; a
  // negative extra count adds nothing. Bones past the end of clip.tracks get tracks without keys,
  // and tracks beyond n are not written.
  size_t n = c.bones.size() + (size_t)(clip.extra_tracks > 0 ? clip.extra_tracks : 0);
  for (size_t b = 0; b < n; b++) {
    ForgeCharTrack empty;
    const ForgeCharTrack& t = b < clip.tracks.size() ? clip.tracks[b] : empty;
    ForgeQuantPositionTrack pt;
    // Starting at 1 keeps the division below away from zero, also for an axis that stays at 0. The
    // scale grows only when a key lies further out than 1.
    pt.scale[0] = pt.scale[1] = pt.scale[2] = 1.0f;
    for (const ForgeCharPositionKey& k : t.positions)
      for (int a = 0; a < 3; a++) pt.scale[a] = std::fmax(pt.scale[a], std::fabs(k.position[a]));
    for (const ForgeCharPositionKey& k : t.positions) {
      ForgeQuantPositionKey key;
      key.time_word = forge_time_word(k.fraction, 0);
      // The scale is at least the largest distance on its axis, so the result stays within
      // -32767..32767. The sample's jump reaches 9 on z, so its height 7 is stored as 7 / 9 *
      // 32767, rounded to 25485.
      for (int a = 0; a < 3; a++) key.value[a] = (int16_t)lroundf(k.position[a] / pt.scale[a] * 32767.0f);
      pt.keys.push_back(key);
    }
    q.positions.push_back(pt);
    std::vector<ForgeQuantRotationKey> rt;
    for (const ForgeCharRotationKey& k : t.rotations) rt.push_back(forge_compress_rotation(k.rotation, k.fraction));
    q.rotations.push_back(rt);
  }
  return q;
}

}  // namespace

void forge_axis_quat(int axis, float angle, float out[4]) {
  out[0] = out[1] = out[2] = 0.0f;
  // `axis` is 0, 1 or 2 for x, y or z; 3 would be overwritten by the cosine. Axis 2 with an angle
  // of 1.6 gives about (0, 0, 0.717, 0.697).
  out[axis] = std::sin(angle / 2);
  out[3] = std::cos(angle / 2);
}

void forge_character_rest_position(const ForgeCharacter& c, int index, float out[3]) {
  // The translation of the rest frame is the bone's joint in model space. `index` must be a valid
  // bone, as it is not checked on the way.
  Frame f = rest_frame(c, index);
  std::memcpy(out, f.t, 12);
}

int forge_character_bone(const ForgeCharacter& c, const std::string& name) {
  // Exact match; the first bone wins when a name occurs twice, and -1 means none.
  for (size_t i = 0; i < c.bones.size(); i++)
    if (c.bones[i].name == name) return (int)i;
  return -1;
}

namespace {

// The skeleton with its pose records; the bind transforms undo the rest pose. The boxes'
// triangles in model space go to `tris` when given.
ForgeSkeleton character_skeleton(ForgeBundle* fb, const ForgeCharacter& c, std::vector<Tri>* tris) {
  ForgeSkeleton sk;
  sk.with_poses = 1;
  sk.pairs = c.pairs;
  // One skeleton bone per character bone, in the same order, so parents, clip tracks and the
  // triangles' bone numbers stay valid without a mapping.
  for (size_t i = 0; i < c.bones.size(); i++) {
    const ForgeCharBone& b = c.bones[i];
    ForgeBone fbone = {};
    fbone.parent = b.parent;
    fbone.name = forge_bundle_string(fb, b.name);
    std::memcpy(fbone.position, b.position, 12);
    std::memcpy(fbone.rotation, b.rotation, 16);
    Frame rest = rest_frame(c, (int)i);
    // Inverse of a rigid frame: the transposed rotation and -R^T t.
    for (int col = 0; col < 3; col++)
      for (int row = 0; row < 3; row++) fbone.bind[3 * col + row] = rest.r[3 * row + col];
    // Each entry is a column of the rest rotation multiplied with the rest position, negated. For
    // the sample's unrotated head at height 13.3 this gives (0, 0, -13.3), which brings the joint
    // back to the origin.
    for (int row = 0; row < 3; row++)
      fbone.bind[9 + row] = -(rest.r[3 * row] * rest.t[0] + rest.r[3 * row + 1] * rest.t[1] + rest.r[3 * row + 2] * rest.t[2]);
    sk.bones.push_back(fbone);
    if (tris) box_tris(rest, b, (uint16_t)i, tris);
  }
  return sk;
}

void add_clips(ForgeBundle* fb, const ForgeCharacter& c, const std::string& skeleton) {
  // The clip refers to its skeleton by a string index of this bundle, so the name must be looked
  // up here and must be the one the skeleton item carries, even when that item is in another
  // bundle.
  uint16_t skeleton_name = (uint16_t)forge_bundle_string(fb, skeleton);
  for (const ForgeCharClip& clip : c.clips)
    forge_bundle_add(fb, clip.name, ITEM_CLIP, forge_quant_clip_item(quant_clip(c, clip, skeleton_name), fb->big_endian));
}

}  // namespace

ForgeBytes forge_character_model(const ForgeCharacter& c, int big_endian) {
  ForgeBundle fb;
  forge_bundle_init(&fb, big_endian);
  // Takes string index 0 for the empty name before anything else is added, so no bone or item name
  // gets index 0.
  forge_bundle_string(&fb, "");

  std::vector<Tri> tris;
  // Has to come before body_shape, because building the skeleton also fills `tris` with the boxes
  // in their rest pose.
  const ForgeSkeleton sk = character_skeleton(&fb, c, &tris);
  forge_bundle_add(&fb, c.skeleton_item, ITEM_SKELETON, forge_skeleton_item(sk, big_endian), ForgeBytes(), 1);

  uint16_t material = (uint16_t)forge_bundle_string(&fb, "monster_skin");
  ForgeBytes header, bulk;
  body_shape(tris, material, big_endian, &header, &bulk);
  forge_bundle_add(&fb, c.name + "_body", ITEM_SKINNED_SHAPE, header, bulk);

  // Both counts must be positive for a cape; otherwise neither the drawn shape nor the cloth is
  // added.
  if (c.cape.columns > 0 && c.cape.rows > 0) {
    cape_shape(c.cape, material, big_endian, &header, &bulk);
    forge_bundle_add(&fb, c.name + "_cape", ITEM_STATIC_SHAPE, header, bulk);
    ForgeClothPiece piece = cape_piece(c.cape);
    // Runs after the cape's shape has been written, so an edit changes the simulated cloth and not
    // the drawn triangles.
    if (c.cape.edit_piece) c.cape.edit_piece(&piece);
    forge_bundle_add(&fb, c.name + "_cloth", ITEM_SKIN_DATA, forge_cloth_item({piece}, {}, big_endian));
  }
  if (c.move_data) {
    ForgeMoveGraph g = forge_sample_move_graph(big_endian);
    if (c.edit_moves) c.edit_moves(&g);
    // Set after edit_moves, so it replaces a name given there, and before the hostile step, which
    // thus gets the finished graph. The condition is the one under which forge_character_files
    // writes the property file.
    if (!c.props.sets.empty()) g.model_name = c.name + ".mdl";
    forge_hostile_move_graph(&g);  // a hostile copy's numbers, when one is asked for
    forge_move_graph_add(&fb, &g, c.name + "_MONSTER_DATA");
  }
  return forge_bundle_build(&fb);
}

ForgeBytes forge_character_anims(const ForgeCharacter& c, int big_endian) {
  ForgeBundle fb;
  forge_bundle_init(&fb, big_endian);
  // This bundle has a string table of its own, so the empty name is put first here too.
  forge_bundle_string(&fb, "");
  add_clips(&fb, c, c.skeleton_item);
  return forge_bundle_build(&fb);
}

void forge_character_rigid_items(ForgeBundle* fb, const ForgeCharacter& c, const std::string& model) {
  const ForgeSkeleton sk = character_skeleton(fb, c, nullptr);
  // The skeleton takes the name `model` instead of c.skeleton_item, and add_clips below is given
  // the same name so that the clips refer to it.
  forge_bundle_add(fb, model, ITEM_SKELETON, forge_skeleton_item(sk, fb->big_endian), ForgeBytes(), 1);
  for (const ForgeCharBone& b : c.bones) {
    const float* lo = b.box_min;
    const float* hi = b.box_max;
    // The box stays in its bone's own frame and becomes a separate item per bone, named like
    // "model|Bip01 Head". The boneless-box test is the one box_tris makes.
    if (lo[0] != hi[0] || lo[1] != hi[1] || lo[2] != hi[2]) forge_world_add_box(fb, model + "|" + b.name, lo, hi, b.color);
  }
  add_clips(fb, c, model);
}

void forge_character_files(const ForgeCharacter& c, int big_endian, std::vector<ForgeArchiveFile>* files) {
  files->push_back(ForgeArchiveFile{c.name + ".cmp", forge_character_model(c, big_endian)});
  files->push_back(ForgeArchiveFile{c.name + "_anims.cmp", forge_character_anims(c, big_endian)});
  if (c.props.sets.empty()) return;
  // A copy, because the hostile step may change the numbers and the caller's character must stay
  // as it is.
  ForgeProps props = c.props;
  forge_hostile_props(c.name + ".bdp", &props);  // a hostile copy's numbers, when one is asked for
  files->push_back(ForgeArchiveFile{c.name + ".bdp", forge_props_file(props, big_endian)});
}

ForgeProps forge_sample_monster_props() {
  ForgeProps fp;
  // Each set is filled through the index that forge_props_add_set returned for it; the weapons are
  // added to the same properties at the end.
  const int misc = forge_props_add_set(&fp, "MiscData");
  forge_props_float(&fp, misc, "DisableFootDrag", 0.0f);
  forge_props_float(&fp, misc, "Use3LinkFootIK", 0.0f);
  forge_props_float(&fp, misc, "FootIKDragHeightScale", 1.0f);
  forge_props_float(&fp, misc, "RTWSmoothFactor", 0.7f);
  forge_props_string(&fp, misc, "LiftNodeName", "Helper R Hand");
  forge_props_float(&fp, misc, "IsFemale", 0.0f);
  const int fx = forge_props_add_set(&fp, "MonsterFx");
  forge_props_string(&fp, fx, "GroundFootStepFx", "smoke_puff.edf");
  forge_props_string(&fp, fx, "WaterFootStepFx", "smoke_puff.edf");
  forge_props_string(&fp, fx, "GroundImpactFx", "dust_burst.edf");
  forge_props_string(&fp, fx, "WaterImpactFx", "dust_burst.edf");
  forge_props_string(&fp, fx, "RageFx", "smoke_puff.edf");
  forge_sample_monster_weapons(&fp);
  return fp;
}

ForgeCharBone forge_character_box_bone(const char* name, int32_t parent, float x, float y, float z, float box_min[3],
                                       float box_max[3], uint8_t r, uint8_t g, uint8_t b) {
  ForgeCharBone out = {};
  out.name = name;
  out.parent = parent;
  out.position[0] = x, out.position[1] = y, out.position[2] = z;
  // The identity rotation: the bone's axes are parallel to its parent's, so its position simply
  // adds to the parent's.
  out.rotation[3] = 1.0f;
  // Without box corners both stay at zero, which box_tris and forge_character_rigid_items take as
  // nothing to draw.
  if (box_min) std::memcpy(out.box_min, box_min, 12);
  if (box_max) std::memcpy(out.box_max, box_max, 12);
  out.color[0] = r, out.color[1] = g, out.color[2] = b;
  return out;
}

ForgeCharClip forge_character_clip(const ForgeCharacter& c, const std::string& name, float duration) {
  ForgeCharClip k;
  k.name = name;
  k.duration = duration;
  // Sized from the bones present now, so the skeleton must be complete before a clip is made;
  // tracks left empty have no keys.
  k.tracks.resize(c.bones.size());
  k.extra_tracks = 0;
  return k;
}

ForgeCharTrack forge_character_swing(int axis, const std::vector<float>& angles) {
  ForgeCharTrack t;
  size_t n = angles.size();
  // Writes one key more than there are angles, and k % n gives the last one the first angle, so
  // the motion closes into a loop. Four angles land at 0, 0.25, 0.5 and 0.75, and the first again
  // at 1. At least one angle is needed, since the count is a divisor.
  for (size_t k = 0; k <= n; k++) {
    ForgeCharRotationKey key;
    key.fraction = (float)k / (float)n;
    forge_axis_quat(axis, angles[k % n], key.rotation);
    t.rotations.push_back(key);
  }
  return t;
}

ForgeCharacter forge_sample_character(const std::string& name) {
  const auto bone = forge_character_box_bone;
  const auto swing = forge_character_swing;
  ForgeCharacter c;
  c.name = name;
  c.skeleton_item = name + "_Skeleton";
  // Boxes in each bone's frame: limbs hang down (-z) from their joints.
  float pelvis_lo[3] = {-2.2f, -1.2f, -1.0f}, pelvis_hi[3] = {2.2f, 1.2f, 1.0f};
  float spine_lo[3] = {-2.4f, -1.4f, 0.0f}, spine_hi[3] = {2.4f, 1.4f, 5.0f};
  float head_lo[3] = {-1.4f, -1.6f, 0.0f}, head_hi[3] = {1.4f, 1.4f, 2.8f};
  float upper_lo[3] = {-0.7f, -0.7f, -3.0f}, upper_hi[3] = {0.7f, 0.7f, 0.3f};
  float fore_lo[3] = {-0.6f, -0.6f, -3.0f}, fore_hi[3] = {0.6f, 0.6f, 0.0f};
  float hand_lo[3] = {-0.9f, -0.9f, -1.6f}, hand_hi[3] = {0.9f, 0.9f, 0.0f};
  float thigh_lo[3] = {-0.9f, -0.9f, -3.5f}, thigh_hi[3] = {0.9f, 0.9f, 0.3f};
  float calf_lo[3] = {-0.8f, -0.8f, -3.5f}, calf_hi[3] = {0.8f, 0.8f, 0.0f};
  // The legs reach from the pelvis at 7 down by 3.5 and 3.5 to 0, so the foot's box rises from its
  // joint with the sole on z = 0 and extends 2.0 forward.
  float foot_lo[3] = {-0.9f, -0.6f, 0.0f}, foot_hi[3] = {0.9f, 2.0f, 0.6f};
  float tail_lo[3] = {-0.5f, 0.0f, -0.5f}, tail_hi[3] = {0.5f, 2.0f, 0.5f};
  // The numbers at the line ends are the indexes used by the parents, the pairs and the clip
  // tracks below. A parent must stand before its children, or rest_frame treats the child as a
  // root.
  c.bones = {
      bone("Bip01", -1, 0, 0, 0, nullptr, nullptr, 0, 0, 0),
      bone("Bip01 Pelvis", 0, 0, 0, 7, pelvis_lo, pelvis_hi, 200, 60, 40),           // 1 red
      bone("Bip01 Spine", 1, 0, 0, 1, spine_lo, spine_hi, 210, 40, 40),               // 2 red
      bone("Bip01 Neck", 2, 0, 0, 5, nullptr, nullptr, 0, 0, 0),                     // 3
      bone("Bip01 Head", 3, 0, 0, 0.3f, head_lo, head_hi, 240, 220, 40),               // 4 yellow
      bone("Bip01 L UpperArm", 3, -3.2f, 0, 0, upper_lo, upper_hi, 40, 170, 60),      // 5 green
      bone("Bip01 L Forearm", 5, 0, 0, -3, fore_lo, fore_hi, 40, 200, 90),           // 6
      bone("Bip01 L Hand", 6, 0, 0, -3, hand_lo, hand_hi, 250, 250, 250),            // 7 white
      bone("Bip01 R UpperArm", 3, 3.2f, 0, 0, upper_lo, upper_hi, 40, 80, 210),     // 8 blue
      bone("Bip01 R Forearm", 8, 0, 0, -3, fore_lo, fore_hi, 60, 110, 230),          // 9
      bone("Bip01 R Hand", 9, 0, 0, -3, hand_lo, hand_hi, 250, 250, 250),            // 10 white
      bone("Bip01 L Thigh", 1, -1.3f, 0, 0, thigh_lo, thigh_hi, 120, 60, 160),        // 11 purple
      bone("Bip01 L Calf", 11, 0, 0, -3.5f, calf_lo, calf_hi, 140, 80, 180),         // 12
      bone("Bip01 L Foot", 12, 0, 0, -3.5f, foot_lo, foot_hi, 60, 40, 30),           // 13 dark
      bone("Bip01 R Thigh", 1, 1.3f, 0, 0, thigh_lo, thigh_hi, 120, 60, 160),       // 14
      bone("Bip01 R Calf", 14, 0, 0, -3.5f, calf_lo, calf_hi, 140, 80, 180),         // 15
      bone("Bip01 R Foot", 15, 0, 0, -3.5f, foot_lo, foot_hi, 60, 40, 30),           // 16
      bone("Bip01 Tail", 1, 0, -1.2f, -0.5f, nullptr, nullptr, 0, 0, 0),              // 17
      bone("Bip01 Tail1", 17, 0, -1.0f, 0, tail_lo, tail_hi, 90, 140, 60),           // 18
      bone("Bip01 Tail2", 18, 0, -2.0f, 0, tail_lo, tail_hi, 90, 140, 60),           // 19
  };
  // The tail points backwards (-y): its boxes reach from the joint along -y.
  for (int i = 18; i <= 19; i++) {
    c.bones[(size_t)i].box_min[1] = -2.0f;
    c.bones[(size_t)i].box_max[1] = 0.0f;
  }
  // Left and right partners by bone index: upper arms, forearms, hands, thighs, calves and feet.
  c.pairs = {{5, 8}, {6, 9}, {7, 10}, {11, 14}, {12, 15}, {13, 16}};
  // At y = -1.6 the cape hangs 0.2 behind the back of the torso's box, which ends at -1.4.
  c.cape = ForgeCharCape{3, 4, {-1.5f, -1.6f, 12.5f}, 1.5f, 2, {150, 30, 150}};
  c.move_data = 1;
  c.props = forge_sample_monster_props();

  // Must be used after c.bones is filled: the tracks are sized from it, and the clips below index
  // them directly.
  auto clip = [&c](const char* clip_name, float duration) { return forge_character_clip(c, clip_name, duration); };
  // Facing +y with z up, the left side is -x. Poses turn by the conjugate of the quaternion
  // (the format's convention), so a positive angle about y swings a hanging arm towards +x:
  // out for the right arm, in for the left.
  ForgeCharClip idle = clip("idle", 1.0f);
  idle.tracks[2] = swing(0, {0.0f, 0.05f, 0.0f, -0.05f});
  idle.tracks[4] = swing(2, {0.0f, 0.2f, 0.0f, -0.2f});
  ForgeCharClip walk = clip("walk", 0.8f);
  // The thighs take opposite angles at every key, so one leg is forward while the other is back.
  walk.tracks[11] = swing(0, {0.6f, 0.0f, -0.6f, 0.0f});
  walk.tracks[14] = swing(0, {-0.6f, 0.0f, 0.6f, 0.0f});
  // The arms have mirrored signs because the same angle would swing both towards the same side;
  // this way both move outwards and back together.
  walk.tracks[5] = swing(1, {-1.5f, -0.8f, -0.1f, -0.8f});
  walk.tracks[8] = swing(1, {1.5f, 0.8f, 0.1f, 0.8f});
  ForgeCharClip turn = clip("turn", 0.5f);
  // Turns up to 1.6 radians, a little over a quarter turn, and swing's closing key brings the
  // pelvis back to 0 at the end.
  turn.tracks[1] = swing(2, {0.0f, 0.8f, 1.6f, 0.8f});
  ForgeCharClip punch = clip("punch", 0.6f);
  punch.tracks[8] = swing(0, {0.0f, -1.4f, -1.5f, -0.7f});
  punch.tracks[9] = swing(0, {0.0f, -0.2f, 0.0f, 0.0f});
  ForgeCharClip jump = clip("jump", 1.0f);
  // In each leg the calf turns by 1.4 against the thigh's -0.8, so the knees bend and then
  // straighten again.
  jump.tracks[11] = swing(0, {0.0f, -0.8f, -0.8f, 0.0f});
  jump.tracks[12] = swing(0, {0.0f, 1.4f, 1.4f, 0.0f});
  jump.tracks[14] = swing(0, {0.0f, -0.8f, -0.8f, 0.0f});
  jump.tracks[15] = swing(0, {0.0f, 1.4f, 1.4f, 0.0f});
  ForgeCharTrack rise;
  // Keys hold the pelvis's whole position and not an offset: 7 is its rest height, from which it
  // dips to 6, rises to 9, dips again and returns. The exact comparisons hold because these
  // fractions have exact float values.
  for (float f : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
    rise.positions.push_back(ForgeCharPositionKey{f, {0.0f, 0.0f, (f == 0.5f) ? 9.0f : (f == 0.25f || f == 0.75f) ? 6.0f : 7.0f}});
  jump.tracks[1].positions = rise.positions;
  // The same motion under a second name; only the name differs from idle.
  ForgeCharClip skeleton_idle = idle;
  skeleton_idle.name = "SKELETON_01_IDLE";
  // Face clips: the head nods while idle and tilts for a smile.
  ForgeCharClip face_idle = clip("face_idle", 1.0f);
  face_idle.tracks[4] = swing(0, {0.0f, 0.05f, 0.0f, -0.05f});
  ForgeCharClip face_smile = clip("face_smile", 1.0f);
  face_smile.tracks[4] = swing(1, {0.0f, 0.3f, 0.3f, 0.0f});
  // Climbing: the root rises one storey over the clip.
  ForgeCharClip climb = clip("climb", 1.0f);
  climb.tracks[0].positions = {ForgeCharPositionKey{0.0f, {0.0f, 0.0f, 0.0f}}, ForgeCharPositionKey{1.0f, {0.0f, 0.0f, 3.0f}}};
  // Pulling up onto a roof: the root rises four storeys and moves two columns' depth forward.
  ForgeCharClip mantle = clip("mantle", 1.0f);
  // By 0.6 of the clip the root is already 12 up but only 1 forward; the other 7 forward are
  // covered at that height.
  mantle.tracks[0].positions = {ForgeCharPositionKey{0.0f, {0.0f, 0.0f, 0.0f}},
                                ForgeCharPositionKey{0.6f, {0.0f, 1.0f, 12.0f}},
                                ForgeCharPositionKey{1.0f, {0.0f, 8.0f, 12.0f}}};
  c.clips = {idle, walk, turn, punch, jump, skeleton_idle, face_idle, face_smile, climb, mantle};
  return c;
}
