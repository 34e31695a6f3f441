// Damaged item and parade data: too many rows, numbers written as text, negative and huge
// counts, short location lists, attachments and chains that name nothing or themselves. Each
// is loaded, filled, stepped and hit for a while without a crash (run under the sanitizers).
#include "tests/street/edibles_fixture.h"
#include "tests/street/parade_fixture.h"

#include <functional>

namespace {

// Writes malformed item and parade data, loads it and drives the result by hand for a while. Each
// table entry pairs a callback that writes property data with a name for its failures, and gets a
// world of its own. The callback runs after the shared templates are written and before the world
// is opened, so it works on data alone. Those templates carry bad values too, and a case meets its
// own damage on top of theirs. STEP is the frame time in seconds for both tests.
constexpr float STEP = 1.0f / 30.0f;

struct EdibleCase {
  const char* what;
  std::function<void(EdiblesWorld*)> build;
  int types;     // after the load
  int max_cells; // after filling building 0 with 5 storeys of 4 columns
};

TEST(StreetDamagedData, Edibles) {
  const EdibleCase cases[] = {
      {"70 rows: the first 64 read",
       [](EdiblesWorld* w) {
         // None of these names matches the one registered item, Item, and 64 types are still
         // expected: a row counts as a type without an item of its name.
         std::vector<ForgeEdibleRow> rows;
         for (int i = 0; i < 70; i++) rows.push_back({"Item" + std::to_string(i), 1.0f, 0});
         forge_edibles_set(&w->fp, w->def, "E", 1.0f, rows);
       },
       64, 16},
      {"a frequency as text weighs nothing",
       [](EdiblesWorld* w) { forge_edibles_set(&w->fp, w->def, "E", 1.0f, {{"Item", 2.0f, 1}}); }, 1, 0},
      {"a negative fill rate",
       [](EdiblesWorld* w) { forge_edibles_set(&w->fp, w->def, "E", -5.0f, {{"Item", 1.0f, 0}}); }, 1, 0},
      {"a huge fill rate",
       [](EdiblesWorld* w) { forge_edibles_set(&w->fp, w->def, "E", 3e38f, {{"Item", 1.0f, 0}}); }, 1, 16},
      {"huge NumEdibles",
       [](EdiblesWorld* w) {
         forge_edibles_set(&w->fp, w->def, "E", 0.1f, {{"Item", 1.0f, 0}});
         // The count sits on the building's own set, which the fill is given by name. It is the
         // largest 32-bit int, so adding 1 to it would overflow.
         forge_props_int(&w->fp, forge_props_add_set(&w->fp, "Own"), "NumEdibles", 2147483647);
       },
       1, 16},
      {"negative weights only",
       [](EdiblesWorld* w) { forge_edibles_set(&w->fp, w->def, "E", 1.0f, {{"A", -1.0f, 0}, {"B", -3.0f, 0}}); }, 2,
       0},
      {"explicit rows far outside the building and unnamed",
       [](EdiblesWorld* w) {
         // These rows hang on the building's set and not on w->def, so the load finds 0 types
         // while the fill may place up to 2 cells, one for each named row.
         const int own = forge_props_add_set(&w->fp, "Own");
         forge_building_edible(&w->fp, own, "R1", "Item", 1e30f, -1e30f);
         forge_building_edible(&w->fp, own, "R2", "Item", -3, 2);
         forge_props_ref(&w->fp, own, "EdibleInstance|", forge_props_add_set(&w->fp, "Unnamed", 0));
       },
       0, 2},
      {"an Edibles entry that is no set",
       [](EdiblesWorld* w) { forge_props_string(&w->fp, w->def, "Edibles", "nothing"); }, 0, 0},
  };
  for (const EdibleCase& c : cases) {
    EdiblesWorld w;
    ForgeItem item;
    item.name = "Item";
    item.shape = "x";
    item.texts = {{"Effect", "e"}, {"Reaction", std::string(200, 'r')}};
    item.numbers = {{"Rotate", 1e30f}, {"Points", -1e30f}, {"ShowBanner", 1.0f}};
    item.message_colour = {1e30f, -5.0f, 300.0f, NAN};
    w.item(item);
    c.build(&w);
    w.open();
    EXPECT_EQ(w.load(), c.types) << c.what;
    const int cells = w.fill(0, 5, "Own");
    EXPECT_LE(cells, c.max_cells) << c.what;
    // Break every window, step, take, and drop the storeys.
    for (int i = 0; i < edibles_cell_count(w.m); i++) {
      const EdibleCell* cell = edibles_get_cell(w.m, i);
      w.damage(cell->building, cell->storey_row, cell->column, 2);
    }
    for (int k = 0; k < 30; k++) powerup_update(w.m, STEP);
    for (int i = 0; i < edibles_cell_count(w.m); i++) {
      const EdibleCell* cell = edibles_get_cell(w.m, i);
      powerup_script_call(w.m, "Zib::doGrabPowerup", cell->building, cell->storey_row, cell->column, 0, 0, "Side");
    }
    // Row 0 passes -1 as its last argument, and row 5, counting from 0, is one past the five
    // storeys filled.
    for (int row = 0; row < 6; row++) powerup_on_cell_destroyed(w.m, 0, row, row + 1, row - 1);
    for (const EdibleEvent& e : w.events()) {
      if (e.kind == EDIBLE_EVENT_REACTION) {
        // The item's reaction text is 200 characters long. strlen would run on past the name if
        // the copy had lost its terminator, so this depends on the ending as well as the length.
        EXPECT_LT(std::strlen(e.name), (size_t)EDIBLE_TEXT_CHARS) << c.what;
      }
    }
  }
}

struct ParadeCase {
  const char* what;
  std::function<void(ParadeWorld*)> build;
};

TEST(StreetDamagedData, Parade) {
  const ParadeCase cases[] = {
      {"300 placed rows: the pool holds 256",
       [](ParadeWorld* w) {
         for (int i = 0; i < 300; i++) {
           std::string row = std::to_string(i);
           row.insert(0, 1, 'B');  // (a literal + string trips a false -Wrestrict of g++ 12)
           w->row("ObjectInstance|", row, "Balloon", {0, 0, 10});
         }
       }},
      {"locations of two numbers and of none",
       [](ParadeWorld* w) {
         w->row("ObjectInstance|", "B1", "Balloon", {1, 2});
         w->row("ObjectInstance|", "C1", "Cart", {});
         ForgeActor a;
         a.row = "Rider";
         a.name = "Biker";
         forge_actor_instance(&w->fp, w->def, a);
       }},
      {"attachments naming nothing",
       [](ParadeWorld* w) {
         w->row("ObjectInstance|", "C1", "LostCart", {0, 0, 0});
         ForgeActor a;
         a.row = "Rider";
         a.name = "LostBiker";
         forge_actor_instance(&w->fp, w->def, a);
       }},
      {"a SpawnsItem row naming its own row",
       [](ParadeWorld* w) {
         ForgeActor a;
         // Followed without a limit, each Loop brings three more: 1 + 3 + 9 + 27 + 81 + 243 = 364,
         // past the pool's 256 in the fifth generation.
         a.row = "Loop";
         a.name = "Biker";
         a.spawns = {"Loop", "Loop", "Loop"};
         forge_actor_instance(&w->fp, w->def, a);
       }},
      {"40 delayed rows: 32 wait",
       [](ParadeWorld* w) {
         for (int i = 0; i < 40; i++) {
           ForgeActor a;
           a.row = std::string("D") + std::to_string(i);
           a.name = "Biker";
           // Half a second is 15 steps, so the delay runs out well within the 120 steps below.
           a.numbers = {{"SpawnDelay", 0.5f}, {"DelayedSpawn", -3.0f}};
           forge_actor_instance(&w->fp, w->def, a);
         }
       }},
      {"a name that is no text and a row that is no set",
       [](ParadeWorld* w) {
         const int s = forge_props_add_set(&w->fp, "Odd", 0);
         forge_props_ref(&w->fp, w->def, "ObjectInstance|", s);
         forge_props_float(&w->fp, s, "Name", 3.0f);
         forge_props_string(&w->fp, w->def, "ActorInstance|Text", "not a set");
       }},
  };
  for (const ParadeCase& c : cases) {
    ParadeWorld w;
    ForgeParadeTemplate balloon = parade_template("Balloon", "ParadeBalloon.bsf", "balloon");
    balloon.numbers = {{"HitPoints", 1e30f}, {"RenderScale", -1.0f}};
    balloon.lists = {{"CollisionBox", {1, 2}}};
    forge_parade_template(&w.fp, balloon);
    ForgeParadeTemplate cart = parade_template("Cart", "groundcart.bsf");
    // A box takes six numbers and a hold offset three. The balloon's box has 2, the cart's box 7
    // and its offset 4, so lists are tried on both sides of the right length.
    cart.lists = {{"HoldOffset", {1, 2, 3, 4}}, {"CollisionBox", {-1, -1, 0, 1, 1, 1, 9}}};
    forge_parade_template(&w.fp, cart);
    ForgeParadeTemplate lost_cart = parade_template("LostCart", "groundcart.bsf");
    lost_cart.attachment = "NoSuchStand";
    forge_parade_template(&w.fp, lost_cart);
    ForgeParadeTemplate biker = parade_template("Biker", "biker.bsf");
    // NaN differs from 0 but is not greater than it, so HasThrow counts as set or unset depending
    // on the comparison used.
    biker.numbers = {{"MajorAxis", 7.0f}, {"WalkSpeed", -4.0f}, {"ThrowingRange", 1e30f}, {"HasThrow", NAN}};
    biker.weapon = "Rifle";
    forge_parade_template(&w.fp, biker);
    ForgeParadeTemplate lost = parade_template("LostBiker", "biker.bsf");
    lost.attachment = "NoSuchBike";
    forge_parade_template(&w.fp, lost);
    c.build(&w);
    w.open(0);
    parade_load(w.m, w.set("Block"));
    EXPECT_LE(parade_count(w.m), PARADE_MAX_OBJECTS) << c.what;
    // Looked at before spawns are enabled, while the delayed rows are still waiting.
    EXPECT_LE(w.m->delayed_count, PARADE_MAX_DELAYED) << c.what;
    parade_enable_spawns(w.m, 1);
    w.monster(0, -3, 0);
    for (int k = 0; k < 120; k++) {
      w.register_bodies();
      w.update(STEP, 0.0f);
      const Vec3 fist = vec3(0, 0, 1);
      parade_apply_blow(w.m, 0, &fist, 50.0f, (uint32_t)k);
      const Vec3 hand = vec3(0, 0, 1), origin = vec3(0, -3, 0), facing = vec3(0, 1, 0);
      const int i = parade_find_grab_target(w.m, &hand, &origin, &facing, 100.0f);
      // Pick-up, hold and release all fall within one step, so the next step can grab afresh. The
      // two low bits of k give the hold and release flags: steps 0 to 3 pass 0 and 0, 1 and 0, 0
      // and 2, 1 and 2.
      if (i >= 0) {
        parade_pick_up(w.m, i, 0, 0.1f);
        Mat4 m;
        mat4_identity(&m);
        parade_hold(w.m, i, &m, k & 1, STEP);
        parade_release(w.m, i, 0, k & 2, 1.0f);
      }
      w.events();
    }
    // Asked again, because delayed rows can join the pool during the steps.
    EXPECT_LE(parade_count(w.m), PARADE_MAX_OBJECTS) << c.what;
  }
}

}  // namespace
