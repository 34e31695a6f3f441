// The collision world: the per-step query table through which every moving thing of a block
// meets every other. A flat table of bodies (spheres and oriented boxes) and a small table of
// block regions, one per building, arranged in a front row and a back row. The world step
// empties it at the start of every step, every owner registers its bodies again, and
// collworld_finish sorts the rows and works out which building faces join their neighbours.
// Between rebuilds it answers sphere and box neighbourhoods, ray casts, the region under or
// next to a point, and the push of a moving monster out of objects and building rows.
//
// Game units, z up, ground plane at z = 0; angles handed in are degrees. Fixed arrays only:
// nothing allocates after collworld_create.
#pragma once
#include <cstdint>
#include <cstring>

#include "common/sincos_memo.h"
#include "model/vec3.h"

#define COLLWORLD_MAX_BODIES 768
#define COLLWORLD_MAX_REGIONS 32
#define COLLWORLD_MAX_ROW 16          // regions per row list
#define COLLWORLD_MAX_QUERY 64        // candidates of the monster push-out
#define PROBE_MAX_LISTED 16           // triggers and pushing bodies listed per push-out

// The rectangle a monster may walk in, and how deep a monster at roof level may reach into a row.
#define BLOCK_WALK_MIN_X -55.0f
#define BLOCK_WALK_MAX_X 55.0f
#define BLOCK_WALK_MIN_Y -10.0f
#define BLOCK_WALK_MAX_Y 21.0f
#define ROW_DEPTH 10.0f

// A body's owner: the kind in the top byte, the owner's index in the low 24 bits.
typedef uint32_t ColliderId;

enum ColliderKind {
  COLLIDER_HUT = 0,
  COLLIDER_BUILDING = 1,
  COLLIDER_MONSTER = 2,
  COLLIDER_UNIT = 3,
  COLLIDER_VEHICLE = 4,
  COLLIDER_RAIL = 5,
  COLLIDER_PARADE = 6,
  COLLIDER_STREET = 7,
  COLLIDER_AI = 8,
  COLLIDER_PERSON = 9,
};

inline ColliderId collider_id(int kind, int index) {
  return ((uint32_t)kind << 24) | ((uint32_t)index & 0xFFFFFFu);
}
inline int collider_kind(ColliderId id) { return (int)(id >> 24); }
inline int collider_index(ColliderId id) { return (int)(id & 0xFFFFFFu); }

// The object flag word shared by the modules' objects, set from their "Flags" property; it
// doubles as the object's collision mask when its body is registered.
constexpr uint32_t IsBuilding = 0x2000;
constexpr uint32_t PushOutMonsters = 0x4000;
constexpr uint32_t OnlyHitWithEffNodes = 0x8000;
constexpr uint32_t Pickupable = 0x10000;
constexpr uint32_t BeingHeld = 0x20000;
constexpr uint32_t IsObstacle = 0x40000;
constexpr uint32_t OBJF_EDIBLE = 0x80000;        // a held object that may be eaten
constexpr uint32_t OBJF_ON_BUILDING = 0x4000000;  // street objects: standing on a building
// The bits a "Flags" string can name, in the order they are searched.
constexpr uint32_t OBJECT_FLAG_NAMES = IsBuilding | PushOutMonsters | OnlyHitWithEffNodes | Pickupable | BeingHeld | IsObstacle;

// The bits among `names` whose words appear in the text: each word is searched as a
// case-sensitive substring anywhere in it (no splitting), so "IsBuildingPushOutMonsters" names
// both. A null or empty text gives 0.
uint32_t object_flags_parse(const char* text, uint32_t names);

// Mask bits forced by the collision world on top of the flag word.
constexpr uint32_t COLL_BODY = 0x4;                // every registered body
constexpr uint32_t COLL_MONSTER_SPHERE = 0x40;     // a monster collision sphere (mask exactly 0x44)
constexpr uint32_t COLL_BUILDING_MASK = 0x2004;    // a building region's body
constexpr uint32_t COLL_TRIGGER = 0x400000;        // an AI trigger volume
constexpr uint32_t COLL_ALL = 0xFFFFFFFFu;
constexpr uint32_t COLL_PUSH_QUERY = PushOutMonsters | COLL_TRIGGER;  // what the monster push-out asks for

enum BoundingKind { BOUND_SPHERE = 0, BOUND_BOX = 1 };

// A body's shape in its local frame. A sphere keeps its radius in the three half extents,
// its centre in min_corner and its radius squared in max_corner.x.
struct BoundingVolume {
  int32_t kind;
  Vec3 centre;
  float radius;          // the sphere's radius, or the box's half-diagonal
  Vec3 half_extents;
  Vec3 min_corner;
  Vec3 max_corner;
};

// A rigid placement: local p maps to x_axis p.x + y_axis p.y + z_axis p.z + position.
struct BodyPose {
  Vec3 x_axis;
  Vec3 y_axis;
  Vec3 z_axis;
  Vec3 position;
};

struct RigidBody;

struct CollisionBody {
  BoundingVolume volume;
  BodyPose pose;                 // copy taken at registration
  uint32_t mask;
  ColliderId owner;
  int32_t second_id;             // chosen by the owner; -1 for a region's body
  int32_t region;                // the region this body stands for, else -1
  RigidBody* rigid_body;         // valid for the current step only
  BodyPose* live_pose;
  float* velocity;               // three floats owned by the owner
};

// Side codes of a region's faces.
enum SideCode { SIDE_TALLER_NEIGHBOUR = 0, SIDE_JOINED = 1, SIDE_FREE = 2 };

struct BlockRegion {
  float min[3];
  float max[3];
  int32_t row;                   // 0 front, 1 back
  int32_t state;                 // damage state; 0 rubble, 1..3 standing
  int32_t sinking;
  ColliderId owner;
  int32_t body;                  // the region's box body, -1 when the table was full
  int32_t side_left;             // min-x face
  int32_t side_right;            // max-x face
  int32_t side_front;            // min-y face
  int32_t side_back;             // max-y face
};

// The broad phase of the queries: a uniform grid of square cells over the ground plane, wrapped
// onto a fixed table of COLLGRID_SIDE x COLLGRID_SIDE buckets so that it needs no bounds (cells
// a whole table apart share a bucket, which only adds candidates). Each body is listed in every
// cell its bounding circle covers, with a margin for rounding. A body that would cover more than
// COLLGRID_SPAN cells, whose numbers are not finite or whose axes are not a rotation is "wide":
// every query tests it. A rebuild drops the grid; it is made again once the queries since
// have scanned the table a few times over (a step of few queries never pays for it), and from
// then on follows the table as bodies are added. Whoever moves or resizes a registered body
// calls collworld_body_moved.
#define COLLGRID_CELL 4.0f
#define COLLGRID_SIDE 32
#define COLLGRID_SPAN 16
#define COLLGRID_WORDS ((COLLWORLD_MAX_BODIES + 63) / 64)

struct CollisionGrid {
  int32_t bucket_head[COLLGRID_SIDE * COLLGRID_SIDE];          // first node + 1; 0 when empty
  int32_t node_next[COLLWORLD_MAX_BODIES * COLLGRID_SPAN];     // next node + 1; 0 at the end
  int32_t node_prev[COLLWORLD_MAX_BODIES * COLLGRID_SPAN];     // previous node + 1, -(bucket + 1) when first
  int32_t cells[COLLWORLD_MAX_BODIES][4];                      // first x, first y, last x, last y
  uint8_t state[COLLWORLD_MAX_BODIES];                         // 0 not listed, 1 in its cells, 2 wide
  uint64_t wide[COLLGRID_WORDS];                               // one bit per wide body
  int32_t built;                                               // 1 while the lists hold every body
  int32_t scanned;                                             // bodies scanned by queries meanwhile
};

struct CollisionWorld {
  CollisionBody bodies[COLLWORLD_MAX_BODIES];
  int32_t body_count;
  BlockRegion regions[COLLWORLD_MAX_REGIONS];
  int32_t region_count;
  int32_t front_row[COLLWORLD_MAX_ROW];
  int32_t back_row[COLLWORLD_MAX_ROW];
  int32_t front_count;
  int32_t back_count;
  float back_line;               // y of the back row's front face
  CollisionGrid grid;
  // Each body's world centre (coll_body_centre) as a query last worked it out, and one bit per
  // body that says it still holds: adding, moving or resizing a body drops its bit.
  Vec3 centres[COLLWORLD_MAX_BODIES];
  uint64_t centre_known[COLLGRID_WORDS];
  // One bit per body whose mask held a bit of COLL_PUSH_QUERY when it was added: the bodies the
  // monster push-out asks for, so that its box query passes over the rest of the table. After a
  // body is added its mask only changes in bits outside these (the casts' skip bit).
  uint64_t push_bodies[COLLGRID_WORDS];
  // The same bodies as a list in table order, for the query that walks them all.
  int32_t push_list[COLLWORLD_MAX_BODIES];
  int32_t push_count;
  // Each listed body's world centre and radius, one array per coordinate in list order, so that
  // the walk can test a run of them at once: the first push_rows_kept entries hold. Moving or
  // resizing a listed body, or a rebuild, drops them.
  float push_x[COLLWORLD_MAX_BODIES];
  float push_y[COLLWORLD_MAX_BODIES];
  float push_z[COLLWORLD_MAX_BODIES];
  float push_r[COLLWORLD_MAX_BODIES];
  int32_t push_rows_kept;
};

// What the monster step hands to collworld_resolve_around. The probe point is
// x + a cos yaw - b sin yaw, y + a sin yaw + b cos yaw.
struct CollisionProbe {
  float x, y, z;                 // z is the feet
  float yaw;                     // degrees
  int32_t mode;                  // movement mode: 0, 1 and 5 are treated specially
  float radius;
  float half_height;
  float offset_a;
  float offset_b;
  int32_t wide_gap;              // adds 5 to the gap margin
  int32_t ignore_push_out;
  int32_t no_region_lookup;
  float velocity_a[3];
  float velocity_b[3];
  int32_t region_given;
  int32_t given_region;
  SinCosCache* yaw_trig;         // the yaw's sine and cosine kept by the caller; null: worked out
};

struct ProbeResult {
  int32_t triggers[PROBE_MAX_LISTED];
  float trigger_normals[PROBE_MAX_LISTED][3];
  int32_t trigger_count;
  int32_t pushers[PROBE_MAX_LISTED];
  int32_t pusher_count;
  int32_t region;                // -1 when none
  int32_t roof_clamped;
  int32_t row_clamped;           // by a row or the walk bounds
  int32_t pushed_by_object;      // a non-trigger body pushed the entity
  // Where each trigger was touched, beside its normal: the AI manager's trigger touches carry it.
  float trigger_points[PROBE_MAX_LISTED][3];
};

struct RayHit {
  float distance;                // in units of the direction's length
  Vec3 normal;
  Vec3 point;
  int32_t body;                  // -1 for the ground or no hit
};

// Shapes and poses. Every rebuild makes dozens of spheres and hands out dozens of bodies, so the
// small setters below are inline.
inline void coll_make_sphere(BoundingVolume* volume, const Vec3* centre, float radius) {
  *volume = BoundingVolume{};
  volume->kind = BOUND_SPHERE;
  volume->centre = *centre;
  volume->radius = radius;
  volume->half_extents = vec3(radius, radius, radius);
  volume->min_corner = *centre;
  volume->max_corner.x = radius * radius;
}
void coll_make_box(BoundingVolume* volume, const Vec3* min, const Vec3* max);
// Turns a volume into a sphere centred on the local origin (what held objects roll as once
// released); a sphere already centred there is left alone.
void coll_box_to_sphere(BoundingVolume* volume);
float coll_volume_radius(const BoundingVolume* volume);
// An owner's volume from two property sources, A then B (whatever B yields wins). Boxes are
// six floats, min then max; a radius below 0 means absent.
void coll_volume_from_props(BoundingVolume* volume, const Vec3* centre, float fallback_radius,
                            const float* box_a, float radius_a, int auto_box_a, const float* box_b,
                            float radius_b, int auto_box_b, const float* model_box);
void pose_from_yaw(BodyPose* pose, float yaw_degrees, const Vec3* position);
// The volume's centre in world terms.
Vec3 coll_body_centre(const CollisionBody* body);

// The table. A world is all zero when made; collworld_clear starts each rebuild.
CollisionWorld* collworld_create();
void collworld_destroy(CollisionWorld* world);
// Empties both tables and the rows; back_line below 0 lets collworld_finish work it out.
void collworld_clear(CollisionWorld* world, float back_line);
// The broad-phase halves of collworld_add_body and collworld_body_moved, for while the grid is
// built: list the new body in its cells, and list a moved one again where it now lies.
void collworld_grid_list_new(CollisionWorld* world, int32_t body);
void collworld_grid_relist(CollisionWorld* world, int32_t body);
// Body index, or -1 when the table is full (nothing is stored). Inline: every rebuild adds each
// body again, and the caller's volume and pose can then be written straight into the table.
inline int32_t collworld_add_body(CollisionWorld* world, const BoundingVolume* volume, const BodyPose* pose,
                                  uint32_t mask, ColliderId owner, int32_t second_id) {
  if (!world || world->body_count >= COLLWORLD_MAX_BODIES) return -1;
  const int32_t index = world->body_count++;
  CollisionBody* b = &world->bodies[index];
  b->volume = *volume;
  b->pose = *pose;
  b->mask = mask;
  b->owner = owner;
  b->second_id = second_id;
  b->region = -1;
  b->rigid_body = nullptr;
  b->live_pose = nullptr;
  b->velocity = nullptr;
  // (Its centre bit is clear: bits are set only below body_count and dropped with the bodies.)
  if (mask & COLL_PUSH_QUERY) {
    world->push_bodies[index >> 6] |= 1ull << (index & 63);
    world->push_list[world->push_count++] = index;
  }
  if (world->grid.built) collworld_grid_list_new(world, index);
  return index;
}
// Lists a body again in the broad phase, and forgets its kept centre, after its pose or volume
// changed. Bad indices are ignored.
inline void collworld_body_moved(CollisionWorld* world, int32_t body) {
  if (!world || body < 0 || body >= world->body_count) return;
  world->centre_known[body >> 6] &= ~(1ull << (body & 63));
  if (world->push_bodies[body >> 6] & (1ull << (body & 63))) world->push_rows_kept = 0;
  if (world->grid.built) collworld_grid_relist(world, body);
}
// A null live pose points the entry at its own pose copy. Bad indices are ignored.
inline void collworld_set_body_user(CollisionWorld* world, int32_t body, RigidBody* rigid_body, BodyPose* live_pose,
                                    float* velocity) {
  if (!world || body < 0 || body >= world->body_count) return;
  CollisionBody* b = &world->bodies[body];
  b->rigid_body = rigid_body;
  b->live_pose = live_pose ? live_pose : &b->pose;
  b->velocity = velocity;
}
// The index when the entry exists and carries exactly that owner and second id, else -1.
int32_t collworld_body_valid(const CollisionWorld* world, int32_t body, ColliderId owner, int32_t second_id);
// The owner is about to put another object into the record that its body `body` (registered
// with that owner and second id) points into: when the entry is still in the table it keeps its
// shape and place until the next rebuild, as an immovable body, but no longer points into the
// record. Anything else is ignored.
inline void collworld_release_body(CollisionWorld* world, int32_t body, ColliderId owner, int32_t second_id) {
  if (collworld_body_valid(world, body, owner, second_id) >= 0)
    collworld_set_body_user(world, body, nullptr, nullptr, nullptr);
}
// Region index, or -1 when 32 regions exist. Also adds the region's box body when there is room.
int32_t collworld_add_block(CollisionWorld* world, const float min[3], const float max[3], int back_row,
                            int32_t state, int sinking, ColliderId owner);
// Works out the back-row line, sorts both rows by centre x and sets the side codes.
void collworld_finish(CollisionWorld* world);
// 1 when region `index` holds exactly what collworld_add_block would store from these values
// (the same bits). Inline: every rebuild asks it once per building.
inline int collworld_region_matches(const CollisionWorld* world, int32_t index, const float min[3],
                                    const float max[3], int back_row, int32_t state, int sinking, ColliderId owner) {
  if (!world || index < 0 || index >= world->region_count) return 0;
  const BlockRegion* r = &world->regions[index];
  return memcmp(r->min, min, sizeof r->min) == 0 && memcmp(r->max, max, sizeof r->max) == 0 &&
         r->row == (back_row != 0) && r->state == state && r->sinking == sinking && r->owner == owner;
}
// A rebuild whose regions would all match: keeps the regions, their bodies (the first ones),
// the rows and the side codes as collworld_finish left them, and drops every later body.
// Anything added next comes after the regions' bodies, as after a full rebuild.
void collworld_keep_regions(CollisionWorld* world);

// Queries. A body takes part when its mask shares a bit with include and none with exclude.
// Bodies whose bounding sphere strictly overlaps the sphere, in table order, at most max.
int32_t collworld_query_sphere(const CollisionWorld* world, const Vec3* centre, float radius, uint32_t include,
                               uint32_t exclude, int32_t* out, int32_t max);
// Bodies touching the axis-aligned box (touching counts), in table order, at most max.
int32_t collworld_query_box(const CollisionWorld* world, const Vec3* min, const Vec3* max, uint32_t include,
                            uint32_t exclude, int32_t* out, int32_t max_count);
// 1 when the ground or a body was hit within max_distance. With first_hit the search ends at
// the first hit found (the ground first); otherwise the nearest hit wins, a later body at the
// same distance replacing an earlier one.
int collworld_raycast(const CollisionWorld* world, const Vec3* origin, const Vec3* direction, float max_distance,
                      uint32_t include, uint32_t exclude, int first_hit, RayHit* out);
// The nearest region in the direction (dx, dy) from the region containing the point.
int32_t collworld_nearest_block(const CollisionWorld* world, const Vec3* point, float dx, float dy,
                                int32_t* out_current);
// The region whose face (0 left, 1 right, 2 front, 5 roof) lies within 5 units of the point,
// with the point moved onto that face. Where buildings share a place, one that takes blows is
// found before one that no longer does (rubble, or one collapsing).
int32_t collworld_find_block(const CollisionWorld* world, const Vec3* point, int face, Vec3* out_point);
// The region under an entity's probe point, within 5 units of its feet, else -1.
int32_t collworld_block_at(const CollisionWorld* world, const CollisionProbe* entity);
// Pushes a moving monster out of objects and building rows; may zero velocity components.
// Sets every count and flag of `out`; the list entries past the counts are left unset.
void collworld_resolve_around(const CollisionWorld* world, CollisionProbe* probe, ProbeResult* out);
// The row and walk-bounds clamp of the push-out applied to a bare point, with the gap margin
// given directly. 1 when the point moved. Part of the interface: the push-out runs the same
// clamp itself, and nothing else in the game needs it on its own.
int collworld_clamp_to_block(const CollisionWorld* world, Vec3* point, float radius, float margin);
// The point kept on one region's roof: each side not joined to a neighbour limits it to the
// edge inset by margin (free edge) or wall_margin (taller neighbour). -1 for a bad region.
// Part of the interface: the push-out clamps onto the roof itself with the same rule.
int collworld_roof_clamp(const CollisionWorld* world, int32_t region, const Vec3* point, float margin,
                         float wall_margin, Vec3* out_point);
// One row as a wall line with gaps (row 0 front, 1 back): moves p out of the row's buildings.
// 1 when it pushed.
int collworld_row_push(const CollisionWorld* world, Vec3* p, int row, float radius, float margin);

// Contact tests. Normals and depth vectors come back in world terms.
// The body against a box aligned with the body's axes; the normal points from the body to the box.
int coll_box_box(const CollisionBody* body, const Vec3* box_centre, const Vec3* box_half, Vec3* out_normal,
                 Vec3* out_point, Vec3* out_depth);
// The body against a sphere; the normal points from the body towards the sphere.
int coll_body_sphere(const CollisionBody* body, const Vec3* centre, float radius, Vec3* out_normal,
                     Vec3* out_point, Vec3* out_depth);
// A sphere at `rel` (relative to the box centre, in the box's frame) against the box.
int coll_sphere_box(const Vec3* rel, const Vec3* half, float radius, Vec3* out_depth, Vec3* out_normal,
                    Vec3* out_closest);
int coll_body_ray(const CollisionBody* body, const Vec3* origin, const Vec3* direction, float max_distance,
                  float* out_distance, Vec3* out_normal);
// Body a (moving) against body b; the normal points from b towards a. Two boxes never touch.
int coll_body_body(const CollisionBody* a, const CollisionBody* b, Vec3* out_normal, Vec3* out_point,
                   float* out_depth);
