/*
 * Finds places where a monster can hang on a building, keeps it there and plants its hands on the
 * face. A search leaves a checked spot in the attach record, attach_prepare copies it in, and
 * attach_mount starts the hang and its blend; climbing and transfers then ask for permission
 * through the same spot check. While the monster hangs, validation reports when it must let go,
 * and the pose update draws its position and heading toward the mount point. The hands have their
 * own blends, whose weights, points and rotations are handed to the animation slot in the
 * monster's frame.
 */
#include "monster/climbing.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "building/adornments.h"
#include "building/building.h"
#include "building/damage_grid.h"
#include "common/float_minmax.h"
#include "common/float_wrap.h"
#include "common/pow_memo.h"
#include "common/trace.h"
#include "model/instance.h"
#include "monster/attacks.h"
#include "monster/bot_behaviour.h"
#include "monster/monster_slot.h"
#include "world/monster_anim.h"
#include "world/world.h"
#include "common/whole_number.h"

namespace {

constexpr float RAD = 0.017453292f;
constexpr float PROBE_HALF_XY = 4.1f;
constexpr float PROBE_HALF_Z = 4.5f;
// This is twice PROBE_HALF_XY, as OTHER_BAND is twice PROBE_HALF_Z.
constexpr float OTHER_NEAR_SQ = 67.24f;   // 8.2 units, squared
constexpr float OTHER_BAND = 9.0f;
constexpr float HANG_BELOW_TOP = 11.5f;   // the feet hang this far below the top
constexpr float MOUNT_ABOVE_FEET = 7.5f;  // the mount point lies this far above the feet
constexpr float NEIGHBOUR_GAP = 10.0f;    // a spider climb's neighbour stands this far beyond the corner
constexpr float ROW_GAP_MIN = 8.0f;
constexpr float TRANSFER_MIN_SQ = 95.0625f;   // 9.75 units
constexpr float TRANSFER_MAX_SQ = 105.0625f;  // 10.25 units

const Building* building_at(const WorldScene* scene, int b) {
  if (!scene || !scene->buildings || b < 0 || b >= scene->building_count) return nullptr;
  return &scene->buildings[b];
}

bool standing(const DamageGrid* g) { return g->state == BUILDING_STANDING || g->state == BUILDING_LOSING_STOREY; }

// Boxes that merely touch count as overlapping, because only a strict gap on some axis separates
// them.
bool boxes_overlap(const float lo[3], const float hi[3], const float olo[3], const float ohi[3]) {
  for (int a = 0; a < 3; a++)
    if (olo[a] > hi[a] || ohi[a] < lo[a]) return false;
  return true;
}

// A building's parts are its adornments: one that is solid (flag bit 2) and still on the
// building, with its model, blocks a spot its box (turned into the world) reaches into.
bool solid_part_overlaps(const WorldScene* scene, const Building* b, const float lo[3], const float hi[3]) {
  const InstanceTable* t = &scene->render.models;
  for (int i = 0; i < b->adornment_count; i++) {
    const int k = b->adornment_first + i;
    if (k < 0 || k >= scene->adornment_count) break;
    const Adornment* a = &scene->adornments[k];
    if (!(a->flags & ADORNMENT_KEEP_STANDING) || a->knocked_off || a->instance < 0 || a->instance >= t->instance_count)
      continue;
    // The box's centre goes through the whole matrix, its half sizes through the absolute values
    // of the rotation part. This gives an upright box around the turned one: half sizes 3, 1, 2
    // turned a quarter about z become 1, 3, 2.
    const float* m = t->instances[a->instance].world_matrix.m;
    const float c[3] = {(a->box_min.x + a->box_max.x) * 0.5f, (a->box_min.y + a->box_max.y) * 0.5f,
                        (a->box_min.z + a->box_max.z) * 0.5f};
    const float e[3] = {(a->box_max.x - a->box_min.x) * 0.5f, (a->box_max.y - a->box_min.y) * 0.5f,
                        (a->box_max.z - a->box_min.z) * 0.5f};
    float plo[3], phi[3];
    for (int r = 0; r < 3; r++) {
      const float centre = m[r] * c[0] + m[4 + r] * c[1] + m[8 + r] * c[2] + m[12 + r];
      const float half = std::fabs(m[r]) * e[0] + std::fabs(m[4 + r]) * e[1] + std::fabs(m[8 + r]) * e[2];
      plo[r] = centre - half;
      phi[r] = centre + half;
    }
    if (boxes_overlap(lo, hi, plo, phi)) return true;
  }
  return false;
}

bool grid_overlaps(const DamageGrid* g, const float lo[3], const float hi[3]) {
  const float glo[3] = {g->box_min.x, g->box_min.y, g->box_min.z};
  const float ghi[3] = {g->box_max.x, g->box_max.y, g->box_max.z};
  return boxes_overlap(lo, hi, glo, ghi);
}

// A building whose footprint shares a positive area with g's stands where g stands: it is not
// in g's way.
bool stacked(const DamageGrid* g, const DamageGrid* o) {
  const float gmin[2] = {g->box_min.x, g->box_min.y}, gmax[2] = {g->box_max.x, g->box_max.y};
  const float omin[2] = {o->box_min.x, o->box_min.y}, omax[2] = {o->box_max.x, o->box_max.y};
  return footprints_overlap(gmin, gmax, omin, omax);
}

float wrap360(float a) {
  a = float_wrap(a, 360.0f);
  return a < 0.0f ? a + 360.0f : a;
}

// The building of the same row standing exactly 10 units beyond the corner the attach is at
// (column 0 the left, column N the right), -1 none.
int spider_neighbour(const AttachRecord* attach, const WorldScene* scene) {
  const Building* b = building_at(scene, attach->building);
  if (!b) return -1;
  const DamageGrid* g = &b->grid;
  // With no front columns both tests hold at column 0, and the left side wins below.
  const bool left = attach->column == 0, right = attach->column == g->front_columns;
  if (!left && !right) return -1;
  for (int i = 0; i < scene->building_count; i++) {
    if (i == attach->building) continue;
    const DamageGrid* o = &scene->buildings[i].grid;
    if (o->row != g->row) continue;
    const float gap = left ? g->box_min.x - o->box_max.x : o->box_min.x - g->box_max.x;
    if (std::fabs(gap - NEIGHBOUR_GAP) <= 0.001f) return i;
  }
  return -1;
}

// The top and bottom the monster may reach on the face, narrowed by a spider climb's neighbour
// while it hangs at a corner.
void face_limits(const AttachRecord* attach, const WorldScene* scene, float* top, float* bottom) {
  // The building index must be valid here, since the result is used without a test; both callers
  // look the building up first.
  const DamageGrid* g = &building_at(scene, attach->building)->grid;
  *top = g->box_max.z;
  *bottom = g->box_min.z;
  if (!attach->spider || !attach->mounted) return;
  const int n = spider_neighbour(attach, scene);
  if (n < 0) return;
  const DamageGrid* o = &scene->buildings[n].grid;
  *top = float_min(*top, o->box_max.z);
  *bottom = float_max(*bottom, o->box_min.z);
}

void copy3(float* to, const float* from) {
  to[0] = from[0];
  to[1] = from[1];
  to[2] = from[2];
}

float scale_of(const MonsterSlot* s) { return s->scale > 0.0f ? s->scale : 1.0f; }

// Another monster's box: around the bounding sphere of its collision spheres when it has
// any, else its collision cylinder standing on its position.
void other_box(const MonsterSlot* o, const World* w, float box[6]) {
  float spheres[MONSTER_BODY_SPHERES][4];
  const float sc = scale_of(o);
  const int n = monster_collision_spheres(o, w, spheres, MONSTER_BODY_SPHERES);
  if (n > 0) {
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (int i = 0; i < n; i++)
      for (int a = 0; a < 3; a++) {
        lo[a] = float_min(lo[a], spheres[i][a] - spheres[i][3] * sc);
        hi[a] = float_max(hi[a], spheres[i][a] + spheres[i][3] * sc);
      }
    // The bounding sphere is centred on the middle of the spheres' common box, and its radius
    // reaches the far side of the farthest one.
    const float c[3] = {(lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f};
    float r = 0.0f;
    for (int i = 0; i < n; i++) {
      const float dx = spheres[i][0] - c[0], dy = spheres[i][1] - c[1], dz = spheres[i][2] - c[2];
      r = float_max(r, std::sqrt(dx * dx + dy * dy + dz * dz) + spheres[i][3] * sc);
    }
    const float h = o->heading * RAD;
    // A square of half size r turned by the heading needs this much room along the world's axes: r
    // at 0 degrees, about 1.41 r at 45.
    const float rxy = r * (std::fabs(std::sin(h)) + std::fabs(std::cos(h)));
    const float out[6] = {c[0] - rxy, c[1] - rxy, c[2] - r, c[0] + rxy, c[1] + rxy, c[2] + r};
    std::memcpy(box, out, sizeof out);
    return;
  }
  const float radius = o->graph.tuning[MDATA_TUNING_COLLISION_RADIUS];
  const float height = o->graph.tuning[MDATA_TUNING_COLLISION_HEIGHT];
  const float r = (radius > 0.0f ? radius : MONSTER_DEFAULT_RADIUS) * sc;
  const float h = (height > 0.0f ? height : MONSTER_DEFAULT_HEIGHT) * sc;
  // The tuning's height acts as a half height, so the box rises twice that far from the feet.
  const float out[6] = {o->x - r, o->y - r, o->z, o->x + r, o->y + r, o->z + 2.0f * h};
  std::memcpy(box, out, sizeof out);
}

// Lists the asking monster's others in a query that has not listed them yet.
void list_others(const MountQuery* q) {
  // The listing is put off until a spot check gets as far as the other monsters. Clearing the
  // pointer first makes later checks with the same query reuse the list, so one query serves many
  // checks but keeps the positions of its first listing.
  const MonsterSlot* slot = q->unlisted;
  if (!slot) return;
  q->unlisted = nullptr;
  World* world = q->world;
  const int players = world->player_count < WORLD_MAX_PLAYERS ? world->player_count : WORLD_MAX_PLAYERS;
  // The players' slots are indexed by player; the hidden monster's slot follows them.
  const MonsterSlot* all = slot - slot->player_index;
  int count = 0;
  for (int i = 0; i < players && count < CLIMB_MAX_OTHERS; i++) {
    const MonsterSlot* o = &all[i];
    ModelInstance* inst = nullptr;
    if (o == slot || !o->set_up || !o->graph.nodes || !mslot_usable(&world->scene, i, &inst)) continue;
    OtherBody b{};
    // A hanging monster is measured from its mount point, another one from its feet. The box stays
    // unmade until a check finds the monster near enough to need it.
    if (o->attach.mounted) {
      copy3(b.reference, o->attach.mount_point);
    } else {
      b.reference[0] = o->x;
      b.reference[1] = o->y;
      b.reference[2] = o->z;
    }
    b.mounted = o->attach.mounted;
    b.source = o;
    b.world = world;
    q->others[count++] = b;
  }
  q->other_count = count;
}

}  // namespace

void monster_mount_query(const MonsterSlot* slot, World* world, MountQuery* out) {
  // Field by field, the others left to the first check that reaches them: clearing the whole
  // record (four others) first cost more than the rest.
  out->position[0] = slot->x;
  out->position[1] = slot->y;
  out->position[2] = slot->z;
  out->heading = slot->heading;
  out->collision_radius = slot->graph.tuning[MDATA_TUNING_COLLISION_RADIUS];
  out->lateral_offset = slot->graph.tuning[MDATA_TUNING_COLLISION_RIGHT];
  out->forward_offset = slot->graph.tuning[MDATA_TUNING_COLLISION_FACING];
  out->in_water = 0;
  out->mounted = slot->attach.mounted;
  out->reference_x = slot->x;
  out->other_count = 0;
  // Without a world there is nobody to list, and the spot check then skips the other monsters.
  out->unlisted = world ? slot : nullptr;
  out->world = world;
  out->asker = slot;
  // With two or more players, a monster that is not a bot has its sideways reach measured from
  // players_centre_x. A bot, or a lone player, is measured from its own x.
  if (world && world->player_count >= 2 && !slot->bot) out->reference_x = world->step.players_centre_x;
}

// Tests a probe box around the point and returns the code of the first obstacle. The order
// matters: other buildings, the building itself, its solid parts, other monsters, scene obstacles,
// and reach last. A caller that accepts CLIMB_OUT_OF_REACH can therefore rely on the earlier tests
// having passed.
int attach_check_spot(const WorldScene* scene, int building, const float p[3], const MountQuery* query) {
  const float lo[3] = {p[0] - PROBE_HALF_XY, p[1] - PROBE_HALF_XY, p[2] - PROBE_HALF_Z};
  const float hi[3] = {p[0] + PROBE_HALF_XY, p[1] + PROBE_HALF_XY, p[2] + PROBE_HALF_Z};
  const Building* b = building_at(scene, building);
  if (scene && scene->buildings)
    for (int i = 0; i < scene->building_count; i++) {
      const DamageGrid* g = &scene->buildings[i].grid;
      // Rubble, the building asked about and whatever shares its footprint do not stand in the
      // way.
      if (i == building || g->state == BUILDING_RUBBLE || (b && stacked(&b->grid, g))) continue;
      if (grid_overlaps(g, lo, hi)) return CLIMB_OTHER_BUILDING;
    }
  if (!b || b->grid.state == BUILDING_RUBBLE || b->grid.state == BUILDING_FALLING) return CLIMB_BUILDING_GONE;
  if (solid_part_overlaps(scene, b, lo, hi)) return CLIMB_BLOCKED;
  if (query) {
    list_others(query);
    for (int i = 0; i < query->other_count && i < CLIMB_MAX_OTHERS; i++) {
      const OtherBody* o = &query->others[i];
      // A monster that already hangs is blocked only by others that hang too; one still looking
      // for a mount is blocked by those on foot as well.
      if (query->mounted && !o->mounted) continue;
      const float dx = o->reference[0] - p[0], dy = o->reference[1] - p[1];
      // This cheap distance test runs before other_box, which has to read the other monster's
      // collision spheres. The box is then kept in the query for later checks.
      if (!(dx * dx + dy * dy < OTHER_NEAR_SQ && std::fabs(o->reference[2] - p[2]) <= OTHER_BAND)) continue;
      if (o->source && !o->box_made) {
        other_box(o->source, o->world, o->box);
        o->box_made = 1;
      }
      if (boxes_overlap(lo, hi, o->box, o->box + 3)) return CLIMB_OCCUPIED;
    }
  }
  // The scene cannot be null here, because building_at would have given no building and the
  // function would have returned above.
  if (scene->obstacle_bounds)
    for (int i = 0; i < scene->obstacle_count; i++) {
      const float* ob = scene->obstacle_bounds + 6 * i;
      if (boxes_overlap(lo, hi, ob, ob + 3)) return CLIMB_BLOCKED;
    }
  // Without a query the point is its own reference, so only the height limit can put it out of
  // reach.
  const float ref_x = query ? query->reference_x : p[0];
  if (p[2] > CLIMB_MAX_HEIGHT || std::fabs(p[0] - ref_x) > CLIMB_MAX_SIDEWAYS) return CLIMB_OUT_OF_REACH;
  return CLIMB_OK;
}

int attach_can_mount_at(const WorldScene* scene, int building, const float point[3], const MountQuery* query) {
  return attach_check_spot(scene, building, point, query);
}

// The nearest spot a search found (building -1: none) goes through the spot check; a usable
// one is kept.
static int keep_spot(AttachSpot* spot, const WorldScene* scene, int building, const float point[3], int column,
                     int storey, const MountQuery* q) {
  // On a failure the spot keeps its old contents and its valid flag, so a caller has to go by the
  // returned code.
  if (building < 0) return CLIMB_NO_FACE;
  const int code = attach_check_spot(scene, building, point, q);
  if (code != CLIMB_OK) return code;
  spot->building = building;
  copy3(spot->point, point);
  spot->column = column;
  spot->storey = storey;
  spot->valid = 1;
  return CLIMB_OK;
}

// Looks for the nearest standing building with the asked face within reach and stores the spot as
// the candidate. The spot check runs on that winner alone: if it is blocked, the search fails with
// the blocking code and does not try the next nearest. The attach changes only once attach_prepare
// takes the candidate.
int attach_find_mount(AttachRecord* attach, const WorldScene* scene, const MountQuery* q, int t, float extra) {
  if (t != CLIMB_FACE_LEFT && t != CLIMB_FACE_RIGHT && t != CLIMB_FACE_FRONT && t != CLIMB_FACE_TOP)
    return CLIMB_NO_FACE;
  if (!scene || !scene->buildings || !q) return CLIMB_NO_FACE;
  const float h = q->heading * RAD;
  float sh, ch;
  if (q->asker) {
    sincos_cache(&q->asker->heading_trig, h, &sh, &ch);
  } else {
    sh = std::sin(h);
    ch = std::cos(h);
  }
  // The reach tests use the collision centre, which is the position shifted by the tuning's
  // offsets turned with the heading. The choice of the nearest spot further down measures from the
  // position itself.
  const float px = q->position[0] + q->lateral_offset * ch - q->forward_offset * sh;
  const float py = q->position[1] + q->lateral_offset * sh + q->forward_offset * ch;
  const float z = q->position[2];
  const float side_reach = q->mounted ? 5.5f : 1.1f * q->collision_radius;
  const float front_reach = 1.5f * q->collision_radius;
  int best = -1, best_column = 0, best_storey = 0;
  float best_point[3] = {0, 0, 0}, best_d = 0.0f;
  for (int i = 0; i < scene->building_count; i++) {
    const DamageGrid* g = &scene->buildings[i].grid;
    if (!standing(g) || i == attach->building) continue;
    const int n = g->front_columns;
    const bool inside = g->box_min.x <= px && px <= g->box_max.x;
    const float d = g->box_min.y - py;
    const float top = g->box_max.z;
    // This is the column line nearest to the monster, counted from the building's left edge.
    const int k = whole_number(std::floor((px - g->box_min.x) / CLIMB_COLUMN_WIDTH + 0.5f));
    int column = 0;
    float level = 6.0f;
    if (t == CLIMB_FACE_FRONT) {
      if (!(d > 0.0f && d <= front_reach && inside)) continue;
      // Columns 0 and n are the corners, so a front mount is kept to the inner lines. With n = 5,
      // k = 0 gives 1, k = 3 gives 3 and k = 5 gives 4.
      column = k <= 0 ? 1 : (k < n - 1 ? k : n - 1);
      if (column < 0) continue;
    } else if (t == CLIMB_FACE_LEFT) {
      const float gap = g->box_min.x - px;
      // The monster must stand beyond the left edge, no farther forward than the front face, and
      // within the side reach. The right face mirrors this test.
      if (!(gap > 0.0f && py >= g->box_min.y && gap <= side_reach)) continue;
      column = 0;
    } else if (t == CLIMB_FACE_RIGHT) {
      const float gap = px - g->box_max.x;
      if (!(gap > 0.0f && py >= g->box_min.y && gap <= side_reach)) continue;
      column = n;
    } else {
      // Mounting from the top needs the monster at or behind the front edge, within the front
      // reach of it, and with its feet no more than 1 below the roof.
      if (!(inside && d <= 0.0f && -d <= front_reach && top - z <= 1.0f)) continue;
      if (n <= 0 && k > 0) continue;
      column = k <= 0 ? 1 : (k < n - 1 ? k : n - 1);
      if (column < 0) continue;
      level = -8.0f;
    }
    // The face must be tall enough to hang from: with feet at 0 and no extra, a top of 11.5 just
    // passes.
    if (t != CLIMB_FACE_TOP && z + HANG_BELOW_TOP + extra > top) continue;
    // Takes the storey line nearest to a level 6 above the feet, or 8 below them when mounting
    // from the top, and holds it between 0 and the storey count.
    int storey = whole_number(std::floor((level + z - g->box_min.z - CLIMB_GROUND_FLOOR) / CLIMB_STOREY_HEIGHT + 0.5f));
    storey = storey < 0 ? 0 : (storey > g->storey_count ? g->storey_count : storey);
    const float mp[3] = {g->box_min.x + CLIMB_COLUMN_WIDTH * (float)column, g->box_min.y,
                         g->box_min.z + CLIMB_GROUND_FLOOR + CLIMB_STOREY_HEIGHT * (float)storey};
    const float dx = mp[0] - q->position[0], dy = mp[1] - q->position[1], dz = mp[2] - q->position[2];
    const float dd = dx * dx + dy * dy + dz * dz;
    // On equal distances the building earlier in the list stays.
    if (best < 0 || dd < best_d) {
      best = i;
      best_d = dd;
      best_column = column;
      best_storey = storey;
      copy3(best_point, mp);
    }
  }
  const int code = keep_spot(&attach->candidate, scene, best, best_point, best_column, best_storey, q);
  if (code == CLIMB_OK) attach->on_top = t == CLIMB_FACE_TOP;
  return code;
}

namespace {

// A sideways step by one column along the face, round a corner or toward the next building.
int sideways_check(const AttachRecord* a, const WorldScene* scene, const MountQuery* q, int s) {
  const DamageGrid* g = &scene->buildings[a->building].grid;
  const int n = g->front_columns;
  const int e = a->column + s;
  if (e < 0 || e > n) return CLIMB_NO_FACE;
  // These cases arise only when the current column already lies outside 0..n: from n + 1 a step
  // left, or from -1 a step right.
  if ((s < 0 && e == n) || (s > 0 && e == 0)) return CLIMB_NO_FACE;
  const bool to_edge = (s < 0 && e == 0) || (s > 0 && e == n);
  const float* m = a->mount_point;
  // A building's front is its smallest y. A step onto a corner looks for neighbours 1 behind the
  // face, a step along the front or off a corner 1 before it.
  const float probe_y = m[1] + (to_edge ? 1.0f : -1.0f);
  int nb = -1;
  for (int i = 0; i < scene->building_count; i++) {
    const DamageGrid* o = &scene->buildings[i].grid;
    if (i == a->building || !standing(o) || probe_y < o->box_min.y || probe_y > o->box_max.y) continue;
    // Keeps the building closest on the side of the step, judged by the edge that faces the
    // monster.
    if (s < 0 && o->box_min.x < m[0] && (nb < 0 || o->box_max.x > scene->buildings[nb].grid.box_max.x)) nb = i;
    if (s > 0 && o->box_max.x > m[0] && (nb < 0 || o->box_min.x < scene->buildings[nb].grid.box_min.x)) nb = i;
  }
  if (nb >= 0) {
    const DamageGrid* o = &scene->buildings[nb].grid;
    // A neighbour whose top lies more than 4.5 below the mount point is low enough to be passed
    // over.
    if (o->box_max.z >= m[2] - 4.5f) {
      // The room is measured from the building's edge for a step onto a corner, else from the
      // mount point. With the left edge at 100, a neighbour ending at 94 leaves 6 and refuses the
      // step, while one ending at 90 leaves 10 and goes on to the spot check.
      const float edge = !to_edge ? m[0] : (s < 0 ? g->box_min.x : g->box_max.x);
      const float gap = s < 0 ? edge - o->box_max.x : o->box_min.x - edge;
      if (gap < ROW_GAP_MIN) return CLIMB_OTHER_BUILDING;
    }
  }
  // A monster that came from the top has its mount point lowered by the hanging distance before
  // the new spot is tested.
  const float p[3] = {m[0] + CLIMB_COLUMN_WIDTH * (float)s, m[1], a->from_top ? m[2] - HANG_BELOW_TOP : m[2]};
  const int code = attach_check_spot(scene, a->building, p, q);
  if (code != CLIMB_OK) return code;
  // Leaving a corner counts as a corner move just as arriving at one does.
  const bool leaves_edge = (s < 0 && a->column == n) || (s > 0 && a->column == 0);
  return to_edge || leaves_edge ? CLIMB_CORNER : CLIMB_SIDEWAYS;
}

}  // namespace

int attach_climb_check(const AttachRecord* a, const WorldScene* scene, const MountQuery* q, int vertical,
                       int sideways, int spider_climb) {
  const Building* b = a ? building_at(scene, a->building) : nullptr;
  if (!b || !a->mounted) return CLIMB_NOT_ATTACHED;
  // A sideways request wins over a vertical one given at the same time, and its size is reduced to
  // a single column.
  if (sideways != 0) return sideways_check(a, scene, q, sideways < 0 ? -1 : 1);
  if (vertical == 0) return CLIMB_NONE;
  const DamageGrid* g = &b->grid;
  const float* m = a->mount_point;
  if (vertical < 0) {
    // 7.5 below the mount point are the feet (MOUNT_ABOVE_FEET), so the descent ends once they
    // reach the building's base.
    if (g->box_min.z >= m[2] - 7.5f) return CLIMB_BOTTOM;
    const float p[3] = {m[0], m[1], m[2] - 0.75f};
    const int code = attach_check_spot(scene, a->building, p, q);
    // A step down is still allowed out of reach or against another building. The step up below
    // accepts only the first of these, and the mantle neither.
    return code == CLIMB_OK || code == CLIMB_OUT_OF_REACH || code == CLIMB_OTHER_BUILDING ? CLIMB_STEP : code;
  }
  float top = g->box_max.z;
  if (spider_climb && a->spider) {
    const int n = spider_neighbour(a, scene);
    if (n >= 0) top = float_min(top, scene->buildings[n].grid.box_max.z);
  }
  // Example with a top at 30: a mount point up to 26 can step up, and a higher one is tested for
  // the mantle onto the roof instead.
  if (top >= m[2] + 4.0f) {
    const float p[3] = {m[0], m[1], m[2] + 0.75f};
    const int code = attach_check_spot(scene, a->building, p, q);
    return code == CLIMB_OK || code == CLIMB_OUT_OF_REACH ? CLIMB_STEP : code;
  }
  // The roof spot lies 2.5 behind the face and 7.5 above the top, the height a mount point has
  // over standing feet.
  const float roof[3] = {m[0], m[1] + 2.5f, top + 7.5f};
  const int code = attach_check_spot(scene, a->building, roof, q);
  return code == CLIMB_OK ? CLIMB_MANTLE : code;
}

// Finds a building of the same row to swing over to, at the same height and storey, and stores it
// as the transfer. The attach itself does not change until attach_take_transfer.
int attach_find_transfer(AttachRecord* a, const WorldScene* scene, const MountQuery* q, int to_the_right) {
  const Building* b = a ? building_at(scene, a->building) : nullptr;
  if (!b || !a->mounted) return CLIMB_NO_FACE;
  const DamageGrid* g = &b->grid;
  const float* m = a->mount_point;
  const int n = g->front_columns;
  int best = -1, best_column = 0;
  float best_point[3] = {0, 0, 0}, best_d = 0.0f;
  for (int i = 0; i < scene->building_count; i++) {
    const DamageGrid* o = &scene->buildings[i].grid;
    if (i == a->building || !standing(o) || o->row != g->row || o->box_max.z < m[2] + 4.0f) continue;
    int column;
    // Going right, a corner leads to the facing corner (column 0) and an inner column to the
    // neighbour's column 1; going left mirrors this. A monster on the corner away from the
    // neighbour cannot transfer.
    if (o->box_min.x > m[0]) {
      if (!to_the_right || a->column == 0) continue;
      column = a->column != n ? 1 : 0;
    } else {
      if (to_the_right || o->box_max.x >= m[0] || a->column == n) continue;
      column = a->column == 0 ? o->front_columns : o->front_columns - 1;
    }
    const float p[3] = {o->box_min.x + CLIMB_COLUMN_WIDTH * (float)column, o->box_min.y, m[2]};
    const float dx = p[0] - m[0], dy = p[1] - m[1];
    const float dd = dx * dx + dy * dy;
    // The two mount points must lie about 10 units apart, their y included. From a right corner at
    // x 50 to a left corner at 60 with level fronts, the square is 100 and passes; at 61 it is 121
    // and fails.
    if (dd < TRANSFER_MIN_SQ || dd > TRANSFER_MAX_SQ) continue;
    if (best < 0 || dd < best_d) {
      best = i;
      best_d = dd;
      best_column = column;
      copy3(best_point, p);
    }
  }
  return keep_spot(&a->transfer, scene, best, best_point, best_column, a->storey, q);
}

// Runs between the search and attach_mount. It takes over the candidate but leaves the monster
// unmounted, so that the pose update lines it up with the face first. Without a candidate it drops
// the building, and attach_mount then does nothing.
void attach_prepare(AttachRecord* a) {
  if (a->candidate.valid) {
    a->building = a->candidate.building;
    copy3(a->mount_point, a->candidate.point);
    a->column = a->candidate.column;
    a->storey = a->candidate.storey;
  } else {
    a->building = -1;
    a->on_top = 0;
  }
  a->mounted = 0;
}

void attach_mount(AttachRecord* a, const float position[3], float heading, float blend_time) {
  if (a->building < 0) return;
  a->mounted = 1;
  a->candidate.valid = 0;
  // The move data's blend time, held as a move's blends are: one that a step cannot count down
  // would hold the monster at the start of its mount for good.
  blend_time = mdata_blend_time(blend_time);
  if (blend_time <= 0.001f) return;
  a->blend_total = a->blend_left = blend_time;
  copy3(a->blend_start, position);
  a->blend_target[0] = a->mount_point[0];
  a->blend_target[1] = a->mount_point[1];
  // The blend's target keeps the present height, so mounting pulls the monster sideways onto the
  // face without lifting it.
  a->blend_target[2] = position[2];
  a->blend_start_heading = heading;
}

// Index 0 is a real building, so -1 stands for none. The mount point and column keep their old
// values and mean nothing until the next attach.
void attach_clear(AttachRecord* a) {
  a->building = -1;
  a->mounted = 0;
  a->blend_left = 0.0f;
}

void attach_take_transfer(AttachRecord* a) {
  if (!a->transfer.valid) return;
  a->building = a->transfer.building;
  copy3(a->mount_point, a->transfer.point);
  a->column = a->transfer.column;
  a->storey = a->transfer.storey;
}

// The column is not checked here: the caller must have had the step allowed by attach_climb_check.
// The flag lets the pose update pin the monster to the new column under node flags that would
// otherwise leave it free.
void attach_shift_column(AttachRecord* a, int step) {
  a->column += step;
  a->mount_point[0] += CLIMB_COLUMN_WIDTH * (float)step;
  a->column_shifted = 1;
}

void attach_update_spider_flag(AttachRecord* a, const char* node_name) {
  a->column_shifted = 0;
  a->spider = node_name && (std::strcmp(node_name, "Spider_Climb_Down") == 0 ||
                            std::strcmp(node_name, "Spider_Climb_Up") == 0 || std::strcmp(node_name, "Spider_Idle") == 0);
}

// Returns -1 when nothing needs doing, else the action with which the monster must leave the face.
// Besides checking, it refreshes the storey from the monster's height, and drops the attach
// outright if the mode is no longer 5.
int attach_validate(AttachRecord* a, const WorldScene* scene, const MountQuery* q, int mode) {
  if (a->mounted && mode != 5) {
    attach_clear(a);
    return -1;
  }
  const Building* b = building_at(scene, a->building);
  if (!a->mounted || !b) return -1;
  const DamageGrid* g = &b->grid;
  const int top_storey = g->storey_count - 1 > 0 ? g->storey_count - 1 : 0;
  int storey = whole_number((q->position[2] + 3.0f) / 3.0f);
  a->storey = storey < 0 ? 0 : (storey > top_storey ? top_storey : storey);
  int code = attach_check_spot(scene, a->building, a->mount_point, q);
  if (a->spider) {
    // At a corner shared with a neighbour the monster hangs on both buildings, so the lower one
    // limits the storey and the fall of either ends the climb.
    const int n = spider_neighbour(a, scene);
    if (n >= 0) {
      const DamageGrid* o = &scene->buildings[n].grid;
      if (a->storey > o->storey_count - 1) a->storey = o->storey_count - 1;
      if (o->state >= BUILDING_FALLING) code = CLIMB_BUILDING_GONE;
    }
  }
  // Being out of reach does not loosen a hanging monster, but water does, even at a spot that is
  // otherwise good.
  if (q->in_water || (code != CLIMB_OK && code != CLIMB_OUT_OF_REACH))
    return code == CLIMB_BUILDING_GONE ? CLIMB_ACTION_BUILDING_FELL : CLIMB_ACTION_LET_GO;
  return -1;
}

void attach_pose_update(AttachRecord* a, const WorldScene* scene, uint32_t flags, const float root_delta[3], float dt,
                        float pos[3], float* heading) {
  const Building* b = building_at(scene, a->building);
  if (!b) return;
  const DamageGrid* g = &b->grid;
  const int n = g->front_columns;
  // Each heading looks at the building: 270 degrees faces right from the left corner, 90 faces
  // left from the right corner, and 0 faces the front. A monster on the roof that has not mounted
  // yet is turned the other way.
  float yaw = a->column == 0 ? 270.0f : (a->column >= n ? 90.0f : 0.0f);
  if (a->on_top && !a->mounted) yaw += 180.0f;
  yaw = wrap360(yaw);
  float top, bottom;
  face_limits(a, scene, &top, &bottom);

  // The blend's start moves along with the clip's root motion, so the animation still shows while
  // the monster is pulled over.
  if (a->blend_left > 0.0f) {
    for (int i = 0; i < 3; i++) a->blend_start[i] += root_delta[i];
    a->blend_left -= dt;
    const float w = a->blend_left > 0.0f && a->blend_total > 0.0f ? a->blend_left / a->blend_total : 0.0f;
    // The start's share shrinks to zero: with 0.2 left of 0.5, w is 0.4. The heading blends the
    // short way round: from 350 to 0 the wrapped difference is -10, not 350.
    for (int i = 0; i < 3; i++) pos[i] = a->blend_target[i] + (a->blend_start[i] - a->blend_target[i]) * w;
    *heading = yaw + (wrap360(a->blend_start_heading - yaw + 540.0f) - 180.0f) * w;
  }
  // The mount point's height follows the feet, so climbing motion carries it up and down. It is
  // read before the clamps below and never drops under 7.5.
  if (a->mounted) a->mount_point[2] = float_max(pos[2] + MOUNT_ABOVE_FEET, MOUNT_ABOVE_FEET);
  // With both bits set, the position and heading stay as the blend left them.
  if ((flags & 0x400) && (flags & 0x40000)) return;
  const float hang_top = top - HANG_BELOW_TOP;
  bool pin = false;
  if (a->on_top) {
    *heading = yaw;
    if (a->from_top) {
      pos[0] = a->mount_point[0];
      pos[1] = a->mount_point[1];
      pos[2] = g->box_max.z;
    }
  } else if (a->mounted && (flags & 0x40000)) {
    // With bit 0x100000 the feet are set exactly to the hanging height; with 0x20000 alone they
    // are merely kept from rising above it.
    if ((flags & 0x120000) == 0 || a->column_shifted) return;
    pos[0] = a->mount_point[0];
    pos[1] = a->mount_point[1];
    pos[2] = (flags & 0x100000) ? hang_top : float_min(pos[2], hang_top);
  } else if (a->mounted && (flags & 0x400)) {
    if (!a->column_shifted) return;
    *heading = yaw;
    pin = true;
  } else {
    *heading = yaw;
    if (!a->mounted) {
      // Before mounting, an inner column fixes only x and a corner only y, which leaves the
      // approach to the face free.
      if (a->column > 0 && a->column < n)
        pos[0] = a->mount_point[0];
      else
        pos[1] = a->mount_point[1];
      return;
    }
    pin = true;
  }
  if (!pin) return;
  pos[0] = a->mount_point[0];
  pos[1] = a->mount_point[1];
  // The bottom is applied last and wins on a face shorter than the hang: with a top of 10 and a
  // bottom of 0, the hanging height is -1.5 and the feet stay at 0.
  pos[2] = float_max(float_min(pos[2], hang_top), bottom);
}

// The weight eases along a smooth curve that starts and ends flat. From 0 to 1 with a quarter of
// the blend left, u is 0.75 and the weight about 0.84.
float hand_weight(const HandRecord* h) {
  if (h->blend_left > 0.0f && h->blend_total > 0.0f) {
    const float u = 1.0f - h->blend_left / h->blend_total;
    const float s = 3.0f * u * u - 2.0f * u * u * u;
    return h->start_weight + (h->target_weight - h->start_weight) * s;
  }
  return h->target_weight;
}

int hand_attach(HandRecord* h, float time, const float point[3], const Quat* orientation) {
  // The move data's blend time, held as a move's blends are; no number asks for none.
  time = mdata_blend_time(time);
  // Without a positive time, a hand that already grips or is reaching refuses and returns 0. A
  // positive time starts the grip anew in either case.
  if (time <= 0.0f) {
    if (h->attaching || h->planted) return 0;
    time = CLIMB_HAND_BLEND;
  }
  // The present weight must be read before the fields change, since hand_weight works from them.
  // Starting there keeps a grip begun in the middle of a release from jumping.
  const float w = hand_weight(h);
  h->attaching = 1;
  h->start_weight = w;
  h->target_weight = 1.0f;
  h->blend_total = h->blend_left = w == 1.0f ? 0.0f : time;
  copy3(h->target_point, point);
  h->target_orientation = *orientation;
  return 1;
}

void hand_detach(HandRecord* h, float time) {
  const float w = hand_weight(h);
  h->start_weight = w;
  h->target_weight = 0.0f;
  h->attaching = 0;
  // A released hand grips nothing: left planted, it would refuse the next grip.
  h->planted = 0;
  // The move data's blend time, held as a move's blends are.
  h->blend_total = h->blend_left = w == 0.0f ? 0.0f : mdata_blend_time(time);
}

// Moves the given point onto the part of the building the hand can hold. At a corner x and y are
// replaced and only the height is taken from the caller; on the front x also counts. Without a
// building the point stays as it was.
void hand_point_on_face(const AttachRecord* a, const WorldScene* scene, int hand, float r, float p[3]) {
  const Building* b = a ? building_at(scene, a->building) : nullptr;
  if (!b) return;
  const DamageGrid* g = &b->grid;
  const float* m = a->mount_point;
  // At the right corner hand 1 goes round to the side wall, r outside it and 2.5 behind the front,
  // while hand 0 holds the corner itself. The left corner swaps the hands.
  if (a->column == g->front_columns) {
    p[0] = hand == 1 ? m[0] + r : m[0];
    p[1] = hand == 1 ? m[1] + 2.5f : m[1];
  } else if (a->column == 0) {
    p[0] = hand == 1 ? m[0] : m[0] - r;
    p[1] = hand == 1 ? m[1] : m[1] + 2.5f;
  } else {
    p[1] = m[1] - r;
    // The hand stays 2r inside both edges; if the face is too narrow for that, the left limit
    // wins.
    p[0] = float_max(g->box_min.x + 2.0f * r, float_min(p[0], g->box_max.x - 2.0f * r));
  }
  float top, bottom;
  face_limits(a, scene, &top, &bottom);
  p[2] = float_max(bottom + 1.5f, float_min(p[2], top - 1.5f));
}

// The easings' powers of the step share, kept for the last share seen: every fixed step passes
// the same share, and pow is the dearest part of a hand's or a pose's easing.
static thread_local PowMemo g_hand_ease, g_foot_ease;

void hand_update(HandRecord* h, int hand_number, const AttachRecord* a, const WorldScene* scene, float reach,
                 const float clip_point[3], float dt, float step_share) {
  bool follow = false;
  if (h->blend_left > 0.0f) {
    h->blend_left -= dt;
    if (h->blend_left <= 0.0f) {
      h->blend_left = 0.0f;
      // Once the blend toward a grip ends, the hand is planted: it stops following the clip and
      // holds its last target point.
      if (h->target_weight == 1.0f) {
        h->attaching = 0;
        h->planted = 1;
      }
    } else {
      follow = true;
    }
  } else if (h->target_weight == 1.0f) {
    follow = true;
  }
  if (follow && h->attaching) {
    copy3(h->target_point, clip_point);
    hand_point_on_face(a, scene, hand_number, reach, h->target_point);
  }
  // A planted hand is fitted to the face again, because the mount point or the reachable top and
  // bottom may have moved since it gripped.
  if (h->planted) hand_point_on_face(a, scene, hand_number, reach, h->target_point);
  if (h->active) {
    // t is the part of the distance that remains. A share of 1 leaves 0.3 of it, and two shares of
    // 0.5 leave about 0.55 each, which multiplies to the same 0.3.
    const float t = pow_memo(&g_hand_ease, 0.3f, step_share);
    for (int i = 0; i < 3; i++) h->current_point[i] = h->target_point[i] + (h->current_point[i] - h->target_point[i]) * t;
    quat_slerp_ik(&h->target_orientation, &h->current_orientation, t, &h->current_orientation);
  }
  const float w = hand_weight(h);
  // A hand that has just gained weight starts right at its target, so it does not ease in from the
  // place of an earlier grip.
  if (w > 0.0f && !h->active) {
    copy3(h->current_point, h->target_point);
    h->current_orientation = h->target_orientation;
    h->active = 1;
  } else if (w <= 0.0f) {
    h->active = 0;
  }
}

void monster_climb_reset(MonsterSlot* slot) {
  std::memset(&slot->attach, 0, sizeof slot->attach);
  slot->attach.building = -1;
  slot->attach.candidate.building = -1;
  slot->attach.transfer.building = -1;
  std::memset(slot->hands, 0, sizeof slot->hands);
  // The cleared quaternions would be all zero, which is no rotation; w = 1 makes them the
  // identity.
  for (HandRecord& h : slot->hands) h.current_orientation.w = h.target_orientation.w = 1.0f;
}

void monster_mount_building(MonsterSlot* slot, World* world, float blend_time) {
  MountQuery q;
  monster_mount_query(slot, world, &q);
  attach_mount(&slot->attach, q.position, q.heading, blend_time);
  // A computer monster's planner takes the building it mounted, and the side, as its target.
  const Building* b = world ? building_at(&world->scene, slot->attach.building) : nullptr;
  if (slot->planner_driven && b)
    movectl_set_target_side(&slot->moves, slot->attach.building, slot->attach.column, b->grid.front_columns);
}

void monster_attach_hand(MonsterSlot* slot, World* world, const float args[4]) {
  // A mirrored monster swaps its hands, and the mask keeps the index to the two records.
  const int hand = (whole_number(args[0]) ^ slot->mirrored) & 1;
  if (slot->attach.building < 0 || !world) return;
  Mat4 m;
  if (mslot_grab_point_matrix(&world->scene, slot->player_index, hand, &m) != 0) return;
  float p[3] = {m.m[12], m.m[13], m.m[14]};
  Mat3 r;
  for (int c = 0; c < 3; c++)
    for (int k = 0; k < 3; k++) r.m[3 * c + k] = m.m[4 * c + k];
  Quat q;
  quat_from_mat3(&r, &q);
  hand_point_on_face(&slot->attach, &world->scene, hand, slot->hand_reach, p);
  // The mirror request flips only when the grip was accepted, so a refused repeat does not flip it
  // back.
  if (hand_attach(&slot->hands[hand], args[1], p, &q) == 1 && args[2] != 0.0f)
    slot->mirror_request = !slot->mirror_request;
}

void monster_detach_hand(MonsterSlot* slot, const float args[4]) {
  hand_detach(&slot->hands[(whole_number(args[0]) ^ slot->mirrored) & 1], args[1]);
}

int monster_attach_validate(MonsterSlot* slot, World* world) {
  // Not hanging on a face, the validation has nothing to check or clear.
  if (!slot->attach.mounted) return -1;
  MountQuery q;
  monster_mount_query(slot, world, &q);
  q.in_water = monster_water_index(slot, world) >= 0;
  return attach_validate(&slot->attach, &world->scene, &q, slot->mode);
}

void monster_attach_pose(MonsterSlot* slot, World* world, uint32_t node_flags, const float root_delta[3], float dt,
                         float step_share) {
  if (slot->mode != 5 || slot->attach.building < 0) return;
  float out[3] = {slot->x, slot->y, slot->z};
  float heading = slot->heading;
  attach_pose_update(&slot->attach, &world->scene, node_flags, root_delta, dt, out, &heading);
  // A share of 1 covers 0.4 of the way to the computed pose, leaving the monster trailing it
  // slightly instead of snapping to it.
  const float k = 1.0f - pow_memo(&g_foot_ease, 0.6f, step_share);
  slot->x += (out[0] - slot->x) * k;
  slot->y += (out[1] - slot->y) * k;
  slot->z += (out[2] - slot->z) * k;
  // The turn takes the short way: from 350 to 10 the wrapped difference is +20.
  slot->heading += (wrap360(heading - slot->heading + 540.0f) - 180.0f) * k;
}

// Works out how far the body must rise for its planted hands to reach their holds, and returns the
// larger need of the two hands, or 0.
float monster_hand_lift(MonsterSlot* slot, World* world) {
  float lift = 0.0f;
  for (int h = 0; h < 2; h++) {
    const HandRecord* hand = &slot->hands[h];
    Vec3 p;
    float q = 0.0f;
    if (!hand->planted || mslot_grab_point(&world->scene, slot->player_index, h, &p, &q) != 0) continue;
    const float* t = hand->target_point;
    const float e = t[2] - p.z;
    if (e < 0.0f) continue;
    const float dx = t[0] - p.x, dy = t[1] - p.y;
    const float d = dx * dx + dy * dy + e * e;
    // Solves for the rise v that brings the grab point within q of the hold. With the hold 1.0
    // straight above and q = 0.8, u is 0.64 and v is 0.2.
    const float u = e * e - (d - q * q);
    // No rise is needed when the hold is already within q, and none can help when it is too far
    // sideways, which makes u negative.
    if (q * q > d || u < 0.0f) continue;
    float v = e - std::sqrt(u);
    // A need above 0.4 is dropped altogether, not cut down to 0.4.
    v = v <= 0.4f ? v : 0.0f;
    if (v < 0.0f) v = 0.0f;
    if (h == 0 || v > lift) lift = v;
  }
  return lift;
}

namespace {

// A hand that holds nothing, blends nothing and is off: its update leaves it as it is.
bool hand_at_rest(const HandRecord* h) {
  return !(h->blend_left > 0.0f) && h->target_weight == 0.0f && !h->attaching && !h->planted && !h->active;
}

}  // namespace

void monster_hands_step(MonsterSlot* slot, World* world, float dt, float step_share) {
  ModelInstance* inst = nullptr;
  MonsterAnimSlot* row = mslot_usable(&world->scene, slot->player_index, &inst);
  const bool traced = trace_on(TRACE_HANDS);
  // Resting hands skip the whole update, but their weights are still cleared so that the animation
  // does not keep an old grip.
  if (!traced && hand_at_rest(&slot->hands[0]) && hand_at_rest(&slot->hands[1])) {
    if (row) row->hand_ik_weights[0] = row->hand_ik_weights[1] = 0.0f;
    return;
  }
  float c, s;
  sincos_cache(&slot->heading_trig, slot->heading * RAD, &s, &c);
  for (int n = 0; n < 2; n++) {
    HandRecord* hand = &slot->hands[n];
    // With no building left to hold, a hand lets go over 0.1. The detach sets the target weight to
    // 0, so this does not restart the release on the next step.
    if (slot->attach.building < 0 && hand->target_weight > 0.0f) hand_detach(hand, 0.1f);
    // The clip's grab point, made only when hand_update follows it (or the trace shows it).
    float target[3];
    Mat4 m;
    const float left = hand->blend_left - dt;
    // Foretells whether hand_update will read the clip point, by counting the blend down the same
    // way. The two conditions must be changed together, or a reaching hand would get its own old
    // target instead of the clip's point.
    const bool follows = hand->attaching && (hand->blend_left > 0.0f ? !(left <= 0.0f) : hand->target_weight == 1.0f);
    if ((follows || traced) && mslot_grab_point_matrix(&world->scene, slot->player_index, n, &m) == 0) {
      target[0] = m.m[12];
      target[1] = m.m[13];
      target[2] = m.m[14];
    } else {
      copy3(target, hand->target_point);
    }
    // The hand's state advances even without a usable animation slot; only the output below is
    // skipped then.
    hand_update(hand, n, &slot->attach, &world->scene, slot->hand_reach, target, dt, step_share);
    const float w = hand_weight(hand);
    if (traced && (w > 0.0f || hand->target_weight > 0.0f))
      std::printf("  hand %d: w %.2f%s%s, clip's at %.2f %.2f %.2f, held at %.2f %.2f %.2f\n", n, w,
                  hand->attaching ? " attaching" : "", hand->planted ? " planted" : "", target[0], target[1],
                  target[2], hand->current_point[0], hand->current_point[1], hand->current_point[2]);
    if (!row) continue;
    row->hand_ik_weights[n] = hand->active ? w : 0.0f;
    if (!hand->active) continue;
    // The held point and the hand's orientation in the monster's own frame.
    const float dx = hand->current_point[0] - slot->x, dy = hand->current_point[1] - slot->y;
    // The offset is turned back by the heading. At 90 degrees a point 1 to the world's -x comes
    // out as y = 1, straight ahead of the monster.
    row->hand_targets[n] = Vec3{c * dx + s * dy, -s * dx + c * dy, hand->current_point[2] - slot->z};
    Mat3 r;
    mat3_from_quat(&hand->current_orientation, &r);
    // The same turn is applied to the rotation's three columns; their z parts do not change under
    // a turn about the upright axis.
    for (int col = 0; col < 3; col++) {
      const float x = r.m[3 * col], y = r.m[3 * col + 1];
      r.m[3 * col] = c * x + s * y;
      r.m[3 * col + 1] = -s * x + c * y;
    }
    row->hand_end_rotations[n] = r;
  }
}
