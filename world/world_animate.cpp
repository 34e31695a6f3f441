#include "world/world_animate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "common/trace.h"
#include "model/cloth.h"
#include "model/cloth_wind.h"
#include "model/foot_ik.h"
#include "model/instance.h"
#include "model/instance_pose.h"
#include "model/mirror.h"
#include "model/skinning.h"
#include "model/tail.h"
#include "world/attachments.h"
#include "world/block_loader.h"
#include "world/world.h"
#include "world/world_scene.h"

namespace {

// Scratch of the pass, reused by every call (the pass is not re-entered).
Mat4 g_skin[SKIN_MAX_MATRICES];
Mat4 g_mirror[SKIN_MAX_MATRICES];
Mat4 g_tail[SKIN_MAX_MATRICES];
std::vector<Mat4> g_cloth_bones;

int body_row(const WorldScene* scene, int instance) { return world_body_row(scene, instance); }

Vec3 translation(const Mat4* m) { return Vec3{m->m[12], m->m[13], m->m[14]}; }

// The tail chain of a body, through the mirror when the body is mirrored.
void update_tail(MonsterAnimSlot* row, ModelInstance* inst) {
  TailChain* chain = row->tail;
  uint32_t n = inst->skeleton.bone_count;
  if (!chain || n < 1 || n > SKIN_MAX_MATRICES || trace_on(TRACE_NOTAIL)) return;
  Mat4* nodes = inst->node_matrices;
  if (!inst->mirrored) {
    tail_update(chain, nodes, inst, &inst->world_matrix);
    return;
  }
  if (!chain->initialised) tail_find_chain(chain, inst);
  if (chain->link_count < 1) {
    tail_update(chain, g_tail, inst, &inst->world_matrix);
    return;
  }
  const Skeleton* skel = &inst->skeleton;
  int first = chain->base_node, end = chain->base_node + chain->link_count + 1;
  if (end > (int)n) end = (int)n;
  // Each node's partner and flip, looked up once for the way there and back.
  int32_t partners[SKIN_MAX_MATRICES], axes[SKIN_MAX_MATRICES];
  for (int j = first; j < end; j++) {
    partners[j] = mirror_partner(skel, j);
    axes[j] = mirror_node_axis(skel, j);
    mirror_node_matrix(&nodes[partners[j]], axes[j], &g_tail[j]);
  }
  tail_update(chain, g_tail, inst, &inst->world_matrix);
  for (int j = first; j < end; j++) mirror_node_matrix(&g_tail[j], axes[j], &nodes[partners[j]]);
}

// The arm chain (upper arm, forearm, hand) under the last node ending with `hand`.
void find_arm(const Skeleton* skel, const char* hand, int32_t chain[3]) {
  chain[0] = chain[1] = chain[2] = -1;
  int h = skel_node_by_suffix(skel, hand, 1);
  if (h < 0) return;
  int p = skel->nodes[h].parent;
  if (p < 0 || (uint32_t)p >= skel->bone_count) return;
  int g = skel->nodes[p].parent;
  if (g < 0 || (uint32_t)g >= skel->bone_count) return;
  chain[0] = g, chain[1] = p, chain[2] = h;
}

// Hand matrices, shoulders and reaches of this pass, and the hand IK.
void update_arms(MonsterAnimSlot* row, ModelInstance* inst) {
  const Skeleton* skel = &inst->skeleton;
  Mat4* nodes = inst->node_matrices;
  if (!row->arms_found) {
    find_arm(skel, "Bip01 L Hand", row->arm_chains[0]);
    find_arm(skel, "Bip01 R Hand", row->arm_chains[1]);
    row->arms_found = 1;
  }
  int mirrored = inst->mirrored != 0;
  for (int h = 0; h < 2; h++) {
    const int32_t* stored = row->arm_chains[h];
    if (stored[2] < 0) continue;
    int32_t work[3];
    for (int k = 0; k < 3; k++) work[k] = mirrored ? mirror_partner(skel, stored[k]) : stored[k];
    if (mirrored)
      mirror_node_matrix(&nodes[work[2]], mirror_node_axis(skel, work[2]), &row->hand_matrices[h]);
    else
      row->hand_matrices[h] = nodes[work[2]];
    Vec3 upper = translation(&nodes[work[0]]), fore = translation(&nodes[work[1]]), hand = translation(&nodes[work[2]]);
    row->arm_reaches[h] = vec3_length(vec3_sub(fore, upper)) + vec3_length(vec3_sub(hand, fore));
    row->shoulder_positions[h] = Vec3{mirrored ? -upper.x : upper.x, upper.y, upper.z};
    if (!(row->hand_ik_weights[h] > 0.0f) || trace_on(TRACE_NOIK)) continue;
    Vec3 target = row->hand_targets[h];
    Mat3 end = row->hand_end_rotations[h];
    if (mirrored) {
      target.x = -target.x;
      for (int e : {0, 3, 7, 8}) end.m[e] = -end.m[e];
    }
    ik_solve_3bone(nodes, inst, work, &target, &end, row->hand_ik_weights[h]);
  }
}

// The skinning matrices of the first `bones` of `count` node matrices (all of them for a
// mirrored instance, whose matrices come from their mirror partners) into g_skin; returns how
// many of the first `bones` there are.
int cloth_skin_matrices(const Skeleton* skel, const Mat4* nodes, int count, int mirrored, int bones) {
  if (bones <= 0 || !nodes || !skel->nodes) return 0;
  int n = count < SKIN_MAX_MATRICES ? count : SKIN_MAX_MATRICES;
  if (n > (int)skel->bone_count) n = (int)skel->bone_count;
  if (mirrored) {
    skin_matrices_from(skel, nodes, n, g_skin);
    skin_matrices_mirror(skel, g_skin, n, g_mirror);
  } else {
    if (bones < n) n = bones;
    skin_matrices_from(skel, nodes, n, g_skin);
  }
  return bones < n ? bones : n;
}

// The cloth's frame (the instance's world matrix, a body's without its scale) and a matrix in
// g_cloth_bones for every bone the cloth names: the skinned bones from the node matrices, and
// the frame itself for bones the instance does not have, so that no particle reads past the
// matrices. Returns the cloth's bone count.
int cloth_frame_and_bones(const SkinState* skin, const ModelInstance* inst, const Mat4* nodes, int count, int mirrored,
                          int is_body, Mat4* frame) {
  *frame = inst->world_matrix;
  if (is_body) {
    float len = sqrtf(frame->m[0] * frame->m[0] + frame->m[1] * frame->m[1] + frame->m[2] * frame->m[2]);
    if (len > 0.000001f && fabsf(len - 1.0f) > 0.000001f)
      for (int c = 0; c < 3; c++)
        for (int r = 0; r < 3; r++) frame->m[4 * c + r] /= len;
  }
  int bones = cloth_bone_count(skin->cloth);
  int m = cloth_skin_matrices(&inst->skeleton, nodes, count, mirrored, bones);
  g_cloth_bones.resize(bones > 0 ? (size_t)bones : 1);
  for (int k = 0; k < bones; k++) {
    if (k < m) mat4_multiply(&g_cloth_bones[k], frame, &g_skin[k]);
    else g_cloth_bones[k] = *frame;
  }
  return bones;
}

// Puts the cloth on its skinned place at rest.
void reset_cloth(SkinState* skin, const Mat4* frame) {
  cloth_set_frame(skin->cloth, frame);
  cloth_reset(skin->cloth, g_cloth_bones.data());
  skin->cloth_initialised = 1;
  skin->cloth_missed = 0;
}

// The cloth of a skinned item, stepped with this pass's cloth time; its particles are kept for
// the next drawn frame.
void update_cloth(const WorldScene* scene, SkinState* skin, const ModelInstance* inst, int is_body) {
  ClothObject* cloth = skin->cloth;
  const int count = inst->node_matrices ? (int)inst->skeleton.bone_count : 0;
  Mat4 frame;
  int bones = cloth_frame_and_bones(skin, inst, inst->node_matrices, count, inst->mirrored, is_body, &frame);
  if (!skin->cloth_initialised) {
    reset_cloth(skin, &frame);
  } else if (scene->cloth_step_time > 0.0f) {
    cloth_set_frame(cloth, &frame);
    Vec3 wind;
    if (skin->wind_on) {
      cloth_wind_vector(&skin->wind, scene->cloth_clock, &wind);
      wind = vec3_add(wind, Vec3{skin->base_wind[0], skin->base_wind[1], skin->base_wind[2]});
    }
    cloth_apply_force_and_step(cloth, scene->cloth_step_time, bones > 0 ? g_cloth_bones.data() : nullptr,
                               skin->wind_on ? &wind : nullptr);
    if (skin->plane_on) {
      Vec3 still = {0.0f, 0.0f, 0.0f};
      cloth_collide_plane(cloth, &skin->plane_normal, skin->plane_offset, &still);
    }
  }
  skin_state_keep_cloth(skin);
}

// A cloth that the passes left still while no frame showed it, put on its skinned place in the
// pose the frame draws (the one the last pass kept).
void settle_missed_cloth(const WorldScene* scene, SkinState* skin, const ModelInstance* inst, int index) {
  if (!skin->cloth || !skin->cloth_map) return;
  Mat4 frame;
  cloth_frame_and_bones(skin, inst, skin->kept_nodes, skin->kept_node_count, skin->kept_mirrored,
                        world_body_row(scene, index) >= 0, &frame);
  reset_cloth(skin, &frame);
  skin_state_keep_cloth(skin);
}

// What the pass knows of each instance (by index): its monster row, and the draw items (in
// their order) of the instances whose items it refreshes.
std::vector<int32_t> g_rows;
std::vector<int32_t> g_refresh;

// The sideways sway of the building a monster row stands on (0 when none, or without the
// building code's hook).
float row_sway(const WorldScene* scene, int row) {
  const int building = scene->monster_rows[row].building;
  const BlockLoadHooks* hooks = scene->load_hooks;
  if (building < 0 || building >= scene->building_count || !hooks || !hooks->building_sway) return 0.0f;
  return hooks->building_sway(hooks->user, scene, building);
}

void refresh_item(WorldScene* scene, DrawItem* item, int force) {
  InstanceTable* table = &scene->render.models;
  ModelInstance* inst = &table->instances[item->instance];
  int row = g_rows[(size_t)item->instance];
  if (SkinState* skin = item->skin) {
    // The pose and the cloth are kept; the vertices are skinned when a frame draws them.
    const ShapeMeshList* mesh = item->mesh < (uint32_t)table->mesh_count ? &table->meshes[item->mesh].list : nullptr;
    if (mesh) skin_state_keep_pose(skin, inst, mesh);
    if (skin->cloth && skin->cloth_map && !force && skin->cloth_initialised && !skin->cloth_shown) {
      skin->cloth_missed = 1;  // the last frame did not draw it: the cloth stays still
    } else if (skin->cloth && skin->cloth_map) {
      update_cloth(scene, skin, inst, row >= 0);
      // The trace compares the skinned and the cloth places of this pass, so it skins now.
      if (skin->cloth_pending && trace_on(TRACE_CLOTH)) {
        float farthest = 0.0f;
        skin_state_apply(skin, inst, mesh, &farthest);
        std::printf("cloth: %d particles, the farthest %.3f from its rigid place\n", skin->kept_particle_count,
                    farthest);
      }
    }
    item->matrix = inst->world_matrix;
  } else {
    draw_item_place(item, inst);
  }
  // A monster on a swaying building sways with it, in forced passes too.
  if (row >= 0) item->matrix.m[12] += row_sway(scene, row);
}

}  // namespace

namespace {

// The pose of an instance whose monster row (-1 none) is known and whose earlier deferred pose
// is settled: a body's with its neck and head turns.
void pose_of_row(const WorldScene* scene, ModelInstance* inst, int row, double time) {
  if (row < 0) {
    instance_pose_nodes(inst, time, nullptr);
    return;
  }
  const MonsterAnimSlot* slot = &scene->monster_rows[row];
  PoseTurns turns = {slot->neck_node, slot->neck_angle, slot->head_node, slot->head_angle};
  instance_pose_nodes(inst, time, &turns);
}

}  // namespace

void instance_pose(WorldScene* scene, ModelInstance* inst, double time) {
  if (!inst) return;
  const InstanceTable* table = &scene->render.models;
  int index = table->instances && inst >= table->instances && inst < table->instances + table->instance_count
                  ? (int)(inst - table->instances)
                  : -1;
  // A pose left for later is made first, so the draw items get what that pass gave them.
  if (index >= 0) instance_settle(&scene->render.models, index);
  pose_of_row(scene, inst, body_row(scene, index), time);
}

namespace {

// One instance's share of a pass: the settle of an earlier deferred pose, the pose (now or left
// for a reader), the tail, arms and feet of a body, and its draw items noted for the refresh.
[[gnu::always_inline]] inline void animate_instance(WorldScene* scene, InstanceTable* table, int32_t i, double time, int force, int grouped,
                      std::vector<uint8_t>& marks) {
  ModelInstance* inst = &table->instances[i];
  const int row = g_rows[(size_t)i];
  // Neither animated nor posed every frame nor a body: only an earlier pass's pose to settle.
  if (!force && row < 0 && !inst->own_clip_active && !inst->posed_every_frame) {
    if (instance_items_due(table, i)) instance_settle(table, i);
    return;
  }
  // What only the drawing reads (an instance that is no monster and has rigid meshes only)
  // is posed and placed when a frame or a node asks for it.
  if (!force && row < 0 && !inst->hidden && (inst->own_clip_active || inst->posed_every_frame) &&
      !(grouped ? table->items_skinned[i] : marks[(size_t)i]) && instance_pose_can_wait(inst) &&
      instance_defer_pose(table, i, time) == 0)
    return;
  // Bodies, and what is shown and animated or posed every frame (all in a forced pass).
  if (force || row >= 0 || ((inst->own_clip_active || inst->posed_every_frame) && !inst->hidden)) {
    if (!grouped) marks[(size_t)i] |= 2;
    else
      for (int32_t k = table->items_first[i]; k < table->items_first[i + 1]; k++)
        g_refresh.push_back(table->items_by_instance[k]);
  }
  if (instance_items_due(table, i)) instance_settle(table, i);  // an earlier pass's comes first
  if (inst->skeleton.bone_count == 0) return;
  if (!force && inst->hidden && row < 0) return;
  if (!force && !inst->own_clip_active && !inst->posed_every_frame) return;
  pose_of_row(scene, inst, row, time);  // its row is g_rows' (the first row of the body), its settle done above
  if (row < 0 || !inst->node_matrices) return;
  MonsterAnimSlot* slot = &scene->monster_rows[row];
  update_tail(slot, inst);
  update_arms(slot, inst);
  if (slot->foot_ik) ik_feet(inst->node_matrices, inst, inst->mirrored, slot->foot_ik);
  instance_pose_moved(inst);  // the tail, the arms and the feet moved nodes
}

}  // namespace

float instances_update(WorldScene* scene, double time, int force) {
  InstanceTable* table = &scene->render.models;
  const size_t count = table->instance_count > 0 ? (size_t)table->instance_count : 0;
  g_rows.assign(count, -1);
  g_refresh.clear();
  const int grouped = instance_table_item_index(table) == 0;
  std::vector<uint8_t> marks;  // without the grouping (out of memory): which instances have skins, refreshed
  if (!grouped) {
    marks.assign(count, 0);
    for (int32_t d = 0; d < table->draw_item_count; d++) {
      const DrawItem* item = &table->draw_items[d];
      if (item->skin && item->instance >= 0 && (size_t)item->instance < count) marks[(size_t)item->instance] = 1;
    }
  }
  int32_t bodies[WORLD_MAX_MONSTER_ROWS];
  int body_count = 0;
  for (int k = scene->monster_row_count < WORLD_MAX_MONSTER_ROWS ? scene->monster_row_count : WORLD_MAX_MONSTER_ROWS;
       k-- > 0;) {
    const int body = scene->monster_rows[k].body;
    if (body < 0 || (size_t)body >= count) continue;
    if (g_rows[(size_t)body] < 0) {  // the bodies in table order, each once
      int at = body_count++;
      for (; at > 0 && bodies[at - 1] > body; at--) bodies[at] = bodies[at - 1];
      bodies[at] = body;
    }
    g_rows[(size_t)body] = k;
  }
  if (!force && grouped && instance_table_active_list(table) == 0) {
    // An unforced pass leaves alone what is neither listed nor a body: only the pass defers a
    // pose, and only for a listed instance, so nothing else has one to settle.
    // The listed instances and the bodies, merged in table order, each once.
    const int32_t* listed = table->active;
    const int32_t listed_count = table->active_count;
    int32_t a = 0;
    int b = 0;
    while (a < listed_count || b < body_count) {
      int32_t i;
      if (b == body_count || (a < listed_count && listed[a] < bodies[b])) {
        i = listed[a++];
      } else {
        i = bodies[b++];
        if (a < listed_count && listed[a] == i) a++;
      }
      animate_instance(scene, table, i, time, force, grouped, marks);
    }
  } else {
    for (int32_t i = 0; i < table->instance_count; i++) animate_instance(scene, table, i, time, force, grouped, marks);
  }
  if (grouped) {
    std::sort(g_refresh.begin(), g_refresh.end());  // in the order of the draw list
    for (int32_t d : g_refresh) refresh_item(scene, &table->draw_items[d], force);
  } else {
    for (int32_t d = 0; d < table->draw_item_count; d++) {
      const int32_t i = table->draw_items[d].instance;
      if (i >= 0 && i < table->instance_count && (marks[(size_t)i] & 2)) refresh_item(scene, &table->draw_items[d], force);
    }
  }
  scene->cloth_clock += scene->cloth_step_time;
  scene->cloth_step_time = 0.0f;
  return scene->cloth_clock;
}

void instances_skin(WorldScene* scene) {
  InstanceTable* table = &scene->render.models;
  instance_table_settle(table);  // the poses and places the passes left for the drawing
  for (int32_t d = 0; d < table->draw_item_count; d++) {
    DrawItem* item = &table->draw_items[d];
    SkinState* skin = item->skin;
    if (!skin || item->instance < 0 || item->instance >= table->instance_count) continue;
    const ModelInstance* inst = &table->instances[item->instance];
    // A hidden item is not drawn; it keeps its work until a frame shows it.
    skin->cloth_shown = !inst->hidden || item->instance == scene->render.sky_instance;
    if (!skin->cloth_shown) continue;
    if (skin->cloth_missed) settle_missed_cloth(scene, skin, inst, item->instance);
    if (!skin->skin_pending && !skin->cloth_pending) continue;
    const ShapeMeshList* mesh = item->mesh < (uint32_t)table->mesh_count ? &table->meshes[item->mesh].list : nullptr;
    skin_state_apply(skin, inst, mesh, nullptr);
  }
}

int world_body_row(const WorldScene* scene, int instance) {
  if (instance < 0) return -1;
  for (int k = 0; k < scene->monster_row_count && k < WORLD_MAX_MONSTER_ROWS; k++)
    if (scene->monster_rows[k].body == instance) return k;
  return -1;
}
