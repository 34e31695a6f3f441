// Attachments: the model instances of the world modules' objects. The modules keep plain
// records with a model name, a matrix and an animation phase and never own an instance; the
// first time an object shows a model it is spawned and recorded in the scene's attachment
// table under the object's key, and every frame the animation pass shows, hides and places
// each object's instance. The table also answers the world matrix of a named node of an
// object's model, which the modules use as effect, weapon and grab points.
#pragma once
#include <cstdint>

#include "data/props.h"
#include "model/instance.h"
#include "model/math.h"

struct World;
struct WorldFiles;
struct WorldScene;

// The families of objects; an AttachmentKey is the object's index plus its family's band.
enum AttachFamily {
  ATTACH_PEOPLE = 0,
  ATTACH_UNITS = 1,
  ATTACH_TRAFFIC = 2,
  ATTACH_EDIBLES = 3,
  ATTACH_AI = 4,
  ATTACH_PARADE = 5,
  ATTACH_RAIL = 6,
  ATTACH_FAMILY_COUNT = 7,
};
#define ATTACH_BAND 0x100000
#define ATTACH_NAME_SIZE 96
#define ATTACH_MAX_TURRETS 8

// One row of the attachment table: what was attached under the key, and the instance (-1 when
// the model was not found, kept so that the failure is not retried).
struct AttachmentRecord {
  int32_t key;
  char name[ATTACH_NAME_SIZE];
  int32_t instance;
  int32_t next_in_bucket;        // the next row + 1 whose key shares the bucket, 0 at the end
  int32_t next_of_key;           // the next row + 1 under the same key, 0 at the end
  // What the pass last looked up in the object's property set (render scale, shadow data),
  // kept while the set stays the same.
  PropertySet looked_up;
  float render_scale;
  int32_t render_scale_known;
  int32_t shadow_looked_up;
  PropertySet no_cloth_bits;     // a rail object's set found without "ClothBit|" entries
  // On a key's first row: the object's look (AttachObject::look) and the instance the pass's
  // lookup gave for it, reused while the object keeps that look.
  uint64_t look;
  int32_t look_instance;
};

// What the attachment pass reads of one module object; the module fills the fields its family
// has and leaves the others zero. Only the first turret_count turrets are read: the pass does
// not clear the others between objects.
struct AttachObject {
  int32_t mode;              // the object's mode or unit state (removed values by family)
  int32_t active;            // AI objects: 1 while active
  int32_t draw_off;          // traffic and rail: not drawn
  int32_t cargo_id;          // military units: the cargo group they carry (0 none)
  int32_t id;                // rail objects: the key of their cloth row
  const char* name;          // people: the person's name; units, vehicles, AI objects: for traces
  const char* model;         // model name, null for none
  const char* clip;          // clip name, null for none
  PropertySet set;           // the object's property set (empty for none)
  uint64_t look;             // the object's look (attach_new_look), 0 for none
  Mat4 matrix;               // world matrix; traffic and rail: their drawing matrix
  double anim_time;          // seconds into the object's animation
  float anim_duration;       // 0 when not animating
  float scale;               // AI and parade objects: 0 or less means 1
  int32_t hold;              // AI objects: the animation-hold flag; 0 holds a clip-less model on its first frame
  int32_t weapon_flag;       // traffic: 1 when its one weapon drives channels
  InstanceTurret turrets[ATTACH_MAX_TURRETS];
  int32_t turret_count;
};

// A module takes a new look for an object each time it writes what names the object's instance
// (its model, its clip, a person's animation) and hands it over in AttachObject::look: the pass
// looks the instance up by name again only when the look changes. Never 0, never repeated.
uint64_t attach_new_look();

// World matrix x node matrix of the first visible instance recorded under `key` that has the
// node: by suffix (case-insensitive, the whole name included) or, with a null suffix, by
// index. 0, or -1 when nothing matches.
int attach_node_matrix_find(const WorldScene* scene, int key, const char* suffix, int node, Mat4* out);
int attach_node_matrix_unit(const WorldScene* scene, int index, const char* suffix, Mat4* out);
int attach_node_matrix_unit_indexed(const WorldScene* scene, int index, const char* suffix, int node, Mat4* out);
int attach_node_matrix_ai(const WorldScene* scene, int index, const char* suffix, Mat4* out);
int attach_node_matrix_ai_indexed(const WorldScene* scene, int index, const char* suffix, int node, Mat4* out);
int attach_node_matrix_person(const WorldScene* scene, int index, const char* suffix, Mat4* out);
int attach_node_matrix_vehicle(const WorldScene* scene, int index, const char* suffix, Mat4* out);

// Attaches and poses a military unit's model at once and gives the world matrix of its node
// whose name ends with the suffix: 0, or -1 without a unit module or city files, for a null
// unit or suffix, a gone unit (state 3), a model that cannot be attached or has no nodes, or
// no such node.
int attach_model_node_matrix(World* world, int unit_index, const AttachObject* unit, const char* suffix, Mat4* out);
// The instance recorded under the key for the owner's model and clip ("%.47s|%.47s"),
// attaching it first when needed; -1 without a model name or when the model is not found.
int attach_model_skeleton(WorldFiles* files, WorldScene* scene, int key, const AttachObject* owner);
// The same for a plain model recorded under its own name.
int attach_model_by_name(WorldFiles* files, WorldScene* scene, int key, const char* model);

// Where the attachment pass reads the modules' objects: object `index` of a family, 0 with *out
// filled, -1 past the module's last object. `user` is the running game.
struct AttachSource {
  int (*object)(void* user, int family, int index, AttachObject* out);
  void* user;
};

// The first step of the animation pass: every family whose module exists shows, hides and
// places its objects' instances (with the cargo groups after the units and the cloth rows with
// the rail objects); `time` is the pass's animation time.
void attach_update(World* world, double time, const AttachSource* source);
