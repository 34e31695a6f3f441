// The per-frame animation pass on the sample character: which instances are posed, the cloth
// on the skinned mesh, the IK and tail switches, the mirror in the skinned vertices, the
// skinning left to the frames that are drawn, and the sway of a building under a monster.
#include "common/trace.h"
#include "model/cloth.h"
#include "model/foot_ik.h"
#include "model/skinning.h"
#include "model/tail.h"
#include "tests/forge/hostile_numbers.h"
#include "tests/world/character_fixture.h"
#include "world/attachments.h"
#include "world/monster_anim.h"
#include "world/world_animate.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

struct Animate : ::testing::Test {
  CharacterWorld w;
  ForgeCharacter c = forge_sample_character("Bruntle");
  void SetUp() override {
    w.open_character(c);
    ASSERT_EQ(w.spawn("Bruntle"), 0);
  }
  void TearDown() override {
    unsetenv("GORVATH_NOIK");
    unsetenv("GORVATH_NOTAIL");
    trace_reread();
  }
  int bone(const char* name) { return forge_character_bone(c, name); }
  const DrawItem& item(int k) { return w.scene->render.models.draw_items[k]; }
  // The mean skinned position of the body vertices bound to one bone, as a drawn frame shows it.
  Vec3 bone_centroid(int b) {
    instances_skin(w.scene);
    const SkinState* s = item(0).skin;
    Vec3 sum = {0, 0, 0};
    int n = 0;
    for (uint32_t v = 0; v < s->vertex_count; v++) {
      if (s->bone_bytes[4 * v] != b) continue;
      sum = vec3_add(sum, Vec3{s->positions[3 * v], s->positions[3 * v + 1], s->positions[3 * v + 2]});
      n++;
    }
    return vec3_scale(sum, 1.0f / (float)(n ? n : 1));
  }
};

TEST_F(Animate, UnforcedPassesSkipStillAndHiddenInstancesButNotBodies) {
  ModelInstance* b = w.body();
  const Mat4 sentinel = {{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}};
  // Not a body any more: without a clip and not posed every frame only forced passes pose it.
  w.scene->monster_row_count = 0;
  b->own_clip_active = 0;
  b->node_matrices[3] = sentinel;
  instances_update(w.scene, 0.0, 0);
  EXPECT_EQ(std::memcmp(&b->node_matrices[3], &sentinel, sizeof sentinel), 0);
  instances_update(w.scene, 0.0, 1);
  EXPECT_NE(std::memcmp(&b->node_matrices[3], &sentinel, sizeof sentinel), 0);
  // Hidden: skipped, even with a clip.
  b->own_clip_active = 1;
  b->hidden = 1;
  b->node_matrices[3] = sentinel;
  instances_update(w.scene, 0.0, 0);
  EXPECT_EQ(std::memcmp(&b->node_matrices[3], &sentinel, sizeof sentinel), 0);
  // A monster's body is posed while hidden.
  w.scene->monster_row_count = 1;
  instances_update(w.scene, 0.0, 0);
  EXPECT_NE(std::memcmp(&b->node_matrices[3], &sentinel, sizeof sentinel), 0);
}

TEST_F(Animate, ClothOnTheSkinnedMeshStaysFiniteAndStillWhenPaused) {
  ModelInstance* b = w.body();
  ASSERT_EQ(mslot_set_clip(w.scene, 0, "walk"), 0);
  const SkinState* cape = item(1).skin;
  ASSERT_NE(cape->cloth, nullptr);
  double t = 0.0;
  for (int frame = 0; frame < 900; frame++) {
    // The monster walks in circles, turning, and sometimes jumps.
    t += 1.0 / 30.0;
    if (frame == 300) mslot_set_clip(w.scene, 0, "jump");
    if (frame == 600) mslot_set_clip(w.scene, 0, "punch");
    mslot_set_position(w.scene, 0, 20.0f * std::cos((float)t), 20.0f * std::sin((float)t), 0, (float)(t * 57.29578));
    world_advance_clock(w.scene, 1.0f / 30.0f);
    instances_update(w.scene, t, 0);
    instances_skin(w.scene);
    for (uint32_t v = 0; v < cape->vertex_count; v++)
      for (int a = 0; a < 3; a++) {
        float p = cape->positions[3 * v + a];
        ASSERT_TRUE(std::isfinite(p)) << frame << " " << v;
        ASSERT_LT(std::fabs(p), 40.0f) << frame << " " << v;  // model space: near the body  // model space: near the body
      }
  }
  EXPECT_GT(w.scene->cloth_clock, 29.0f);
  EXPECT_EQ(w.scene->cloth_step_time, 0.0f);
  // Running, the cape flies out behind; standing still for two seconds, it hangs again: its
  // lowest row lies below its pinned top.
  mslot_set_clip(w.scene, 0, "idle");
  for (int frame = 0; frame < 60; frame++) {
    t += 1.0 / 30.0;
    world_advance_clock(w.scene, 1.0f / 30.0f);
    instances_update(w.scene, t, 0);
  }
  instances_skin(w.scene);
  float lowest = 1e9f;
  for (uint32_t v = 0; v < cape->vertex_count; v++) lowest = std::fmin(lowest, cape->positions[3 * v + 2]);
  EXPECT_LT(lowest, c.cape.top_left[2] - 1.0f);

  // Paused: no cloth time, the cloth does not move.
  std::vector<float> before(cape->positions, cape->positions + 3 * cape->vertex_count);
  mslot_set_position(w.scene, 0, 0, 0, 0, 0);
  instances_update(w.scene, t, 0);
  instances_skin(w.scene);
  EXPECT_EQ(std::memcmp(before.data(), cape->positions, sizeof(float) * before.size()), 0);
  (void)b;
}

TEST_F(Animate, HandIkReachesTheTargetUnlessSwitchedOff) {
  MonsterAnimSlot* row = &w.scene->monster_rows[0];
  int hand = bone("Bip01 L Hand");
  instances_update(w.scene, 0.0, 0);
  Vec3 shoulder = row->shoulder_positions[0];
  Vec3 target = vec3_add(shoulder, Vec3{0.0f, 4.0f, -2.0f});
  row->hand_ik_weights[0] = 1.0f;
  row->hand_targets[0] = target;
  std::memset(&row->hand_end_rotations[0], 0, sizeof(Mat3));
  for (int k : {0, 4, 8}) row->hand_end_rotations[0].m[k] = 1.0f;
  instances_update(w.scene, 0.0, 0);
  const Mat4* m = &w.body()->node_matrices[hand];
  EXPECT_NEAR(m->m[12], target.x, 1e-3);
  EXPECT_NEAR(m->m[13], target.y, 1e-3);
  EXPECT_NEAR(m->m[14], target.z, 1e-3);

  setenv("GORVATH_NOIK", "1", 1);
  trace_reread();
  instances_update(w.scene, 0.0, 0);
  EXPECT_GT(std::fabs(m->m[13] - target.y), 1.0f);
}

TEST_F(Animate, TailFollowsItsChainUnlessSwitchedOff) {
  TailChain tail = {};
  w.scene->monster_rows[0].tail = &tail;
  setenv("GORVATH_NOTAIL", "1", 1);
  trace_reread();
  instances_update(w.scene, 0.0, 0);
  EXPECT_EQ(tail.initialised, 0);
  unsetenv("GORVATH_NOTAIL");
  trace_reread();
  // Mirrored, the chain is searched on the mirrored matrices.
  w.body()->mirrored = 1;
  instances_update(w.scene, 0.0, 0);
  EXPECT_EQ(tail.initialised, 1);
  EXPECT_EQ(tail.base_node, bone("Bip01 Tail"));
  EXPECT_EQ(tail.link_count, 2);
  w.scene->monster_rows[0].tail = nullptr;
}

TEST_F(Animate, MirroredBodyShowsTheLeftMoveOnTheRight) {
  ASSERT_EQ(mslot_set_clip(w.scene, 0, "punch"), 0);  // the right arm punches
  instances_update(w.scene, 0.15, 0);
  Vec3 right = bone_centroid(bone("Bip01 R Hand"));
  w.body()->mirrored = 1;
  instances_update(w.scene, 0.15, 0);
  Vec3 left = bone_centroid(bone("Bip01 L Hand"));
  EXPECT_NEAR(left.x, -right.x, 1e-4);
  EXPECT_NEAR(left.y, right.y, 1e-4);
  EXPECT_NEAR(left.z, right.z, 1e-4);
  EXPECT_GT(std::fabs(right.y), 1.0f);  // the punch reaches forward
}

// The passes keep the pose; the vertices change only when a frame is made, and then the body
// is what skinning after every pass would have given, whatever posed the instance between the
// last pass and the frame. The cloth steps only while the last frame drew it: left still while
// nothing is drawn, it is put on its skinned place in the pose the frame shows, exactly as a
// cloth reset by the last pass would be, and steps in every pass after that frame.
TEST(AnimateDrawnFrames, VerticesAreSkinnedOnlyForTheDrawnFrameAndMatchSkinningEveryPass) {
  CharacterWorld every, drawn, reset;
  ForgeCharacter c = forge_sample_character("Bruntle");
  for (CharacterWorld* w : {&every, &drawn, &reset}) {
    w->open_character(c);
    ASSERT_EQ(w->spawn("Bruntle"), 0);
    ASSERT_EQ(mslot_set_clip(w->scene, 0, "walk"), 0);
  }
  const InstanceTable* t = &drawn.scene->render.models;
  ASSERT_EQ(t->draw_item_count, 2);
  std::vector<std::vector<float>> sentinel;
  for (int d = 0; d < 2; d++) {
    SkinState* s = t->draw_items[d].skin;
    sentinel.emplace_back(3 * s->vertex_count, 12345.0f);
    std::memcpy(s->positions, sentinel[d].data(), sizeof(float) * sentinel[d].size());
  }
  const ClothObject* cloth = t->draw_items[1].skin->cloth;
  ASSERT_NE(cloth, nullptr);
  const size_t particles = 3 * (size_t)cloth_vertex_count(cloth);
  std::vector<float> still;
  double time = 0.0;
  for (int frame = 0; frame < 40; frame++) {
    time += 1.0 / 60.0;
    for (CharacterWorld* w : {&every, &drawn, &reset}) {
      mslot_set_position(w->scene, 0, 0.2f * (float)frame, 0, 0, 3.0f * (float)frame);
      w->body()->mirrored = frame >= 20;
      world_advance_clock(w->scene, 1.0f / 60.0f);
      // The reference cloth is put on its skin by its last pass.
      if (frame == 39) reset.scene->render.models.draw_items[1].skin->cloth_initialised = 0;
      instances_update(w->scene, time, 0);
    }
    instances_skin(every.scene);
    if (frame == 0) still.assign(cloth_positions(cloth), cloth_positions(cloth) + particles);
  }
  for (int d = 0; d < 2; d++) {  // no pass wrote a vertex
    const SkinState* s = t->draw_items[d].skin;
    EXPECT_EQ(std::memcmp(s->positions, sentinel[d].data(), sizeof(float) * sentinel[d].size()), 0) << d;
  }
  // Undrawn, the cloth did not move after the pass that followed the last frame.
  EXPECT_EQ(std::memcmp(still.data(), cloth_positions(cloth), sizeof(float) * particles), 0);
  // Something poses the body at another time between the last pass and the frame: the frame
  // still shows the last pass's pose, the cloth on it.
  instance_pose(drawn.scene, drawn.body(), 0.0);
  for (uint32_t k = 0; k < drawn.body()->skeleton.bone_count; k++) drawn.body()->node_matrices[k].m[12] += 1.0f;
  instances_skin(drawn.scene);
  instances_skin(reset.scene);
  const SkinState* a = every.scene->render.models.draw_items[0].skin;
  const SkinState* b = t->draw_items[0].skin;
  ASSERT_EQ(a->vertex_count, b->vertex_count);
  EXPECT_EQ(std::memcmp(a->positions, b->positions, sizeof(float) * 3 * a->vertex_count), 0);
  EXPECT_EQ(std::memcmp(a->normals, b->normals, sizeof(float) * 3 * a->vertex_count), 0);
  const SkinState* r = reset.scene->render.models.draw_items[1].skin;
  const SkinState* cape = t->draw_items[1].skin;
  ASSERT_EQ(r->vertex_count, cape->vertex_count);
  EXPECT_EQ(std::memcmp(r->positions, cape->positions, sizeof(float) * 3 * r->vertex_count), 0);
  EXPECT_EQ(std::memcmp(r->normals, cape->normals, sizeof(float) * 3 * r->vertex_count), 0);
  EXPECT_EQ(std::memcmp(r->cloth->positions, cloth_positions(cloth), sizeof(float) * particles), 0);
  for (const SkinState* s : {b, cape}) EXPECT_EQ(s->skin_pending + s->cloth_pending, 0);
  // Drawn, it steps again in every pass until the next frame.
  for (int pass = 1; pass <= 2; pass++) {
    still.assign(cloth_positions(cloth), cloth_positions(cloth) + particles);
    world_advance_clock(drawn.scene, 1.0f / 60.0f);
    instances_update(drawn.scene, time + pass / 60.0, 0);
    EXPECT_NE(std::memcmp(still.data(), cloth_positions(cloth), sizeof(float) * particles), 0) << pass;
  }
}

// A hidden instance is not drawn: its vertices wait until a frame shows it.
TEST(AnimateDrawnFrames, HiddenItemsKeepTheirWorkUntilShown) {
  CharacterWorld w;
  ForgeCharacter c = forge_sample_character("Bruntle");
  w.open_character(c);
  ASSERT_EQ(w.spawn("Bruntle"), 0);
  w.scene->render.sky_instance = -1;  // no sky box (the renderer draws its items hidden or not)
  ASSERT_EQ(mslot_set_clip(w.scene, 0, "punch"), 0);
  instances_update(w.scene, 0.15, 0);
  const SkinState* body = w.scene->render.models.draw_items[0].skin;
  std::vector<float> before(body->positions, body->positions + 3 * body->vertex_count);
  w.body()->hidden = 1;
  instances_skin(w.scene);
  EXPECT_EQ(std::memcmp(before.data(), body->positions, sizeof(float) * before.size()), 0);
  w.body()->hidden = 0;
  instances_skin(w.scene);
  EXPECT_NE(std::memcmp(before.data(), body->positions, sizeof(float) * before.size()), 0);
}

}  // namespace

// A cloth whose influences name a bone the skeleton does not have reads the body's frame for it
// instead of reading past the skinning matrices: its pinned row stays at its rest place.
TEST(AnimateCloth, BonesBeyondTheSkeletonFollowTheFrame) {
  CharacterWorld w;
  ForgeCharacter c = forge_sample_character("Bruntle");
  c.cape.bone = 1000;
  w.open_character(c);
  ASSERT_EQ(w.spawn("Bruntle"), 0);
  const SkinState* cape = w.scene->render.models.draw_items[1].skin;
  ASSERT_NE(cape->cloth, nullptr);
  for (int frame = 0; frame < 30; frame++) {
    mslot_set_position(w.scene, 0, 0.1f * (float)frame, 0, 0, 0);
    world_advance_clock(w.scene, 1.0f / 30.0f);
    instances_update(w.scene, frame / 30.0, 0);
  }
  instances_skin(w.scene);
  for (uint32_t v = 0; v < 3 * cape->vertex_count; v++) ASSERT_TRUE(std::isfinite(cape->positions[v])) << v;
  float top = -1e9f;
  for (uint32_t v = 0; v < cape->vertex_count; v++) top = std::fmax(top, cape->positions[3 * v + 2]);
  EXPECT_NEAR(top, c.cape.top_left[2], 1e-3);
}

// A cape of hostile numbers on a walking, jumping monster is drawn with numbers at every frame:
// a piece's mass of 1e-30 or a denormal is held so that its inverse stays a number, and a step
// that still leaves a particle without a number keeps its last finite place. What holds the
// particles back (the mass, the drag, the springs' stiffness and damping, the pull towards the
// skin) has no use below 0, nor a stiffness or damping beyond what a 60 Hz sub-step takes
// stably: such a number reads as none, and the cape still hangs by the body, where each sub-step
// doubled its particles' offset and it sat up to 1e19 units away. The same for a cape whose every
// number is one hostile value.
TEST(AnimateCloth, ACapeOfHostileNumbersIsDrawnWithNumbers) {
  const float BY_BODY = 40.0f;
  struct Case {
    std::string what;
    std::function<void(ForgeClothPiece*)> edit;
    float reach = 0.0f;  // above 0: every particle stays within it (model space), as a stable step keeps it
  };
  std::vector<Case> cases = {
      {"mass 1e-30", [](ForgeClothPiece* p) { p->mass = 1e-30f; }, BY_BODY},
      {"mass a denormal", [](ForgeClothPiece* p) { p->mass = 1e-40f; }, BY_BODY},
      {"springs of stiffness 1e7", [](ForgeClothPiece* p) { for (ForgeClothSpring& s : p->springs) s.stiffness = 1e7f; },
       BY_BODY},
      {"drag below 0", [](ForgeClothPiece* p) { p->drag = -1e7f; }, BY_BODY},
      {"a drag just below 0", [](ForgeClothPiece* p) { p->drag = -1.0f; }, BY_BODY},
      {"mass below 0", [](ForgeClothPiece* p) { p->mass = -1.0f; }, BY_BODY},
      // Without a stretch limit, which otherwise keeps the springs' ends together whatever the
      // springs do.
      {"no stretch limit", [](ForgeClothPiece* p) { p->stretch_passes = 0; }, BY_BODY},
      // No spring left then: the free particles fall from the pinned row no faster than the drag lets them.
      {"springs of stiffness below 0",
       [](ForgeClothPiece* p) {
         p->stretch_passes = 0;
         for (ForgeClothSpring& s : p->springs) s.stiffness = -1e7f;
       },
       2.5f * BY_BODY},
      {"springs of damping below 0",
       [](ForgeClothPiece* p) {
         p->stretch_passes = 0;
         for (ForgeClothSpring& s : p->springs) s.damping = -1e7f;
       },
       BY_BODY},
      {"a pull towards the skin below 0",
       [](ForgeClothPiece* p) {
         p->attraction_flag = 1;
         for (ForgeClothVertex& x : p->vertices) x.attraction = -1e7f;
       },
       BY_BODY},
  };
  for (float v : {HOSTILE_NAN, HOSTILE_INF, -HOSTILE_INF, 1e30f, -1e30f, 1e-30f, DATA_DISTANCE_MAX, -DATA_DISTANCE_MAX, 2e5f})
    cases.push_back({"every number " + std::to_string(v), [v](ForgeClothPiece* p) {
                       for (float* f : {&p->gravity, &p->drag, &p->mass, &p->restitution, &p->friction_below,
                                        &p->friction_above, &p->friction_speed, &p->max_substep, &p->follow,
                                        &p->slow_damping, &p->jump_speed, &p->fade_time, &p->slow_threshold})
                         *f = v;
                       for (ForgeClothSpring& s : p->springs)
                         s.rest_length = s.max_length_sq = s.damping = s.stiffness = v;
                       for (ForgeClothVertex& x : p->vertices) {
                         for (float& f : x.position) f = v;
                         for (float& f : x.normal) f = v;
                         for (float& f : x.weights) f = v;
                         x.attraction = v;
                       }
                     }});
  // One case; a failed assertion ends only its case.
  auto play = [](const Case& k) {
    CharacterWorld w;
    ForgeCharacter c = forge_sample_character("Bruntle");
    c.cape.edit_piece = k.edit;
    w.open_character(c);
    ASSERT_EQ(w.spawn("Bruntle"), 0);
    const SkinState* cape = w.scene->render.models.draw_items[1].skin;
    ASSERT_NE(cape->cloth, nullptr);
    ASSERT_EQ(mslot_set_clip(w.scene, 0, "walk"), 0);
    double t = 0.0;
    for (int frame = 0; frame < 90; frame++) {
      t += 1.0 / 30.0;
      if (frame == 45) mslot_set_clip(w.scene, 0, "jump");
      mslot_set_position(w.scene, 0, 20.0f * std::cos((float)t), 20.0f * std::sin((float)t), 0, (float)(t * 57.29578));
      world_advance_clock(w.scene, 1.0f / 30.0f);
      instances_update(w.scene, t, 0);
      instances_skin(w.scene);
      for (uint32_t i = 0; i < 3 * cape->vertex_count; i++) {
        ASSERT_TRUE(std::isfinite(cape->positions[i])) << frame << " " << i;
        ASSERT_TRUE(std::isfinite(cape->normals[i])) << frame << " " << i;
        if (k.reach > 0.0f) {
          ASSERT_LT(std::fabs(cape->positions[i]), k.reach) << frame << " " << i;
        }
      }
      const float* particles = cloth_positions(cape->cloth);
      for (int i = 0; i < 3 * cloth_vertex_count(cape->cloth); i++) ASSERT_TRUE(std::isfinite(particles[i])) << frame;
    }
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    play(k);
  }
}

// Every bone's rest rotation (1, 1, 1, 1), four parts each a rotation's but together of length 2,
// no rotation: the monster walks, and each bone's frame keeps axes of unit length and stays by
// the body, as with rotations of none. Held part by part and not made unit, each bone's frame
// was some 7 times its parent's: the hands stood tens of thousands of units away (a chain of 20
// bones reached 3e15, deeper ones no number).
TEST(AnimateSkeleton, RestRotationsOfAnotherLengthAreNoRotation) {
  CharacterWorld w;
  ForgeCharacter c = forge_sample_character("Bruntle");
  for (ForgeCharBone& b : c.bones)
    for (float& part : b.rotation) part = 1.0f;
  w.open_character(c);
  ASSERT_EQ(w.spawn("Bruntle"), 0);
  ASSERT_EQ(mslot_set_clip(w.scene, 0, "walk"), 0);
  const ModelInstance* body = w.body();
  for (int frame = 0; frame < 30; frame++) {
    world_advance_clock(w.scene, 1.0f / 30.0f);
    instances_update(w.scene, frame / 30.0, 0);
    for (uint32_t b = 0; b < body->skeleton.bone_count; b++) {
      const float* m = body->node_matrices[b].m;
      for (int axis = 0; axis < 3; axis++)
        ASSERT_NEAR(m[4 * axis] * m[4 * axis] + m[4 * axis + 1] * m[4 * axis + 1] + m[4 * axis + 2] * m[4 * axis + 2],
                    1.0f, 1e-3f)
            << frame << " bone " << b << " axis " << axis;
      for (int a = 0; a < 3; a++) ASSERT_LT(std::fabs(m[12 + a]), 40.0f) << frame << " bone " << b;
    }
  }
}
