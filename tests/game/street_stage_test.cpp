// The street objects in the running game on the sample block: block set-up turns the placed
// objects into street objects (parts after their parents) and hands them the buildings; the
// world step touches, steps and draws them and carries out their events; impacts, shot impacts,
// attack spheres and leaving the block reach them.
#include "game/event_dispatch.h"
#include "game/street_setup.h"
#include "game/street_step.h"
#include "game/unit_dispatch.h"
#include "game/world_objects.h"
#include "game/world_step.h"
#include "military/unit_events.h"
#include "military/units.h"
#include "model/instance.h"
#include "monster/attacks.h"
#include "monster/climbing.h"
#include "monster/footsteps.h"
#include "monster/monster_step.h"
#include "render/fx/effect_manager.h"
#include "street/street_objects.h"
#include "street/street_objects_internal.h"
#include "tests/forge/forge_effects.h"
#include "tests/forge/forge_street.h"
#include "tests/monster/sample_block.h"
#include "world/flow_director.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

struct StreetStage : SampleBlockGame {
  Game* g = &g_game.play;
  World* w = &g_game.play.world;
  StreetObjectManager* street() { return w->street_objects; }
  StreetObject* object(int i) { return streetobj_get(street(), i); }
  StreetEvent* push(int kind, int object = -1) {
    StreetEvent* e = streetobj_push_event(street(), kind);
    e->object = object;
    return e;
  }
  // A smoke effect started on the sign with that key.
  void smoke_on_sign(int key) {
    StreetEvent* e = push(STREET_EVENT_EFFECT, FORGE_SAMPLE_SIGN);
    e->id = key;
    e->flag = 1;
    e->name = "smoke_puff";
  }
};

TEST_F(StreetStage, BlockSetUpMakesTheSampleStreetObjectsWithTheirPartsAndBuildings) {
  ASSERT_NE(street(), nullptr);
  ASSERT_EQ(streetobj_count(street()), FORGE_SAMPLE_STREET_OBJECTS);
  struct Row {
    int index;
    const char* name;
    int kind;
    int building;
  } rows[] = {
      {FORGE_SAMPLE_CRATE, "SampleCrate", STREETOBJ_PLAIN, -1},
      {FORGE_SAMPLE_SIGN, "SampleSign", STREETOBJ_SIGN, 2},
      {FORGE_SAMPLE_ROOF_ITEM, "SampleRoofItem", STREETOBJ_ROOF_ITEM, 0},
      {FORGE_SAMPLE_FOUNTAIN, "SampleFountain", STREETOBJ_FOUNTAIN, -1},
      {FORGE_SAMPLE_WATER_TOWER, "SampleWaterTower", STREETOBJ_WATER_TOWER, 2},
      {FORGE_SAMPLE_WATER_TANK, "SampleWaterTowerTank", STREETOBJ_ATTACHMENT, -1},
      {FORGE_SAMPLE_BILLBOARD, "SampleBillboard", STREETOBJ_BILLBOARD, 3},
      {FORGE_SAMPLE_PIECE_1, "SampleBillboardPiece", STREETOBJ_TWO_PART_PIECE, -1},
      {FORGE_SAMPLE_PIECE_2, "SampleBillboardPiece", STREETOBJ_TWO_PART_PIECE, -1},
      {FORGE_SAMPLE_CRANE, "SampleCrane", STREETOBJ_CRANE, -1},
      {FORGE_SAMPLE_CARGO, "SampleCraneCargo", STREETOBJ_ATTACHMENT, -1},
      {FORGE_SAMPLE_FORKLIFT, "SampleForklift", STREETOBJ_FORKLIFT, -1},
  };
  const StreetStepState* st = &g->street_step;
  for (const Row& r : rows) {
    const StreetObject* o = object(r.index);
    EXPECT_STREQ(o->name, r.name) << r.index;
    EXPECT_EQ(o->kind, r.kind) << r.name;
    EXPECT_EQ(o->building, r.building) << r.name;
    // Each object knows its placed-object row and the row its object.
    const int row = st->street_to_row[r.index];
    ASSERT_GE(row, 0) << r.name;
    EXPECT_EQ(st->row_to_street[row], r.index) << r.name;
    EXPECT_EQ(w->scene.placed_objects[row].template_set.offset, o->own_set.offset) << r.name;
  }
  EXPECT_EQ(object(FORGE_SAMPLE_BILLBOARD)->part_count, 2);
  EXPECT_EQ(object(FORGE_SAMPLE_WATER_TOWER)->parts[0], FORGE_SAMPLE_WATER_TANK);
  EXPECT_EQ(object(FORGE_SAMPLE_CRANE)->parts[0], FORGE_SAMPLE_CARGO);
  EXPECT_EQ(object(FORGE_SAMPLE_CRANE)->attach_point_count, 2);
  EXPECT_NEAR(object(FORGE_SAMPLE_CRANE)->attach_points[0][0], -8.0f, 1e-4f);
  EXPECT_EQ(st->row_to_street[0], FORGE_SAMPLE_CRATE);
  EXPECT_EQ(st->row_to_street[w->scene.placed_object_count], -1);
  // The objects' ambient effects started: the fountain's four and the billboard's birds.
  EXPECT_EQ(street()->effect_id, 5);
}

TEST_F(SampleBlockGame, TheStreetObjectsTraceTheirCountAtSetUp) {
  TearDown();
  setenv("GORVATH_TRACE", "1", 1);
  trace_reread();
  testing::internal::CaptureStdout();
  load(1, 0);
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("street objects: 12\n"), std::string::npos) << out;
}

TEST_F(StreetStage, TheStepRegistersDrawsAndMovesTheObjects) {
  for (int k = 0; k < 30; k++) world_step(g, 1.0f / 30.0f, 0.75f);
  int bodies = 0;
  for (int b = 0; b < w->collision.body_count; b++) bodies += collider_kind(w->collision.bodies[b].owner) == COLLIDER_STREET;
  EXPECT_EQ(bodies, FORGE_SAMPLE_STREET_OBJECTS);
  // The forklift has set off on its route: its model follows its drawing matrix.
  const StreetObject* fork = object(FORGE_SAMPLE_FORKLIFT);
  EXPECT_EQ(fork->moved, 1);
  EXPECT_FLOAT_EQ(fork->matrix.m[12], 50.0f);
  EXPECT_GT(fork->matrix.m[13], -30.0f);
  Mat4 drawn;
  streetobj_render_matrix(street(), FORGE_SAMPLE_FORKLIFT, &drawn);
  const PlacedObject* row = &w->scene.placed_objects[g->street_step.street_to_row[FORGE_SAMPLE_FORKLIFT]];
  const ModelInstance* inst = &w->scene.render.models.instances[row->main_instance];
  EXPECT_NEAR(inst->world_matrix.m[13], drawn.m[13], 1e-4f);
  // A removed object's model is hidden.
  streetobj_remove(street(), FORGE_SAMPLE_CRATE);
  world_step(g, 1.0f / 30.0f, 0.75f);
  const PlacedObject* crate = &w->scene.placed_objects[g->street_step.street_to_row[FORGE_SAMPLE_CRATE]];
  EXPECT_EQ(w->scene.render.models.instances[crate->main_instance].hidden, 1);
}

TEST_F(StreetStage, AnObjectMadeDuringPlayShowsItsModelAndHidesItWhenRemoved) {
  const InstanceTable* models = &w->scene.render.models;
  const int rows = w->scene.placed_object_count;
  // The water tower, knocked, lets its slip object go after its 2 s delay.
  ASSERT_EQ(streetobj_take_impact(street(), FORGE_SAMPLE_WATER_TOWER), 1);
  for (int k = 0; k < 70 && streetobj_count(street()) == FORGE_SAMPLE_STREET_OBJECTS; k++)
    world_step_street_objects(g, 1.0f / 30.0f);
  ASSERT_EQ(streetobj_count(street()), FORGE_SAMPLE_STREET_OBJECTS + 1);
  const int slip = FORGE_SAMPLE_STREET_OBJECTS;
  EXPECT_STREQ(object(slip)->name, "SampleWaterTowerSlip");
  const int row = g->street_step.street_to_row[slip];
  ASSERT_EQ(row, rows);
  EXPECT_EQ(w->scene.placed_object_count, rows + 1);
  EXPECT_EQ(g->street_step.row_to_street[row], slip);
  const PlacedObject* placed = &w->scene.placed_objects[row];
  EXPECT_EQ(placed->template_set.offset, object(slip)->own_set.offset);
  EXPECT_EQ(placed->building, -1);
  EXPECT_EQ(placed->parent_row, -1);
  ASSERT_GE(placed->main_instance, 0);
  const ModelInstance* inst = &models->instances[placed->main_instance];
  EXPECT_EQ(inst->hidden, 0);
  EXPECT_FLOAT_EQ(inst->world_matrix.m[12], FORGE_CITY_WATER_TOWER_AT[0]);
  EXPECT_FLOAT_EQ(inst->world_matrix.m[13], -2.0f);
  EXPECT_FLOAT_EQ(inst->world_matrix.m[14], 0.0f);
  // Placed once: later steps add nothing.
  world_step_street_objects(g, 1.0f / 30.0f);
  EXPECT_EQ(w->scene.placed_object_count, rows + 1);
  // Its model goes with it.
  streetobj_remove(street(), slip);
  world_step_street_objects(g, 0.0f);
  EXPECT_EQ(models->instances[placed->main_instance].hidden, 1);
  // The fountain's invisible geyser gets its row as an anchor, without a model and unmissed.
  const int missing = w->scene.not_found_count;
  const Vec3 along = vec3(0.0f, 1.0f, 0.0f);
  streetobj_break_fountain(street(), FORGE_SAMPLE_FOUNTAIN, &along);
  world_step_street_objects(g, 0.0f);
  const int geyser = slip + 1;
  ASSERT_EQ(streetobj_count(street()), geyser + 1);
  EXPECT_STREQ(object(geyser)->name, "SampleFountainGeyser");
  ASSERT_EQ(g->street_step.street_to_row[geyser], rows + 1);
  EXPECT_EQ(w->scene.placed_objects[rows + 1].main_instance, -1);
  EXPECT_EQ(w->scene.not_found_count, missing);
}

// The water tower's slip object flagged as an obstacle: made, thrown and removed by play, it
// stays off the obstacle list that block set-up measured, while the street object keeps the flag
// in its own collision mask; the climbing check reads only the measured boxes.
TEST_F(SampleBlockGame, AnObstacleMadeDuringPlayStaysOffTheMeasuredObstacleList) {
  TearDown();
  ForgeSampleCityExtras extras;
  extras.obstacle_slip = 1;
  load(1, 0, false, extras);
  Game* g = &g_game.play;
  World* w = &g->world;
  const WorldScene* scene = &w->scene;
  const int obstacles = scene->obstacle_count;
  ASSERT_EQ(obstacles, 2) << "the tower and the sign";
  const std::vector<float> boxes(scene->obstacle_bounds, scene->obstacle_bounds + 6 * obstacles);
  StreetObjectManager* street = w->street_objects;
  ASSERT_EQ(streetobj_take_impact(street, FORGE_SAMPLE_WATER_TOWER), 1);
  for (int k = 0; k < 70 && streetobj_count(street) == FORGE_SAMPLE_STREET_OBJECTS; k++)
    world_step(g, 1.0f / 30.0f, 0.75f);
  const int slip = FORGE_SAMPLE_STREET_OBJECTS;
  ASSERT_EQ(streetobj_count(street), slip + 1);
  EXPECT_NE(streetobj_get(street, slip)->flags & IsObstacle, 0u);
  const int row = g->street_step.street_to_row[slip];
  ASSERT_GE(row, 0);
  const int model = scene->placed_objects[row].main_instance;
  ASSERT_GE(model, 0);
  // Thrown: the steps move its model.
  const Vec3 throw_velocity = vec3(4.0f, -3.0f, 6.0f);
  streetobj_release(street, slip, 0, 0, &throw_velocity);
  const float x0 = scene->render.models.instances[model].world_matrix.m[12];
  for (int k = 0; k < 10; k++) world_step(g, 1.0f / 30.0f, 0.75f);
  EXPECT_NE(scene->render.models.instances[model].world_matrix.m[12], x0);
  const float* at = &scene->render.models.instances[model].world_matrix.m[12];
  const float spot[3] = {at[0], at[1], at[2] + 2.0f};
  const int code = attach_check_spot(scene, front_building(), spot, nullptr);
  // Removed: hidden, and the list is as block set-up left it.
  streetobj_remove(street, slip);
  world_step(g, 1.0f / 30.0f, 0.75f);
  EXPECT_EQ(scene->render.models.instances[model].hidden, 1);
  ASSERT_EQ(scene->obstacle_count, obstacles);
  for (int i = 0; i < obstacles; i++) EXPECT_NE(scene->obstacles[i], model);
  EXPECT_EQ(std::vector<float>(scene->obstacle_bounds, scene->obstacle_bounds + 6 * obstacles), boxes);
  EXPECT_EQ(attach_check_spot(scene, front_building(), spot, nullptr), code);
}

TEST_F(StreetStage, StreetEventsTurnTheMonsterAndSendEffectsToItsNumberedNodes) {
  ForgeSampleEffects fx;
  ASSERT_NE(fx.manager, nullptr);
  w->effect_manager = fx.manager;
  MonsterSlot* s = &g->slots[0];
  // Numbered nodes: "Bip01 Tail" 1 and 2 exist, 3 does not.
  StreetEvent* e = push(STREET_EVENT_MONSTER_EFFECT);
  e->monster = 0;
  e->name = "smoke_puff";
  e->node_name = "Bip01 Tail";
  e->flag = 1;
  // Without the flag the node itself.
  e = push(STREET_EVENT_MONSTER_EFFECT);
  e->monster = 7;
  e->name = "smoke_puff";
  e->node_name = "Bip01 Head";
  world_step_street_objects(g, 0.0f);
  ASSERT_EQ(g->street_step.effect_count, 3);
  EXPECT_STREQ(g->street_step.effects[0].monster_node, "Bip01 Tail1");
  EXPECT_STREQ(g->street_step.effects[1].monster_node, "Bip01 Tail2");
  EXPECT_STREQ(g->street_step.effects[2].monster_node, "Bip01 Head") << "monster 7 acts on player 0";
  // A monster index out of range turns, places and pushes player 0.
  e = push(STREET_EVENT_MONSTER_HEADING);
  e->monster = 7;
  e->value = 3.14159265f / 2;
  e = push(STREET_EVENT_MONSTER_PLACE);
  e->monster = 9;
  e->position[0] = 3, e->position[1] = -7, e->position[2] = 1;
  e = push(STREET_EVENT_MONSTER_VELOCITY);
  e->monster = -1 + 100;
  e->velocity[0] = 4, e->velocity[2] = 5;
  world_step_street_objects(g, 0.0f);
  EXPECT_NEAR(s->heading, 90.0f, 1e-3f);
  EXPECT_FLOAT_EQ(s->x, 3.0f);
  EXPECT_FLOAT_EQ(s->y, -7.0f);
  EXPECT_FLOAT_EQ(s->velocity[0], 4.0f);
  EXPECT_FLOAT_EQ(s->velocity[2], 5.0f);
  // A forced move by name: the node becomes the monster's requested node.
  const char* move = s->graph.nodes[s->graph.node_count - 1].name;
  e = push(STREET_EVENT_MONSTER_MOVE);
  e->monster = 5;
  e->name = move;
  world_step_street_objects(g, 0.0f);
  ASSERT_GT(s->holds[HOLD_REQUESTED_NODE], 0);
  EXPECT_STREQ(s->graph.nodes[s->holds[HOLD_REQUESTED_NODE] - 1].name, move);
  // Turned or placed, the monster lets go of both feet: also of a foot still planted after the
  // pull toward it has forgotten which foot that was.
  for (const int kind : {STREET_EVENT_MONSTER_HEADING, STREET_EVENT_MONSTER_PLACE}) {
    s->feet.feet[1].flags |= FOOT_PLANTED;
    s->feet.feet[1].target_weight = 1.0f;
    s->feet.planted = -1;
    push(kind)->monster = 0;
    world_step_street_objects(g, 0.0f);
    EXPECT_EQ(s->feet.feet[1].flags & FOOT_PLANTED, 0u) << kind;
    EXPECT_FLOAT_EQ(s->feet.feet[1].target_weight, 0.0f) << kind;
  }
  w->effect_manager = nullptr;
}

TEST_F(StreetStage, AStopStopsTheFirstEffectOfItsKeyAndEndedEffectsAreForgotten) {
  ForgeSampleEffects fx;
  ASSERT_NE(fx.manager, nullptr);
  w->effect_manager = fx.manager;
  for (int k = 0; k < 2; k++) smoke_on_sign(77);
  world_step_street_objects(g, 0.0f);
  ASSERT_EQ(g->street_step.effect_count, 2);
  const int32_t second = g->street_step.effects[1].handle;
  EXPECT_EQ(g->street_step.effects[0].object, FORGE_SAMPLE_SIGN);
  push(STREET_EVENT_STOP_EFFECT)->id = 77;
  world_step_street_objects(g, 0.0f);
  ASSERT_EQ(g->street_step.effect_count, 1);
  EXPECT_EQ(g->street_step.effects[0].handle, second);
  // An ended effect leaves the list even while its object stands, so the list never fills with
  // effects that are gone.
  fx_kill(fx.manager, second);
  world_step_street_objects(g, 0.0f);
  EXPECT_EQ(g->street_step.effect_count, 0);
  w->effect_manager = nullptr;
}

TEST_F(StreetStage, ImpactsAndShotsReachTheStreetObjects) {
  // An impact by collider id breaks the crate.
  world_impact_on_object(g, collider_id(COLLIDER_STREET, FORGE_SAMPLE_CRATE), 0, vec3(0, 0, 0), 5.0f);
  EXPECT_EQ(object(FORGE_SAMPLE_CRATE)->alive, 0);
  // A shot breaks the fountain off along its direction; a shot at another kind does nothing.
  UnitEvent shot{};
  shot.kind = UNIT_EVENT_OBJECT_HIT;
  shot.id = (int32_t)collider_id(COLLIDER_STREET, FORGE_SAMPLE_FOUNTAIN);
  shot.direction = vec3(0, 1, 0);
  ASSERT_TRUE(g->world.units);
  *unit_event_push(&g->world.units->events, shot.kind) = shot;
  game_units_drain(g, 0.0f);
  EXPECT_EQ(object(FORGE_SAMPLE_FOUNTAIN)->rigid, 1);
  EXPECT_FLOAT_EQ(object(FORGE_SAMPLE_FOUNTAIN)->body.velocity.y, 10.0f);
  shot.id = (int32_t)collider_id(COLLIDER_VEHICLE, FORGE_SAMPLE_SIGN);
  *unit_event_push(&g->world.units->events, shot.kind) = shot;
  game_units_drain(g, 0.0f);
  EXPECT_EQ(object(FORGE_SAMPLE_SIGN)->state_bits, 0);
  // A contact event of a flying object is an impact on what it met.
  StreetEvent* e = push(STREET_EVENT_CONTACT, FORGE_SAMPLE_FOUNTAIN);
  e->id = (int32_t)collider_id(COLLIDER_STREET, FORGE_SAMPLE_SIGN);
  world_step_street_objects(g, 0.0f);
  EXPECT_NE(object(FORGE_SAMPLE_SIGN)->state_bits & STREETOBJ_DONE, 0);
}

TEST_F(StreetStage, AnAttackSphereHitsAStreetObjectOncePerAttack) {
  MonsterSlot* s = &g->slots[0];
  s->attack_active = 1;  // the punch's sphere on the left forearm
  s->attacks[0].serial = 1;
  s->attacks[0].strength = 5.0f;
  monsters_apply_attacks(g->slots, 1, w, 1);
  ASSERT_EQ(s->debug_sphere_added, 1);
  const DebugSphere fist = w->scene.render.debug_spheres[s->debug_sphere_first];
  // The crate stands at the fist: one punch breaks it, and only once per attack.
  StreetObject* crate = object(FORGE_SAMPLE_CRATE);
  crate->matrix.m[12] = fist.x;
  crate->matrix.m[13] = fist.y;
  crate->matrix.m[14] = fist.z;
  monsters_apply_attacks(g->slots, 1, w, 0);
  EXPECT_EQ(crate->alive, 0);
  EXPECT_FLOAT_EQ(street()->blow_damage, 5.0f);
  const std::vector<int> awards = [&] {
    std::vector<int> got;
    StreetEvent out[64];
    for (int n; (n = streetobj_pop_events(street(), out, 64)) > 0;)
      for (int k = 0; k < n; k++)
        if (out[k].kind == STREET_EVENT_AWARD) got.push_back(out[k].monster);
    return got;
  }();
  EXPECT_EQ(awards, std::vector<int>{0});
}

TEST_F(StreetStage, LeavingTheBlockFreesTheStreetObjects) {
  ForgeSampleEffects fx;
  w->effect_manager = fx.manager;
  smoke_on_sign(3);
  world_step_street_objects(g, 0.0f);
  EXPECT_EQ(g->street_step.effect_count, 1);
  g->slots[0].holds[HOLD_STREET] = 4;
  FlowEvent leave{};
  leave.kind = FLOW_EV_BLOCK;
  leave.name = "Harbor";
  leave.b = 1;
  world_handle_flow_event(g, &leave);
  EXPECT_EQ(street(), nullptr);
  EXPECT_EQ(g->street_step.effect_count, 0);
  EXPECT_EQ(g->street_step.row_to_street[0], -1);
  EXPECT_EQ(g->street_step.street_to_row[0], -1);
  EXPECT_EQ(g->slots[0].holds[HOLD_STREET], -1);
  world_step_street_objects(g, 0.1f);  // no module: nothing
  w->effect_manager = nullptr;
}

}  // namespace
