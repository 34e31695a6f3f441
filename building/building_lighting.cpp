#include "building/building_lighting.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "building/building.h"
#include "model/instance.h"
#include "model/instance_pose.h"
#include "render/shadow.h"
#include "world/world_scene.h"

namespace {

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

const Vec3 FACE_NORMALS[BDMG_FACES] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}};

int face_columns(const DamageGrid* g, int face) { return face == BDMG_FACE_FRONT ? g->front_columns : g->side_columns; }

// Position of vertex j of a face, relative to the box centre.
Vec3 face_vertex(const DamageGrid* g, int face, int j) {
  float hw = 2.5f * (float)g->front_columns, hd = 2.5f * (float)g->side_columns;
  if (face == BDMG_FACE_LEFT) return vec3(-hw, hd - 5.0f * (float)j, 0.0f);
  if (face == BDMG_FACE_RIGHT) return vec3(hw, 5.0f * (float)j - hd, 0.0f);
  return vec3(5.0f * (float)j - hw, -hd, 0.0f);
}

float* copy_floats(const float* src, size_t n) {
  if (!src) return nullptr;
  float* out = (float*)malloc(sizeof(float) * (n ? n : 1));
  if (out) memcpy(out, src, sizeof(float) * n);
  return out;
}

// A copy of a mesh list whose meshes all carry colours (white where the source has none).
int copy_mesh_list(const ShapeMeshList* src, ShapeMeshList* out) {
  memset(out, 0, sizeof *out);
  if (!src->meshes || !src->mesh_count) return -1;
  out->meshes = (ShapeMesh*)calloc(src->mesh_count, sizeof(ShapeMesh));
  if (!out->meshes) return -1;
  out->mesh_count = src->mesh_count;
  out->first_mesh = src->first_mesh;
  for (uint32_t i = 0; i < src->mesh_count; i++) {
    const ShapeMesh* s = &src->meshes[i];
    ShapeMesh* d = &out->meshes[i];
    size_t v = s->vertex_count;
    d->material = s->material;
    d->vertex_count = s->vertex_count;
    d->triangle_count = s->triangle_count;
    d->blend_class = s->blend_class;
    d->positions = copy_floats(s->positions, 3 * v);
    d->normals = copy_floats(s->normals, 3 * v);
    d->texcoords = copy_floats(s->texcoords, 2 * v);
    d->colors = s->colors ? copy_floats(s->colors, 4 * v) : (float*)malloc(sizeof(float) * 4 * (v ? v : 1));
    if (d->colors && !s->colors)
      for (size_t k = 0; k < 4 * v; k++) d->colors[k] = 1.0f;
    if (s->triangles) {
      d->triangles = (uint32_t*)malloc(sizeof(uint32_t) * 3 * (s->triangle_count ? s->triangle_count : 1));
      if (d->triangles) memcpy(d->triangles, s->triangles, sizeof(uint32_t) * 3 * s->triangle_count);
    }
    if (!d->positions || !d->colors || (s->normals && !d->normals) || (s->texcoords && !d->texcoords) ||
        (s->triangles && !d->triangles)) {
      mesh_list_free(out);
      return -1;
    }
  }
  return 0;
}

// The collected entry's colours were lit from this matrix and prism; else notes them as the
// ones the entry is lit from now.
int colours_current(CollectedInstance* c, const Mat4& m, int32_t prism) {
  const float from[12] = {m.m[0], m.m[1], m.m[2],  m.m[4],  m.m[5],  m.m[6],
                          m.m[8], m.m[9], m.m[10], m.m[14], m.m[12], m.m[13]};
  // Without a prism the place across (the last two) is not read.
  const size_t read = prism < 0 ? 10 : 12;
  if (c->lit_made && c->lit_prism == prism && memcmp(c->lit_matrix, from, sizeof(float) * read) == 0) return 1;
  c->lit_made = 1;
  c->lit_prism = prism;
  memcpy(c->lit_matrix, from, sizeof from);
  return 0;
}

int belongs(const Building* b, int instance) {
  if (instance < 0) return 0;
  if (instance == b->ground_floor_instance || (instance == b->first_instance && instance != b->wall_item)) return 1;
  for (int r : b->roof_instances)
    if (r == instance) return 1;
  return 0;
}

}  // namespace

void building_lighting_setup(BuildingLightRig* rig, const float ambient[3], int light_count,
                             const float directions[][3], const float colors[][3], float ramp_start,
                             float ramp_end, float ramp_intensity) {
  if (!rig) return;
  memset(rig, 0, sizeof *rig);
  if (light_count < 0) light_count = 0;
  if (light_count > 3) light_count = 3;
  // The ambient is kept also without lights, so that a block lit only by its default white
  // ambient does not get black buildings.
  if (ambient)
    for (int i = 0; i < 3; i++) rig->ambient[i] = ambient[i];
  for (int l = 0; l < light_count && directions && colors; l++) {
    Vec3 d = vec3(directions[l][0], directions[l][1], directions[l][2]);
    float len = vec3_length(d);
    rig->light_directions[l] = len > 0.0f ? vec3_scale(d, 1.0f / len) : d;
    for (int i = 0; i < 3; i++) rig->light_colors[l][i] = colors[l][i];
  }
  rig->light_count = light_count;
  rig->ramp_start = ramp_start;
  rig->ramp_end = ramp_end;
  rig->ramp_intensity = ramp_intensity;
  rig->ramp_slope = ramp_end != ramp_start ? ramp_intensity / (ramp_end - ramp_start) : 0.0f;
}

float building_light_ramp(const BuildingLightRig* rig, float height) {
  if (height <= rig->ramp_start) return 0.0f;
  if (height < rig->ramp_end) return (height - rig->ramp_start) * rig->ramp_slope;
  return rig->ramp_intensity;
}

namespace {

// The light of one point, inline in the lit models' vertex loop.
inline __attribute__((always_inline)) void light_point(const BuildingLightRig* rig, Vec3 position, Vec3 normal,
                                                       float out[3]) {
  float c[3] = {rig->ambient[0], rig->ambient[1], rig->ambient[2]};
  for (int l = 0; l < rig->light_count && l < 3; l++) {
    float k = -vec3_dot(normal, rig->light_directions[l]);
    if (k <= 0.0f) continue;
    for (int i = 0; i < 3; i++) c[i] += rig->light_colors[l][i] * k;
  }
  float ramp = building_light_ramp(rig, position.z);
  for (int i = 0; i < 3; i++) out[i] = clamp01(c[i] + ramp);
}

}  // namespace

void building_light_point(const BuildingLightRig* rig, Vec3 position, Vec3 normal, float out[3]) {
  light_point(rig, position, normal, out);
}

void building_light_ambient(const BuildingLightRig* rig, float height, float out[3]) {
  float ramp = building_light_ramp(rig, height);
  for (int i = 0; i < 3; i++) out[i] = clamp01(rig->ambient[i] + ramp);
}

void building_light_cracks(Building* b, const BuildingLightRig* rig, const BuildingShadowPrism* prism,
                           const BlobShadowStyle* style, int32_t* shadow_bits) {
  const DamageGrid* g = &b->grid;
  int32_t bits = 0;
  int changed = 0;
  Vec3 c = building_centre(b);
  for (int k = 0; k <= g->storey_count && k < BDMG_MAX_BOUNDARY_ROWS; k++) {
    int row_changed = 0;
    float base = 0.0f, height = 0.0f;
    bdmg_storey_band(g, k, &base, &height);
    for (int face = 0; face < BDMG_FACES; face++) {
      // The vertices of a face's row share the height and the normal, so their light.
      float row_lit[3];
      building_light_point(rig, vec3(c.x, c.y, base), FACE_NORMALS[face], row_lit);
      int n = face_columns(g, face);
      for (int j = 0; j <= n && j < BDMG_MAX_VERTICES; j++) {
        float lit[3] = {row_lit[0], row_lit[1], row_lit[2]};
        if (prism && face != BDMG_FACE_LEFT) {
          Vec3 p = vec3_add(c, face_vertex(g, face, j));
          float at[3] = {p.x, p.y, base};
          int dark = face == BDMG_FACE_FRONT ? shadow_darken_box(prism, style, at, lit)
                                             : shadow_darken_top(prism, style, at, lit);
          if (dark) bits |= 1 << face;
        }
        float* out = b->crack_colors[k][face][j];
        if (memcmp(out, lit, sizeof lit) != 0) {
          memcpy(out, lit, sizeof lit);
          changed = row_changed = 1;
        }
      }
    }
    if (row_changed) b->crack_row_revisions[k]++;
  }
  if (shadow_bits) *shadow_bits = bits;
  if (changed) b->crack_colors_revision++;
}

void building_collect_instances(WorldScene* scene, Building* b) {
  InstanceTable* t = &scene->render.models;
  // The block's light rig and shadow style are set before this: the next lighting pass lights
  // the crack vertices and every model anew.
  b->cracks_lit.made = 0;
  for (int i = 0; i < b->collected_count; i++) b->collected[i].lit_made = 0;
  for (int d = b->draw_first; d < b->draw_end && d < t->draw_item_count; d++) {
    if (b->collected_count >= BUILDING_MAX_COLLECTED) return;
    DrawItem* item = &t->draw_items[d];
    if (!belongs(b, item->instance) || item->mesh >= (uint32_t)t->mesh_count) continue;
    int seen = 0;
    for (int i = 0; i < b->collected_count; i++) seen |= b->collected[i].draw_item == d;
    if (seen) continue;
    ShapeMeshList copy;
    if (copy_mesh_list(&t->meshes[item->mesh].list, &copy) != 0) continue;
    if (instance_table_grow_meshes(t) != 0) {
      mesh_list_free(&copy);
      return;
    }
    int mesh = t->mesh_count++;
    t->meshes[mesh].list = copy;
    t->meshes[mesh].bundle = t->meshes[item->mesh].bundle;
    CollectedInstance* c = &b->collected[b->collected_count++];
    memset(c, 0, sizeof *c);
    c->draw_item = d;
    c->source_mesh = (int32_t)item->mesh;
    c->lit_mesh = mesh;
    item->mesh = (uint32_t)mesh;
  }
}

int building_rebuild_geometry(WorldScene* scene, Building* b, int with_shadows) {
  if (!scene || !b) return 0;
  const BuildingLightRig* rig = &scene->building_lights;
  const BlobShadowStyle* style = &scene->render.blob_shadow;
  const DamageGrid* g = &b->grid;

  // 1. The neighbours' shadow, rebuilt when one of them changed height.
  if (with_shadows) {
    const float* casters[2] = {nullptr, nullptr};
    int changed = 0;
    for (int i = 0; i < 2; i++) {
      int n = b->neighbours[i];
      if (n < 0 || n >= scene->building_count) continue;
      const DamageGrid* ng = &scene->buildings[n].grid;
      casters[i] = &ng->box_min.x;
      if (ng->box_max.z != b->neighbour_heights[i]) changed = 1;
      b->neighbour_heights[i] = ng->box_max.z;
    }
    if (changed) {
      b->prism_revision++;
      shadow_building_prism(&b->prism, &g->box_min.x, casters[0], casters[1]);
      b->prism_valid = b->prism.side != 0 || b->prism.entry_count > 0;
      if (!b->prism_valid) b->neighbours[0] = b->neighbours[1] = -1;
    }
  }

  // 2. Crack-vertex colours: the vertices' places follow the storey bands (the box's width and
  // depth stay), so the colours and shadow bits stay while the bands and the prism do.
  const BuildingShadowPrism* prism = with_shadows && b->prism_valid ? &b->prism : nullptr;
  const int32_t prism_key = prism ? b->prism_revision : -1;
  if (!wall_inputs_current(&b->cracks_lit, g, prism_key)) {
    building_light_cracks(b, rig, prism, style, &b->shadow_bits);
    wall_inputs_note(&b->cracks_lit, g, prism_key);
  }

  // 3. Facade colours: each corner its crack vertex's colour times the row's floor tint; kept
  // while the colours and the standing storeys are those they were made from.
  ShapeMesh* facade = b->wall[WALL_FACADE].mesh;
  const int facade_current = b->facade_lit && b->facade_lit_colors == b->crack_colors_revision &&
                             b->facade_lit_storeys == g->storey_count;
  if (facade && facade->colors && !facade_current) {
    // A row whose storey and boundary rows' colours are those it was lit from keeps its colours.
    const int was_lit = b->facade_lit;
    b->facade_lit = 1;
    b->facade_lit_colors = b->crack_colors_revision;
    b->facade_lit_storeys = g->storey_count;
    int S = g->side_columns;
    for (int row = 0; row < b->quad_row_end && row < BUILDING_MAX_FLOORS; row++) {
      int s = bdmg_storey_index(g, row);
      int32_t* key = b->facade_row_lit[row];
      const int32_t below = s >= 0 && s < BDMG_MAX_BOUNDARY_ROWS ? b->crack_row_revisions[s] : -1;
      const int32_t above = s >= 0 && s + 1 < BDMG_MAX_BOUNDARY_ROWS ? b->crack_row_revisions[s + 1] : -1;
      if (was_lit && key[0] == s && key[1] == below && key[2] == above) continue;
      key[0] = s;
      key[1] = below;
      key[2] = above;
      for (int cell = 0; cell < b->quad_cell_end && cell < BDMG_MAX_CELLS; cell++) {
        int v = b->cell_quads[row][cell];
        if (v < 0 || (uint32_t)v + 4 > facade->vertex_count) continue;
        int face = S > 0 ? cell / S : BDMG_FACE_FRONT;
        if (face > 2) face = 2;
        int k = face == BDMG_FACE_FRONT ? cell - 2 * S : cell - face * S;
        const int corner_row[4] = {s, s, s + 1, s + 1}, corner_vertex[4] = {k, k + 1, k + 1, k};
        for (int c = 0; c < 4; c++) {
          float* out = &facade->colors[4 * (v + c)];
          const float* lit = nullptr;
          int r = corner_row[c], j = corner_vertex[c];
          if (s >= 0 && r < BDMG_MAX_BOUNDARY_ROWS && j >= 0 && j < BDMG_MAX_VERTICES) lit = b->crack_colors[r][face][j];
          for (int i = 0; i < 3; i++) out[i] = clamp01((lit ? lit[i] : 1.0f) * b->floor_tints[row][i]);
          out[3] = 1.0f;
        }
      }
    }
    facade->revision++;
  }

  // 4. The collected models, lit vertex by vertex. A vertex's light reads its height and normal
  // only, its shadow also its place: a model moved only across (the sway) keeps its colours
  // while no prism shades it.
  InstanceTable* t = &scene->render.models;
  const int prism_lit = with_shadows && b->prism_valid;
  for (int i = 0; i < b->collected_count; i++) {
    CollectedInstance* c = &b->collected[i];
    if (c->draw_item >= t->draw_item_count || c->source_mesh >= t->mesh_count || c->lit_mesh >= t->mesh_count) continue;
    const DrawItem* item = &t->draw_items[c->draw_item];
    if (item->instance < 0 || item->instance >= t->instance_count) continue;
    const ModelInstance* inst = &t->instances[item->instance];
    instance_settle_nodes(t, item->instance);
    Mat4 m = inst->world_matrix;
    if (item->node >= 0 && inst->node_matrices && (uint32_t)item->node < inst->skeleton.bone_count)
      mat4_multiply(&m, &inst->world_matrix, &inst->node_matrices[item->node]);
    if (colours_current(c, m, prism_lit ? b->prism_revision : -1)) continue;
    const ShapeMeshList* src = &t->meshes[c->source_mesh].list;
    ShapeMeshList* lit = &t->meshes[c->lit_mesh].list;
    for (uint32_t s = 0; s < src->mesh_count && s < lit->mesh_count; s++) {
      const ShapeMesh* sm = &src->meshes[s];
      ShapeMesh* lm = &lit->meshes[s];
      // The ground-floor decal (appended to the lit copy) has no normals: it keeps its colours.
      if (!sm->normals || !lm->normals || !lm->colors || sm->vertex_count != lm->vertex_count) continue;
      for (uint32_t v = 0; v < sm->vertex_count; v++) {
        const float* p = &sm->positions[3 * v];
        const float* n = &sm->normals[3 * v];
        Vec3 wp, wn;
        wp.x = m.m[0] * p[0] + m.m[4] * p[1] + m.m[8] * p[2] + m.m[12];
        wp.y = m.m[1] * p[0] + m.m[5] * p[1] + m.m[9] * p[2] + m.m[13];
        wp.z = m.m[2] * p[0] + m.m[6] * p[1] + m.m[10] * p[2] + m.m[14];
        wn.x = m.m[0] * n[0] + m.m[4] * n[1] + m.m[8] * n[2];
        wn.y = m.m[1] * n[0] + m.m[5] * n[1] + m.m[9] * n[2];
        wn.z = m.m[2] * n[0] + m.m[6] * n[1] + m.m[10] * n[2];
        float len = vec3_length(wn);
        if (len > 1e-6f) wn = vec3_scale(wn, 1.0f / len);
        float* out = &lm->colors[4 * v];
        light_point(rig, wp, wn, out);
        if (prism_lit) {
          float at[3] = {wp.x, wp.y, wp.z};
          shadow_darken(&b->prism, style, at, out);
        }
        out[3] = 1.0f;
      }
      lm->revision++;
    }
  }
  return b->collected_count;
}
