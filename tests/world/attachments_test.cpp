// Attachments: the world modules' objects shown, hidden and placed through the table, and the
// node lookups, driven by module objects that the test hands in as the attachment source.
#include "model/instance_pose.h"
#include "tests/forge/forge_props.h"
#include "tests/forge/hostile_numbers.h"
#include "tests/model/instance_fixture.h"
#include "world/attachments.h"
#include "world/world.h"
#include "world/world_animate.h"
#include "world/world_files.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// The objects of each family, as the modules would hand them over.
std::map<int, std::vector<AttachObject>> g_objects;

int hand_over(void*, int family, int index, AttachObject* out) {
  const std::vector<AttachObject>& list = g_objects[family];
  if (index < 0 || index >= (int)list.size()) return -1;
  *out = list[(size_t)index];
  return 0;
}

// Any non-null module pointer: the world only tests it.
template <typename T>
T* present() {
  static char any;
  return (T*)&any;
}

struct Attach : ::testing::Test {
  // The animation pass: the objects attached, then every instance posed.
  void animate(double time) {
    const AttachSource source{hand_over, nullptr};
    attach_update(w, time, &source);
    instances_update(scene, time, 0);
  }
  Bundle bundle{};
  WorldFiles* files = (WorldFiles*)calloc(1, sizeof(WorldFiles));
  World* w = (World*)calloc(1, sizeof(World));
  WorldScene* scene = &w->scene;
  void SetUp() override {
    g_objects.clear();
    open_world(nullptr);
  }
  // The world bundle of the models (with the "box_fire" clip), plus what `add` writes into it.
  void open_world(void (*add)(ForgeBundle*)) {
    ForgeBundle fb;
    build_models(&fb);
    uint32_t box = forge_bundle_string(&fb, "BOX");
    ForgeQuantClip fire{};
    fire.duration = 0.5f;
    fire.skeleton_name = (uint16_t)box;
    fire.positions.resize(2);
    fire.rotations.resize(2);
    fire.positions[1].scale[2] = 2.0f;  // the fire clip holds "Hand" 2 above the root
    fire.positions[1].keys.push_back(ForgeQuantPositionKey{forge_time_word(0.0f, 0), {0, 0, 32767}});
    forge_bundle_add(&fb, "box_fire", BUNDLE_CLIP, forge_quant_clip_item(fire, 0));
    if (add) add(&fb);
    ForgeBytes file = forge_bundle_build(&fb);
    ASSERT_EQ(forge_bundle_open(&files->world_bundle, file), 0);
    ASSERT_EQ(model_name_index_build(&files->models, &files->world_bundle), 0);
    w->files = files;
    scene->world_files = files;
    scene->render.world_bundle = &files->world_bundle;
    for (MonsterAnimSlot& row : scene->monster_rows) row.body = row.building = -1;
  }
  void reopen(void (*add)(ForgeBundle*)) {
    model_name_index_free(&files->models);
    bundle_close(&files->world_bundle);
    open_world(add);
  }
  void TearDown() override {
    world_destroy(scene);
    model_name_index_free(&files->models);
    bundle_close(&files->world_bundle);
    free(files);
    free(w);
    g_objects.clear();
  }
  ModelInstance* inst(int i) { return &scene->render.models.instances[i]; }
  int record_instance(int key, const char* name) {
    for (int r = 0; r < scene->attachment_count; r++)
      if (scene->attachments[r].key == key && std::strcmp(scene->attachments[r].name, name) == 0)
        return scene->attachments[r].instance;
    return -2;
  }
};

AttachObject unit(const char* model, const char* clip, float x) {
  AttachObject o = {};
  o.model = model;
  o.clip = clip;
  mat4_identity(&o.matrix);
  o.matrix.m[12] = x;
  return o;
}

TEST_F(Attach, AChangedClipAddsAnInstanceAndHidesTheOld) {
  w->units = present<Units>();
  g_objects[ATTACH_UNITS] = {unit("box", "box_walk", 3.0f)};
  animate(0.0);
  int walk = record_instance(ATTACH_BAND + 0, "box|box_walk");
  ASSERT_GE(walk, 0);
  EXPECT_FALSE(inst(walk)->hidden);
  EXPECT_TRUE(inst(walk)->own_clip_active);
  EXPECT_TRUE(inst(walk)->posed_every_frame);
  EXPECT_FLOAT_EQ(inst(walk)->world_matrix.m[12], 3.0f);

  g_objects[ATTACH_UNITS][0].clip = "box_fire";
  animate(0.0);
  int fire = record_instance(ATTACH_BAND, "box|box_fire");
  ASSERT_GE(fire, 0);
  EXPECT_NE(fire, walk);
  EXPECT_TRUE(inst(walk)->hidden);
  EXPECT_FALSE(inst(fire)->hidden);
  EXPECT_FLOAT_EQ(inst(fire)->own_clip.duration, 0.5f);

  g_objects[ATTACH_UNITS][0].clip = "box_walk";
  animate(0.0);
  EXPECT_FALSE(inst(walk)->hidden);
  EXPECT_TRUE(inst(fire)->hidden);
  EXPECT_EQ(scene->attachment_count, 2);
  // Each clip again, both rows found: the other one hidden again each time.
  for (const char* clip : {"box_fire", "box_walk"}) {
    g_objects[ATTACH_UNITS][0].clip = clip;
    animate(0.0);
    const bool fire_shown = std::strcmp(clip, "box_fire") == 0;
    EXPECT_EQ(inst(walk)->hidden, fire_shown) << clip;
    EXPECT_EQ(inst(fire)->hidden, !fire_shown) << clip;
  }
  EXPECT_EQ(scene->attachment_count, 2);

  // The unit's phase shows in its clip: half way through its animation at pass time 0.25.
  g_objects[ATTACH_UNITS][0].anim_time = 1.0;
  g_objects[ATTACH_UNITS][0].anim_duration = 2.0f;
  animate(0.25);
  EXPECT_FLOAT_EQ(inst(walk)->own_clip_time_offset, 0.5f * 1.5f - 0.25f);

  // A gone unit and units past the module's count are hidden.
  g_objects[ATTACH_UNITS][0].mode = 3;
  animate(0.0);
  EXPECT_TRUE(inst(walk)->hidden);
  g_objects[ATTACH_UNITS] = {unit("box", "box_fire", 0.0f), unit("box", nullptr, 0.0f)};
  animate(0.0);
  int second = record_instance(ATTACH_BAND + 1, "box|");
  ASSERT_GE(second, 0);
  g_objects[ATTACH_UNITS].pop_back();
  animate(0.0);
  EXPECT_TRUE(inst(second)->hidden);
  EXPECT_FALSE(inst(fire)->hidden);

  // Several objects past the count at once, one of them with two rows: all hidden.
  g_objects[ATTACH_UNITS] = {unit("box", "box_fire", 0.0f), unit("box", nullptr, 0.0f), unit("box", "box_walk", 0.0f)};
  animate(0.0);
  g_objects[ATTACH_UNITS][2].clip = "box_fire";
  animate(0.0);
  const int third_walk = record_instance(ATTACH_BAND + 2, "box|box_walk");
  const int third_fire = record_instance(ATTACH_BAND + 2, "box|box_fire");
  ASSERT_GE(third_walk, 0);
  ASSERT_GE(third_fire, 0);
  g_objects[ATTACH_UNITS][0].clip = "box_walk";
  animate(0.0);
  for (int shown : {walk, second, third_fire}) EXPECT_FALSE(inst(shown)->hidden);
  g_objects[ATTACH_UNITS].resize(1);
  animate(0.0);
  EXPECT_FALSE(inst(walk)->hidden);
  for (int gone : {fire, second, third_walk, third_fire}) EXPECT_TRUE(inst(gone)->hidden) << gone;
}

// A unit's clip is the first item of its name (any case) that opens with a track per node of
// its model: items with another track count are passed over, and one that cannot be read ends
// the search with no clip.
TEST_F(Attach, AUnitTakesTheFirstClipOfItsNameThatFitsUntilOneCannotBeRead) {
  reopen([](ForgeBundle* fb) {
    const uint16_t box = (uint16_t)forge_bundle_string(fb, "BOX");
    auto clip = [&](const char* name, size_t tracks, float duration) {
      ForgeQuantClip c{};
      c.duration = duration;
      c.skeleton_name = box;
      c.positions.resize(tracks);
      c.rotations.resize(tracks);
      forge_bundle_add(fb, name, BUNDLE_CLIP, forge_quant_clip_item(c, 0));
    };
    auto unreadable = [&](const char* name) {
      ForgeQuantClip c{};
      c.duration = 1.0f;
      c.skeleton_name = box;
      c.positions.resize(2);
      c.rotations.resize(2);
      ForgeBytes item = forge_quant_clip_item(c, 0);
      item.resize(68);  // two tracks named, none inside the item
      forge_bundle_add(fb, name, BUNDLE_CLIP, item);
    };
    clip("BOX_POSE", 3, 1.0f);  // a track too many for the two-node box
    clip("box_pose", 2, 0.75f);
    clip("box_pose", 2, 0.25f);
    clip("box_stop", 3, 1.0f);
    unreadable("box_stop");
    clip("box_stop", 2, 0.75f);
  });
  w->units = present<Units>();
  g_objects[ATTACH_UNITS] = {unit("box", "box_pose", 0.0f), unit("box", "box_stop", 0.0f)};
  animate(0.0);
  const int pose = record_instance(ATTACH_BAND + 0, "box|box_pose");
  const int stop = record_instance(ATTACH_BAND + 1, "box|box_stop");
  ASSERT_GE(pose, 0);
  ASSERT_GE(stop, 0);
  EXPECT_TRUE(inst(pose)->own_clip_active);
  EXPECT_FLOAT_EQ(inst(pose)->own_clip.duration, 0.75f);
  EXPECT_FALSE(inst(stop)->own_clip_active);
  EXPECT_FALSE(inst(stop)->hidden);
}

TEST_F(Attach, NodeLookupsSkipHiddenInstancesAndMatchSuffixes) {
  w->units = present<Units>();
  g_objects[ATTACH_UNITS] = {unit("box", "box_walk", 1.0f)};
  animate(0.0);
  g_objects[ATTACH_UNITS][0].clip = "box_fire";
  g_objects[ATTACH_UNITS][0].matrix.m[12] = 7.0f;
  animate(0.0);
  // The walk instance (first in the table) is hidden now: the fire one answers.
  Mat4 m;
  ASSERT_EQ(attach_node_matrix_unit(scene, 0, "HAND", &m), 0);
  EXPECT_FLOAT_EQ(m.m[12], 7.0f);
  EXPECT_FLOAT_EQ(m.m[14], 2.0f);  // where the fire clip holds "Hand"
  struct Case {
    const char* suffix;
    int found;
  } cases[] = {{"and", 1}, {"Hand", 1}, {"root", 1}, {"Han", 0}, {"xHand", 0}, {"Foot", 0}};
  for (const Case& k : cases) EXPECT_EQ(attach_node_matrix_unit(scene, 0, k.suffix, &m) == 0, k.found) << k.suffix;
  EXPECT_EQ(attach_node_matrix_unit_indexed(scene, 0, nullptr, 1, &m), 0);
  EXPECT_FLOAT_EQ(m.m[14], 2.0f);
  EXPECT_EQ(attach_node_matrix_unit_indexed(scene, 0, nullptr, 2, &m), -1);
  EXPECT_EQ(attach_node_matrix_unit(scene, 1, "Hand", &m), -1);   // no such unit
  EXPECT_EQ(attach_node_matrix_vehicle(scene, 0, "Hand", &m), -1);  // another band
  EXPECT_EQ(attach_node_matrix_ai(scene, 0, "Hand", &m), -1);
  EXPECT_EQ(attach_node_matrix_person(scene, 0, "Hand", &m), -1);

  // A unit model posed at once for a node.
  AttachObject u = unit("box", "box_walk", 4.0f);
  ASSERT_EQ(attach_model_node_matrix(w, 3, &u, "hand", &m), 0);
  EXPECT_FLOAT_EQ(m.m[12], 4.0f);
  u.mode = 3;
  EXPECT_EQ(attach_model_node_matrix(w, 3, &u, "hand", &m), -1);
  u.mode = 0;
  EXPECT_EQ(attach_model_node_matrix(w, 3, &u, "foot", &m), -1);
  w->units = nullptr;
  EXPECT_EQ(attach_model_node_matrix(w, 3, &u, "hand", &m), -1);
}

// People take the shape of their actor set (with its clip), else their own shape; a removed
// person's instance is hidden, and a person whose shape is missing stays without one.
void add_people_sets(ForgeBundle* fb) {
  ForgeProps fp;
  const int bob = forge_props_add_set(&fp, "Bob");
  const int actor = forge_props_add_set(&fp, "BobActor", 0);
  const int shadow = forge_props_add_set(&fp, "BobShadow", 0);
  forge_props_string(&fp, actor, "Anim|AnimName", "BOX_FIRE");
  forge_props_string(&fp, actor, "Shape|ShapeName", "box");
  forge_props_ref(&fp, bob, "ActorAnimShape|Bob", actor);
  forge_props_ref(&fp, bob, "ShadowData", shadow);
  forge_props_string(&fp, bob, "Shape|ShapeName", "plain");  // the actor's shape comes first
  forge_props_string(&fp, forge_props_add_set(&fp, "Ann"), "Shape|Shape", "plain");
  forge_props_string(&fp, forge_props_add_set(&fp, "Lost"), "Shape|ShapeName", "nothing_such");
  forge_props_add_to_bundle(fb, &fp, "props");
}

TEST_F(Attach, PeopleTakeTheirActorShapeOrTheirOwn) {
  reopen(add_people_sets);
  PropertyData pd{};
  ASSERT_EQ(props_bind(&pd, &files->world_bundle), 0);
  scene->people = present<People>();
  const std::string long_name(100, 'p');  // longer than a row's name holds
  struct Person {
    const char* name;
    const char* set;
  } people[] = {{"Bob", "Bob"}, {"Ann", "Ann"}, {"Lost", "Lost"}, {long_name.c_str(), "Ann"}};
  for (const Person& p : people) {
    AttachObject o = unit(nullptr, nullptr, 1.0f);
    o.name = p.name;
    o.set = props_find_set_by_name(&pd, p.set);
    ASSERT_NE(o.set.offset, 0u) << p.set;
    g_objects[ATTACH_PEOPLE].push_back(o);
  }
  animate(0.0);
  const int bob = record_instance(0, "Bob"), ann = record_instance(1, "Ann");
  ASSERT_GE(bob, 0);
  ASSERT_GE(ann, 0);
  EXPECT_EQ(inst(bob)->skeleton.bone_count, 2u);  // "box", not the person's own "plain"
  EXPECT_TRUE(inst(bob)->own_clip_active);
  EXPECT_FLOAT_EQ(inst(bob)->own_clip.duration, 0.5f);
  EXPECT_EQ(inst(bob)->shadow_data.offset, props_find_set(g_objects[ATTACH_PEOPLE][0].set, "ShadowData").offset);
  EXPECT_NE(inst(bob)->shadow_data.offset, 0u);
  EXPECT_EQ(inst(ann)->skeleton.bone_count, 0u);  // "plain"
  EXPECT_EQ(record_instance(2, "Lost"), -1);
  EXPECT_EQ(scene->not_found_count, 0);

  // Frames later nothing more is attached, the long-named person included.
  const int rows = scene->attachment_count, instances = scene->render.models.instance_count;
  EXPECT_EQ(rows, 4);
  animate(0.0);
  animate(0.0);
  EXPECT_EQ(scene->attachment_count, rows);
  EXPECT_EQ(scene->render.models.instance_count, instances);

  g_objects[ATTACH_PEOPLE][0].mode = 3;
  animate(0.0);
  EXPECT_TRUE(inst(bob)->hidden);
  EXPECT_FALSE(inst(ann)->hidden);
}

// People sets "Scaled0" .. "Scaled5" of shape "plain", each of "RenderScale" the hostile number
// of its index.
void add_scaled_people_sets(ForgeBundle* fb) {
  ForgeProps fp;
  for (size_t k = 0; k < std::size(HOSTILE_FLOATS); k++) {
    const int s = forge_props_add_set(&fp, "Scaled" + std::to_string(k));
    forge_props_string(&fp, s, "Shape|Shape", "plain");
    forge_props_float(&fp, s, "RenderScale", HOSTILE_FLOATS[k]);
  }
  forge_props_add_to_bundle(fb, &fp, "props");
}

// A person's "RenderScale" at each hostile number is read as a size (no number is 1): its
// instance's matrix stays numbers within the data's distances.
TEST_F(Attach, APersonsHostileRenderScaleIsReadHeld) {
  reopen(add_scaled_people_sets);
  PropertyData pd{};
  ASSERT_EQ(props_bind(&pd, &files->world_bundle), 0);
  scene->people = present<People>();
  std::vector<std::string> names;
  for (size_t k = 0; k < std::size(HOSTILE_FLOATS); k++) names.push_back("Scaled" + std::to_string(k));
  for (const std::string& name : names) {
    AttachObject o = unit(nullptr, nullptr, 1.0f);
    o.name = name.c_str();
    o.set = props_find_set_by_name(&pd, name.c_str());
    ASSERT_NE(o.set.offset, 0u) << name;
    g_objects[ATTACH_PEOPLE].push_back(o);
  }
  animate(0.0);
  for (size_t k = 0; k < names.size(); k++) {
    SCOPED_TRACE(HOSTILE_FLOATS[k]);
    const int i = record_instance((int)k, names[k].c_str());
    ASSERT_GE(i, 0);
    const float* m = inst(i)->world_matrix.m;
    for (int c = 0; c < 16; c++) EXPECT_TRUE(std::fabs(m[c]) <= DATA_DISTANCE_MAX) << c << ": " << m[c];
    if (std::isnan(HOSTILE_FLOATS[k])) {
      EXPECT_EQ(m[0], 1.0f);
    }
  }
}

TEST_F(Attach, FamiliesFollowTheirOwnRules) {
  w->ai = present<AiManager>();
  w->traffic = present<Traffic>();
  w->edibles = present<EdiblesManager>();
  AttachObject ai = unit("box", nullptr, 2.0f);
  ai.active = 1;
  ai.scale = 2.0f;
  ai.anim_time = 0.75;
  InstanceTurret turrets[9];
  for (int k = 0; k < 9; k++) turrets[k] = InstanceTurret{k % 2 ? "hand" : "ROOT", 0.1f * (float)k, nullptr, 0.0f};
  std::memcpy(ai.turrets, turrets, sizeof ai.turrets);
  ai.turret_count = 8;
  AttachObject car = unit("plain", nullptr, 5.0f);
  car.weapon_flag = 0;
  AttachObject gone_car = unit("box", nullptr, 0.0f);
  gone_car.draw_off = 1;
  AttachObject item = unit("nothing_such", nullptr, 0.0f);
  g_objects[ATTACH_AI] = {ai};
  g_objects[ATTACH_TRAFFIC] = {car, gone_car};
  g_objects[ATTACH_EDIBLES] = {item};
  animate(0.0);

  int a = record_instance(4 * ATTACH_BAND, "box|");
  ASSERT_GE(a, 0);
  EXPECT_FLOAT_EQ(inst(a)->world_matrix.m[0], 2.0f);  // scaled
  EXPECT_FLOAT_EQ(inst(a)->world_matrix.m[12], 2.0f);
  EXPECT_EQ(inst(a)->channel_count, 2);               // each node once
  EXPECT_FLOAT_EQ(inst(a)->channels[0].angle, 0.0f);
  EXPECT_EQ(inst(a)->channels[0].kind, 2);
  EXPECT_EQ(record_instance(2 * ATTACH_BAND, "plain"), record_instance(2 * ATTACH_BAND, "plain"));
  EXPECT_GE(record_instance(2 * ATTACH_BAND, "plain"), 0);
  EXPECT_EQ(record_instance(2 * ATTACH_BAND + 1, "box"), -2);  // not drawn: never attached
  EXPECT_EQ(record_instance(3 * ATTACH_BAND, "nothing_such"), -1);  // kept so it is not retried
  EXPECT_EQ(scene->not_found_count, 0);  // and not counted as missing

  // "InvisShape" has no instance, and the earlier one is hidden.
  g_objects[ATTACH_AI][0].model = "INVISSHAPE";
  animate(0.0);
  EXPECT_TRUE(inst(a)->hidden);
  EXPECT_EQ(scene->attachment_count, 3);
}

// An AI model without a clip name runs its own clip only for an animated object (hold flag 1);
// with the flag 0 it stays on the clip's first frame whatever the pass's time.
TEST_F(Attach, ClipLessAiModelsHoldTheirFirstFrameUnlessAnimated) {
  reopen([](ForgeBundle* fb) {
    uint32_t root = forge_bundle_string(fb, "Root"), prop = forge_bundle_string(fb, "Prop");
    uint32_t blimp = forge_bundle_string(fb, "blimp");
    add_shape(fb, "blimp|Prop", BUNDLE_STATIC_SHAPE, triangle(0, 1, 0));
    ForgeSkeleton sk{};
    sk.bones = {ForgeBone{-1, root, {0, 0, 0}, {0, 0, 0, 1}, {}}, ForgeBone{0, prop, {0, 0, 0}, {0, 0, 0, 1}, {}}};
    forge_bundle_add(fb, "blimp", BUNDLE_SKELETON, forge_skeleton_item(sk, 0));
    // Over 2 s "Prop" slides along x from 0 to 1 and then on to 2: the last key does not lead
    // back, so a phase just below 0 (the clip's end) shows x near 2.
    ForgeFloatClip bind{};
    bind.duration = 2.0f;
    bind.skeleton_name = (uint16_t)blimp;
    ForgeFloatTrack t;
    t.bone = 1;
    t.positions = {ForgePositionKey{{0, 0, 0}, {1, 0, 0}}, ForgePositionKey{{1, 0, 0}, {1, 0, 0}}};
    t.rotations = {ForgeRotationKey{{0, 0, 0, 1}, {0, 0, 0, 0}, 0}};
    bind.tracks = {t};
    forge_bundle_add(fb, "blimp_bind", BUNDLE_CLIP, forge_float_clip_item(bind, 0));
  });
  w->ai = present<AiManager>();
  AttachObject held = unit("blimp", nullptr, 10.0f), animated = unit("blimp", nullptr, 20.0f);
  held.active = animated.active = 1;
  held.hold = 0;
  animated.hold = 1;
  g_objects[ATTACH_AI] = {held, animated};
  // 0.1 s: its f32 negation lies below it, so the plain offset would end just before the clip's start.
  for (double time : {0.1, 0.5, 1.25}) {
    animate(time);
    Mat4 m;
    ASSERT_EQ(attach_node_matrix_ai(scene, 0, "Prop", &m), 0) << time;
    EXPECT_NEAR(m.m[12], 10.0f, 1e-4f) << time;
    ASSERT_EQ(attach_node_matrix_ai(scene, 1, "Prop", &m), 0) << time;
    EXPECT_NEAR(m.m[12], 20.0f + (float)time, 1e-4f) << time;
  }
}

TEST_F(Attach, AnObjectKeepingItsLookShowsWhatAFreshLookupFinds) {
  // Objects hand over a look that changes with their names (as the modules' writers give it);
  // through name changes, a swap of two objects' indices and passes with nothing changed, every
  // object shows the instance of the row a plain scan finds for its names, and nothing else
  // under its key shows.
  w->units = present<Units>();
  w->traffic = present<Traffic>();
  w->parade = present<ParadeManager>();
  uint64_t next_look = 100;
  auto looked = [&](AttachObject o) {
    o.look = ++next_look;
    return o;
  };
  g_objects[ATTACH_UNITS] = {looked(unit("box", "box_walk", 1.0f))};
  g_objects[ATTACH_TRAFFIC] = {looked(unit("plain", nullptr, 2.0f)), looked(unit("box", nullptr, 3.0f))};
  g_objects[ATTACH_PARADE] = {looked(unit("box", "box_fire", 4.0f))};
  auto expect_fresh = [&](int pass) {
    for (int family : {ATTACH_UNITS, ATTACH_TRAFFIC, ATTACH_PARADE})
      for (int i = 0; i < (int)g_objects[family].size(); i++) {
        const AttachObject& o = g_objects[family][(size_t)i];
        const int key = family * ATTACH_BAND + i;
        const std::string name =
            family == ATTACH_TRAFFIC ? std::string(o.model) : std::string(o.model) + "|" + (o.clip ? o.clip : "");
        const int shown = record_instance(key, name.c_str());
        ASSERT_GE(shown, 0) << "pass " << pass << " key " << key;
        EXPECT_FALSE(inst(shown)->hidden) << "pass " << pass << " key " << key;
        EXPECT_EQ(inst(shown)->world_matrix.m[12], o.matrix.m[12]) << "pass " << pass << " key " << key;
        for (int r = 0; r < scene->attachment_count; r++) {
          if (scene->attachments[r].key != key || scene->attachments[r].instance == shown) continue;
          EXPECT_TRUE(inst(scene->attachments[r].instance)->hidden) << "pass " << pass << " key " << key;
        }
      }
  };
  for (int pass = 0; pass < 8; pass++) {
    switch (pass) {
      case 2:  // new clip and model
        g_objects[ATTACH_UNITS][0] = looked(unit("box", "box_fire", 1.0f));
        g_objects[ATTACH_PARADE][0] = looked(unit("plain", nullptr, 4.0f));
        break;
      case 3:  // the two vehicles change places and keep their looks
        std::swap(g_objects[ATTACH_TRAFFIC][0], g_objects[ATTACH_TRAFFIC][1]);
        break;
      case 5:  // back again, and back to the first clip
        std::swap(g_objects[ATTACH_TRAFFIC][0], g_objects[ATTACH_TRAFFIC][1]);
        g_objects[ATTACH_UNITS][0] = looked(unit("box", "box_walk", 1.0f));
        break;
      default:  // nothing changed but the place
        for (auto& [family, list] : g_objects)
          for (AttachObject& o : list) o.matrix.m[12] += 0.5f;
        break;
    }
    animate(0.1 * pass);
    expect_fresh(pass);
  }
}

TEST_F(Attach, EveryKeyFindsItsOwnRowsAsAPlainScanDoes) {
  // Keys of two families (small and large object indices) and keys outside the families, each
  // with three rows added in turn with the others' so that no key's rows are next to each other.
  const int keys[] = {ATTACH_BAND, ATTACH_BAND + 5,     ATTACH_BAND + 16, ATTACH_BAND + 1000, 6 * ATTACH_BAND + 40,
                      6 * ATTACH_BAND, 7 * ATTACH_BAND + 5, -7};
  const char* clips[] = {"box_walk", "box_fire", nullptr};
  for (const char* clip : clips)
    for (int key : keys) {
      AttachObject o = unit("box", clip, 0.0f);
      ASSERT_GE(attach_model_skeleton(files, scene, key, &o), 0) << key;
    }
  const int rows = scene->attachment_count;
  ASSERT_EQ(rows, 3 * (int)std::size(keys));
  for (int key : keys)
    for (const char* clip : clips) {
      AttachObject o = unit("box", clip, 0.0f);
      const std::string name = std::string("box|") + (clip ? clip : "");
      EXPECT_EQ(attach_model_skeleton(files, scene, key, &o), record_instance(key, name.c_str())) << key << name;
    }
  EXPECT_EQ(scene->attachment_count, rows);
  // A node lookup walks every row under the key: with the first two hidden it reaches the third.
  instances_update(scene, 0.0, 0);
  Mat4 m;
  for (int key : keys) {
    inst(record_instance(key, "box|box_walk"))->hidden = 1;
    inst(record_instance(key, "box|box_fire"))->hidden = 1;
    EXPECT_EQ(attach_node_matrix_find(scene, key, nullptr, 1, &m), 0) << key;
    inst(record_instance(key, "box|"))->hidden = 1;
    EXPECT_EQ(attach_node_matrix_find(scene, key, nullptr, 1, &m), -1) << key;
  }
}

TEST_F(Attach, ModelNamesCompareOnTheirFirst95Characters) {
  w->traffic = present<Traffic>();
  const std::string a95(95, 'a');
  struct Case {
    std::string model;
    int rows;  // the rows of the table after the pass
  } cases[] = {
      {a95 + "1", 1}, {a95 + "2", 1}, {a95, 1}, {a95.substr(0, 94), 2}, {a95.substr(0, 94) + "b", 3}, {a95 + "b", 3},
  };
  for (const Case& k : cases) {
    g_objects[ATTACH_TRAFFIC] = {unit(k.model.c_str(), nullptr, 0.0f)};
    animate(0.0);
    EXPECT_EQ(scene->attachment_count, k.rows) << k.model.size();
  }
  EXPECT_EQ(record_instance(2 * ATTACH_BAND, a95.c_str()), -1);  // the long name's row, model not found
}

TEST_F(Attach, ModelAndClipNamesCompareOnTheirFirst47CharactersEach) {
  w->units = present<Units>();
  const std::string m47(47, 'm'), c47(47, 'c');
  struct Case {
    std::string model, clip;
    int rows;  // the rows of the table after the pass
  } cases[] = {
      {m47 + "1", c47 + "1", 1}, {m47 + "2", c47 + "2", 1}, {m47, c47, 1},           {m47, c47.substr(0, 46), 2},
      {m47.substr(0, 46), c47, 3}, {m47 + "|", c47, 3},       {m47, "", 4},            {m47, c47 + "x", 4},
      {"box", "", 5},              {"box", "x", 6},           {"box|x", "", 7},        {"box", "", 7},
  };
  for (const Case& k : cases) {
    g_objects[ATTACH_UNITS] = {unit(k.model.c_str(), k.clip.c_str(), 0.0f)};
    animate(0.0);
    EXPECT_EQ(scene->attachment_count, k.rows) << k.model << " " << k.clip;
  }
  EXPECT_EQ(record_instance(ATTACH_BAND, (m47 + "|" + c47).c_str()), -1);  // model not found
}

// Like a module: writes only what the object has (its non-zero fields) and the turrets in use.
int hand_over_sparse(void*, int family, int index, AttachObject* out) {
  const std::vector<AttachObject>& list = g_objects[family];
  if (index < 0 || index >= (int)list.size()) return -1;
  const AttachObject& o = list[(size_t)index];
  if (o.mode) out->mode = o.mode;
  if (o.model) out->model = o.model;
  if (o.clip) out->clip = o.clip;
  if (o.anim_duration > 0.0f) out->anim_duration = o.anim_duration;
  if (o.anim_time != 0.0) out->anim_time = o.anim_time;
  out->matrix = o.matrix;
  for (int k = 0; k < o.turret_count; k++) out->turrets[k] = o.turrets[k];
  if (o.turret_count) out->turret_count = o.turret_count;
  return 0;
}

TEST_F(Attach, WhatOneObjectSetsDoesNotCarryToTheNext) {
  w->units = present<Units>();
  AttachObject first = unit("box", "box_walk", 1.0f);
  first.anim_time = 1.0;
  first.anim_duration = 2.0f;
  first.turrets[0] = InstanceTurret{"Root", 0.5f, "Hand", 0.25f};
  first.turrets[1] = InstanceTurret{"Hand", 0.75f, nullptr, 0.0f};
  first.turret_count = 2;
  g_objects[ATTACH_UNITS] = {first, unit("box", nullptr, 2.0f), first};
  const AttachSource source{hand_over_sparse, nullptr};
  attach_update(w, 0.0, &source);
  const int a = record_instance(ATTACH_BAND, "box|box_walk");
  const int b = record_instance(ATTACH_BAND + 1, "box|");  // no clip carried over
  const int c = record_instance(ATTACH_BAND + 2, "box|box_walk");
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_GE(c, 0);
  EXPECT_EQ(record_instance(ATTACH_BAND + 1, "box|box_walk"), -2);
  EXPECT_EQ(inst(a)->channel_count, 2);
  EXPECT_EQ(inst(b)->channel_count, 0);  // no turrets carried over
  EXPECT_FALSE(inst(b)->own_clip_active);
  EXPECT_FLOAT_EQ(inst(b)->world_matrix.m[12], 2.0f);
  ASSERT_EQ(inst(c)->channel_count, 2);
  for (int k = 0; k < 2; k++) {
    EXPECT_EQ(inst(c)->channels[k].node, inst(a)->channels[k].node);
    EXPECT_EQ(inst(c)->channels[k].angle, inst(a)->channels[k].angle);
  }
  EXPECT_EQ(inst(c)->own_clip_time_offset, inst(a)->own_clip_time_offset);
}

// The pass leaves the pose of an instance that only the drawing and node lookups read: it does
// not pose it, and whatever changes the instance's record before a reader asks, the reader gets
// what the pass would have made. The reference world settles everything right after each pass.
TEST_F(Attach, PosesLeftForTheirReadersReadAsThePassMadeThem) {
  World* ref = (World*)calloc(1, sizeof(World));
  ref->files = files;
  ref->scene.world_files = files;
  ref->scene.render.world_bundle = &files->world_bundle;
  for (MonsterAnimSlot& row : ref->scene.monster_rows) row.body = row.building = -1;
  w->units = ref->units = present<Units>();
  w->traffic = ref->traffic = present<Traffic>();
  g_objects[ATTACH_UNITS] = {unit("box", "box_fire", 1.0f), unit("box", "box_walk", 2.0f), unit("box", nullptr, 3.0f)};
  g_objects[ATTACH_TRAFFIC] = {unit("plain", nullptr, 4.0f)};  // a model without nodes
  InstanceTable* lazy = &scene->render.models;
  InstanceTable* made = &ref->scene.render.models;
  auto same_items = [&](const char* when, int frame) {
    ASSERT_EQ(lazy->draw_item_count, made->draw_item_count);
    for (int d = 0; d < lazy->draw_item_count; d++)
      EXPECT_EQ(std::memcmp(&lazy->draw_items[d].matrix, &made->draw_items[d].matrix, sizeof(Mat4)), 0)
          << when << " frame " << frame << " item " << d;
  };
  const Mat4 sentinel = {{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}};
  for (int frame = 0; frame < 12; frame++) {
    for (int k = 0; k < 3; k++) {
      AttachObject* o = &g_objects[ATTACH_UNITS][(size_t)k];
      o->matrix.m[13] = 0.5f * (float)frame;
      o->turrets[0] = InstanceTurret{"Root", 0.2f * (float)(frame + k), "hand", 0.1f * (float)frame};
      o->turret_count = 1;
    }
    g_objects[ATTACH_TRAFFIC][0].matrix.m[13] = -0.5f * (float)frame;
    for (World* x : {w, ref}) {
      const AttachSource source{hand_over, nullptr};
      attach_update(x, frame / 30.0, &source);
      instances_update(&x->scene, frame / 30.0, 0);
    }
    instance_table_settle(made);
    ASSERT_EQ(lazy->instance_count, made->instance_count);
    if (frame == 1) {  // the pass itself posed nothing here
      lazy->instances[0].node_matrices[1] = sentinel;
      instances_update(scene, frame / 30.0, 0);
      EXPECT_EQ(std::memcmp(&lazy->instances[0].node_matrices[1], &sentinel, sizeof sentinel), 0);
    }
    // A module moves, turns and re-times the instances before anything reads them.
    for (InstanceTable* t : {lazy, made})
      for (int i = 0; i < t->instance_count; i++) {
        t->instances[i].world_matrix.m[14] += 1.0f;
        t->instances[i].channels[0].angle += 0.3f;
        t->instances[i].own_clip_time_offset += 0.1f;
      }
    switch (frame % 3) {
      case 0:  // node lookups
        for (int k = 0; k < 3; k++)
          for (int node = 0; node < 2; node++) {
            Mat4 a, b;
            ASSERT_EQ(attach_node_matrix_unit_indexed(scene, k, nullptr, node, &a), 0);
            ASSERT_EQ(attach_node_matrix_unit_indexed(&ref->scene, k, nullptr, node, &b), 0);
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "frame " << frame << " unit " << k << " node " << node;
          }
        break;
      case 1: {  // a drawn frame; the model without nodes sits where its object was at the pass
        instances_skin(scene);
        same_items("drawn", frame);
        const int plain = record_instance(2 * ATTACH_BAND, "plain");
        for (int d = 0; d < lazy->draw_item_count; d++) {
          if (lazy->draw_items[d].instance != plain) continue;
          EXPECT_EQ(std::memcmp(&lazy->draw_items[d].matrix, &g_objects[ATTACH_TRAFFIC][0].matrix, sizeof(Mat4)), 0);
        }
        break;
      }
      case 2: {  // something poses a unit at once, turned otherwise: the items still show the pass
        Mat4 a, b;
        AttachObject u = g_objects[ATTACH_UNITS][0];
        u.turrets[0].rotation += 1.0f;
        ASSERT_EQ(attach_model_node_matrix(w, 0, &u, "hand", &a), 0);
        ASSERT_EQ(attach_model_node_matrix(ref, 0, &u, "hand", &b), 0);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << frame;
        break;
      }
    }
  }
  instances_skin(scene);
  same_items("last", 12);
  for (int i = 0; i < lazy->instance_count; i++) {
    const ModelInstance& a = lazy->instances[i];
    if (a.skeleton.bone_count == 0) continue;
    EXPECT_EQ(std::memcmp(a.node_matrices, made->instances[i].node_matrices, a.skeleton.bone_count * sizeof(Mat4)), 0) << i;
  }
  world_destroy(&ref->scene);
  free(ref);
}

// Cargo is spawned with its block and posed only once a unit carries it. A world that keeps its
// active list (marked by the cargo's writer) poses and places it as one whose list is made anew
// before every pass.
TEST_F(Attach, CargoTakenUpIsPosedAsWithAFreshActiveList) {
  World* ref = (World*)calloc(1, sizeof(World));
  ref->files = files;
  ref->scene.world_files = files;
  ref->scene.render.world_bundle = &files->world_bundle;
  w->units = ref->units = present<Units>();
  for (World* x : {w, ref}) {
    for (MonsterAnimSlot& row : x->scene.monster_rows) row.body = row.building = -1;
    CargoGroup& g = x->scene.cargo_groups[0];
    g.owner_key = 7;
    g.first_instance = 0;
    g.end_instance = 4;
    for (int k = 0; k < 4; k++) {
      Mat4 m;
      mat4_identity(&m);
      m.m[12] = (float)k;
      ASSERT_EQ(instance_spawn_model(&files->models, &x->scene.render.models, "box", &m, nullptr), k);
      g.relative[k] = m;
    }
    x->scene.cargo_group_count = 1;
  }
  g_objects[ATTACH_UNITS] = {unit("plain", nullptr, 1.0f)};
  InstanceTable* kept = &scene->render.models;
  InstanceTable* fresh = &ref->scene.render.models;
  for (int frame = 0; frame < 6; frame++) {
    if (frame == 2) g_objects[ATTACH_UNITS][0].cargo_id = 7;  // the unit takes the cargo up
    g_objects[ATTACH_UNITS][0].matrix.m[13] = 0.5f * (float)frame;
    for (World* x : {w, ref}) {
      const AttachSource source{hand_over, nullptr};
      attach_update(x, frame / 30.0, &source);
      if (x == ref) fresh->active_stale = 1;
      instances_update(&x->scene, frame / 30.0, 0);
      instance_table_settle(&x->scene.render.models);
    }
    ASSERT_EQ(kept->draw_item_count, fresh->draw_item_count);
    for (int d = 0; d < kept->draw_item_count; d++)
      EXPECT_EQ(std::memcmp(&kept->draw_items[d].matrix, &fresh->draw_items[d].matrix, sizeof(Mat4)), 0)
          << "frame " << frame << " item " << d;
  }
  EXPECT_EQ(inst(1)->posed_every_frame, 1);
  world_destroy(&ref->scene);
  free(ref);
}

TEST(AttachChannels, EightAtMostAndEachNodeOnce) {
  std::vector<SkeletonNode> nodes(10);
  const char* names[10] = {"n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9"};
  for (int i = 0; i < 10; i++) nodes[(size_t)i].name = names[i];
  ModelInstance inst = {};
  inst.skeleton.nodes = nodes.data();
  inst.skeleton.bone_count = 10;
  InstanceTurret t[5];
  for (int k = 0; k < 5; k++) t[k] = InstanceTurret{names[2 * k], (float)k, names[2 * k + 1], -(float)k};
  t[4].rotation_node = "N0";  // named twice: one channel
  instance_set_channels(&inst, t, 5);
  ASSERT_EQ(inst.channel_count, 8);
  EXPECT_EQ(inst.channels[0].node, 0u);
  EXPECT_EQ(inst.channels[0].kind, 2);
  EXPECT_EQ(inst.channels[1].node, 1u);
  EXPECT_EQ(inst.channels[1].kind, 0);
  EXPECT_FLOAT_EQ(inst.channels[7].angle, -3.0f);
  instance_set_channels(&inst, nullptr, 0);
  EXPECT_EQ(inst.channel_count, 0);
}

}  // namespace
