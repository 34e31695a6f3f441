/*
 * Turns scene widgets into a flat list of items for the renderer, in two passes. The first takes
 * the collected widgets in order, works out each world transform from the widget tree, and adds
 * lights to meshes or counts a frame for effects. The second walks whole documents for effects
 * that were not collected but are on or asked to stop, so that they still get an item. The passes
 * share the matrix stored in each widget, which the second reuses instead of computing one.
 */
#include "gui/gui_scene_items.h"

#include <cmath>
#include <cstring>

namespace {

// Three columns and a translation, in GUI axes.
struct Affine3 {
  float c[3][3];
  float t[3];
};

// Applies b first, then a. With a scaling by 2 and moving x by 10, and b moving x by 3, the result
// moves x by 2 * 3 + 10 = 16.
Affine3 compose(const Affine3& a, const Affine3& b) {
  Affine3 r;
  for (int col = 0; col < 3; col++)
    for (int row = 0; row < 3; row++)
      r.c[col][row] = a.c[0][row] * b.c[col][0] + a.c[1][row] * b.c[col][1] + a.c[2][row] * b.c[col][2];
  for (int row = 0; row < 3; row++)
    r.t[row] = a.c[0][row] * b.t[0] + a.c[1][row] * b.t[1] + a.c[2][row] * b.t[2] + a.t[row];
  return r;
}

int inside_backdrop(const GuiNode* w) {
  for (const GuiNode* p = w->parent; p; p = p->parent)
    if (p->type == GUI_NODE_BACKDROP) return 1;
  return 0;
}

Affine3 local_transform(const GuiNode* w) {
  Affine3 a;
  std::memset(&a, 0, sizeof a);
  const int in_backdrop = inside_backdrop(w);
  // Inside a backdrop the 3D matrix is ignored and the flat 2D form is used.
  if (w->transform_3d && !in_backdrop) {
    for (int col = 0; col < 3; col++)
      for (int row = 0; row < 3; row++) a.c[col][row] = w->matrix[3 * col + row] * w->scale_3d;
    a.t[0] = w->x;
    a.t[1] = w->y;
    a.t[2] = w->z;
  } else {
    const float s = w->scale;
    const float r0 = w->transform_2d ? w->rotation[0] : 1.0f, r1 = w->transform_2d ? w->rotation[1] : 0.0f;
    const float r2 = w->transform_2d ? w->rotation[2] : 0.0f, r3 = w->transform_2d ? w->rotation[3] : 1.0f;
    a.c[0][0] = s * r0;
    a.c[0][1] = s * r1;
    a.c[1][0] = s * r2;
    a.c[1][1] = s * r3;
    // Depth is neither scaled nor shifted inside a backdrop, so such a widget takes its depth from
    // its ancestors.
    a.c[2][2] = in_backdrop ? 1.0f : s;
    a.t[0] = w->x;
    a.t[1] = w->y;
    a.t[2] = in_backdrop ? 0.0f : w->z;
  }
  // Replaces the whole x column, so neither scale nor rotation reaches it: scale 2 with hscale 1
  // gives an x factor of 1. It must precede the backdrop division, which applies to it as well.
  if (w->hscale_flag) {
    a.c[0][0] = w->hscale;
    a.c[0][1] = a.c[0][2] = 0.0f;
  }
  // Maps x 0..640 to -0.5..0.5 and y 0..480 to -0.375..0.375, so (320, 240) lands on the origin.
  // One divisor for both axes keeps proportions.
  if (w->type == GUI_NODE_BACKDROP) {
    for (int col = 0; col < 3; col++)
      for (int row = 0; row < 3; row++) a.c[col][row] /= 640.0f;
    a.t[0] = w->x / 640.0f - 0.5f;
    a.t[1] = w->y / 640.0f - 0.375f;
    a.t[2] = w->z / 640.0f;
  }
  return a;
}

// The widget's local transform preceded by its ancestors' up to, not including, the root.
Affine3 world_transform(const GuiNode* w) {
  Affine3 m = local_transform(w);
  // A parent without a parent is the root, which ends the walk. Going outward, each ancestor is
  // composed on the left.
  for (const GuiNode* p = w->parent; p && p->parent; p = p->parent) m = compose(local_transform(p), m);
  return m;
}

// (x, y, z) in GUI axes is (x, z, -y) for the renderer.
void to_renderer(const Affine3& w, float out[16]) {
  // The axes change on both the input and output side, hence the swapped columns as well as rows;
  // an identity transform stays an identity.
  const float cols[4][4] = {{w.c[0][0], w.c[0][2], -w.c[0][1], 0},
                            {w.c[2][0], w.c[2][2], -w.c[2][1], 0},
                            {-w.c[1][0], -w.c[1][2], w.c[1][1], 0},
                            {w.t[0], w.t[2], -w.t[1], 1}};
  std::memcpy(out, cols, sizeof cols);
}

void rgb(float out[3], const float in[4]) {
  out[0] = in[0];
  out[1] = in[1];
  out[2] = in[2];
}

const GuiNode* find_light_set(const GuiDocument* doc, const char* name) {
  if (!doc || !doc->nodes) return nullptr;
  for (int32_t i = 0; i < doc->node_count; i++) {
    const GuiNode* n = &doc->nodes[i];
    if (n->type == GUI_NODE_SCENE && n->scene_kind == GUI_SCENE_LIGHT_SET && std::strcmp(n->name, name) == 0) return n;
  }
  return nullptr;
}

void add_lights(GuiSceneItem* it, const GuiDocument* doc, const GuiNode* w) {
  const GuiNode* set = w->light_set[0] ? find_light_set(doc, w->light_set) : nullptr;
  if (!set) return;
  it->lighting = 1;
  rgb(it->ambient, set->ambient);
  // Only direct children of the set count, and children of other kinds use up no light slot.
  for (const GuiNode* l = set->first_child; l && it->light_count < GUI_SCENE_MAX_LIGHTS; l = l->next_sibling) {
    if (l->type != GUI_NODE_SCENE || l->scene_kind != GUI_SCENE_LIGHT) continue;
    const int k = it->light_count++;
    const Affine3 m = world_transform(l);
    // A light points along its transformed z axis, given in renderer axes. Scale is divided out
    // below, and a zero-length axis gives a zero direction instead of a division by zero.
    float d[3] = {m.c[2][0], m.c[2][2], -m.c[2][1]};
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int i = 0; i < 3; i++) it->light_direction[k][i] = len > 0 ? d[i] / len : 0.0f;
    rgb(it->light_diffuse[k], l->diffuse);
    rgb(it->light_ambient[k], l->ambient);
    rgb(it->light_specular[k], l->specular);
  }
}

void control_bits(GuiSceneItem* it, const GuiNode* w) {
  it->effect_on = (w->scene_flags & GUI_SCENE_FLAG_EFFECT_ON) ? 1 : 0;
  it->stop_request = (w->scene_flags & GUI_SCENE_FLAG_STOP_REQUEST) ? 1 : 0;
  it->restart_stamp = w->restart_stamp;
}

}  // namespace

int gui_scene_items_fill(GuiNode* const* collected, const GuiDocument* const* collected_documents, int collected_count,
                         const GuiDocument* const* documents, int document_count, GuiSceneItem* items, int capacity) {
  if (!items || capacity < 1) return 0;
  int n = 0;
  Affine3 worlds[GUI_MAX_SCENE_ITEMS];
  const int drawn = collected ? (collected_count < capacity ? collected_count : capacity) : 0;
  for (int i = 0; i < drawn && i < GUI_MAX_SCENE_ITEMS; i++) {
    GuiNode* w = collected[i];
    const GuiDocument* doc = collected_documents ? collected_documents[i] : nullptr;
    GuiSceneItem* it = &items[n];
    std::memset(it, 0, sizeof *it);
    it->kind = w->scene_kind == GUI_SCENE_MESH ? 0 : 1;
    it->widget = w;
    it->viewport_index = i;
    it->name = w->scene_name;
    it->bundle = doc ? doc->bundle : nullptr;
    it->parent = -1;
    Affine3 m = world_transform(w);
    // Attaching works only if the parent mesh was collected earlier, since worlds[j] must already
    // be filled. Otherwise parent stays -1 and the plain tree transform is kept. This pass emits
    // one item per index, so j is also the parent's item index.
    if (w->attach_node[0] && w->parent && w->parent->type == GUI_NODE_SCENE && w->parent->scene_kind == GUI_SCENE_MESH)
      for (int j = 0; j < i; j++)
        if (collected[j] == w->parent) {
          it->parent = j;
          it->attach_node = w->attach_node;
          m = compose(worlds[j], local_transform(w));
          break;
        }
    worlds[i] = m;
    to_renderer(m, it->world.m);
    std::memcpy(w->world, it->world.m, sizeof w->world);
    if (it->kind == 1) w->collected_frames++;
    else if (doc) add_lights(it, doc, w);
    control_bits(it, w);
    // Set only for effects directly under the root.
    it->edge_fade = it->kind == 1 && w->parent && !w->parent->parent;
    n++;
  }
  for (int d = 0; d < document_count && n < capacity; d++) {
    const GuiDocument* doc = documents[d];
    if (!doc || !doc->nodes) continue;
    for (int32_t k = 0; k < doc->node_count && n < capacity; k++) {
      GuiNode* w = &doc->nodes[k];
      if (w->type != GUI_NODE_SCENE || w->scene_kind != GUI_SCENE_EFFECT || !w->scene_name[0]) continue;
      // An effect that is off still gets an item while its stop is asked for.
      if (!(w->scene_flags & (GUI_SCENE_FLAG_EFFECT_ON | GUI_SCENE_FLAG_STOP_ASKED))) continue;
      int seen = 0;
      // Keeps a widget from the first pass from getting a second item.
      for (int i = 0; i < drawn && !seen; i++) seen = collected[i] == w;
      if (seen) continue;
      GuiSceneItem* it = &items[n++];
      std::memset(it, 0, sizeof *it);
      it->kind = 1;
      it->widget = w;
      it->viewport_index = -1;
      it->name = w->scene_name;
      it->bundle = doc->bundle;
      it->parent = -1;
      // No transform is computed here: the item takes the matrix the widget holds, which the first
      // pass writes whenever the widget is collected.
      std::memcpy(it->world.m, w->world, sizeof it->world.m);
      control_bits(it, w);
    }
  }
  return n;
}
