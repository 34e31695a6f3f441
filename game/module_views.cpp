/*
 * Copies the state of the monsters and buildings into view arrays held by the Game, each with its
 * count. The monster pass also moves the monsters' collision bodies to the spheres it has just
 * computed, so those bodies must be registered earlier in the step. The views' sphere pointers
 * lead into Game storage that the next pass overwrites.
 */
#include "game/module_views.h"

#include <cmath>

#include "building/building.h"
#include "game/game.h"
#include "monster/attacks.h"
#include "monster/move_graph.h"
#include "world/monster_anim.h"
#include "world/world.h"
#include "world/world_players.h"

namespace {

constexpr float DEG_PER_RAD = 57.29578f;
constexpr float DEFAULT_RADIUS = 3.0f;
constexpr float DEFAULT_HALF_HEIGHT = 4.25f;
constexpr float SPINE_RAISE = 6.0f;

// The name is not copied: it stays with the move graph, and is null without nodes or for a node
// out of range.
const char* move_name(const MonsterSlot* s) {
  const MoveGraph* g = &s->graph;
  const int n = s->player.node;
  return g->nodes && n >= 0 && n < g->node_count ? g->nodes[n].name : nullptr;
}

// The monster's collision spheres registered earlier in the step take this step's spheres.
void refresh_sphere_bodies(World* w, int player, const float (*spheres)[4], int n, float scale) {
  // Sphere k belongs to body first + k, so both must keep the same order.
  CollisionWorld* cw = &w->collision;
  const int first = w->step.monster_sphere_first[player];
  for (int k = 0; k < n && k < w->step.monster_sphere_count[player]; k++) {
    if (first + k < 0 || first + k >= cw->body_count) break;
    CollisionBody* b = &cw->bodies[first + k];
    // A sphere of 1.5 at scale 2 gets r 3, and max_corner.x takes the square, 9; the two must
    // change together.
    const float r = spheres[k][3] * scale;
    b->pose.position = vec3(spheres[k][0], spheres[k][1], spheres[k][2]);
    b->volume.radius = r;
    b->volume.half_extents = vec3(r, r, r);
    b->volume.max_corner.x = r * r;
    collworld_body_moved(cw, first + k);
  }
}

}  // namespace

int game_fill_monster_views(Game* g) {
  World* w = &g->world;
  int n = 0;
  for (int i = 0; i < world_player_count(w) && i < MODULE_MAX_MONSTER_VIEWS; i++) {
    MonsterSlot* s = &g->slots[i];
    // The first slot that is not ready ends the list, so view i is always slot i. With slot 0
    // missing and slot 1 ready the count is 0.
    if (!s->set_up || !world_monster_in_world(w, i)) break;
    float (*spheres)[4] = g->view_spheres[i];
    const int count = monster_body_spheres(s, w, spheres);
    const float scale = s->scale > 0.0f ? s->scale : 1.0f;
    if (count > 0) refresh_sphere_bodies(w, i, spheres, count, scale);
    ModuleMonsterView* v = &g->monster_views[i];
    *v = ModuleMonsterView{};
    v->position = vec3(s->x, s->y, s->z);
    v->heading = s->heading / DEG_PER_RAD;
    // The move name goes to the views only: the monster's animation row keeps no move name
    // and nothing would read one there.
    v->move_name = move_name(s);
    v->mode = s->mode;
    v->spheres = spheres;
    v->sphere_count = count;
    const float tr = s->graph.tuning[MDATA_TUNING_COLLISION_RADIUS];
    const float th = s->graph.tuning[MDATA_TUNING_COLLISION_HEIGHT];
    // A tuning of zero or less falls back to the default, which gives a box 6 wide and 8.5 tall
    // standing on the slot's z.
    const float r = tr > 0.0f ? tr : DEFAULT_RADIUS, h = th > 0.0f ? th : DEFAULT_HALF_HEIGHT;
    v->box_min = vec3(s->x - r, s->y - r, s->z);
    v->box_max = vec3(s->x + r, s->y + r, s->z + 2.0f * h);
    Mat4 spine;
    // Only x and y come from the node; the height is the slot's z plus 6 either way.
    if (mslot_node_matrix(&w->scene, i, "Bip01 Spine1", &spine) == 0)
      v->spine_point = vec3(spine.m[12], spine.m[13], s->z + SPINE_RAISE);
    else
      v->spine_point = vec3(s->x, s->y, s->z + SPINE_RAISE);
    n = i + 1;
  }
  g->monster_view_count = n;
  return n;
}

int game_fill_building_views(Game* g) {
  const WorldScene* scene = &g->world.scene;
  int n = 0;
  for (; n < scene->building_count && n < MODULE_MAX_BUILDING_VIEWS && scene->buildings; n++) {
    const DamageGrid* grid = &scene->buildings[n].grid;
    ModuleBuildingView* v = &g->building_views[n];
    // Unlike a monster's view this one is not reset first, so a field not set here keeps its old
    // value.
    v->box_min = grid->box_min;
    v->box_max = grid->box_max;
    v->front_columns = grid->front_columns;
    v->side_columns = grid->side_columns;
    v->storeys = grid->storey_count;
    v->rubble = grid->state == BUILDING_RUBBLE;
    // An ordered comparison, so it relies on the numbering of the building states.
    v->falling = grid->state >= BUILDING_CRACKING;
  }
  g->building_view_count = n;
  return n;
}
