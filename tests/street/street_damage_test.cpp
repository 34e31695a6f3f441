// Damaged street-object data: short and long lists, wrong property types, references to
// nothing, parts naming their parent or nothing, slip objects naming themselves and negative
// times are read as missing values, never past the data. Each case damages one template and
// runs everything that reads it.
#include "tests/street/street_fixture.h"

#include <functional>

namespace {

// Forges a sound template, lets a callback spoil its description, and then drives the
// street-object module with it through spawning, stepping, blows, a grab, impacts and a falling
// building. The spoiling comes before the template is written into the property data, so the
// module meets it as it would meet bad data. Each case has a world of its own. Apart from the
// object count checked at the end, a case passes by coming back at all. The last test writes raw
// reference values instead.
typedef std::function<void(ForgeStreetObject*)> Damage;

struct Case {
  const char* what;
  int kind;
  Damage damage;
};

// Overwrites the first text under the key or appends one, so a key the template already has does
// not stand there twice with the old value found first.
void set_text(ForgeStreetObject* o, const std::string& key, const std::string& value) {
  for (auto& t : o->texts)
    if (t.first == key) {
      t.second = value;
      return;
    }
  o->texts.push_back({key, value});
}

void run(const Case& c) {
  SCOPED_TRACE(c.what);
  StreetWorld w;
  w.models["sign"] = {vec3(-3, -1, -1), vec3(3, 0, 1)};
  ForgeStreetObject o = forge_street_object_of_kind(c.kind, "Broken");
  c.damage(&o);
  const int set = w.add(o);
  (void)set;
  w.add(FORGE_STREET_ATTACHMENT, "BrokenTank");
  w.add(FORGE_STREET_PLAIN, "BrokenSlip");
  w.add(FORGE_STREET_DAMAGING_EFFECT, "BrokenGeyser");
  w.open();
  w.monster(0, -5, 0, 0.0f, "Ground_Punch");
  w.building(-10, 0, 0, 10, 10, 30);
  const int a = w.spawn("Broken", 0, 2, 5, -1, 1);
  const int b = w.spawn("Broken", 1, 2, 5, 0, 0);
  // Parts are hung by hand as well: Broken under itself, a sound BrokenTank, and a name that no
  // template has.
  w.part(a, "Broken", 0, 2, 8);
  w.part(a, "BrokenTank", 0, 2, 9);
  w.part(b, "Nothing", 0, 2, 9);
  const float points[2][3] = {{-5, 0, 10}, {5, 0, 10}};
  streetobj_set_attach_points(w.m, a, points, 2);
  streetobj_assign_buildings(w.m, w.buildings.data(), 1);
  streetobj_start_effects(w.m);
  CollisionWorld* cw = collworld_create();
  // Ninety steps of 1/30 are 3 seconds. The building starts to fall after the update of step 30,
  // so updates 31 to 89 see it falling and the earlier ones see it standing.
  for (int step = 0; step < 90; step++) {
    collworld_clear(cw, -1);
    streetobj_register_bodies(w.m, cw);
    w.update(1.0f / 30.0f);
    for (int i = 0; i < streetobj_count(w.m); i++) {
      // Down to the end of the loop body c is the object's position and hides the case. Blow and
      // touch are aimed at it, so they follow the object even when bad data has put it far away.
      const Vec3 c = w.position(i);
      const StreetMonsterInfo m = w.monsters[0];
      streetobj_apply_blow(w.m, 0, &m, &c, 2.0f, 30.0f, step);
      touch_one(w.m, 0, &m, &c, 2.0f);
      Mat4 draw;
      streetobj_render_matrix(w.m, i, &draw);
    }
    if (step == 30) w.buildings[0].falling = 1;
    // Emptied every step, since the queue holds 256 events and loses what comes after.
    w.events();
  }
  const Vec3 hand = vec3(0, 0, 4), origin = vec3(0, -3, 0), facing = vec3(0, 1, 0);
  for (int i = 0; i < streetobj_count(w.m); i++) {
    // The flag is forced on so that the grab can find objects whose template does not make them
    // pickupable.
    if (w.get(i)->alive) w.get(i)->flags |= Pickupable;
  }
  const int g = streetobj_find_grab_target(w.m, &hand, &origin, &facing, 50.0f);
  if (g >= 0) {
    streetobj_pick_up(w.m, g, 0.1f);
    Mat4 h;
    mat4_identity(&h);
    streetobj_hold(w.m, g, &h, 0, 0.05f);
    streetobj_hold(w.m, g, &h, 1, 0.05f);
    streetobj_release(w.m, g, 0, 0, nullptr);
  }
  // Goes to every index, removed objects included; the two calls after it are likewise made
  // whatever the template's kind.
  for (int i = 0; i < streetobj_count(w.m); i++) streetobj_take_impact(w.m, i);
  const Vec3 dir = vec3(1, 0, 0);
  streetobj_break_fountain(w.m, a, &dir);
  streetobj_drop_roof_item(w.m, "Broken");
  w.run(6.0f);
  collworld_destroy(cw);
  EXPECT_LE(streetobj_count(w.m), STREETOBJ_MAX_OBJECTS);
}

TEST(StreetDamage, DamagedTemplatesNeverReadOutsideTheData) {
  const Case cases[] = {
      {"a collision box of five numbers", FORGE_STREET_SIGN,
       [](ForgeStreetObject* o) { o->lists = {{"CollisionBox|CollisionBox", {1, 2, 3, 4, 5}}}; }},
      {"a collision box of twelve numbers", FORGE_STREET_SIGN,
       [](ForgeStreetObject* o) { o->lists = {{"CollisionBox|CollisionBox", std::vector<float>(12, 1.0f)}}; }},
      {"a collision box given as text", FORGE_STREET_CRANE,
       [](ForgeStreetObject* o) {
         // The list is taken out first, so that the key exists as text alone and a reader cannot
         // still find the floats.
         o->lists.clear();
         set_text(o, "CollisionBox|CollisionBox", "1 2 3 4 5 6");
       }},
      {"an offset of two numbers", FORGE_STREET_PLAIN,
       [](ForgeStreetObject* o) {
         set_text(o, "AttachEffect", "smoke_puff");
         o->lists.push_back({"Offset", {1, 2}});
       }},
      {"a hold offset of two numbers", FORGE_STREET_PLAIN, [](ForgeStreetObject* o) { o->lists = {{"HoldOffset", {1, 2}}}; }},
      {"a part naming its parent", FORGE_STREET_BILLBOARD,
       [](ForgeStreetObject* o) {
         set_text(o, "OTRef|Attachment1", "Broken");
         set_text(o, "Atch1DestFx1", "");
       }},
      {"a part naming nothing", FORGE_STREET_BILLBOARD, [](ForgeStreetObject* o) { set_text(o, "OTRef|Attachment1", ""); }},
      {"a slip object naming itself", FORGE_STREET_WATER_TOWER,
       [](ForgeStreetObject* o) { set_text(o, "OTRef|SlipObject", "Broken"); }},
      {"a geyser naming itself", FORGE_STREET_FOUNTAIN, [](ForgeStreetObject* o) { set_text(o, "OTRef|Geyser", "Broken"); }},
      {"a negative DeleteSelfTime", FORGE_STREET_DAMAGING_EFFECT,
       [](ForgeStreetObject* o) { o->numbers.push_back({"DeleteSelfTime", -4.0f}); }},
      {"a huge DeleteSelfTime", FORGE_STREET_DAMAGING_EFFECT,
       [](ForgeStreetObject* o) { o->numbers.push_back({"DeleteSelfTime", 1e30f}); }},
      {"flags as a number", FORGE_STREET_SIGN, [](ForgeStreetObject* o) { o->numbers.push_back({"Flags", 65536}); }},
      {"a script name as a number", FORGE_STREET_SIGN,
       [](ForgeStreetObject* o) {
         o->script.clear();
         o->numbers.push_back({"ScriptName", 3});
       }},
      {"a billboard type as a number", FORGE_STREET_BILLBOARD,
       [](ForgeStreetObject* o) {
         // Counts on the type being the first text of a forged billboard. It has to go, or the key
         // would stand there both as text and as a number.
         o->texts.erase(o->texts.begin());
         o->numbers.push_back({"Type", 2});
       }},
      {"an empty effect name", FORGE_STREET_SIGN, [](ForgeStreetObject* o) { set_text(o, "Effect|HitEffect", ""); }},
      {"crane hit points not a number", FORGE_STREET_CRANE,
       [](ForgeStreetObject* o) {
         o->numbers.clear();
         set_text(o, "HitPoints", "lots");
       }},
      {"a forklift route far away", FORGE_STREET_FORKLIFT,
       [](ForgeStreetObject* o) { o->numbers.push_back({"Loc3X", -1e30f}); }},
      {"a negative sway scale", FORGE_STREET_PLAIN, [](ForgeStreetObject* o) { o->numbers.push_back({"OscillationScale", -3}); }},
      {"a major axis far out", FORGE_STREET_PLAIN, [](ForgeStreetObject* o) { o->numbers.push_back({"MajorAxis", -7e9f}); }},
      {"a zero step of a falling roof item", FORGE_STREET_ROOF_ITEM,
       [](ForgeStreetObject* o) { o->numbers.push_back({"FallLatency", -1}); }},
  };
  for (const Case& c : cases) run(c);
}

// A reference whose value points anywhere is an empty set to every reader.
TEST(StreetDamage, AReferenceToNothingIsAnEmptyList) {
  StreetWorld w;
  const int s = w.add(FORGE_STREET_SIGN, "Broken");
  // One value lies just under 2^31, the other 16 under 2^32. Added in 32 bits, 0xfffffff0 + 16
  // gives 0, so a bounds check that adds before it compares would let the second one through.
  forge_props_raw_ref(&w.fp, s, "CollisionBox", 0x7ffffff0u);
  forge_props_raw_ref(&w.fp, s, "HoldOffset", 0xfffffff0u);
  w.open();
  float v[6] = {};
  // Three floats are asked for and 0 come back, the count for an empty list.
  EXPECT_EQ(streetobj_prop_floats(w.set("Broken"), "HoldOffset", v, 3), 0);
  ASSERT_EQ(w.spawn("Broken", 0, 0, 0), 0);
  streetobj_pick_up(w.m, 0, 0.1f);
  Mat4 h;
  mat4_identity(&h);
  streetobj_hold(w.m, 0, &h, 0, 0.1f);
}

}  // namespace
