// Climbing without a model: the can-attach codes of a spot, finding a mount on each face,
// the steps up, down and along the face, the jump across to the next building of the row, the
// per-step validation, the pose on the face and the hands' grip.
#include "building/adornments.h"
#include "building/building.h"
#include "building/damage_grid.h"
#include "monster/attacks.h"
#include "monster/climbing.h"
#include "model/instance.h"
#include "monster/monster_slot.h"
#include "world/world.h"
#include "world/world_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// A block of buildings standing side by side; building 0 spans x 0..20 (four front columns),
// y 10..30, z 0..37.5 (ten storeys).
struct Block {
  std::vector<Building> buildings;
  std::vector<float> obstacles;
  WorldScene scene{};

  int add(float x0, float x1, float top, int columns, int storeys, int row = 0, int state = BUILDING_STANDING) {
    Building b{};
    b.grid.box_min = Vec3{x0, 10.0f, 0.0f};
    b.grid.box_max = Vec3{x1, 30.0f, top};
    b.grid.front_columns = columns;
    b.grid.storey_count = storeys;
    b.grid.row = row;
    b.grid.state = state;
    buildings.push_back(b);
    sync();
    return (int)buildings.size() - 1;
  }
  void obstacle(const float box[6]) {
    obstacles.insert(obstacles.end(), box, box + 6);
    sync();
  }
  void sync() {
    scene.buildings = buildings.data();
    scene.building_count = (int)buildings.size();
    scene.obstacle_bounds = obstacles.empty() ? nullptr : obstacles.data();
    scene.obstacle_count = (int)obstacles.size() / 6;
  }
  DamageGrid* grid(int i) { return &buildings[(size_t)i].grid; }
};

MountQuery query_at(float x, float y, float z, float radius = 4.0f) {
  MountQuery q{};
  q.position[0] = x;
  q.position[1] = y;
  q.position[2] = z;
  q.collision_radius = radius;
  q.reference_x = x;
  return q;
}

AttachRecord blank_attach() {
  AttachRecord a{};
  a.building = a.candidate.building = a.transfer.building = -1;
  return a;
}

// Hanging on building 0 at a column, the mount point on the front at that column's boundary.
AttachRecord hanging(const Block& b, int building, int column, float mount_z) {
  AttachRecord a = blank_attach();
  const DamageGrid* g = &b.buildings[(size_t)building].grid;
  a.building = building;
  a.mounted = 1;
  a.column = column;
  a.mount_point[0] = g->box_min.x + 5.0f * (float)column;
  a.mount_point[1] = g->box_min.y;
  a.mount_point[2] = mount_z;
  return a;
}

TEST(ClimbSpot, CodesOfOneSpot) {
  struct Case {
    const char* what;
    float p[3];
    int building;
    int code;
  } cases[] = {
      {"free spot on the front", {5, 10, 20}, 0, CLIMB_OK},
      {"next building within the probe", {20, 10, 20}, 0, CLIMB_OTHER_BUILDING},
      {"building index out of range", {100, 10, 20}, 7, CLIMB_BUILDING_GONE},
      {"no building", {100, 10, 20}, -1, CLIMB_BUILDING_GONE},
      {"rubble", {45, 10, 20}, 2, CLIMB_BUILDING_GONE},
      {"obstacle on the wall", {5, 10, 30}, 0, CLIMB_BLOCKED},
      {"above 70", {5, 10, 70.5f}, 0, CLIMB_OUT_OF_REACH},
      {"30.5 sideways from the reference", {-25.5f, 10, 20}, 3, CLIMB_OUT_OF_REACH},
  };
  Block b;
  b.add(0, 20, 37.5f, 4, 10);
  b.add(24, 40, 37.5f, 3, 10);
  b.add(44, 60, 37.5f, 3, 10, 0, BUILDING_RUBBLE);
  b.add(-40, -20, 37.5f, 4, 10);
  b.grid(3)->box_max.z = 90.0f;
  const float obstacle[6] = {3, 8, 29, 6, 12, 31};
  b.obstacle(obstacle);
  MountQuery q = query_at(5, 0, 0);
  q.reference_x = 5;
  for (const Case& c : cases) EXPECT_EQ(attach_check_spot(&b.scene, c.building, c.p, &q), c.code) << c.what;
  // A fallen building refuses as rubble does.
  b.grid(0)->state = BUILDING_FALLING;
  const float p[3] = {5, 10, 20};
  EXPECT_EQ(attach_check_spot(&b.scene, 0, p, &q), CLIMB_BUILDING_GONE);
  EXPECT_EQ(attach_can_mount_at(&b.scene, 0, p, &q), CLIMB_BUILDING_GONE);
}

// A building stacked on the one asked about (their footprints share an area) is not in its way;
// a neighbour that only touches it at an edge still is.
TEST(ClimbSpot, StackedBuildingIsNotInTheWayButATouchingOneIs) {
  Block b;
  b.add(0, 20, 37.5f, 4, 10);
  b.add(0, 10, 12.0f, 2, 2);    // stacked on building 0
  b.add(20, 30, 37.5f, 2, 10);  // touching building 0's right edge
  const MountQuery q = query_at(5, 0, 0);
  const float inside[3] = {5, 10, 10}, at_edge[3] = {18, 10, 20};
  EXPECT_EQ(attach_check_spot(&b.scene, 0, inside, &q), CLIMB_OK);
  EXPECT_EQ(attach_check_spot(&b.scene, 1, inside, &q), CLIMB_OK);
  EXPECT_EQ(attach_check_spot(&b.scene, 0, at_edge, &q), CLIMB_OTHER_BUILDING);
}

// A building's parts are its adornments: one that is solid (flag bit 2) and still on the
// building blocks a spot its box, turned into the world by its model's matrix, reaches into.
TEST(ClimbSpot, SolidPartsOfTheBuildingBlockTheSpot) {
  struct Case {
    const char* what;
    int flags, knocked_off, instance;
    float z;  // the part's model placed at (10, 10, z), twice its size
    int code;
  } cases[] = {
      {"solid part on the wall", ADORNMENT_KEEP_STANDING, 0, 0, 25.0f, CLIMB_BLOCKED},
      {"solid part above the probe", ADORNMENT_KEEP_STANDING, 0, 0, 27.0f, CLIMB_OK},
      {"part that is not solid", 0x2, 0, 0, 25.0f, CLIMB_OK},
      {"solid part knocked off", ADORNMENT_KEEP_STANDING, 1, 0, 25.0f, CLIMB_OK},
      {"solid part without its model", ADORNMENT_KEEP_STANDING, 0, -1, 25.0f, CLIMB_OK},
  };
  Block b;
  b.add(0, 20, 37.5f, 4, 10);
  std::vector<ModelInstance> models(1);
  b.scene.render.models.instances = models.data();
  b.scene.render.models.instance_count = 1;
  Adornment part{};
  part.box_min = Vec3{-1.0f, -1.0f, -1.0f};
  part.box_max = Vec3{1.0f, 1.0f, 1.0f};
  b.scene.adornments = &part;
  b.scene.adornment_count = 1;
  b.buildings[0].adornment_count = 1;
  const float p[3] = {10, 10, 20};  // the probe box reaches up to 24.5
  MountQuery q = query_at(10, 0, 0);
  for (const Case& c : cases) {
    mat4_identity(&models[0].world_matrix);
    for (int i = 0; i < 3; i++) models[0].world_matrix.m[5 * i] = 2.0f;
    models[0].world_matrix.m[12] = 10.0f;
    models[0].world_matrix.m[13] = 10.0f;
    models[0].world_matrix.m[14] = c.z;
    part.flags = c.flags;
    part.knocked_off = c.knocked_off;
    part.instance = c.instance;
    EXPECT_EQ(attach_check_spot(&b.scene, 0, p, &q), c.code) << c.what;
  }
  b.scene.render.models.instances = nullptr;
  b.scene.render.models.instance_count = 0;
  b.scene.adornments = nullptr;
  b.scene.adornment_count = 0;
}

TEST(ClimbSpot, AnotherMonsterAtTheSpot) {
  struct Case {
    const char* what;
    float reference[3];
    int other_mounted, asker_mounted;
    int code;
  } cases[] = {
      {"8 away, 8 lower", {13, 10, 12}, 0, 0, CLIMB_OCCUPIED},
      {"8.3 away", {13.3f, 10, 12}, 0, 0, CLIMB_OK},
      {"9.5 lower, box still reaching in", {13, 10, 10.5f}, 0, 0, CLIMB_OK},
      {"a hanging monster sees only hanging ones", {13, 10, 12}, 0, 1, CLIMB_OK},
      {"two hanging monsters", {13, 10, 12}, 1, 1, CLIMB_OCCUPIED},
  };
  Block b;
  b.add(0, 20, 37.5f, 4, 10);
  const float p[3] = {5, 10, 20};
  for (const Case& c : cases) {
    MountQuery q = query_at(5, 0, 0);
    q.mounted = c.asker_mounted;
    OtherBody& o = q.others[q.other_count++];
    std::memcpy(o.reference, c.reference, sizeof o.reference);
    const float box[6] = {8, 8, 10, 12, 12, 30};
    std::memcpy(o.box, box, sizeof box);
    o.mounted = c.other_mounted;
    EXPECT_EQ(attach_check_spot(&b.scene, 0, p, &q), c.code) << c.what;
  }
  // A box that does not reach the probe never refuses.
  MountQuery q = query_at(5, 0, 0);
  OtherBody& o = q.others[q.other_count++];
  const float far[6] = {9.2f, 8, 10, 12, 12, 30};
  std::memcpy(o.box, far, sizeof far);
  o.reference[0] = 12;
  o.reference[1] = 10;
  o.reference[2] = 20;
  EXPECT_EQ(attach_check_spot(&b.scene, 0, p, &q), CLIMB_OK);
}

TEST(ClimbMount, FacesDistancesAndHeights) {
  struct Case {
    const char* what;
    float position[3];
    int face;
    float extra;
    int code;
    int column, storey;
    float point[3];
    int on_top;
  } cases[] = {
      {"left side 4.1 away", {-4.1f, 12, 0}, CLIMB_FACE_LEFT, 0, CLIMB_OK, 0, 0, {0, 10, 6}, 0},
      {"left side 4.5 away", {-4.5f, 12, 0}, CLIMB_FACE_LEFT, 0, CLIMB_NO_FACE, 0, 0, {0, 0, 0}, 0},
      {"left side in front of the front", {-4.1f, 9, 0}, CLIMB_FACE_LEFT, 0, CLIMB_NO_FACE, 0, 0, {0, 0, 0}, 0},
      {"right side", {24, 20, 0}, CLIMB_FACE_RIGHT, 0, CLIMB_OK, 4, 0, {20, 10, 6}, 0},
      {"front near the left corner is column 1", {1, 8, 0}, CLIMB_FACE_FRONT, 0, CLIMB_OK, 1, 0, {5, 10, 6}, 0},
      {"front column rounds to the nearest boundary", {12.6f, 8, 0}, CLIMB_FACE_FRONT, 0, CLIMB_OK, 3, 0, {15, 10, 6}, 0},
      {"front at the right corner stops at N-1", {19.9f, 8, 0}, CLIMB_FACE_FRONT, 0, CLIMB_OK, 3, 0, {15, 10, 6}, 0},
      {"front beyond the reach", {5, 3.9f, 0}, CLIMB_FACE_FRONT, 0, CLIMB_NO_FACE, 0, 0, {0, 0, 0}, 0},
      {"front from half way up", {5, 8, 12}, CLIMB_FACE_FRONT, 0, CLIMB_OK, 1, 4, {5, 10, 18}, 0},
      {"front too near the top", {5, 8, 26.1f}, CLIMB_FACE_FRONT, 0, CLIMB_NO_FACE, 0, 0, {0, 0, 0}, 0},
      {"extra height counts", {5, 8, 20}, CLIMB_FACE_FRONT, 6.5f, CLIMB_NO_FACE, 0, 0, {0, 0, 0}, 0},
      {"roof from just behind the front", {10, 12, 37.5f}, CLIMB_FACE_TOP, 0, CLIMB_OK, 2, 8, {10, 10, 30}, 1},
      {"roof from below its top", {10, 12, 36}, CLIMB_FACE_TOP, 0, CLIMB_NO_FACE, 0, 0, {0, 0, 0}, 0},
      {"face type 3 does not exist", {1, 8, 0}, 3, 0, CLIMB_NO_FACE, 0, 0, {0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    Block b;
    b.add(0, 20, 37.5f, 4, 10);
    MountQuery q = query_at(c.position[0], c.position[1], c.position[2]);
    AttachRecord a = blank_attach();
    EXPECT_EQ(attach_find_mount(&a, &b.scene, &q, c.face, c.extra), c.code) << c.what;
    if (c.code != CLIMB_OK) {
      EXPECT_EQ(a.candidate.valid, 0) << c.what;
      continue;
    }
    EXPECT_EQ(a.candidate.valid, 1) << c.what;
    EXPECT_EQ(a.candidate.building, 0) << c.what;
    EXPECT_EQ(a.candidate.column, c.column) << c.what;
    EXPECT_EQ(a.candidate.storey, c.storey) << c.what;
    for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(a.candidate.point[i], c.point[i]) << c.what << " axis " << i;
    EXPECT_EQ(a.on_top, c.on_top) << c.what;
  }
}

TEST(ClimbMount, NearestBuildingTheProbeOffsetsAndTheSpotCheck) {
  Block b;
  b.add(0, 20, 37.5f, 4, 10);
  b.add(28, 48, 37.5f, 4, 10);
  // Between the two, facing +y: 4 from the first's right side and from the second's left side.
  MountQuery q = query_at(24, 20, 0);
  AttachRecord a = blank_attach();
  ASSERT_EQ(attach_find_mount(&a, &b.scene, &q, CLIMB_FACE_RIGHT, 0), CLIMB_OK);
  EXPECT_EQ(a.candidate.building, 0);
  ASSERT_EQ(attach_find_mount(&a, &b.scene, &q, CLIMB_FACE_LEFT, 0), CLIMB_OK);
  EXPECT_EQ(a.candidate.building, 1);
  // The lateral collision offset moves the probe: 2 to the right of a monster facing +y.
  q = query_at(-6, 20, 0);
  q.lateral_offset = 2.0f;
  EXPECT_EQ(attach_find_mount(&a, &b.scene, &q, CLIMB_FACE_LEFT, 0), CLIMB_OK);
  // The building the monster hangs on is not offered again.
  a = blank_attach();
  a.building = 1;
  q = query_at(24, 20, 0);
  EXPECT_EQ(attach_find_mount(&a, &b.scene, &q, CLIMB_FACE_LEFT, 0), CLIMB_NO_FACE);
  // A found spot that is taken gives the spot's code and keeps no candidate.
  const float obstacle[6] = {26, 8, 0, 30, 12, 12};
  b.obstacle(obstacle);
  a = blank_attach();
  EXPECT_EQ(attach_find_mount(&a, &b.scene, &q, CLIMB_FACE_LEFT, 0), CLIMB_BLOCKED);
  EXPECT_EQ(a.candidate.valid, 0);
}

// The move data's collision offsets move the probe of the mount search: one that is no number,
// infinite or far beyond any city finds no face, its column a whole number on the way (no
// undefined conversion under the sanitizers).
TEST(ClimbMount, HostileCollisionOffsetsFindNoFace) {
  Block b;
  b.add(0, 20, 37.5f, 4, 10);
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float values[] = {nan, inf, -inf, 1e30f, -1e30f};
  for (int tuning : {MDATA_TUNING_COLLISION_RIGHT, MDATA_TUNING_COLLISION_FACING})
    for (float v : values)
      for (int face : {CLIMB_FACE_LEFT, CLIMB_FACE_RIGHT, CLIMB_FACE_FRONT, CLIMB_FACE_TOP}) {
        SCOPED_TRACE(testing::Message() << "tuning " << tuning << " value " << v << " face " << face);
        std::unique_ptr<MonsterSlot> s(new MonsterSlot{});
        s->x = 10.0f;
        s->y = 6.0f;
        s->graph.tuning[MDATA_TUNING_COLLISION_RADIUS] = 4.0f;
        s->graph.tuning[tuning] = v;
        MountQuery q;
        monster_mount_query(s.get(), nullptr, &q);
        AttachRecord a = blank_attach();
        EXPECT_NE(attach_find_mount(&a, &b.scene, &q, face, 0), CLIMB_OK);
        EXPECT_EQ(a.candidate.valid, 0);
      }
}

// Two left faces within reach: the mount goes to the nearer mount point, wherever the
// building stands in the list.
TEST(ClimbMount, TheNearerOfTwoCandidates) {
  for (int far_first : {1, 0}) {
    Block b;
    const float far_y = 10, near_y = 40;
    b.add(2, 20, 37.5f, 4, 10);
    b.add(3, 20, 37.5f, 4, 10);
    b.grid(far_first ? 0 : 1)->box_min.y = far_y;
    b.grid(far_first ? 1 : 0)->box_min.y = near_y;
    b.grid(0)->box_max.y = b.grid(0)->box_min.y + 20;
    b.grid(1)->box_max.y = b.grid(1)->box_min.y + 20;
    MountQuery q = query_at(0, 45, 0);
    AttachRecord a = blank_attach();
    ASSERT_EQ(attach_find_mount(&a, &b.scene, &q, CLIMB_FACE_LEFT, 0), CLIMB_OK) << far_first;
    EXPECT_EQ(a.candidate.building, far_first ? 1 : 0) << far_first;
    EXPECT_FLOAT_EQ(a.candidate.point[1], near_y) << far_first;
  }
}

TEST(ClimbCheck, StepsUpDownAndAlongTheFace) {
  struct Case {
    const char* what;
    int column;
    float mount_z;
    int vertical, sideways;
    int code;
  } cases[] = {
      {"no step", 2, 20, 0, 0, CLIMB_NONE},
      {"up the face", 2, 20, 1, 0, CLIMB_STEP},
      {"up with the top 3.9 above: the roof edge", 2, 33.6f, 1, 0, CLIMB_MANTLE},
      {"down the face", 2, 20, -1, 0, CLIMB_STEP},
      {"down at the bottom", 2, 7.5f, -1, 0, CLIMB_BOTTOM},
      {"along the front", 2, 20, 0, 1, CLIMB_SIDEWAYS},
      {"onto the left corner", 1, 20, 0, -1, CLIMB_CORNER},
      {"off the right corner", 4, 20, 0, -1, CLIMB_CORNER},
      {"past the left corner", 0, 20, 0, -1, CLIMB_NO_FACE},
      {"off the left corner to the right", 0, 20, 0, 1, CLIMB_CORNER},
  };
  for (const Case& c : cases) {
    Block b;
    b.add(0, 20, 37.5f, 4, 10);
    MountQuery q = query_at(10, 8, c.mount_z - 7.5f);
    q.mounted = 1;
    AttachRecord a = hanging(b, 0, c.column, c.mount_z);
    EXPECT_EQ(attach_climb_check(&a, &b.scene, &q, c.vertical, c.sideways, 0), c.code) << c.what;
  }
}

TEST(ClimbCheck, RefusalsAndTheNeighbours) {
  Block b;
  b.add(0, 20, 37.5f, 4, 10);
  MountQuery q = query_at(10, 8, 12);
  q.mounted = 1;
  AttachRecord a = blank_attach();
  EXPECT_EQ(attach_climb_check(&a, &b.scene, &q, 1, 0, 0), CLIMB_NOT_ATTACHED);
  a = hanging(b, 0, 2, 20);
  a.mounted = 0;
  EXPECT_EQ(attach_climb_check(&a, &b.scene, &q, 1, 0, 0), CLIMB_NOT_ATTACHED);
  a = hanging(b, 0, 2, 20);
  EXPECT_EQ(attach_climb_check(&a, nullptr, &q, 1, 0, 0), CLIMB_NOT_ATTACHED);
  // An obstacle just above refuses the step up; one at the roof edge refuses the mantle.
  const float sign[6] = {8, 8, 21, 12, 12, 23};
  b.obstacle(sign);
  EXPECT_EQ(attach_climb_check(&a, &b.scene, &q, 1, 0, 0), CLIMB_BLOCKED);
  // A step down into a spot that another building reaches is still a step.
  Block row;
  row.add(0, 20, 37.5f, 4, 10);
  row.add(-10, -6.5f, 37.5f, 1, 10);  // 6.5 from the left corner
  a = hanging(row, 0, 1, 20);
  EXPECT_EQ(attach_climb_check(&a, &row.scene, &q, 0, -1, 0), CLIMB_OTHER_BUILDING);
  // The same building 8 away leaves room; a low one (its top below the hands) does too.
  row.grid(1)->box_max.x = -8.0f;
  EXPECT_EQ(attach_climb_check(&a, &row.scene, &q, 0, -1, 0), CLIMB_CORNER);
  row.grid(1)->box_max.x = -6.5f;
  row.grid(1)->box_max.z = 15.0f;
  EXPECT_EQ(attach_climb_check(&a, &row.scene, &q, 0, -1, 0), CLIMB_CORNER);
  // Coming down from the top, the step sideways is looked at 11.5 lower.
  Block roof;
  roof.add(0, 20, 37.5f, 4, 10);
  const float low_sign[6] = {13, 8, 26, 17, 12, 28};
  roof.obstacle(low_sign);
  a = hanging(roof, 0, 2, 39);
  EXPECT_EQ(attach_climb_check(&a, &roof.scene, &q, 0, 1, 0), CLIMB_SIDEWAYS);
  a.from_top = 1;
  EXPECT_EQ(attach_climb_check(&a, &roof.scene, &q, 0, 1, 0), CLIMB_BLOCKED);
}

TEST(ClimbCheck, SpiderClimbStopsAtTheLowerTop) {
  Block b;
  b.add(0, 20, 37.5f, 4, 10);
  b.add(-30, -10, 25.5f, 4, 6);  // 10 beyond the left corner, same row
  MountQuery q = query_at(0, 8, 14);
  q.mounted = 1;
  AttachRecord a = hanging(b, 0, 0, 21.6f);
  a.spider = 1;
  EXPECT_EQ(attach_climb_check(&a, &b.scene, &q, 1, 0, 0), CLIMB_STEP);
  EXPECT_EQ(attach_climb_check(&a, &b.scene, &q, 1, 0, 1), CLIMB_MANTLE);
  // Another row does not count.
  b.grid(1)->row = 1;
  EXPECT_EQ(attach_climb_check(&a, &b.scene, &q, 1, 0, 1), CLIMB_STEP);

  // At the right corner the neighbour 10 beyond the right side counts, one 10 beyond the left
  // side does not.
  for (int right : {1, 0}) {
    Block r;
    r.add(0, 20, 37.5f, 4, 10);
    if (right) r.add(30, 50, 25.5f, 4, 6);
    else r.add(-30, -10, 25.5f, 4, 6);
    AttachRecord at = hanging(r, 0, 4, 21.6f);
    at.spider = 1;
    MountQuery rq = query_at(20, 8, 14);
    rq.mounted = 1;
    EXPECT_EQ(attach_climb_check(&at, &r.scene, &rq, 1, 0, 1), right ? CLIMB_MANTLE : CLIMB_STEP) << right;
  }
}

TEST(ClimbTransfer, TheNextBuildingOfTheRow) {
  struct Case {
    const char* what;
    float next_x0;
    int column, right, row;
    int code;
    int target_column;
  } cases[] = {
      {"right corner to the next left corner 10 away", 30, 4, 1, 0, CLIMB_OK, 0},
      {"10.3 away", 30.3f, 4, 1, 0, CLIMB_NO_FACE, 0},
      {"9.7 away", 29.7f, 4, 1, 0, CLIMB_NO_FACE, 0},
      {"asked to the left", 30, 4, 0, 0, CLIMB_NO_FACE, 0},
      {"another row", 30, 4, 1, 1, CLIMB_NO_FACE, 0},
  };
  for (const Case& c : cases) {
    Block b;
    b.add(0, 20, 37.5f, 4, 10);
    b.add(c.next_x0, c.next_x0 + 20, 37.5f, 4, 10, c.row);
    MountQuery q = query_at(20, 8, 12);
    q.reference_x = 25;
    q.mounted = 1;
    AttachRecord a = hanging(b, 0, c.column, 20);
    a.storey = 4;
    EXPECT_EQ(attach_find_transfer(&a, &b.scene, &q, c.right), c.code) << c.what;
    EXPECT_EQ(a.transfer.valid, c.code == CLIMB_OK) << c.what;
    if (c.code != CLIMB_OK) continue;
    EXPECT_EQ(a.transfer.building, 1);
    EXPECT_EQ(a.transfer.column, c.target_column);
    EXPECT_EQ(a.transfer.storey, 4);
    EXPECT_FLOAT_EQ(a.transfer.point[0], c.next_x0);
    EXPECT_FLOAT_EQ(a.transfer.point[2], 20.0f);
    attach_take_transfer(&a);
    EXPECT_EQ(a.building, 1);
    EXPECT_EQ(a.column, 0);
    EXPECT_FLOAT_EQ(a.mount_point[0], c.next_x0);
  }
  // To the left from the left corner: the neighbour's right corner.
  Block b;
  b.add(0, 20, 37.5f, 4, 10);
  b.add(-30, -10, 37.5f, 4, 10);
  MountQuery q = query_at(0, 8, 12);
  q.mounted = 1;
  AttachRecord a = hanging(b, 0, 0, 20);
  ASSERT_EQ(attach_find_transfer(&a, &b.scene, &q, 0), CLIMB_OK);
  EXPECT_EQ(a.transfer.column, 4);
  EXPECT_FLOAT_EQ(a.transfer.point[0], -10.0f);
  a.mounted = 0;
  EXPECT_EQ(attach_find_transfer(&a, &b.scene, &q, 0), CLIMB_NO_FACE);
}

TEST(ClimbScript, PrepareMountClearShiftAndSpiderFlag) {
  AttachRecord a = blank_attach();
  attach_prepare(&a);
  EXPECT_EQ(a.building, -1);
  const float pos[3] = {3, 4, 5};
  attach_mount(&a, pos, 30, 0.5f);
  EXPECT_EQ(a.mounted, 0);  // nothing to mount without a building
  a.candidate = AttachSpot{2, {10, 10, 12}, 1, 2, 1};
  a.on_top = 1;
  attach_prepare(&a);
  EXPECT_EQ(a.building, 2);
  EXPECT_EQ(a.column, 1);
  EXPECT_EQ(a.storey, 2);
  EXPECT_EQ(a.on_top, 1);
  EXPECT_EQ(a.mounted, 0);
  attach_mount(&a, pos, 30, 0.5f);
  EXPECT_EQ(a.mounted, 1);
  EXPECT_EQ(a.candidate.valid, 0);
  EXPECT_FLOAT_EQ(a.blend_left, 0.5f);
  EXPECT_FLOAT_EQ(a.blend_target[0], 10.0f);
  EXPECT_FLOAT_EQ(a.blend_target[2], 5.0f);
  EXPECT_FLOAT_EQ(a.blend_start_heading, 30.0f);
  attach_shift_column(&a, -1);
  EXPECT_EQ(a.column, 0);
  EXPECT_FLOAT_EQ(a.mount_point[0], 5.0f);
  EXPECT_EQ(a.column_shifted, 1);
  attach_update_spider_flag(&a, "Spider_Idle");
  EXPECT_EQ(a.spider, 1);
  EXPECT_EQ(a.column_shifted, 0);
  attach_update_spider_flag(&a, "spider_idle");
  EXPECT_EQ(a.spider, 0);
  attach_update_spider_flag(&a, nullptr);
  EXPECT_EQ(a.spider, 0);
  attach_clear(&a);
  EXPECT_EQ(a.building, -1);
  EXPECT_EQ(a.mounted, 0);
  EXPECT_EQ(a.blend_left, 0.0f);
  // Without a found candidate the prepare leaves the roof.
  attach_prepare(&a);
  EXPECT_EQ(a.on_top, 0);
}

TEST(ClimbValidate, LetGoFallAndStay) {
  struct Case {
    const char* what;
    int mode, in_water, state, obstacle, mounted;
    int result;
  } cases[] = {
      {"hanging on a free spot", 5, 0, BUILDING_STANDING, 0, 1, -1},
      {"in water", 5, 1, BUILDING_STANDING, 0, 1, CLIMB_ACTION_LET_GO},
      {"something at the hands", 5, 0, BUILDING_STANDING, 1, 1, CLIMB_ACTION_LET_GO},
      {"the building fell", 5, 0, BUILDING_FALLING, 0, 1, CLIMB_ACTION_BUILDING_FELL},
      {"the building lies in rubble", 5, 0, BUILDING_RUBBLE, 0, 1, CLIMB_ACTION_BUILDING_FELL},
      {"not hanging", 5, 0, BUILDING_FALLING, 0, 0, -1},
      {"left the face", 0, 0, BUILDING_FALLING, 0, 1, -1},
  };
  for (const Case& c : cases) {
    Block b;
    b.add(0, 20, 37.5f, 4, 10);
    b.grid(0)->state = c.state;
    if (c.obstacle) {
      const float box[6] = {9, 9, 19, 11, 11, 21};
      b.obstacle(box);
    }
    MountQuery q = query_at(10, 8, 12.5f);
    q.in_water = c.in_water;
    AttachRecord a = hanging(b, 0, 2, 20);
    a.mounted = c.mounted;
    EXPECT_EQ(attach_validate(&a, &b.scene, &q, c.mode), c.result) << c.what;
    if (c.mode != 5) {
      EXPECT_EQ(a.building, -1) << c.what;
      EXPECT_EQ(a.mounted, 0) << c.what;
    } else if (c.mounted) {
      EXPECT_EQ(a.storey, 5) << c.what;  // (12.5 + 3) / 3, truncated
    }
  }
  // Above a spot beyond 70 the monster keeps hanging; the storey stays below the top one.
  Block b;
  b.add(0, 20, 90, 4, 10);
  MountQuery q = query_at(10, 8, 64);
  AttachRecord a = hanging(b, 0, 2, 71.5f);
  EXPECT_EQ(attach_validate(&a, &b.scene, &q, 5), -1);
  EXPECT_EQ(a.storey, 9);
}

TEST(ClimbPose, BlendPinAndYawOnEachFace) {
  Block b;
  b.add(0, 20, 37.5f, 4, 10);
  const float none[3] = {0, 0, 0};
  struct Case {
    const char* what;
    int column;
    uint32_t flags;
    float z;
    float out[3];
    float heading;
  } cases[] = {
      {"front: pinned to the mount point", 2, 0, 12, {10, 10, 12}, 0},
      {"left corner: yaw 270", 0, 0, 12, {0, 10, 12}, 270},
      {"right corner: yaw 90", 4, 0, 12, {20, 10, 12}, 90},
      {"no higher than 11.5 below the top", 2, 0, 30, {10, 10, 26}, 0},
      {"no lower than the building's foot", 2, 0, -2, {10, 10, 0}, 0},
      {"root-driven climb keeps its own place", 2, 0x40000, 12, {3, 4, 12}, 45},
      {"root-driven climb up to the top", 2, 0x40000 | 0x100000, 12, {10, 10, 26}, 45},
      {"hands-only node without a column shift", 2, 0x400, 12, {3, 4, 12}, 45},
      {"both root and hands flags", 2, 0x400 | 0x40000, 12, {3, 4, 12}, 45},
  };
  for (const Case& c : cases) {
    AttachRecord a = hanging(b, 0, c.column, 20);
    float pos[3] = {3, 4, c.z};
    float heading = 45;
    attach_pose_update(&a, &b.scene, c.flags, none, 1.0f / 30, pos, &heading);
    for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(pos[i], c.out[i]) << c.what << " axis " << i;
    EXPECT_FLOAT_EQ(heading, c.heading) << c.what;
    EXPECT_FLOAT_EQ(a.mount_point[2], std::fmax(c.z + 7.5f, 7.5f)) << c.what;
  }
  // Not yet hanging: one coordinate only.
  AttachRecord a = hanging(b, 0, 2, 20);
  a.mounted = 0;
  float pos[3] = {3, 4, 12};
  float heading = 45;
  attach_pose_update(&a, &b.scene, 0, none, 1.0f / 30, pos, &heading);
  EXPECT_FLOAT_EQ(pos[0], 10.0f);
  EXPECT_FLOAT_EQ(pos[1], 4.0f);
  EXPECT_FLOAT_EQ(a.mount_point[2], 20.0f);
  // On the roof, come from the top: on the top at the mount point, facing away from the street.
  a = hanging(b, 0, 2, 30);
  a.mounted = 0;
  a.on_top = 1;
  a.from_top = 1;
  attach_pose_update(&a, &b.scene, 0, none, 1.0f / 30, pos, &heading);
  EXPECT_FLOAT_EQ(pos[2], 37.5f);
  EXPECT_FLOAT_EQ(heading, 180.0f);
  // The mount blend eases from where mounting began, carried along by root motion.
  a = hanging(b, 0, 2, 20);
  a.mounted = 0;
  const float start[3] = {10, 4, 12};
  attach_mount(&a, start, 90, 0.2f);
  const float root[3] = {0, 1, 0};
  float p[3] = {10, 4, 12};
  attach_pose_update(&a, &b.scene, 0x40000, root, 0.1f, p, &heading);
  EXPECT_FLOAT_EQ(p[1], 10.0f + (5.0f - 10.0f) * 0.5f);
  EXPECT_FLOAT_EQ(heading, 45.0f);
  attach_pose_update(&a, &b.scene, 0x40000, none, 0.1f, p, &heading);
  EXPECT_FLOAT_EQ(p[1], 10.0f);
  EXPECT_FLOAT_EQ(heading, 0.0f);
}

// The easing factor is kept for the last step share; a change of share must ease by the new one.
TEST(ClimbHands, HeldHandEasesByEachStepsOwnShare) {
  // Neither attaching nor planted: the hand only eases towards its target, no face is asked.
  Block b;
  const AttachRecord free_hand{};
  const Quat upright{0, 0, 0, 1};
  HandRecord h{};
  h.target_weight = 1.0f;
  h.active = 1;
  h.current_orientation = h.target_orientation = upright;
  const float start[3] = {10, -4, 7}, target[3] = {1, 2, 3};
  std::memcpy(h.current_point, start, sizeof start);
  std::memcpy(h.target_point, target, sizeof target);
  const float clip[3] = {0, 0, 0};
  float fresh[3] = {10, -4, 7};
  for (float share : {1.0f, 1.0f, 2.5f, 2.5f, 1.0f, 0.25f}) {
    hand_update(&h, 0, &free_hand, &b.scene, 0.75f, clip, 0.05f, share);
    const float t = std::pow(0.3f, share);
    for (int i = 0; i < 3; i++) {
      fresh[i] = h.target_point[i] + (fresh[i] - h.target_point[i]) * t;
      EXPECT_EQ(h.current_point[i], fresh[i]) << "share " << share << " axis " << i;
    }
  }
}

TEST(ClimbHands, GripBlendPlantAndRelease) {
  Block b;
  b.add(0, 20, 37.5f, 4, 10);
  AttachRecord a = hanging(b, 0, 2, 20);
  HandRecord h{};
  h.current_orientation.w = h.target_orientation.w = 1.0f;
  const Quat q{0, 0, 0, 1};
  const float clip[3] = {9, 8, 18};
  float p[3] = {9, 8, 18};
  hand_point_on_face(&a, &b.scene, 0, 0.75f, p);
  EXPECT_FLOAT_EQ(p[0], 9.0f);
  EXPECT_FLOAT_EQ(p[1], 9.25f);
  ASSERT_EQ(hand_attach(&h, 0.0f, p, &q), 1);
  EXPECT_FLOAT_EQ(h.blend_total, CLIMB_HAND_BLEND);
  EXPECT_EQ(hand_attach(&h, 0.0f, p, &q), 0);  // already attaching
  // Smoothstep: at half the blend, half the weight; a quarter in, 0.15625.
  h.blend_left = 0.15f;
  EXPECT_NEAR(hand_weight(&h), 0.15625f, 1e-6f);
  h.blend_left = 0.1f;
  EXPECT_NEAR(hand_weight(&h), 0.5f, 1e-6f);
  hand_update(&h, 0, &a, &b.scene, 0.75f, clip, 0.05f, 1.5f);
  EXPECT_EQ(h.active, 1);
  EXPECT_EQ(h.attaching, 1);
  EXPECT_EQ(h.planted, 0);
  hand_update(&h, 0, &a, &b.scene, 0.75f, clip, 0.1f, 3.0f);
  EXPECT_EQ(h.planted, 1);
  EXPECT_EQ(h.attaching, 0);
  EXPECT_FLOAT_EQ(hand_weight(&h), 1.0f);
  EXPECT_FLOAT_EQ(h.target_point[1], 9.25f);
  // Letting go blends the weight out; a later grip without a blend time is taken again.
  hand_detach(&h, 0.2f);
  EXPECT_EQ(h.planted, 0);
  EXPECT_FLOAT_EQ(hand_weight(&h), 1.0f);
  hand_update(&h, 0, &a, &b.scene, 0.75f, clip, 0.25f, 7.5f);
  EXPECT_FLOAT_EQ(hand_weight(&h), 0.0f);
  EXPECT_EQ(h.active, 0);
  EXPECT_EQ(hand_attach(&h, 0.0f, p, &q), 1);
  // The hands at the corners and the height band.
  struct Case {
    const char* what;
    int column, hand;
    float z;
    float out[3];
  } cases[] = {
      {"right corner, hand 1 round the corner", 4, 1, 18, {20.75f, 12.5f, 18}},
      {"right corner, hand 0 at the mount point", 4, 0, 18, {20, 10, 18}},
      {"left corner, hand 0 round the corner", 0, 0, 18, {-0.75f, 12.5f, 18}},
      {"left corner, hand 1 at the mount point", 0, 1, 18, {0, 10, 18}},
      {"front, kept off the corners", 1, 0, 18, {1.5f, 9.25f, 18}},
      {"no higher than 1.5 below the top", 2, 0, 40, {9, 9.25f, 36}},
      {"no lower than 1.5 above the foot", 2, 0, -3, {9, 9.25f, 1.5f}},
  };
  for (const Case& c : cases) {
    AttachRecord at = hanging(b, 0, c.column, 20);
    float pt[3] = {c.column == 1 ? 0.5f : 9.0f, 8, c.z};
    hand_point_on_face(&at, &b.scene, c.hand, 0.75f, pt);
    for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(pt[i], c.out[i]) << c.what << " axis " << i;
  }
}

// A grip or release names its hand as the monster is drawn: a mirrored monster's first hand is
// its second.
TEST(ClimbHands, AMirroredMonsterGripsWithTheOtherHand) {
  for (int mirrored : {0, 1}) {
    World* world = (World*)calloc(1, sizeof(World));
    Block b;
    b.add(0, 20, 37.5f, 4, 10);
    world->scene.buildings = b.scene.buildings;
    world->scene.building_count = b.scene.building_count;
    ModelInstance body{};
    mat4_identity(&body.world_matrix);
    world->scene.render.models.instances = &body;
    world->scene.render.models.instance_count = 1;
    world->scene.monster_row_count = 1;
    MonsterAnimSlot* row = &world->scene.monster_rows[0];
    row->body = 0;
    row->arms_found = 1;
    for (int h = 0; h < 2; h++) {
      row->arm_chains[h][2] = 0;
      mat4_identity(&row->hand_matrices[h]);
      row->hand_matrices[h].m[12] = h ? 12.0f : 8.0f;  // the hands' points on the front
      row->hand_matrices[h].m[13] = 8.0f;
      row->hand_matrices[h].m[14] = 20.0f;
    }
    std::unique_ptr<MonsterSlot> s(new MonsterSlot{});
    monster_climb_reset(s.get());
    s->attach = hanging(b, 0, 2, 25);
    s->mirrored = mirrored;
    s->hand_reach = 0.75f;
    const float grip[4] = {0, 0.2f, 0, 0};
    monster_attach_hand(s.get(), world, grip);
    const int held = mirrored ? 1 : 0;
    EXPECT_EQ(s->hands[held].attaching, 1) << mirrored;
    EXPECT_EQ(s->hands[1 - held].attaching, 0) << mirrored;
    EXPECT_FLOAT_EQ(s->hands[held].target_point[0], held ? 12.0f : 8.0f) << mirrored;
    s->hands[1 - held].target_weight = 1.0f;
    const float release[4] = {1, 0.2f, 0, 0};
    monster_detach_hand(s.get(), release);
    EXPECT_EQ(s->hands[1 - held].target_weight, 0.0f) << mirrored;
    EXPECT_EQ(s->hands[held].target_weight, 1.0f) << mirrored;
    free(world);
  }
}

TEST(ClimbScript, CancelledActionDropsAPreparedMountButNotAHangingOne) {
  World* world = (World*)calloc(1, sizeof(World));
  std::unique_ptr<MonsterSlot> s(new MonsterSlot{});
  for (int& h : s->holds) h = -1;
  s->holds[HOLD_REQUESTED_NODE] = 0;
  monster_climb_reset(s.get());
  s->attach.building = 2;
  s->attach.mounted = 1;
  monster_cancel_action(s.get(), world);
  EXPECT_EQ(s->attach.building, 2);
  s->attach.mounted = 0;
  monster_cancel_action(s.get(), world);
  EXPECT_EQ(s->attach.building, -1);
  free(world);
}

}  // namespace
