// Guard huts on the sample block: registered as bodies while they stand and fly, hit by a blow
// sphere (touching counts, never twice), knocked away from the blow and flown as rigid bodies
// until they rest on the ground; bands take no part. The hut's state is the block's people
// module's prop slot.
#include "street/guard_huts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/whole_number.h"
#include "model/instance.h"
#include "street/people.h"
#include "tests/forge/forge_city.h"
#include "tests/forge/forge_props_edit.h"
#include "tests/forge/hostile_numbers.h"
#include "world/block_loader.h"
#include "world/collision.h"
#include "world/world.h"
#include "world/world_files.h"
#include "world/world_scene.h"

namespace {

class GuardHuts : public ::testing::Test {
 protected:
  void SetUp() override { open(); }
  // The sample block, its city's property file changed by `edit` first.
  void open(const ForgePropsEdit& edit = {}) {
    std::vector<ForgeArchiveFile> files;
    ForgeSampleCityExtras extras;
    extras.edit_props = edit;
    forge_sample_city(&files, extras);
    archive = new ForgeTempArchive(files);
    ASSERT_EQ(0, archive->result);
    city = world_files_open(&archive->archive, "Chicago");
    ASSERT_NE(nullptr, city);
    ASSERT_EQ(0, world_load_block(city, "Downtown", 0, scene, nullptr, nullptr));
    ASSERT_EQ(2, scene->hut_count);  // the guard hut, then the band
    ASSERT_EQ(1, scene->huts[0].hut);
    hut = &scene->huts[0];
    fresh_people();
    if (!scene->people) GTEST_SKIP() << "no people module";
    Vec3 centre;
    ASSERT_EQ(0, model_bounds_sphere(&city->models, "crate", &centre, &radius));
    std::memcpy(at, FORGE_CITY_HUT_AT, sizeof at);
  }
  void TearDown() override {
    close();
    free(scene);
    free(collision);
  }
  void close() {
    people_free(scene->people);
    scene->people = nullptr;
    world_destroy(scene);
    std::memset(scene, 0, sizeof *scene);
    std::memset(collision, 0, sizeof *collision);
    world_files_close(city);
    city = nullptr;
    delete archive;
    archive = nullptr;
  }
  // A new people module that takes the hut as its prop slot, standing.
  void fresh_people() {
    people_free(scene->people);
    scene->people = people_new(nullptr, nullptr);
    if (scene->people) hut->people_slot = people_add_guard_hut(scene->people, hut->set, hut->position);
  }
  int hut_state() const { return people_prop_slot_state(scene->people, hut->people_slot); }
  // The huts as one world step registers them.
  void rebuild() {
    collworld_clear(collision, -1.0f);
    huts_register_bodies(scene, collision);
    collworld_finish(collision);
  }
  ForgeTempArchive* archive = nullptr;
  WorldFiles* city = nullptr;
  WorldScene* scene = (WorldScene*)calloc(1, sizeof(WorldScene));
  CollisionWorld* collision = (CollisionWorld*)calloc(1, sizeof(CollisionWorld));
  GuardHut* hut = nullptr;
  float radius = 0.0f;
  float at[3];
};

}  // namespace

TEST_F(GuardHuts, BlowSpheresKnockTheHutAwayOnce) {
  // Hit sphere radii chosen so that the sums are exact: 10 units from the centre on +x.
  struct Case {
    const char* what;
    float offset[3];
    float blow_radius;
    int hit;
    float velocity[3];
  };
  const float touch = 10.0f - radius;  // exact: radius lies between 5 and 20
  const Case cases[] = {
      {"just out of reach", {10, 0, 0}, touch - 0.001f, 0, {0, 0, 0}},
      {"touching on +x", {10, 0, 0}, touch, 1, {-25, 0, 0}},
      {"on -y, above", {0, -6, 8}, touch, 1, {0, -25 * -0.6f, 25 * 0.8f}},
      {"at the centre", {0, 0, 0}, 1, 1, {0, 0, 25}},
  };
  for (const Case& c : cases) {
    fresh_people();
    std::memset(hut->velocity, 0, sizeof hut->velocity);
    const float blow[3] = {at[0] + c.offset[0], at[1] + c.offset[1], at[2] + c.offset[2]};
    PropertySet listed[8] = {};
    EXPECT_EQ(huts_hit_sphere(scene, blow, c.blow_radius, listed, 8), c.hit) << c.what;
    EXPECT_EQ(hut_state(), c.hit) << c.what;
    for (int k = 0; k < 3; k++) EXPECT_NEAR(hut->velocity[k], c.velocity[k], 1e-4) << c.what << " " << k;
    if (c.hit) {
      EXPECT_EQ(listed[0].offset, hut->set.offset) << c.what;
    }
    // A hut already knocked off is not hit again.
    EXPECT_EQ(huts_hit_sphere(scene, blow, c.blow_radius, listed, 8), 0) << c.what;
  }

  // With no room in the list the hut is still knocked off, just not listed.
  fresh_people();
  EXPECT_EQ(huts_hit_sphere(scene, at, 1.0f, nullptr, 0), 0);
  EXPECT_EQ(hut_state(), 1);
  // A band is never hit; without a people module nothing is.
  fresh_people();
  hut->hut = 0;
  EXPECT_EQ(huts_hit_sphere(scene, at, 1.0f, nullptr, 8), 0);
  hut->hut = 1;
  People* people = scene->people;
  scene->people = nullptr;
  EXPECT_EQ(huts_hit_sphere(scene, at, 1.0f, nullptr, 8), 0);
  scene->people = people;
  EXPECT_EQ(hut_state(), 0);
}

TEST_F(GuardHuts, RegisteredWhileShownAndFliesOffTheOtherWay) {
  // Standing: one sphere body of the hut's model bounds, placed where the hut stands.
  rebuild();
  ASSERT_EQ(collision->body_count, 1);
  const CollisionBody& b = collision->bodies[0];
  EXPECT_EQ(hut->body, 0);
  EXPECT_EQ(b.owner, collider_id(COLLIDER_HUT, 0));
  EXPECT_EQ(b.second_id, 0);
  EXPECT_EQ(b.mask, COLL_BODY);
  EXPECT_FLOAT_EQ(b.volume.radius, radius);
  EXPECT_FLOAT_EQ(b.pose.position.x, at[0]);
  EXPECT_EQ(b.rigid_body, nullptr);
  EXPECT_EQ(scene->collision_world, collision);

  // Hit from its +x side at its centre height: it flies off towards -x, and settles on the
  // ground at its size above it, rolling on.
  const float blow[3] = {at[0] + 9.0f, at[1], at[2]};
  ASSERT_EQ(huts_hit_sphere(scene, blow, 2.0f, nullptr, 8), 0);
  ASSERT_EQ(hut_state(), 1);
  const ModelInstance* inst = &scene->render.models.instances[hut->instance];
  float last_x = at[0];
  for (int step = 0; step < 600; step++) {
    rebuild();
    huts_update(scene, 1.0f / 30.0f);
    ASSERT_EQ(hut->launched, 1);
    EXPECT_LE(inst->world_matrix.m[12], last_x + 1e-4f) << step;
    last_x = inst->world_matrix.m[12];
    if (step == 0) {
      EXPECT_EQ(inst->posed_every_frame, 1);
      EXPECT_FLOAT_EQ(hut->rigid_body.size, radius);
    } else {
      // Flying, its body carries its rigid body, pose and velocity for the others' impulses.
      ASSERT_GE(hut->body, 0);
      EXPECT_EQ(collision->bodies[hut->body].rigid_body, &hut->rigid_body);
      EXPECT_EQ(collision->bodies[hut->body].velocity, hut->velocity);
    }
  }
  EXPECT_LT(hut->position[0], at[0] - 5.0f);
  EXPECT_NEAR(hut->position[1], at[1], 1e-3);
  EXPECT_NEAR(hut->position[2], 1.001f * radius, 1e-3);
  EXPECT_FLOAT_EQ(hut->position[0], inst->world_matrix.m[12]);
  EXPECT_LT(hut->velocity[0], 0.0f);
  EXPECT_NEAR(hut->velocity[2], 0.0f, 1.0f);  // what one step of gravity leaves on the ground

  // Removed by the people module at its next whole second: hidden, and no longer registered.
  for (int step = 0; step < 30 * 30 && hut_state() != 2; step++) {
    rebuild();
    people_update(scene->people, 1.0f / 30.0f, nullptr, 0);
    huts_update(scene, 1.0f / 30.0f);
  }
  ASSERT_EQ(hut_state(), 2);
  huts_update(scene, 1.0f / 30.0f);
  EXPECT_EQ(inst->hidden, 1);
  rebuild();
  EXPECT_EQ(collision->body_count, 0);
  EXPECT_EQ(hut->body, -1);
}

// A hut that flies is posed every frame: the table's kept list of such instances, which the
// animation pass walks, must be the one made anew from the instances.
TEST_F(GuardHuts, AFlyingHutJoinsTheKeptActiveList) {
  InstanceTable* t = &scene->render.models;
  ASSERT_EQ(instance_table_active_list(t), 0);
  ASSERT_EQ(huts_hit_sphere(scene, at, 1.0f, nullptr, 8), 0);
  rebuild();
  huts_update(scene, 1.0f / 30.0f);
  ASSERT_EQ(hut->launched, 1);
  ASSERT_EQ(instance_table_active_list(t), 0);
  const std::vector<int32_t> kept(t->active, t->active + t->active_count);
  t->active_stale = 1;
  ASSERT_EQ(instance_table_active_list(t), 0);
  EXPECT_EQ(kept, std::vector<int32_t>(t->active, t->active + t->active_count));
  EXPECT_NE(std::find(kept.begin(), kept.end(), hut->instance), kept.end());
}

TEST_F(GuardHuts, BandsAndHutsWithoutAWorldStayOut) {
  hut->hut = 0;  // a band
  rebuild();
  EXPECT_EQ(collision->body_count, 0);
  hut->hut = 1;
  ASSERT_EQ(huts_hit_sphere(scene, at, 1.0f, nullptr, 8), 0);  // knocked off
  hut->hut = 0;
  huts_update(scene, 1.0f / 30.0f);
  EXPECT_EQ(hut->launched, 0);
  hut->hut = 1;
  huts_register_bodies(scene, nullptr);
  EXPECT_EQ(hut->body, -1);
  EXPECT_EQ(scene->collision_world, nullptr);
  // Knocked off with no collision world: it still flies against the ground, which lifts it
  // to its size above it.
  huts_update(scene, 1.0f / 30.0f);
  EXPECT_EQ(hut->launched, 1);
  EXPECT_NEAR(hut->position[2], 1.001f * radius, 1e-3);
}

// The hut's body constants and what a hit awards, each at every hostile number: the hut is
// knocked off with finite amounts, flies with a finite position and velocity, and with no
// number it takes the default and comes to rest on the ground as the sample's hut does.
TEST_F(GuardHuts, HostileNumbersKeepTheFlightFinite) {
  const char* const keys[] = {"Gravity", "Mass", "Restitution", "SlidingFriction", "InertiaSolidity",
                              "Health", "Energy", "Points"};
  for (const char* key : keys)
    for (float v : HOSTILE_FLOATS) {
      SCOPED_TRACE(std::string(key) + " " + std::to_string(v));
      close();
      int edited = 0;
      open([&](const std::string& file, ForgeProps* fp) {
        if (file == "Chicago_Props.bdp") edited = forge_edit_float(fp, "SampleGuardHut", key, v);
      });
      ASSERT_EQ(edited, 1);
      if (!scene->people) GTEST_SKIP() << "no people module";
      rebuild();
      const float from_side[3] = {-1.0f, 0.0f, 0.0f};
      const EatResult r = people_hit_guard_hut(scene->people, hut->people_slot, from_side, hut->velocity);
      for (float amount : {r.health, r.energy, r.points}) {
        EXPECT_TRUE(std::isfinite(amount)) << amount;
        EXPECT_LE(std::fabs(amount), (float)WHOLE_DATA_MAX) << amount;
      }
      ASSERT_EQ(hut_state(), 1);
      for (int step = 0; step < 300; step++) {
        rebuild();
        huts_update(scene, 1.0f / 30.0f);
        for (int k = 0; k < 3; k++) {
          ASSERT_TRUE(std::isfinite(hut->position[k])) << step << " " << k;
          ASSERT_TRUE(std::isfinite(hut->velocity[k])) << step << " " << k;
        }
      }
      if (std::isnan(v)) {
        EXPECT_NEAR(hut->position[2], 1.001f * radius, 1e-3);
      }
    }
}
