#include "world/attachments.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data/bundle.h"
#include "data/byte_reader.h"
#include "data/names.h"
#include "model/cloth_setup.h"
#include "model/instance_pose.h"
#include "world/world.h"
#include "world/world_animate.h"
#include "world/world_files.h"
#include "world/world_scene.h"

namespace {

enum : uint32_t {
  CLIP_MIN_LENGTH = 68,
  CLIP_AT_ENCODING = 32,
  CLIP_AT_SKELETON_NAME = 40,
  CLIP_QUANTISED = 2,
};

const int32_t GONE = 3;          // people, units, edibles and parade objects
const int32_t REMOVED = 2;       // traffic and rail objects

int band(int family) { return family * ATTACH_BAND; }

ModelInstance* instance_at(WorldScene* scene, int index) {
  InstanceTable* t = &scene->render.models;
  return index >= 0 && index < t->instance_count && t->instances ? &t->instances[index] : nullptr;
}

// The first quantised clip item of the world bundle with that name (ASCII case ignored).
const BundleItem* find_world_clip(const Bundle* b, const char* name) {
  if (!b || !name) return nullptr;
  for (uint32_t i = 0; i < b->item_count; i++) {
    const BundleItem* it = &b->items[i];
    if (it->type != BUNDLE_CLIP || !it->header_data || it->header_length < CLIP_MIN_LENGTH) continue;
    if (load_u32le(it->header_data + CLIP_AT_ENCODING) != CLIP_QUANTISED) continue;
    if (names_equal_nocase(bundle_string(b, it->name), name)) return it;
  }
  return nullptr;
}

// Opens the clip and makes it the instance's own clip when it has a track per node.
void install_clip(WorldScene* scene, int instance, const BundleItem* item) {
  ModelInstance* inst = instance_at(scene, instance);
  if (!inst) return;
  instance_settle(&scene->render.models, instance);  // a deferred pose may read the old clip
  AnimClip clip;
  if (!item || anim_clip_open(item, &clip) != 0) return;
  if (clip.track_count != inst->skeleton.bone_count) {
    anim_clip_close(&clip);
    return;
  }
  instance_set_own_clip(&scene->render.models, inst, &clip);
}

// Searches the world bundle's quantised clip items of that name in order: the first that opens
// with a track per node becomes the instance's own clip, one with another track count is closed
// and the search goes on, and one that cannot be opened ends it.
void install_named_clip(WorldScene* scene, int instance, const Bundle* b, const char* name) {
  ModelInstance* inst = instance_at(scene, instance);
  if (!inst || !b || !name) return;
  for (uint32_t i = 0; i < b->item_count; i++) {
    const BundleItem* it = &b->items[i];
    if (it->type != BUNDLE_CLIP || !it->header_data || it->header_length < CLIP_MIN_LENGTH) continue;
    if (load_u32le(it->header_data + CLIP_AT_ENCODING) != CLIP_QUANTISED) continue;
    if (!names_equal_nocase(bundle_string(b, it->name), name)) continue;
    AnimClip clip;
    if (anim_clip_open(it, &clip) != 0) return;
    if (clip.track_count != inst->skeleton.bone_count) {
      anim_clip_close(&clip);
      continue;
    }
    instance_settle(&scene->render.models, instance);  // a deferred pose may read the old clip
    instance_set_own_clip(&scene->render.models, inst, &clip);
    return;
  }
}

int spawn_at_identity(WorldFiles* files, WorldScene* scene, const char* model) {
  Mat4 identity;
  mat4_identity(&identity);
  // A model that is not found is recorded with -1 and not counted as missing.
  return instance_spawn_model(&files->models, &scene->render.models, model, &identity, nullptr);
}

constexpr int32_t BUCKETS = (int32_t)(sizeof(((WorldScene*)nullptr)->attachment_buckets) / sizeof(int32_t));

static_assert(BUCKETS == 1024, "the bucket hash takes the top 10 bits");
constexpr int32_t FAMILY_ENDS =
    (int32_t)(sizeof(((WorldScene*)nullptr)->attachment_index_ends) / sizeof(int32_t));
static_assert(FAMILY_ENDS >= ATTACH_FAMILY_COUNT, "every family keeps its end");
static_assert(sizeof(((WorldScene*)nullptr)->attachment_first_rows) / sizeof(int32_t*) >= ATTACH_FAMILY_COUNT,
              "every family keeps its first rows");

// Object i of every family would share one bucket under the low bits of the key (the family
// sits above bit 20): a multiplicative hash spreads the families over the buckets.
int32_t bucket_of(int key) { return (int32_t)(((uint32_t)key * 2654435761u) >> 22); }

bool in_family(int key) { return key >= 0 && key / ATTACH_BAND < ATTACH_FAMILY_COUNT; }

// The rows recorded under a key, in table order: the first, then next_row of each. A family's
// object finds its first row by its index; another key walks its bucket.
int32_t family_first_row(const WorldScene* scene, int family, int index) {
  return index < scene->attachment_first_row_sizes[family] ? scene->attachment_first_rows[family][index] - 1 : -1;
}

int32_t first_row(const WorldScene* scene, int key) {
  if (in_family(key)) return family_first_row(scene, key / ATTACH_BAND, key % ATTACH_BAND);
  int32_t r = scene->attachment_buckets[bucket_of(key)] - 1;
  while (r >= 0 && scene->attachments[r].key != key) r = scene->attachments[r].next_in_bucket - 1;
  return r;
}

int32_t next_row(const WorldScene* scene, int32_t r) { return scene->attachments[r].next_of_key - 1; }

// Room in the family's first rows for the object index (zeroed); false when out of memory.
bool reserve_first_row(WorldScene* scene, int family, int index) {
  int32_t size = scene->attachment_first_row_sizes[family];
  if (index < size) return true;
  int32_t grown_size = size > 0 ? size : 16;
  while (grown_size <= index) grown_size *= 2;
  int32_t* grown = (int32_t*)realloc(scene->attachment_first_rows[family], sizeof(int32_t) * (size_t)grown_size);
  if (!grown) return false;
  memset(grown + size, 0, sizeof(int32_t) * (size_t)(grown_size - size));
  scene->attachment_first_rows[family] = grown;
  scene->attachment_first_row_sizes[family] = grown_size;
  return true;
}

// The lookups below start at the key's first row (-1 for none). A row holds the name's first
// 95 characters, so a longer name is compared on those: a whole-name compare would never find
// its row and would attach the object again every frame.
int find_record(const WorldScene* scene, int32_t first, const char* name) {
  for (int32_t r = first; r >= 0; r = next_row(scene, r))
    if (strncmp(scene->attachments[r].name, name, ATTACH_NAME_SIZE - 1) == 0) return r;
  return -1;
}

// The row of the key whose name is "%.47s|%.47s" of model and clip (a null model as "-",
// a null clip as empty), compared without formatting it.
int find_pair_record(const WorldScene* scene, int32_t first, const char* model, const char* clip) {
  const char* parts[2] = {model ? model : "-", clip ? clip : ""};
  const size_t lengths[2] = {strnlen(parts[0], 47), strnlen(parts[1], 47)};
  for (int32_t r = first; r >= 0; r = next_row(scene, r)) {
    // Within the row's name: at most 47 + 1 + 47 characters are compared before its end.
    const char* n = scene->attachments[r].name;
    bool same = memcmp(n, parts[0], lengths[0]) == 0 && n[lengths[0]] == '|';
    if (same) {
      n += lengths[0] + 1;
      same = memcmp(n, parts[1], lengths[1]) == 0;
      n += lengths[1];
    }
    if (same && *n == 0) return r;
  }
  return -1;
}

// The new row goes to the end of the table and of its bucket's chain.
int append_record(WorldScene* scene, int key, const char* name, int instance) {
  if (in_family(key) && !reserve_first_row(scene, key / ATTACH_BAND, key % ATTACH_BAND)) return -1;
  AttachmentRecord* grown =
      (AttachmentRecord*)realloc(scene->attachments, sizeof(AttachmentRecord) * (size_t)(scene->attachment_count + 1));
  if (!grown) return -1;
  scene->attachments = grown;
  const int32_t index = scene->attachment_count++;
  AttachmentRecord* r = &grown[index];
  memset(r, 0, sizeof *r);
  r->key = key;
  snprintf(r->name, sizeof r->name, "%s", name);
  r->instance = instance;
  // The bucket's chain and the key's own chain both end at the new row.
  int32_t* link = &scene->attachment_buckets[bucket_of(key)];
  int32_t* of_key = nullptr;
  while (*link > 0) {
    if (grown[*link - 1].key == key) of_key = &grown[*link - 1].next_of_key;
    link = &grown[*link - 1].next_in_bucket;
  }
  *link = index + 1;
  if (of_key) *of_key = index + 1;
  if (in_family(key)) {
    const int family = key / ATTACH_BAND, object = key % ATTACH_BAND;
    int32_t* end = &scene->attachment_index_ends[family];
    if (object >= *end) *end = object + 1;
    int32_t* first = &scene->attachment_first_rows[family][object];
    if (*first == 0) *first = index + 1;
  }
  return index;
}

// Hides every instance recorded under the key (its first row `first`) except `keep`; returns
// the first row under the key that holds `keep` (-1 when none does).
int32_t hide_others(WorldScene* scene, int32_t first, int keep) {
  int32_t kept = -1;
  for (int32_t r = first; r >= 0; r = next_row(scene, r)) {
    const AttachmentRecord* a = &scene->attachments[r];
    if (a->instance == keep && kept < 0) kept = r;
    if (a->instance < 0 || a->instance == keep) continue;
    if (ModelInstance* inst = instance_at(scene, a->instance)) inst->hidden = 1;
  }
  return kept;
}

// The row under the key that holds the instance, else -1.
int32_t row_of_instance(const WorldScene* scene, int key, int instance) {
  for (int32_t r = first_row(scene, key); r >= 0; r = next_row(scene, r))
    if (scene->attachments[r].instance == instance) return r;
  return -1;
}

bool same_set(PropertySet a, PropertySet b) { return a.data == b.data && a.offset == b.offset; }

// The set's "RenderScale" (1 when absent), looked up once per row `r` (the instance's row
// under its key, -1 for none) while the set stays. A model's size, held as a distance (no
// number is 1), so that the scaled matrix stays numbers.
float render_scale(WorldScene* scene, int32_t r, PropertySet set) {
  if (r < 0) return props_find_distance(set, "RenderScale", 1.0f);
  AttachmentRecord* a = &scene->attachments[r];
  if (!a->render_scale_known || !same_set(a->looked_up, set)) {
    if (!same_set(a->looked_up, set)) a->shadow_looked_up = 0;
    a->looked_up = set;
    a->render_scale = props_find_distance(set, "RenderScale", 1.0f);
    a->render_scale_known = 1;
  }
  return a->render_scale;
}

// Hides the instances of a band whose object index is at or above the module's count (only
// the keys up to the band's highest recorded index can have rows).
void hide_beyond(WorldScene* scene, int family, int count) {
  for (int index = count; index < scene->attachment_index_ends[family]; index++)
    for (int32_t r = family_first_row(scene, family, index); r >= 0; r = next_row(scene, r)) {
      const AttachmentRecord* a = &scene->attachments[r];
      if (a->instance < 0) continue;
      if (ModelInstance* inst = instance_at(scene, a->instance)) inst->hidden = 1;
    }
}

void scale_columns(Mat4* m, float s) {
  for (int c = 0; c < 3; c++)
    for (int r = 0; r < 3; r++) m->m[4 * c + r] *= s;
}

// The clip shows the object's phase: offset = time / duration x clip duration - pass time.
void phase_offset(ModelInstance* inst, const AttachObject* o, double time) {
  if (!inst->own_clip_active || !(o->anim_duration > 0.0f)) return;
  double phase = o->anim_time / (double)o->anim_duration * (double)inst->own_clip.duration;
  inst->own_clip_time_offset = (float)(phase - time);
}

int has_text(const char* s) { return s && *s; }

// The offset that holds a clip on its first frame at pass time `time`: minus the time, one step
// up where f32 rounds it below, since a sum just under 0 would wrap to the clip's last frame.
float first_frame_offset(double time) {
  float offset = (float)-time;
  if ((double)offset + time < 0.0) offset = std::nextafter(offset, INFINITY);
  return offset;
}

// The person's instance: recorded under its name, else attached from its actor shape. The
// lookups below set *recorded when a row under the key holds their answer (not when the table
// could not grow), so that the same names find it again.
int attach_person(WorldFiles* files, WorldScene* scene, int key, int32_t first, const AttachObject* p, bool* recorded) {
  const char* name = p->name ? p->name : "";
  int r = find_record(scene, first, name);
  *recorded = true;
  if (r >= 0) return scene->attachments[r].instance;
  const Bundle* world = &files->world_bundle;
  char actor[ATTACH_NAME_SIZE];
  snprintf(actor, sizeof actor, "ActorAnimShape|%s", name);
  PropertySet a = props_find_set(p->set, actor);
  const BundleItem* clip = nullptr;
  const char* shape = nullptr;
  if (a.offset) {
    clip = find_world_clip(world, props_find_string(a, "Anim|AnimName"));
    shape = props_find_string(a, "Shape|ShapeName");
  }
  if (!shape) shape = props_find_string(p->set, "Shape|ShapeName");
  if (!shape) shape = props_find_string(p->set, "Shape|Shape");
  if (!shape && clip) shape = bundle_string(world, load_u16le(clip->header_data + CLIP_AT_SKELETON_NAME));
  int instance = -1;
  if (has_text(shape)) {
    instance = spawn_at_identity(files, scene, shape);
    if (ModelInstance* inst = instance_at(scene, instance)) {
      instance_set_posed_every_frame(&scene->render.models, inst);
      inst->shadow_data = props_find_set(p->set, "ShadowData");
      install_clip(scene, instance, clip);
    }
  }
  *recorded = append_record(scene, key, name, instance) >= 0;
  return instance;
}

// Places an instance: shown, at the matrix.
ModelInstance* show(WorldScene* scene, int instance, const Mat4* matrix) {
  ModelInstance* inst = instance_at(scene, instance);
  if (!inst) return nullptr;
  inst->hidden = 0;
  inst->world_matrix = *matrix;
  return inst;
}

// An instance without shadow data takes the set's "ShadowData"; a set found without one is
// not searched again while the row `r` (the instance's row under its key, -1 for none) keeps it.
void shadow_from_set(WorldScene* scene, int32_t r, ModelInstance* inst, PropertySet set) {
  if (!set.offset || inst->shadow_data.offset) return;
  AttachmentRecord* a = r >= 0 ? &scene->attachments[r] : nullptr;
  if (a && a->shadow_looked_up && same_set(a->looked_up, set)) return;
  inst->shadow_data = props_find_set(set, "ShadowData");
  if (!a || inst->shadow_data.offset) return;
  if (!same_set(a->looked_up, set)) a->render_scale_known = 0;
  a->looked_up = set;
  a->shadow_looked_up = 1;
}

// attach_model_skeleton and attach_model_by_name, from the key's first row (-1 for none).
int model_skeleton(WorldFiles* files, WorldScene* scene, int key, int32_t first, const AttachObject* owner,
                   bool* recorded) {
  int r = find_pair_record(scene, first, owner->model, owner->clip);
  *recorded = true;
  if (r >= 0) return scene->attachments[r].instance;
  char name[ATTACH_NAME_SIZE];
  snprintf(name, sizeof name, "%.47s|%.47s", owner->model ? owner->model : "-", owner->clip ? owner->clip : "");
  int instance = owner->model ? spawn_at_identity(files, scene, owner->model) : -1;
  if (ModelInstance* inst = instance_at(scene, instance)) {
    instance_set_posed_every_frame(&scene->render.models, inst);
    if (owner->set.offset) inst->shadow_data = props_find_set(owner->set, "ShadowData");
    if (owner->clip) install_named_clip(scene, instance, &files->world_bundle, owner->clip);
  }
  *recorded = append_record(scene, key, name, instance) >= 0;
  return instance;
}

int model_by_name(WorldFiles* files, WorldScene* scene, int key, int32_t first, const char* model, bool* recorded) {
  // A row's name holds the model's first 95 characters.
  char name[ATTACH_NAME_SIZE];
  *recorded = true;
  for (int32_t r = first; r >= 0; r = next_row(scene, r))
    if (strncmp(scene->attachments[r].name, model, sizeof name - 1) == 0) return scene->attachments[r].instance;
  const size_t length = strnlen(model, sizeof name - 1);
  memcpy(name, model, length);
  name[length] = 0;
  int instance = spawn_at_identity(files, scene, model);
  if (ModelInstance* inst = instance_at(scene, instance)) instance_set_posed_every_frame(&scene->render.models, inst);
  *recorded = append_record(scene, key, name, instance) >= 0;
  return instance;
}

// The cargo groups follow the unit that carries them.
void update_cargo(World* w, const AttachSource* ops, int unit_count) {
  WorldScene* scene = &w->scene;
  for (int32_t g = 0; g < scene->cargo_group_count && g < WORLD_MAX_CARGO_GROUPS; g++) {
    CargoGroup* group = &scene->cargo_groups[g];
    Mat4 u;
    int found = 0;
    for (int i = 0; i < unit_count && !found; i++) {
      AttachObject o = {};
      if (ops->object(ops->user, ATTACH_UNITS, i, &o) != 0) break;
      if (o.mode == GONE || o.cargo_id == 0 || o.cargo_id != group->owner_key) continue;
      found = 1;
      u = o.matrix;
    }
    if (found) group->owner_seen = 1;
    else if (!group->owner_seen) continue;
    for (int32_t m = group->first_instance; m < group->end_instance; m++) {
      ModelInstance* inst = instance_at(scene, m);
      if (!inst) break;
      instance_set_posed_every_frame(&scene->render.models, inst);
      int k = m - group->first_instance - 1;
      inst->hidden = !found || k < 0 || k > 3;
      if (!inst->hidden) mat4_multiply(&inst->world_matrix, &u, &group->relative[k]);
    }
  }
}

// A rail object's cloth row: made the first time the object shows "ClothBit|" entries, then
// its instances follow the object.
void update_cloth_row(World* w, const AttachObject* o, int key, int instance) {
  WorldScene* scene = &w->scene;
  InstanceTable* table = &scene->render.models;
  ClothBitRecord* row = nullptr;
  for (int32_t r = 0; r < scene->cloth_bit_count && r < WORLD_MAX_CLOTH_BITS; r++)
    if (scene->cloth_bits[r].owner_key == o->id) row = &scene->cloth_bits[r];
  if (!row && instance >= 0 && scene->cloth_bit_count < WORLD_MAX_CLOTH_BITS && o->set.offset) {
    // A set once found without cloth bits is not searched again while the object keeps it.
    const int32_t r = row_of_instance(scene, key, instance);
    AttachmentRecord* a = r >= 0 ? &scene->attachments[r] : nullptr;
    Property bits[1];
    PropertySet owner;
    int found = 0;
    if (!a || !same_set(a->no_cloth_bits, o->set)) {
      found = props_find_all(o->set, "ClothBit|", &owner, bits, 1) > 0;
      if (!found && a) a->no_cloth_bits = o->set;
    }
    if (found) {
      row = &scene->cloth_bits[scene->cloth_bit_count++];
      memset(row, 0, sizeof *row);
      row->owner_key = o->id;
      row->first_instance = table->instance_count;
      Mat4 identity;
      mat4_identity(&identity);
      PropertySetFinder finder = world_files_finder(w->files);
      cloth_attach_bits(&finder, &w->files->world_bundle, table, o->set, &identity);
      row->end_instance = table->instance_count;
      for (int k = 0; k < 4 && row->first_instance + k < row->end_instance; k++)
        row->matrices[k] = table->instances[row->first_instance + k].world_matrix;
    }
  }
  if (!row) return;
  row->seen = 1;
  for (int32_t m = row->first_instance; m < row->end_instance; m++) {
    ModelInstance* inst = instance_at(scene, m);
    if (!inst) break;
    instance_set_posed_every_frame(&scene->render.models, inst);
    int k = m - row->first_instance;
    inst->hidden = k >= 4 || instance < 0;
    if (!inst->hidden) mat4_multiply(&inst->world_matrix, &o->matrix, &row->matrices[k]);
  }
}

static_assert(offsetof(AttachObject, turret_count) == offsetof(AttachObject, turrets) + sizeof(AttachObject::turrets),
              "the turrets are the last fields but their count");

static_assert(offsetof(AttachObject, anim_time) == offsetof(AttachObject, matrix) + sizeof(Mat4),
              "the fields before the turrets are cleared in three groups");

// Clears every field of an object read before but the turrets past the count, which nothing
// reads (the turrets are more than half of the record). Out of line and in groups of at most
// 64 bytes, the compiler clears with a few wide stores instead of a string instruction per word.
__attribute__((noinline)) void clear_object(AttachObject* o) {
  memset(o, 0, offsetof(AttachObject, matrix));
  memset(&o->matrix, 0, sizeof o->matrix);
  memset(&o->anim_time, 0, offsetof(AttachObject, turrets) - offsetof(AttachObject, anim_time));
  o->turret_count = 0;
}

// Every object of one family: its instance (or none), the others under its key hidden, placed.
// `object` is the pass's record of one object, wholly cleared once by the pass. One copy per
// family: the family's branches are settled when it is compiled, not tested for every object.
template <int family>
void update_family(World* w, const AttachSource* ops, double time, AttachObject* object) {
  WorldScene* scene = &w->scene;
  WorldFiles* files = w->files;
  int count = 0;
  AttachObject& o = *object;
  for (;; count++) {
    clear_object(&o);
    if (ops->object(ops->user, family, count, &o) != 0) break;
    const int key = band(family) + count;
    int32_t first = family_first_row(scene, family, count);
    // The instance the lookup gave for the object's look, while it keeps it.
    const bool looked = o.look != 0 && first >= 0 && scene->attachments[first].look == o.look;
    bool lookup = false, recorded = false;
    int instance = -1;
    switch (family) {
      case ATTACH_PEOPLE:
        lookup = o.mode != GONE;
        if (lookup && !looked) instance = attach_person(files, scene, key, first, &o, &recorded);
        break;
      case ATTACH_UNITS:
        lookup = o.mode != GONE;
        if (lookup && !looked) instance = model_skeleton(files, scene, key, first, &o, &recorded);
        break;
      case ATTACH_TRAFFIC:
      case ATTACH_RAIL:
        lookup = o.mode != REMOVED && !o.draw_off && has_text(o.model);
        if (lookup && !looked) instance = model_by_name(files, scene, key, first, o.model, &recorded);
        break;
      case ATTACH_EDIBLES:
        lookup = o.mode != GONE && has_text(o.model);
        if (lookup && !looked) instance = model_by_name(files, scene, key, first, o.model, &recorded);
        break;
      case ATTACH_AI:
        lookup = o.active && has_text(o.model) && !names_equal_nocase(o.model, "InvisShape");
        if (lookup && !looked) {
          AttachObject bare = o;
          bare.set = PropertySet{};
          instance = model_skeleton(files, scene, key, first, &bare, &recorded);
        }
        break;
      case ATTACH_PARADE:
        lookup = o.mode != GONE && has_text(o.model);
        if (lookup && !looked) instance = model_skeleton(files, scene, key, first, &o, &recorded);
        break;
    }
    if (lookup && looked) {
      instance = scene->attachments[first].look_instance;
    } else if (lookup) {
      if (first < 0) first = family_first_row(scene, family, count);  // the row the lookup may have added
      if (first >= 0 && recorded) {
        scene->attachments[first].look = o.look;
        scene->attachments[first].look_instance = instance;
      }
    }
    const int32_t row = hide_others(scene, first, instance);
    // The object's matrix becomes its instance's place (scaled for some families).
    Mat4* place = &o.matrix;
    if (family == ATTACH_PEOPLE && instance >= 0) scale_columns(place, render_scale(scene, row, o.set));
    if (family == ATTACH_UNITS && o.set.offset && instance >= 0) scale_columns(place, render_scale(scene, row, o.set));
    if (family == ATTACH_AI || family == ATTACH_PARADE) scale_columns(place, o.scale > 0.0f ? o.scale : 1.0f);
    ModelInstance* inst = instance >= 0 ? show(scene, instance, place) : nullptr;
    if (inst) {
      switch (family) {
        case ATTACH_PEOPLE:
          phase_offset(inst, &o, time);
          break;
        case ATTACH_UNITS:
          instance_set_channels(inst, o.turrets, o.turret_count);
          phase_offset(inst, &o, time);
          break;
        case ATTACH_TRAFFIC:
          instance_set_channels(inst, o.turrets, o.weapon_flag == 1 && o.turret_count > 0 ? 1 : 0);
          shadow_from_set(scene, row, inst, o.set);
          break;
        case ATTACH_RAIL:
          shadow_from_set(scene, row, inst, o.set);
          break;
        case ATTACH_AI:
          instance_set_channels(inst, o.turrets, o.turret_count);
          if (o.anim_duration > 0.0f && has_text(o.clip)) phase_offset(inst, &o, time);
          if (!has_text(o.clip) && o.hold == 0) inst->own_clip_time_offset = first_frame_offset(time);
          break;
        case ATTACH_PARADE:
          if (has_text(o.clip)) phase_offset(inst, &o, time);
          break;
        case ATTACH_EDIBLES:  // an edible is only placed
          break;
      }
    }
    if (family == ATTACH_RAIL && o.mode != REMOVED) update_cloth_row(w, &o, key, instance);
  }
  // The instances of objects past the module's last lose their place (none of them was shown
  // above: every row holds an instance of its own).
  if (family == ATTACH_UNITS || family == ATTACH_AI) hide_beyond(scene, family, count);
  if (family == ATTACH_UNITS) update_cargo(w, ops, count);
}

}  // namespace

uint64_t attach_new_look() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

int attach_node_matrix_find(const WorldScene* scene, int key, const char* suffix, int node, Mat4* out) {
  if (!scene) return -1;
  const InstanceTable* t = &scene->render.models;
  for (int32_t r = first_row(scene, key); r >= 0; r = next_row(scene, r)) {
    const AttachmentRecord* a = &scene->attachments[r];
    if (a->instance < 0 || a->instance >= t->instance_count) continue;
    const ModelInstance* inst = &t->instances[a->instance];
    if (inst->hidden || inst->skeleton.bone_count == 0 || !inst->node_matrices) continue;
    int k = suffix ? skel_node_by_suffix(&inst->skeleton, suffix, 0)
                   : (node >= 0 && (uint32_t)node < inst->skeleton.bone_count ? node : -1);
    if (k < 0) continue;
    instance_settle_nodes(t, a->instance);
    mat4_multiply(out, &inst->world_matrix, &inst->node_matrices[k]);
    return 0;
  }
  return -1;
}

int attach_node_matrix_unit(const WorldScene* scene, int index, const char* suffix, Mat4* out) {
  return suffix ? attach_node_matrix_find(scene, index + band(ATTACH_UNITS), suffix, 0, out) : -1;
}

int attach_node_matrix_unit_indexed(const WorldScene* scene, int index, const char* suffix, int node, Mat4* out) {
  return attach_node_matrix_find(scene, index + band(ATTACH_UNITS), suffix, node, out);
}

int attach_node_matrix_ai(const WorldScene* scene, int index, const char* suffix, Mat4* out) {
  return suffix ? attach_node_matrix_find(scene, index + band(ATTACH_AI), suffix, 0, out) : -1;
}

int attach_node_matrix_ai_indexed(const WorldScene* scene, int index, const char* suffix, int node, Mat4* out) {
  return attach_node_matrix_find(scene, index + band(ATTACH_AI), suffix, node, out);
}

int attach_node_matrix_person(const WorldScene* scene, int index, const char* suffix, Mat4* out) {
  return suffix ? attach_node_matrix_find(scene, index + band(ATTACH_PEOPLE), suffix, 0, out) : -1;
}

int attach_node_matrix_vehicle(const WorldScene* scene, int index, const char* suffix, Mat4* out) {
  return suffix ? attach_node_matrix_find(scene, index + band(ATTACH_TRAFFIC), suffix, 0, out) : -1;
}

int attach_model_skeleton(WorldFiles* files, WorldScene* scene, int key, const AttachObject* owner) {
  if (!files || !scene || !owner) return -1;
  bool recorded;
  return model_skeleton(files, scene, key, first_row(scene, key), owner, &recorded);
}

int attach_model_by_name(WorldFiles* files, WorldScene* scene, int key, const char* model) {
  if (!files || !scene || !model) return -1;
  bool recorded;
  return model_by_name(files, scene, key, first_row(scene, key), model, &recorded);
}

int attach_model_node_matrix(World* w, int unit_index, const AttachObject* unit, const char* suffix, Mat4* out) {
  if (!w || !w->units || !w->files || !unit || !suffix || unit->mode == GONE) return -1;
  WorldScene* scene = &w->scene;
  int instance = attach_model_skeleton(w->files, scene, unit_index + band(ATTACH_UNITS), unit);
  ModelInstance* inst = instance_at(scene, instance);
  if (!inst || inst->skeleton.bone_count == 0 || !inst->node_matrices) return -1;
  inst->world_matrix = unit->matrix;
  instance_set_channels(inst, unit->turrets, unit->turret_count);
  if (inst->own_clip_active && unit->anim_duration > 0.0f)
    inst->own_clip_time_offset = (float)(unit->anim_time / unit->anim_duration * inst->own_clip.duration);
  instance_pose(scene, inst, 0.0);
  int k = skel_node_by_suffix(&inst->skeleton, suffix, 0);
  if (k < 0) return -1;
  mat4_multiply(out, &inst->world_matrix, &inst->node_matrices[k]);
  return 0;
}

void attach_update(World* w, double time, const AttachSource* source) {
  if (!w || !w->files || !source || !source->object) return;
  WorldScene* scene = &w->scene;
  AttachObject o;
  memset(&o, 0, sizeof o);
  if (scene->people) update_family<ATTACH_PEOPLE>(w, source, time, &o);
  if (w->units) update_family<ATTACH_UNITS>(w, source, time, &o);
  if (w->traffic) update_family<ATTACH_TRAFFIC>(w, source, time, &o);
  for (int32_t r = 0; r < scene->cloth_bit_count && r < WORLD_MAX_CLOTH_BITS; r++) scene->cloth_bits[r].seen = 0;
  if (w->rail) update_family<ATTACH_RAIL>(w, source, time, &o);
  for (int32_t r = 0; r < scene->cloth_bit_count && r < WORLD_MAX_CLOTH_BITS; r++) {
    const ClothBitRecord* row = &scene->cloth_bits[r];
    if (row->seen) continue;
    for (int32_t m = row->first_instance; m < row->end_instance; m++)
      if (ModelInstance* inst = instance_at(scene, m)) inst->hidden = 1;
  }
  if (w->edibles) update_family<ATTACH_EDIBLES>(w, source, time, &o);
  if (w->ai) update_family<ATTACH_AI>(w, source, time, &o);
  if (w->parade) update_family<ATTACH_PARADE>(w, source, time, &o);
}
