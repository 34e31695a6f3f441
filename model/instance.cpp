// Model instances and their table; see instance.h.
#include "model/instance.h"

#include "data/names.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/whole_number.h"
#include "data/bundle.h"
#include "data/byte_reader.h"
#include "model/cloth.h"
#include "model/instance_pose.h"

namespace {

// Byte positions and minimum lengths for reading item headers, followed by the first capacities of
// the growing arrays.
enum : uint32_t {
  CLIP_MIN_LENGTH = 68,
  CLIP_AT_ENCODING = 32,
  CLIP_AT_SKELETON_NAME = 40,  // u16
  SPHERE_HEADER_MIN = 20,      // centre at 4, 8, 12; squared radius at 16
  INSTANCES_FIRST = 256,
  MESHES_FIRST = 256,
  DRAW_ITEMS_FIRST = 1024,
};

// Lower-cased, at most 63 characters, a trailing ".qmk" dropped when something precedes it.
void normalise_name(const char* name, char out[MODEL_NAME_MAX + 1]) {
  size_t n = 0;
  if (name)
    for (; n < MODEL_NAME_MAX && name[n]; n++) out[n] = (char)names_ascii_lower((unsigned char)name[n]);
  out[n] = 0;
  // Needs at least one character before the suffix, so a name that is just ".qmk" stays. The cut
  // to 63 characters comes first, so the suffix of a longer name is not recognised.
  if (n >= 5 && strcmp(out + n - 4, ".qmk") == 0) out[n - 4] = 0;
}

// Grows an array to hold one more entry: the first size, then doubling. 0 or -1.
template <typename T>
int grow(T** array, int32_t count, int32_t* capacity, int32_t first) {
  // Capacities run 256, 512, 1024 and so on for a first size of 256. The new room is not cleared,
  // so each user initialises its entry. On failure the old array and its capacity stay valid.
  if (count < *capacity) return 0;
  int32_t cap = *capacity ? *capacity * 2 : first;
  T* grown = (T*)realloc(*array, (size_t)cap * sizeof(T));
  if (!grown) return -1;
  *array = grown;
  *capacity = cap;
  return 0;
}

}  // namespace

// Called before an entry is added. The array may move, so pointers into it taken earlier must be
// fetched again; indices stay good.
int instance_table_grow_instances(InstanceTable* table) {
  return grow(&table->instances, table->instance_count, &table->instance_capacity, INSTANCES_FIRST);
}
int instance_table_grow_meshes(InstanceTable* table) {
  return grow(&table->meshes, table->mesh_count, &table->mesh_capacity, MESHES_FIRST);
}
int instance_table_grow_draw_items(InstanceTable* table) {
  return grow(&table->draw_items, table->draw_item_count, &table->draw_item_capacity, DRAW_ITEMS_FIRST);
}

namespace {

// The clip header fields, read in the bundle's (already converted) header order.
int clip_fields(const BundleItem* item, uint32_t* encoding, uint32_t* skeleton_name) {
  // The length check covers both fields read below; any item that is not a complete clip header is
  // refused with -1.
  if (item->type != BUNDLE_CLIP || !item->header_data || item->header_length < CLIP_MIN_LENGTH) return -1;
  *encoding = load_u32le(item->header_data + CLIP_AT_ENCODING);
  *skeleton_name = load_u16le(item->header_data + CLIP_AT_SKELETON_NAME);
  return 0;
}

// These three functions hand the name indexes the text of an entry, so the indexes need to keep
// only item numbers. `owner` is the ModelNameIndex itself, which must be the same one when adding
// and when searching.
const char* model_text(const void* owner, uint32_t entry) {
  return ((const ModelNameIndex*)owner)->names[entry];
}

const char* item_text(const void* owner, uint32_t entry) {
  const Bundle* b = ((const ModelNameIndex*)owner)->bundle;
  return bundle_string(b, b->items[entry].name);
}

const char* bound_skeleton_text(const void* owner, uint32_t entry) {
  const Bundle* b = ((const ModelNameIndex*)owner)->bundle;
  uint32_t encoding, skeleton;
  // An empty text stands for an item that has no readable clip header.
  if (clip_fields(&b->items[entry], &encoding, &skeleton) != 0) return "";
  return bundle_string(b, skeleton);
}

// First clip item of encoding 1 whose skeleton name equals `skeleton` ignoring case.
const BundleItem* find_bind_clip(const ModelNameIndex* models, const char* skeleton) {
  int64_t i = name_index_find(&models->bind_clips, skeleton, bound_skeleton_text, models);
  return i >= 0 ? &models->bundle->items[i] : nullptr;
}

int index_usable(const ModelNameIndex* models) {
  // The count comparison catches an index built while the bundle had a different number of items.
  return models && models->bundle && models->names && models->count == models->bundle->item_count;
}

float load_f32(const uint8_t* p, int big_endian) {
  uint32_t v = big_endian ? load_u32be(p) : load_u32le(p);
  // The bits are assembled as an integer first and then copied, which avoids an unaligned or
  // wrongly typed read.
  float f;
  memcpy(&f, &v, 4);
  return f;
}

}  // namespace

// One pass sorts the items into four indexes: skeletons by name, float-key clips by the skeleton
// they belong to, quantised clips by their own name, and shapes by model name. Shapes of the same
// model are linked in item order through next_shape, so a model is found once and then walked as a
// list.
int model_name_index_build(ModelNameIndex* index, const Bundle* bundle) {
  memset(index, 0, sizeof *index);
  if (!bundle) return -1;
  uint32_t n = bundle->item_count;
  // At least one element is requested, because an allocation of size 0 may return null and would
  // look like a failure.
  index->names = (char (*)[MODEL_NAME_MAX + 1])calloc(n ? n : 1, MODEL_NAME_MAX + 1);
  index->next_shape = (int32_t*)malloc(sizeof(int32_t) * (n ? n : 1));
  int32_t* last_shape = (int32_t*)malloc(sizeof(int32_t) * (n ? n : 1));  // per first item: its chain's end
  index->bundle = bundle;
  index->count = n;
  int ok = index->names && index->next_shape && last_shape;
  for (uint32_t i = 0; ok && i < n; i++) {
    const BundleItem* it = &bundle->items[i];
    index->next_shape[i] = -1;
    uint32_t encoding, skeleton;
    if (it->type == BUNDLE_SKELETON) {
      ok = name_index_add(&index->skeletons, bundle_string(bundle, it->name), i, item_text, index) >= 0;
    } else if (clip_fields(it, &encoding, &skeleton) == 0) {
      if (encoding == ANIM_CLIP_FLOAT_KEYS)
        ok = name_index_add(&index->bind_clips, bundle_string(bundle, skeleton), i, bound_skeleton_text, index) >= 0;
      else if (encoding == ANIM_CLIP_QUANTISED)
        ok = name_index_add(&index->named_clips, bundle_string(bundle, it->name), i, item_text, index) >= 0;
    }
    if (it->type != BUNDLE_STATIC_SHAPE && it->type != BUNDLE_SKINNED_SHAPE) continue;
    const char* s = bundle_string(bundle, it->name);
    size_t k = 0;
    // The model name ends at the bar, so "Crate|Lid" and "Crate|Base" both become "crate" and fall
    // into one chain. It is written before the item is added because model_text reads it from
    // here.
    for (; k < MODEL_NAME_MAX && s[k] && s[k] != '|'; k++) index->names[i][k] = (char)names_ascii_lower((unsigned char)s[k]);
    index->names[i][k] = 0;
    if (!k) continue;
    // A result equal to i means the name is new and starts a chain; a smaller one is the item that
    // already holds the name.
    int64_t first = name_index_add(&index->models, index->names[i], i, model_text, index);
    if (first < 0) {
      ok = 0;
    } else if (first == i) {
      last_shape[i] = (int32_t)i;
    } else {
      // The remembered end makes appending a single step and keeps the shapes in bundle order.
      index->next_shape[last_shape[first]] = (int32_t)i;
      last_shape[first] = (int32_t)i;
    }
  }
  free(last_shape);
  if (!ok) {
    // Frees whatever was built so far, so a failed build leaves a cleared index.
    model_name_index_free(index);
    return -1;
  }
  return 0;
}

void model_name_index_free(ModelNameIndex* index) {
  free(index->names);
  free(index->next_shape);
  name_index_free(&index->models);
  name_index_free(&index->skeletons);
  name_index_free(&index->bind_clips);
  name_index_free(&index->named_clips);
  // Clearing leaves no pointer to freed memory behind, and index_usable then refuses the index.
  memset(index, 0, sizeof *index);
}

namespace {

// The first shape item of the model `key` (normalised), or -1.
int32_t first_shape(const ModelNameIndex* models, const char* key) {
  // An empty key is refused, as shapes without a model name were never put into the index.
  if (!index_usable(models) || !key[0] || !models->next_shape) return -1;
  return (int32_t)name_index_find(&models->models, key, model_text, models);
}

}  // namespace

// Adds one instance and one draw item for each shape of the model. Meshes are decoded on first use
// and shared by later instances through item_mesh_map. Failing to get room for the instance gives
// -1, while a shape that finds no room is skipped and the instance still returned.
int instance_spawn_model(const ModelNameIndex* models, InstanceTable* table, const char* name,
                         const Mat4* placement, int32_t* not_found) {
  char key[MODEL_NAME_MAX + 1];
  normalise_name(name, key);
  int32_t first = first_shape(models, key);
  if (first < 0) {
    // Counts unknown model names only; the -1 returned when memory runs out is not counted.
    if (not_found) (*not_found)++;
    return -1;
  }
  const Bundle* b = models->bundle;

  // The item-to-mesh map covers every item of the world bundle.
  if (!table->item_mesh_map || table->item_mesh_map_count != (int32_t)b->item_count) {
    free(table->item_mesh_map);
    table->item_mesh_map = (int32_t*)malloc(sizeof(int32_t) * (b->item_count ? b->item_count : 1));
    table->item_mesh_map_count = table->item_mesh_map ? (int32_t)b->item_count : 0;
    if (!table->item_mesh_map) return -1;
    for (uint32_t i = 0; i < b->item_count; i++) table->item_mesh_map[i] = -1;
  }

  if (instance_table_grow_instances(table) != 0) return -1;
  int index = table->instance_count++;
  // Taken after the growth, which may have moved the array. The later growth of meshes and draw
  // items does not touch it.
  ModelInstance* inst = &table->instances[index];
  memset(inst, 0, sizeof *inst);
  inst->world_matrix = *placement;

  // The skeleton is found under the model's own normalised name, and its clip under the same name
  // as the bound skeleton.
  int64_t skeleton = name_index_find(&models->skeletons, key, item_text, models);
  if (skeleton >= 0) {
    const BundleItem* it = &b->items[skeleton];
    const BundleItem* bind = find_bind_clip(models, key);
    skel_build(b, it, bind, &inst->skeleton);
    // The clip stays open only if it is animated. own_clip_active thus also tells
    // instance_table_free_contents whether there is a clip to close.
    if (bind && anim_clip_open(bind, &inst->own_clip) == 0) {
      if (anim_clip_is_animated(&inst->own_clip)) {
        inst->own_clip_active = 1;
        // The instance count alone would already force a new active list; the mark states the
        // reason directly.
        table->active_stale = 1;
      } else {
        anim_clip_close(&inst->own_clip);
      }
    }
    uint32_t nodes = inst->skeleton.bone_count ? inst->skeleton.bone_count : 1;
    // All matrices start as zero, not as the identity, so they are no usable pose until something
    // fills them. If this allocation fails, the shapes below are attached without a node.
    inst->node_matrices = (Mat4*)calloc(nodes, sizeof(Mat4));
  }

  for (int32_t j = first; j >= 0; j = models->next_shape[j]) {
    const BundleItem* it = &b->items[j];
    int node = -1;
    // The part behind the bar names the node the shape hangs on: "Crate|Lid" looks for a node
    // "lid" in any case. Without a bar or a match the node stays -1.
    const char* bar = strchr(bundle_string(b, it->name), '|');
    if (bar && inst->skeleton.bone_count && inst->node_matrices) {
      for (uint32_t k = 0; k < inst->skeleton.bone_count; k++)
        if (names_equal_nocase(inst->skeleton.nodes[k].name, bar + 1)) {
          node = (int)k;
          break;
        }
    }
    int32_t mesh = table->item_mesh_map[j];
    if (mesh < 0) {
      if (instance_table_grow_meshes(table) != 0) continue;
      SceneMesh* sm = &table->meshes[table->mesh_count];
      memset(sm, 0, sizeof *sm);
      shape_decode(it, &sm->list);
      sm->bundle = b;
      // Counted only after the entry is filled, and recorded in the map so that the next instance
      // reuses it.
      mesh = table->mesh_count++;
      table->item_mesh_map[j] = mesh;
    }
    if (instance_table_grow_draw_items(table) != 0) continue;
    DrawItem* d = &table->draw_items[table->draw_item_count++];
    d->mesh = (uint32_t)mesh;
    d->instance = index;
    d->node = node;
    d->matrix = *placement;
    d->skin = nullptr;
  }
  return index;
}

// Groups the draw items by instance: the items of instance i are items_by_instance[first[i]] up to
// but not including first[i + 1].
int instance_table_item_index(InstanceTable* table) {
  const int32_t items = table->draw_item_count, count = table->instance_count;
  // The index counts as current while both totals are unchanged; a skin or instance changed on an
  // existing item does not by itself cause a rebuild.
  if (table->items_first && table->items_indexed == items && table->items_indexed_instances == count) return 0;
  free(table->items_first);
  free(table->items_by_instance);
  free(table->items_skinned);
  table->items_first = (int32_t*)calloc((size_t)count + 1, sizeof(int32_t));
  table->items_by_instance = (int32_t*)malloc(((size_t)items + 1) * sizeof(int32_t));
  table->items_skinned = (uint8_t*)calloc((size_t)count + 1, 1);
  if (!table->items_first || !table->items_by_instance || !table->items_skinned) {
    // A partly allocated index is dropped whole, and the null items_first makes the next call try
    // again.
    free(table->items_first);
    free(table->items_by_instance);
    free(table->items_skinned);
    table->items_first = table->items_by_instance = nullptr;
    table->items_skinned = nullptr;
    return -1;
  }
  int32_t* first = table->items_first;
  for (int32_t d = 0; d < items; d++) {  // counts, then starts, then the items in order
    const DrawItem* item = &table->draw_items[d];
    if (item->instance < 0 || item->instance >= count) continue;
    // Counted one place higher, so that the running sum below turns counts into starts. Items of
    // instances 1, 0, 1 give 0, 1, 2 and then the starts 0, 1, 3.
    first[item->instance + 1]++;
    if (item->skin) table->items_skinned[item->instance] = 1;
  }
  for (int32_t i = 0; i < count; i++) first[i + 1] += first[i];
  for (int32_t d = 0; d < items; d++) {
    const int32_t i = table->draw_items[d].instance;
    // Each placement moves the start of its instance forward, which leaves first[i] at that
    // instance's end: 1, 3, 3 in the example.
    if (i >= 0 && i < count) table->items_by_instance[first[i]++] = d;
  }
  // Shifting by one place restores the starts, since the end of one instance is the start of the
  // next: 0, 1, 3 again. It runs downwards so that no value is overwritten before it is copied.
  for (int32_t i = count; i > 0; i--) first[i] = first[i - 1];
  first[0] = 0;
  table->items_indexed = items;
  table->items_indexed_instances = count;
  return 0;
}

// Lists the instances that play their own clip or are posed every frame, in rising order. Code
// that changes either flag on an existing instance has to set active_stale, as the instance count
// does not show it.
int instance_table_active_list(InstanceTable* table) {
  const int32_t count = table->instance_count;
  if (table->active && !table->active_stale && table->active_listed_instances == count) return 0;
  free(table->active);
  table->active = (int32_t*)malloc(((size_t)count + 1) * sizeof(int32_t));
  table->active_count = 0;
  // With `active` null the next call builds the list again.
  if (!table->active) return -1;
  for (int32_t i = 0; i < count; i++)
    if (table->instances[i].own_clip_active || table->instances[i].posed_every_frame) table->active[table->active_count++] = i;
  table->active_listed_instances = count;
  table->active_stale = 0;
  return 0;
}

// A given name takes precedence and node_index is then ignored. The first matching node wins, and
// `out` is left unwritten when the result is -1.
int instance_node_matrix(const InstanceTable* table, int instance, const char* node_name, int node_index,
                         Mat4* out) {
  if (instance < 0 || instance >= table->instance_count) return -1;
  const ModelInstance* inst = &table->instances[instance];
  if (!inst->node_matrices) return -1;
  // Has to come before the matrices are read, so that the result does not come from nodes still
  // waiting to be settled.
  instance_settle_nodes(table, instance);
  for (uint32_t k = 0; k < inst->skeleton.bone_count; k++) {
    int match = node_name ? names_equal_nocase(inst->skeleton.nodes[k].name, node_name) : (int)k == node_index;
    if (!match) continue;
    mat4_multiply(out, &inst->world_matrix, &inst->node_matrices[k]);
    return 0;
  }
  return -1;
}

// Uses the positions and rotations stored in the skeleton, not node_matrices, so the answer is the
// skeleton's own pose without any animation.
int instance_node_world_position(const ModelInstance* instance, int node, float out[3]) {
  const Skeleton* sk = &instance->skeleton;
  if (node < 0 || !sk->nodes || (uint32_t)node >= sk->bone_count) return -1;
  Vec3 p = {0.0f, 0.0f, 0.0f};
  // At most one visit per node, so that a parent loop in bad data ends.
  for (uint32_t steps = 0; node >= 0 && (uint32_t)node < sk->bone_count && steps < sk->bone_count; steps++) {
    const SkeletonNode* n = &sk->nodes[node];
    Mat4 local;
    const Vec3 t = {n->position[0], n->position[1], n->position[2]};
    mat4_from_quat_translation(&local, &t, &n->rotation);
    const float* a = local.m;
    // Starting from the node's origin, each round moves the point from a node's frame into its
    // parent's; after the root it is in model space and the world matrix finishes the way.
    p = {a[0] * p.x + a[4] * p.y + a[8] * p.z + a[12], a[1] * p.x + a[5] * p.y + a[9] * p.z + a[13],
         a[2] * p.x + a[6] * p.y + a[10] * p.z + a[14]};
    node = n->parent;
  }
  const float* w = instance->world_matrix.m;
  out[0] = w[0] * p.x + w[4] * p.y + w[8] * p.z + w[12];
  out[1] = w[1] * p.x + w[5] * p.y + w[9] * p.z + w[13];
  out[2] = w[2] * p.x + w[6] * p.y + w[10] * p.z + w[14];
  return 0;
}

// Reads the decoded vertices of the model's static shapes as they are stored, without node
// transforms. When there is no vertex the result is -1 and the box stays inverted, with its
// minimum above its maximum.
int model_bounds_box(const ModelNameIndex* models, const char* name, Vec3* out_min, Vec3* out_max) {
  *out_min = {1e30f, 1e30f, 1e30f};
  *out_max = {-1e30f, -1e30f, -1e30f};
  char key[MODEL_NAME_MAX + 1];
  normalise_name(name, key);
  int any = 0;
  for (int32_t i = first_shape(models, key); i >= 0; i = models->next_shape[i]) {
    const BundleItem* it = &models->bundle->items[i];
    if (it->type != BUNDLE_STATIC_SHAPE) continue;
    ShapeMeshList list;
    memset(&list, 0, sizeof list);
    shape_decode(it, &list);
    for (uint32_t s = 0; s < list.mesh_count; s++) {
      const ShapeMesh* m = &list.meshes[s];
      for (uint32_t v = 0; v < m->vertex_count; v++) {
        const float* p = &m->positions[3 * v];
        out_min->x = fminf(out_min->x, p[0]);
        out_min->y = fminf(out_min->y, p[1]);
        out_min->z = fminf(out_min->z, p[2]);
        out_max->x = fmaxf(out_max->x, p[0]);
        out_max->y = fmaxf(out_max->y, p[1]);
        out_max->z = fmaxf(out_max->z, p[2]);
        any = 1;
      }
    }
    // The list is decoded for this call alone and belongs to it, unlike the shared meshes in the
    // table.
    mesh_list_free(&list);
  }
  return any ? 0 : -1;
}

// Merges the spheres stored in the shape headers, so nothing has to be decoded. The result depends
// on the order of the shapes, as each sphere is merged into the one gathered so far. Without a
// usable header the outputs stay untouched.
int model_bounds_sphere(const ModelNameIndex* models, const char* name, Vec3* out_centre, float* out_radius) {
  char key[MODEL_NAME_MAX + 1];
  normalise_name(name, key);
  int any = 0;
  Vec3 c1 = {0, 0, 0};
  float r1 = 0.0f;
  for (int32_t i = first_shape(models, key); i >= 0; i = models->next_shape[i]) {
    const BundleItem* it = &models->bundle->items[i];
    if (it->type != BUNDLE_STATIC_SHAPE) continue;
    if (!it->header_data || it->header_length < SPHERE_HEADER_MIN) continue;
    const uint8_t* h = it->header_data;
    // The stored sphere is a place and a length of the model: held within +-DATA_DISTANCE_MAX
    // (no number reads as 0), so that the merged sphere stays finite and in the world.
    Vec3 c2 = {data_distance(load_f32(h + 4, it->big_endian)), data_distance(load_f32(h + 8, it->big_endian)),
               data_distance(load_f32(h + 12, it->big_endian))};
    float sq = load_f32(h + 16, it->big_endian);
    // A negative or NaN square fails the test and counts as radius 0.
    float r2 = sq > 0.0f ? data_distance(sqrtf(sq)) : 0.0f;
    if (!any) {
      c1 = c2;
      r1 = r2;
      any = 1;
      continue;
    }
    float dx = c2.x - c1.x, dy = c2.y - c1.y, dz = c2.z - c1.z;
    float d = sqrtf(dx * dx + dy * dy + dz * dz);
    // If one sphere already contains the other, the larger is kept as it is.
    if (r1 >= r2 + d) continue;
    if (r2 >= r1 + d) {
      c1 = c2;
      r1 = r2;
      continue;
    }
    // The smallest sphere around both spans from far side to far side. Radii 1 and 1 with centres
    // 4 apart give r = 3 and t = 0.5, so the new centre lies midway.
    float r = (r1 + r2 + d) / 2.0f;
    float t = (r - r1) / d;  // d > 0 here: with d = 0 one of the tests above holds
    c1 = {c1.x + t * dx, c1.y + t * dy, c1.z + t * dz};
    r1 = r;
  }
  if (!any) return -1;
  *out_centre = c1;
  *out_radius = r1;
  return 0;
}

// Looks for a quantised clip with the given name first and falls back to the float-key clip bound
// to the skeleton. A result of 0 covers every failure as well as a clip of no length.
float anim_clip_length(const ModelNameIndex* models, const char* clip_name, const char* skeleton_name) {
  if (!models || !models->bundle) return 0.0f;
  const Bundle* b = models->bundle;
  const BundleItem* found = nullptr;
  if (clip_name) {
    int64_t i = name_index_find(&models->named_clips, clip_name, item_text, models);
    if (i >= 0) found = &b->items[i];
  }
  if (!found && skeleton_name) found = find_bind_clip(models, skeleton_name);
  if (!found) return 0.0f;
  AnimClip clip;
  if (anim_clip_open(found, &clip) != 0) return 0.0f;
  float duration = clip.duration;
  anim_clip_close(&clip);
  return duration;
}

// Replaces the whole channel list. Within one call the first entry for a node wins, so a turret
// whose rotation and elevation name the same node gets only the rotation channel.
void instance_set_channels(ModelInstance* instance, const InstanceTurret* turrets, int count) {
  instance->channel_count = 0;
  const Skeleton* skel = &instance->skeleton;
  auto add = [&](const char* name, int32_t kind, float angle) {
    if (!name || !*name) return;
    for (int32_t c = 0; c < instance->channel_count; c++)
      if (names_equal_nocase(skel->nodes[instance->channels[c].node].name, name)) return;
    for (uint32_t k = 0; k < skel->bone_count; k++) {
      if (!names_equal_nocase(skel->nodes[k].name, name)) continue;
      // A channel beyond INSTANCE_MAX_CHANNELS is dropped silently, as is a name the skeleton does
      // not have.
      if (instance->channel_count < INSTANCE_MAX_CHANNELS)
        instance->channels[instance->channel_count++] = InstanceChannel{k, kind, angle};
      return;
    }
  };
  for (int i = 0; turrets && i < count; i++) {
    add(turrets[i].rotation_node, 2, turrets[i].rotation);
    add(turrets[i].elevation_node, 0, turrets[i].elevation);
  }
}

int skel_bone_world(const ModelInstance* instance, double time, const char* suffix, float out[3]) {
  if (!instance) return -1;
  // The clip is passed only while active, because a clip that is not animated was closed at spawn.
  return skel_bone_position(&instance->skeleton, instance->own_clip_active ? &instance->own_clip : nullptr,
                            instance->mirrored, time, suffix, out);
}

void face_mask_subtree(const ModelInstance* instance, int node, uint8_t* mask) {
  int32_t n = (int32_t)instance->skeleton.bone_count;
  if (!mask || node < 0 || node >= n) return;
  mask[node] = 1;
  // One forward pass reaches the whole subtree because parents stand before their children. The
  // mask needs bone_count bytes and is not cleared here, so marks already in it stay and spread to
  // their descendants too.
  for (int32_t k = node + 1; k < n; k++) {
    int32_t parent = instance->skeleton.nodes[k].parent;
    if (parent >= 0 && parent < n && mask[parent]) mask[k] = 1;
  }
}

// The buffers cover the vertices of all meshes in the list one after another: four bone bytes,
// four weights and three floats each for position and normal per vertex. A null or empty list
// still gets room for one vertex, so a null buffer always means failure.
SkinState* skin_state_new(const ShapeMeshList* list) {
  uint64_t n = 0;
  if (list)
    for (uint32_t k = 0; k < list->mesh_count; k++) n += list->meshes[k].vertex_count;
  size_t room = n ? (size_t)n : 1;
  SkinState* s = (SkinState*)calloc(1, sizeof(SkinState));
  if (!s) return nullptr;
  s->vertex_count = (uint32_t)n;
  s->bone_bytes = (uint8_t*)calloc(room, 4);
  s->weights = (float*)calloc(room * 4, sizeof(float));
  s->positions = (float*)calloc(room * 3, sizeof(float));
  s->normals = (float*)calloc(room * 3, sizeof(float));
  if (!s->bone_bytes || !s->weights || !s->positions || !s->normals) {
    // The record was zeroed, so buffers that were not allocated are null and free ignores them.
    skin_state_free(s);
    return nullptr;
  }
  return s;
}

void skin_state_free(SkinState* state) {
  if (!state) return;
  // The cloth first, then the buffers, then the record.
  cloth_free(state->cloth);
  free(state->bone_bytes);
  free(state->weights);
  free(state->positions);
  free(state->normals);
  free(state->cloth_map);
  free(state->kept_nodes);
  free(state->kept_particles);
  free(state);
}

void instance_table_free_contents(InstanceTable* table) {
  // Draw items refer to meshes by index and own none, so each shared mesh is released exactly once
  // here.
  for (int32_t i = 0; i < table->mesh_count; i++) mesh_list_free(&table->meshes[i].list);
  for (int32_t i = 0; i < table->draw_item_count; i++) {
    // A skin belongs to its draw item; the pointer is cleared so that a second pass finds nothing
    // to free.
    skin_state_free(table->draw_items[i].skin);
    table->draw_items[i].skin = nullptr;
  }
  for (int32_t i = 0; i < table->instance_count; i++) {
    ModelInstance* inst = &table->instances[i];
    skel_free(&inst->skeleton);
    // Clips are closed only under their active flag, which marks them as open.
    if (inst->own_clip_active) anim_clip_close(&inst->own_clip);
    if (inst->face_clip_active) anim_clip_close(&inst->face_clip);
    free(inst->face_mask);
    free(inst->overlay_pose);
    free(inst->node_matrices);
    free(inst->pose);
    free(inst->fade_pose);
    free(inst->posed);
  }
}

// Frees the arrays but not what their entries own, so instance_table_free_contents has to run
// first. Everything is reset to null and 0, which makes the table ready to be filled again.
void instance_table_free_arrays(InstanceTable* table) {
  free(table->meshes);
  free(table->item_mesh_map);
  free(table->instances);
  free(table->draw_items);
  free(table->deferred);
  free(table->items_first);
  free(table->items_by_instance);
  free(table->items_skinned);
  table->items_first = table->items_by_instance = nullptr;
  table->items_skinned = nullptr;
  table->items_indexed = table->items_indexed_instances = 0;
  free(table->active);
  table->active = nullptr;
  table->active_count = table->active_listed_instances = table->active_stale = 0;
  table->meshes = nullptr;
  table->mesh_count = table->mesh_capacity = 0;
  table->item_mesh_map = nullptr;
  table->item_mesh_map_count = 0;
  table->instances = nullptr;
  table->instance_count = table->instance_capacity = 0;
  table->draw_items = nullptr;
  table->draw_item_count = table->draw_item_capacity = 0;
  table->deferred = nullptr;
  table->deferred_capacity = 0;
}

void instance_table_free(InstanceTable* table) {
  instance_table_free_contents(table);
  instance_table_free_arrays(table);
}
