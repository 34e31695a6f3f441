/*
 * Puts characters into a world scene from a model bundle and an animation bundle, and switches
 * their body and face clips later. Spawning opens both bundles into the scene, builds the skeleton
 * and pose arrays, chooses a body clip and turns the model's shapes into skinned draw items, with
 * cloth where the vertices carry no bones. The result is an instance plus a monster row that
 * points to both bundles, so these must stay open while the row is in use. The later clip calls
 * find their instance and bundles through the row's slot number.
 */
#include "world/characters.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "data/archive.h"
#include "data/bundle.h"
#include "data/byte_reader.h"
#include "data/names.h"
#include "data/shape.h"
#include "model/cloth.h"
#include "model/cloth_mesh.h"
#include "model/instance.h"
#include "model/instance_pose.h"
#include "model/skin.h"
#include "world/monster_anim.h"
#include "world/world_animate.h"
#include "world/world_files.h"
#include "world/world_scene.h"

namespace {

enum : uint32_t {
  SUFFIX_LENGTH = 10,          // "_anims.cmp"
  CLIP_MIN_LENGTH = 68,
  CLIP_AT_ENCODING = 32,
  CLIP_QUANTISED = 2,
};

const float PI_F = 3.1415927f;

// The five skeletons whose facial clips also drive the neck region and the brows and eyes.
const char* const NECK_FACE_SKELETONS[] = {"Thuldrum_Skeleton", "Zib_skeleton", "Hollet_skeleton",
                                           "Silvaine_skeleton", "Ombra_skeleton"};

// The copy is allocated with malloc. list_add passes it on to the output array, so whoever called
// characters_list has to free the names.
char* copy_text(const char* s, size_t n) {
  char* out = (char*)malloc(n + 1);
  if (!out) return nullptr;
  memcpy(out, s, n);
  out[n] = 0;
  return out;
}

// Adds the character of a file name with the given ending, when new.
void list_add(const char* file, const char* ending, char** out, int capacity, int* count) {
  size_t n = strlen(file);
  if (*count >= capacity || n <= SUFFIX_LENGTH || !names_ends_with_nocase(file, ending)) return;
  // The packed and the loose ending are both ten characters long, so one cut serves both.
  size_t len = n - SUFFIX_LENGTH;
  // Lengths are compared as well, because matching len characters alone would take "Zibra" for
  // "Zib".
  for (int i = 0; i < *count; i++)
    if (strlen(out[i]) == len && names_equal_nocase_n(out[i], file, len)) return;
  char* name = copy_text(file, len);
  if (name) out[(*count)++] = name;
}

// Case-insensitive order of two names.
int compare_nocase(const char* a, const char* b) {
  for (;; a++, b++) {
    int x = names_ascii_lower((unsigned char)*a), y = names_ascii_lower((unsigned char)*b);
    if (x != y || !x) return x - y;
  }
}

// A clip name as the game compares it: a leading "000" skipped.
const char* clip_name(const Bundle* b, const BundleItem* it) {
  const char* s = bundle_string(b, it->name);
  return strncmp(s, "000", 3) == 0 ? s + 3 : s;
}

int is_quantised_clip(const BundleItem* it) {
  return it->type == BUNDLE_CLIP && it->header_data && it->header_length >= CLIP_MIN_LENGTH &&
         load_u32le(it->header_data + CLIP_AT_ENCODING) == CLIP_QUANTISED;
}

// A body clip: quantised, with one track per node of the skeleton.
int is_body_clip(const BundleItem* it, uint32_t nodes) {
  if (!is_quantised_clip(it)) return 0;
  AnimClip clip;
  if (anim_clip_open(it, &clip) != 0) return 0;
  int ok = clip.track_count == nodes;
  anim_clip_close(&clip);
  return ok;
}

// "SKELETON_", any run of digits, then the rest: the rest, or null when the name is not so.
const char* skeleton_clip_rest(const char* name) {
  if (strlen(name) < 9 || !names_equal_nocase_n(name, "SKELETON_", 9)) return nullptr;
  name += 9;
  while (*name >= '0' && *name <= '9') name++;
  return name;
}

int idle_score(const char* name) {
  const char* rest = skeleton_clip_rest(name);
  if (!rest) return 0;
  if (names_equal_nocase(rest, "_IDLE")) return 2;
  if (names_equal_nocase(rest, "_IDLE_SHORT")) return 1;
  return 0;
}

// Installs an opened clip as the body's own clip.
void install(InstanceTable* table, MonsterAnimSlot* row, ModelInstance* inst, AnimClip* clip, const char* name) {
  instance_set_own_clip(table, inst, clip);
  row->clip_name = name;
}

// The first clip item of the animation bundle of that name ("000" skipped, case ignored).
const BundleItem* find_named_clip(const Bundle* b, const char* name) {
  if (!b || !name) return nullptr;
  for (uint32_t i = 0; i < b->item_count; i++) {
    const BundleItem* it = &b->items[i];
    if (it->type == BUNDLE_CLIP && names_equal_nocase(clip_name(b, it), name)) return it;
  }
  return nullptr;
}

// Bone bytes and weights of every vertex: the shape's own, else those of the skin vertex at
// the same position (bit for bit); zero when neither.
void fill_influences(SkinState* state, const ShapeMeshList* list, const SkinVertex* skin, int skin_count) {
  // v runs on across all meshes while i restarts in each, because the skin state holds the
  // vertices of the whole list in one run.
  uint32_t v = 0;
  for (uint32_t s = 0; s < list->mesh_count; s++) {
    const ShapeMesh* sm = &list->meshes[s];
    for (uint32_t i = 0; i < sm->vertex_count; i++, v++) {
      if (sm->bone_indices && sm->bone_weights) {
        memcpy(&state->bone_bytes[4 * v], &sm->bone_indices[4 * i], 4);
        memcpy(&state->weights[4 * v], &sm->bone_weights[4 * i], 16);
        continue;
      }
      for (int k = 0; skin && k < skin_count; k++) {
        // Comparing bytes means that 0 and -0 differ and that a rounded position finds no match.
        // Vertices sharing a position all take the first skin vertex found there.
        if (memcmp(skin[k].position, &sm->positions[3 * i], 12) != 0) continue;
        for (int j = 0; j < skin[k].influence_count && j < 4; j++) {
          state->bone_bytes[4 * v + j] = (uint8_t)skin[k].bones[j];
          state->weights[4 * v + j] = skin[k].weights[j];
        }
        break;
      }
    }
  }
}

// The cloth of a mesh without bone data, and the particle each vertex follows.
void attach_cloth(SkinState* state, const ShapeMeshList* list, const BundleItem* shape, const BundleItem* data) {
  ClothObject* cloth = cloth_build(data->header_data, data->header_length);
  if (!cloth) return;
  state->cloth = cloth;
  state->cloth_map = (int32_t*)malloc(sizeof(int32_t) * (state->vertex_count ? state->vertex_count : 1));
  if (!state->cloth_map) return;
  // -1 marks a vertex without a particle. Three sources follow, the bound map, then matching
  // triangles, then the nearest particle, and the last two fill only what is still negative, so
  // the earlier source wins.
  for (uint32_t v = 0; v < state->vertex_count; v++) state->cloth_map[v] = -1;
  uint32_t base = 0;
  for (uint32_t k = 0; k < list->mesh_count; k++) {
    const ShapeMesh* sm = &list->meshes[k];
    int32_t* map = &state->cloth_map[base];
    ClothMesh bound;
    if (!shape->big_endian && cloth_mesh_bind(cloth, (int)k, shape->header_data, shape->header_length,
                                              shape->bulk_data, shape->bulk_length, &bound) == 0) {
      // A bound map of another length would pair the wrong vertices, so it is dropped and the
      // triangle search takes over.
      if (bound.vertex_count == sm->vertex_count && bound.vertex_map)
        for (uint32_t v = 0; v < sm->vertex_count; v++) map[v] = (int32_t)bound.vertex_map[v];
      cloth_mesh_free(&bound);
    }
    for (uint32_t t = 0; sm->triangles && t < sm->triangle_count; t++) {
      const uint32_t* tri = &sm->triangles[3 * t];
      // Indices beyond the mesh would read outside its positions and write outside its part of the
      // map.
      if (tri[0] >= sm->vertex_count || tri[1] >= sm->vertex_count || tri[2] >= sm->vertex_count) continue;
      Vec3 corners[3];
      for (int c = 0; c < 3; c++) {
        const float* p = &sm->positions[3 * tri[c]];
        corners[c] = Vec3{p[0], p[1], p[2]};
      }
      int32_t found[3];
      if (cloth_find_triangle(cloth, corners, found) != 1) continue;
      for (int c = 0; c < 3; c++)
        if (map[tri[c]] < 0) map[tri[c]] = found[c];
    }
    for (uint32_t v = 0; v < sm->vertex_count; v++) {
      if (map[v] >= 0) continue;
      Vec3 p = {sm->positions[3 * v], sm->positions[3 * v + 1], sm->positions[3 * v + 2]};
      map[v] = cloth_nearest_vertex(cloth, &p);
    }
    // Must come after all passes on a mesh: the map is one run for the whole list, and the next
    // mesh's part starts here.
    base += sm->vertex_count;
  }
}

// One decoded mesh of the model bundle as a skinned draw item of the instance.
void add_mesh(InstanceTable* table, int instance, const Bundle* model, const BundleItem* item,
              const SkinVertex* skin, int skin_count, const BundleItem* skin_item) {
  ShapeMeshList list = {};
  if (shape_decode(item, &list) != 0) return;
  SkinState* state = skin_state_new(&list);
  // Room is made in both tables before pointers into them are taken below. On failure this shape
  // is left out and the character is still built from the others.
  if (!state || instance_table_grow_meshes(table) != 0 || instance_table_grow_draw_items(table) != 0) {
    skin_state_free(state);
    mesh_list_free(&list);
    return;
  }
  fill_influences(state, &list, skin, skin_count);
  // The first mesh decides for the whole list: if it has bone data, no cloth is built even if a
  // later mesh has none.
  if (list.mesh_count > 0 && !list.meshes[0].bone_indices && skin_item) attach_cloth(state, &list, item, skin_item);
  SceneMesh* mesh = &table->meshes[table->mesh_count];
  // The struct copy hands the decoded meshes to the table, so the list is not freed on this path.
  mesh->list = list;
  mesh->bundle = model;
  DrawItem* d = &table->draw_items[table->draw_item_count++];
  d->mesh = (uint32_t)table->mesh_count++;
  d->instance = instance;
  d->node = -1;
  d->matrix = table->instances[instance].world_matrix;
  d->skin = state;
}

}  // namespace

int characters_list(const Archive* archive, char** out, int capacity) {
  int count = 0;
  if (!archive || !out || capacity <= 0) return 0;
  for (uint32_t i = 0; i < archive->entry_count; i++)
    if (archive->entries[i].name) list_add(archive->entries[i].name, "_anims.cmp", out, capacity, &count);
  for (uint32_t i = 0; i < archive->loose_count; i++)
    if (archive->loose_entries[i].name) list_add(archive->loose_entries[i].name, "_anims.cmg", out, capacity, &count);
  // Insertion sort in place. A full array holds the first names found, not the first in the
  // alphabet, since sorting comes after collecting.
  for (int i = 1; i < count; i++) {
    char* key = out[i];
    int j = i - 1;
    for (; j >= 0 && compare_nocase(out[j], key) > 0; j--) out[j + 1] = out[j];
    out[j + 1] = key;
  }
  return count;
}

Bundle* mslot_bundle_open(Archive* archive, WorldScene* scene, const char* file_name) {
  if (!archive || !scene || !file_name) return nullptr;
  if (scene->character_bundle_count >= WORLD_MAX_CHARACTER_BUNDLES || scene->character_bundle_count < 0) return nullptr;
  uint32_t size = 0;
  uint8_t* buffer = archive_read(archive, file_name, &size);
  if (!buffer) return nullptr;
  Bundle* b = (Bundle*)calloc(1, sizeof(Bundle));
  // On failure the file buffer and the bundle are both released here. On success the scene lists
  // the bundle, and the returned pointer is that same one.
  if (!b || bundle_open(b, buffer, size) != 0) {
    free(buffer);
    free(b);
    return nullptr;
  }
  b->dump_label = "Monsters";
  scene->character_bundles[scene->character_bundle_count++] = b;
  return b;
}

int mslot_spawn_character(WorldFiles* files, WorldScene* scene, const char* name, int clip, float x, float y,
                          float heading) {
  if (!files || !scene || !name || scene->monster_row_count >= WORLD_MAX_MONSTER_ROWS || scene->monster_row_count < 0) return -1;
  char file[CHARACTER_FILE_NAME_SIZE];
  snprintf(file, sizeof file, "%s.cmp", name);
  // Each spawn takes two of the scene's bundle places, even for a character that is already there,
  // because nothing looks for an open bundle.
  Bundle* model = mslot_bundle_open(files->archive, scene, file);
  snprintf(file, sizeof file, "%s_anims.cmp", name);
  Bundle* anims = mslot_bundle_open(files->archive, scene, file);
  if (!model || !anims) return -1;
  const BundleItem* skeleton = nullptr;
  const BundleItem* skin_item = nullptr;
  for (uint32_t i = 0; i < model->item_count; i++) {
    const BundleItem* it = &model->items[i];
    if (!skeleton && it->type == BUNDLE_SKELETON && it->sub_type == 1) skeleton = it;
    if (!skin_item && it->type == BUNDLE_SKIN_DATA) skin_item = it;
  }
  if (!skeleton) return -1;

  InstanceTable* table = &scene->render.models;
  if (instance_table_grow_instances(table) != 0) return -1;
  // The new instance is built one past the end and counted further down, so the failures in
  // between leave the table's count as it was.
  int index = table->instance_count;
  ModelInstance* inst = &table->instances[index];
  memset(inst, 0, sizeof *inst);
  // Degrees, turning about z: a heading of 90 takes the model's +x to the world's +y.
  float h = heading * PI_F / 180.0f;
  mat4_identity(&inst->world_matrix);
  float c = cosf(h), s = sinf(h);
  inst->world_matrix.m[0] = c, inst->world_matrix.m[1] = s;
  inst->world_matrix.m[4] = -s, inst->world_matrix.m[5] = c;
  inst->world_matrix.m[12] = x, inst->world_matrix.m[13] = y;
  if (skel_build(model, skeleton, nullptr, &inst->skeleton) != 0) return -1;
  uint32_t nodes = inst->skeleton.bone_count;
  // At least one element, because calloc of zero may return null and would look like a failed
  // allocation.
  size_t room = nodes ? nodes : 1;
  inst->node_matrices = (Mat4*)calloc(room, sizeof(Mat4));
  inst->pose = (PoseBone*)calloc(room, sizeof(PoseBone));
  inst->fade_pose = (PoseBone*)calloc(room, sizeof(PoseBone));
  inst->posed = (PosedNode*)calloc(room, sizeof(PosedNode));
  inst->posed_count = inst->posed ? nodes : 0;
  if (!inst->node_matrices || !inst->pose || !inst->fade_pose || !inst->posed) {
    free(inst->node_matrices);
    free(inst->pose);
    free(inst->fade_pose);
    free(inst->posed);
    skel_free(&inst->skeleton);
    // Clears the freed pointers, so nothing stale stays in the unused slot.
    memset(inst, 0, sizeof *inst);
    return -1;
  }
  table->instance_count++;
  MonsterAnimSlot* row = &scene->monster_rows[scene->monster_row_count];

  // The body clip: the best idle (clip -1) or the body clip of that number.
  const BundleItem* chosen = nullptr;
  // Starting at 0 with a strict comparison means that a clip that is no idle is never taken and
  // the first of two equal idles is kept. The number counts body clips alone, from 0, so clip 2 is
  // the third body clip and not the third item.
  int best = 0, number = 0;
  for (uint32_t i = 0; i < anims->item_count; i++) {
    const BundleItem* it = &anims->items[i];
    if (!is_body_clip(it, nodes)) continue;
    if (clip < 0) {
      int score = idle_score(clip_name(anims, it));
      if (score > best) best = score, chosen = it;
    } else if (number == clip) {
      chosen = it;
      break;
    }
    number++;
  }
  AnimClip opened;
  // Without a fitting clip, or if it does not open, the spawn goes on and the character has no
  // body clip.
  if (chosen && anim_clip_open(chosen, &opened) == 0) install(table, row, inst, &opened, clip_name(anims, chosen));

  SkinVertex* skin = nullptr;
  int skin_count = skin_item ? skin_read(skin_item, &skin) : 0;
  // An unreadable skin counts as no skin vertices. Shapes with their own bone data are not
  // affected.
  if (skin_count < 0) skin_count = 0;
  for (uint32_t i = 0; i < model->item_count; i++) {
    const BundleItem* it = &model->items[i];
    if (it->type == BUNDLE_SKINNED_SHAPE || it->type == BUNDLE_STATIC_SHAPE)
      add_mesh(table, index, model, it, skin, skin_count, skin_item);
  }
  free(skin);

  row->body = index;
  // The name is stored as the caller's pointer, so that string must live as long as the row.
  row->name = name;
  row->neck_node = skel_node_by_suffix(&inst->skeleton, "Bip01 Neck", 1);
  row->head_node = skel_node_by_suffix(&inst->skeleton, "Bip01 Head", 1);
  row->anim_bundle = anims;
  row->model_bundle = model;
  // Counted last, when the row's fields are filled in.
  int slot = scene->monster_row_count++;
  instances_update(scene, 0.0, 1);
  return slot;
}

int mslot_set_clip(WorldScene* scene, int slot, const char* name) {
  ModelInstance* inst = nullptr;
  MonsterAnimSlot* row = mslot_usable(scene, slot, &inst);
  if (!row || !name) return -1;
  const BundleItem* it = find_named_clip(row->anim_bundle, name);
  AnimClip clip;
  // Returns before the instance is touched, so the current clip goes on when the name is unknown
  // or the clip does not open. Unlike the search by suffix, this does not test the track count.
  if (!it || anim_clip_open(it, &clip) != 0) return -1;
  install(&scene->render.models, row, inst, &clip, clip_name(row->anim_bundle, it));
  return 0;
}

int mslot_set_clip_suffix(WorldScene* scene, int slot, const char* suffix, float* speed) {
  ModelInstance* inst = nullptr;
  MonsterAnimSlot* row = mslot_usable(scene, slot, &inst);
  if (!row || !suffix || !row->anim_bundle) return -1;
  const Bundle* b = row->anim_bundle;
  for (uint32_t i = 0; i < b->item_count; i++) {
    const BundleItem* it = &b->items[i];
    if (!is_body_clip(it, inst->skeleton.bone_count)) continue;
    const char* rest = skeleton_clip_rest(clip_name(b, it));
    // The whole rest must match, not just its end: "_WALK" finds "SKELETON_03_WALK" but not
    // "SKELETON_03_FAST_WALK". The first match settles it, even if that clip then fails to open.
    if (!rest || !names_equal_nocase(rest, suffix)) continue;
    AnimClip clip;
    if (anim_clip_open(it, &clip) != 0) return -1;
    install(&scene->render.models, row, inst, &clip, clip_name(b, it));
    if (speed) {
      *speed = 0.0f;
      const AnimClip* c = &inst->own_clip;
      // Speed is the ground distance of node 0 from start to end, height ignored, over the
      // duration. A move from (0, 0) to (30, 40) in 2 seconds gives about 25 units a second.
      // Without a duration or bones it stays 0.
      if (c->duration > 0.0f && inst->skeleton.bone_count > 0) {
        const SkeletonNode* n0 = &inst->skeleton.nodes[0];
        float a[3], e[3];
        // Both ends start from the node's own place, so they agree wherever the sampler writes
        // nothing.
        Quat qa = n0->rotation, qe = n0->rotation;
        memcpy(a, n0->position, 12);
        memcpy(e, n0->position, 12);
        anim_clip_sample(c, 0.0, 0, a, &qa);
        anim_clip_sample(c, 0.9999 * c->duration, 0, e, &qe);
        *speed = sqrtf((e[0] - a[0]) * (e[0] - a[0]) + (e[1] - a[1]) * (e[1] - a[1])) / c->duration;
      }
    }
    return 0;
  }
  return -1;
}

int mslot_play_face_clip(WorldScene* scene, int slot, const char* name, int include_head) {
  ModelInstance* inst = nullptr;
  MonsterAnimSlot* row = mslot_usable(scene, slot, &inst);
  if (!row || !name) return -1;
  const BundleItem* it = find_named_clip(row->anim_bundle, name);
  AnimClip clip;
  if (!it || anim_clip_open(it, &clip) != 0) return -1;
  // The struct is overwritten next, so the old clip has to be closed first or its data would be
  // lost.
  if (inst->face_clip_active) anim_clip_close(&inst->face_clip);
  inst->face_clip = clip;
  inst->face_clip_active = 1;
  inst->face_clip_phase = 0.0;

  const Skeleton* skel = &inst->skeleton;
  uint32_t n = skel->bone_count;
  if (!inst->face_mask) inst->face_mask = (uint8_t*)malloc(n ? n : 1);
  // From here on the clip is already in place, so a missing mask or head still counts as success.
  if (!inst->face_mask) return 0;
  // The mask is reused between clips, so marks from the last one must go first.
  memset(inst->face_mask, 0, n ? n : 1);
  int head = skel_node_by_suffix(skel, "Bip01 Head", 0);
  if (head < 0) return 0;
  int neck_region = 0;
  const Bundle* model = row->model_bundle;
  for (uint32_t i = 0; model && i < model->item_count && !neck_region; i++) {
    if (model->items[i].type != BUNDLE_SKELETON) continue;
    // Any skeleton item in the model bundle whose name ends in a listed one is enough, not just
    // the one the instance was built from.
    for (const char* s : NECK_FACE_SKELETONS)
      if (names_ends_with_nocase(bundle_string(model, model->items[i].name), s)) neck_region = 1;
  }
  if (neck_region) {
    // The head's grandparent subtree (its parent's, or its own, when the chain is shorter).
    int top = head;
    int parent = skel->nodes[head].parent;
    if (parent >= 0 && (uint32_t)parent < n) {
      top = parent;
      int grand = skel->nodes[parent].parent;
      if (grand >= 0 && (uint32_t)grand < n) top = grand;
    }
    // With a chain spine, neck, head, the marking starts at the spine and takes in all that hangs
    // from it.
    face_mask_subtree(inst, top, inst->face_mask);
    for (const char* feature : {"Bip01 L Brow", "Bip01 R Brow", "Bip01 L Eye", "Bip01 R Eye"})
      for (uint32_t k = 0; k < n; k++)
        if (names_ends_with_nocase(skel->nodes[k].name ? skel->nodes[k].name : "", feature)) inst->face_mask[k] = 1;
  } else {
    face_mask_subtree(inst, head, inst->face_mask);
  }
  // Must come last, because it overrides the mark the head received with its subtree. With
  // include_head 0 the nodes below the head stay marked while the head itself does not.
  inst->face_mask[head] = include_head ? 1 : 0;
  return 0;
}
