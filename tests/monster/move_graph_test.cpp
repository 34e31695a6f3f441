// Move data: parsing in both byte orders, the second edition's channel renumbering and
// fix-ups, the action table, events, optional sections, lookups, the next-hop reader, and
// damaged items.
#include "tests/common/float_bits.h"
#include "monster/move_graph.h"
#include "monster/motion.h"
#include "tests/common/monster_fall.h"
#include "tests/forge/hostile_numbers.h"

#include "data/bundle.h"
#include "data/byte_reader.h"
#include "common/data_field.h"
#include "data/props.h"
#include "tests/forge/forge_move_graph.h"
#include "tests/forge/forge_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace {

// The parser picks its item out of the bundle by the ending of this name, in exact case, and by
// the item's type. HeaderAndNodeChecksRefuseTheItem shows a lower-case ending and a type other
// than 2 both being passed over.
const char* const ITEM = "Sample_MONSTER_DATA";

// A forge graph put into a bundle of the given byte order, opened, and parsed.
struct Parsed {
  ForgeBundle fb;
  ForgeMoveGraphLayout layout{};
  Bundle b{};
  MoveGraph g{};
  // Starts at a number the tests do not expect from mdata_parse, which is checked for 0 on success
  // and -1 on refusal.
  int result = -2;
  // The damage callback runs on the finished item's bytes, after the layout is known and before
  // the bundle is built around them. A test can therefore patch a field by its offset or cut the
  // item short, and the bundle carries the item at its altered length.
  Parsed(const ForgeMoveGraph& desc, int big_endian,
         const std::function<void(ForgeBytes*, const ForgeMoveGraphLayout&)>& damage = nullptr) {
    forge_bundle_init(&fb, big_endian);
    forge_bundle_string(&fb, "Unrelated");
    size_t index = forge_move_graph_add(&fb, &desc, ITEM, &layout);
    if (damage) damage(&fb.items[index].header, layout);
    // A constructor cannot use the ASSERT macros, because they return from the enclosing function
    // with a value expression that constructors do not allow. A bundle that fails to open is
    // recorded as a failure and the parse below still runs.
    if (forge_bundle_open(&b, forge_bundle_build(&fb)) != 0) ADD_FAILURE() << "bundle did not open";
    result = mdata_parse(&b, &g);
  }
  // This runs for refused items as well, so mdata_free has to accept a graph whose parse returned
  // -1. Such a graph is expected to have null tables.
  ~Parsed() {
    mdata_free(&g);
    bundle_close(&b);
  }
};

// One node without transitions, everything inside the fixed header: a 2728-byte item.
ForgeMoveGraph smallest_graph() {
  ForgeMoveGraph g;
  // Moves the start of the sections back into the header's own range, so nothing is laid behind
  // the header and the item stays at the smallest size the parser takes.
  g.sections_at = FORGE_MOVE_UNREAD_START;
  g.nodes.resize(1);
  g.nodes[0].name = "Only";
  return g;
}

// The offset counts from the item's first byte. The byte order must be the one the item was built
// in, or the parser sees the number with its bytes reversed.
void set_u32(ForgeBytes* item, uint32_t at, uint32_t v, int big_endian) { forge_set_u32(item, at, v, big_endian); }

// Flags come before the value here, while the forged conditions in the tests' tables give the
// value first. A written {4, 12, 1, 0} has value 1 and flags 0, and is expected back as cond(4,
// 17, 0, 1).
MoveCondition cond(int32_t comparison, int32_t channel, uint32_t flags, uint32_t value) {
  return {comparison, channel, flags, value};
}

}  // namespace

TEST(MoveGraphData, SmallestItemParsesOneByteLessIsRefused) {
  Parsed ok(smallest_graph(), 0);
  EXPECT_EQ(ok.layout.size, 2728u);
  ASSERT_EQ(ok.result, 0);
  EXPECT_EQ(ok.g.node_count, 1);
  EXPECT_STREQ(ok.g.nodes[0].name, "Only");
  // Node 0 is the only node, so the one valid follow-on is the node itself.
  EXPECT_EQ(ok.g.nodes[0].follow_on, 0);
  // One byte less is refused in either byte order (a big-endian item that short is not even
  // converted).
  for (int big : {0, 1}) {
    Parsed cut(smallest_graph(), big, [](ForgeBytes* item, const ForgeMoveGraphLayout&) { item->resize(2727); });
    EXPECT_EQ(cut.result, -1) << big;
    // A refused item must leave no node table behind, since callers and the destructor look at the
    // graph afterwards.
    EXPECT_EQ(cut.g.nodes, nullptr);
  }
}

// Damage to the version, the node table or a node's transition list refuses the whole item.
// Optional parts are treated differently: DamagedItemsNeverReadOutside expects the parse to
// succeed with those damaged.
TEST(MoveGraphData, HeaderAndNodeChecksRefuseTheItem) {
  struct Case {
    const char* what;
    std::function<void(ForgeBytes*, const ForgeMoveGraphLayout&)> damage;
  };
  // Each row spoils one field of an otherwise good item. The node table has its count at 44 and
  // its first node offset at 48, so a table placed 51 bytes before the end lacks the last byte of
  // that offset, which ends at 52. In a node, bytes 14 and 15 are the low and high byte of the
  // transition count: 200 in the low one asks for more transitions than fit, and 0xFF in the high
  // one sets the sign.
  const Case cases[] = {
      {"version 10", [](ForgeBytes* i, const ForgeMoveGraphLayout&) { set_u32(i, 0, 10, 0); }},
      {"node table outside", [](ForgeBytes* i, const ForgeMoveGraphLayout& l) { set_u32(i, 2644, l.size - 51, 0); }},
      {"node numbered wrongly", [](ForgeBytes* i, const ForgeMoveGraphLayout& l) { set_u32(i, l.node_offsets[3], 4, 0); }},
      {"first node beyond the item", [](ForgeBytes* i, const ForgeMoveGraphLayout& l) { set_u32(i, l.node_table + 48, l.size, 0); }},
      {"more nodes than written", [](ForgeBytes* i, const ForgeMoveGraphLayout& l) { set_u32(i, l.node_table + 44, (uint32_t)l.node_offsets.size() + 1, 0); }},
      {"huge node count", [](ForgeBytes* i, const ForgeMoveGraphLayout& l) { set_u32(i, l.node_table + 44, 0xFFFFFFFF, 0); }},
      {"transitions run past the end",
       [](ForgeBytes* i, const ForgeMoveGraphLayout& l) { (*i)[l.node_offsets[4] + 14] = 200; }},
      {"negative transition count",
       [](ForgeBytes* i, const ForgeMoveGraphLayout& l) { (*i)[l.node_offsets[2] + 15] = 0xFF; }},
  };
  // A new sample is forged for each row, so one row's damage cannot hide or cause the refusal of
  // the next.
  for (const Case& c : cases) {
    Parsed p(forge_sample_move_graph(0), 0, c.damage);
    EXPECT_EQ(p.result, -1) << c.what;
    EXPECT_EQ(p.g.nodes, nullptr) << c.what;
    EXPECT_EQ(p.g.actions, nullptr) << c.what;
  }
  // No items, or no item of that name and type.
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  Bundle empty{};
  ASSERT_EQ(forge_bundle_open(&empty, forge_bundle_build(&fb)), 0);
  MoveGraph g;
  EXPECT_EQ(mdata_parse(&empty, &g), -1);
  bundle_close(&empty);
  ForgeMoveGraph sample = forge_sample_move_graph(0);
  // The same good bytes are added under both entries below, which leaves the name and the type as
  // the only reasons for the refusal.
  ForgeBytes item = forge_move_graph_build(&sample, &fb);
  forge_bundle_add(&fb, "Sample_monster_data", 2, item);  // the suffix is case-sensitive
  forge_bundle_add(&fb, "Other_MONSTER_DATA", 22, item);  // not raw data
  ForgeOpenBundle ob(fb);
  EXPECT_EQ(mdata_parse(&ob.b, &g), -1);
}

// The argument of forge_sample_move_graph goes with the byte order, because conditions in a
// big-endian item are renumbered while they are read. Once parsed, both graphs have to agree on
// every number below, channels included.
TEST(MoveGraphData, SampleGraphReadsAlikeInBothByteOrders) {
  Parsed le(forge_sample_move_graph(0), 0);
  Parsed be(forge_sample_move_graph(1), 1);
  ASSERT_EQ(le.result, 0);
  ASSERT_EQ(be.result, 0);
  for (const Parsed* p : {&le, &be}) {
    const MoveGraph& g = p->g;
    ASSERT_EQ(g.node_count, 25);
    EXPECT_EQ(g.transition_count, 31);
    // The result is the node's index, and the search ignores case, as the ZEROES lookup further
    // down also shows.
    EXPECT_EQ(name_list_find(&g, "punch"), 3);
    const MoveGraphNode& walk = g.nodes[1];
    EXPECT_STREQ(walk.name, "Walk");
    EXPECT_STREQ(walk.clip, "walk");
    EXPECT_FLOAT_EQ(walk.duration, 0.8f);
    EXPECT_EQ(walk.follow_on, 1);
    EXPECT_EQ(walk.blend_kind, 1);
    EXPECT_FLOAT_EQ(walk.move_speed, 12.0f);
    EXPECT_FLOAT_EQ(walk.turn_rate, 4.0f);
    EXPECT_FLOAT_EQ(walk.blend_in, 0.15f);
    EXPECT_FLOAT_EQ(walk.facing_y, 1.0f);
    EXPECT_EQ(g.nodes[2].follow_on, 0);
    ASSERT_EQ(walk.transition_count, 7);  // stop, turn, punch, jump, grab, throw, eat
    const MoveTransition& stop = walk.transitions[0];
    EXPECT_EQ(stop.target, 0);
    EXPECT_EQ(stop.flags, 0x10u);
    ASSERT_EQ(stop.condition_count, 1);
    EXPECT_EQ(stop.conditions[0].comparison, 2);
    EXPECT_EQ(stop.conditions[0].channel, 31);
    EXPECT_EQ(stop.conditions[0].flags, 1u);
    EXPECT_EQ(stop.conditions[0].value, bits_of(0.2f));
    EXPECT_EQ(walk.transitions[2].target, 3);
    EXPECT_EQ(walk.transitions[2].conditions[0].channel, 16);
    EXPECT_EQ(walk.transitions[3].conditions[0].channel, 14);
    EXPECT_EQ(walk.transitions[3].priority, 2);
    // Punch: attack definition 0 on at 0.3, the wall hit at 0.5, the attack off at 0.7.
    const MoveGraphNode& punch = g.nodes[3];
    ASSERT_EQ(punch.event_count, 3);
    EXPECT_EQ(punch.events[0].type, 0);
    EXPECT_FLOAT_EQ(punch.events[0].time, 0.3f);
    // The event's attack definitions are gathered into a bit mask, so definition 0 alone gives 1
    // << 0. EventsOfEveryKind covers higher numbers and numbers that do not fit.
    EXPECT_EQ(punch.events[0].value, 1u);
    // values[0] tells an attack being switched on, 1, from one being switched off, 0 as in the
    // third event.
    EXPECT_EQ(punch.events[0].values[0], 1.0f);
    EXPECT_EQ(punch.events[0].words[1].i, 0xF);
    EXPECT_STREQ(punch.events[1].name, "Monsters::hitBuildingFront");
    EXPECT_EQ(punch.events[2].values[0], 0.0f);
    ASSERT_EQ(g.nodes[4].event_count, 1);
    EXPECT_EQ(g.nodes[4].events[0].type, 7);
    EXPECT_EQ(g.nodes[4].events[0].value, 1u);
    EXPECT_EQ(g.attack_count, 1);
    EXPECT_STREQ(g.attack_names[0], "Punch");
    // The count is asserted before the list is indexed, because entry 1 exists only if the attack
    // has two nodes.
    ASSERT_EQ(g.attack_node_counts[0], 2);
    EXPECT_EQ(g.attack_nodes[0][1], 6);
    ASSERT_EQ(g.sphere_count, 3);
    EXPECT_FLOAT_EQ(g.spheres[1].z, 12.0f);
    EXPECT_EQ(g.spheres[1].node, 1);
    EXPECT_FLOAT_EQ(g.tuning[MDATA_TUNING_T3], 200.0f);
    EXPECT_FLOAT_EQ(g.tuning[MDATA_TUNING_COLLISION_HEIGHT], 6.0f);
    EXPECT_FLOAT_EQ(g.tuning[MDATA_TUNING_BODY_HEIGHT], 12.0f);
    // Variant -1 asks for the default row. An action that leads to no node answers -1, which is
    // not an error.
    EXPECT_EQ(mdata_action_node(&g, 0, -1), 0);
    EXPECT_EQ(mdata_action_node(&g, 1, -1), -1);
  }
}

// The second edition's conditions are renumbered, and a dropped relative-direction condition
// becomes a button press.
TEST(MoveGraphData, SecondEditionConditionsAreRenumbered) {
  const uint32_t LIVE = FORGE_COND_LIVE;
  struct Case {
    const char* what;
    std::vector<ForgeMoveCondition> written;  // second-edition numbering
    std::vector<MoveCondition> read;
  };
  // The written channel numbers are partly permuted: 12 becomes 17, 17 becomes 15 and 15 becomes
  // 14, while 5 stays. Each number must therefore be mapped once from what was written; applying
  // the steps one after another would carry 12 through 17 and 15 to 14. The first row also shows
  // the live flag changing sides: 31 gains it, and 41 loses it on becoming 17. Two conditions can
  // merge into one, as 15 with 14 does.
  const Case cases[] = {
      {"channel 31 pressed, 41 live",
       {{4, 31, 1, 0}, {4, 41, 1, LIVE}},
       {cond(4, 31, LIVE, 1), cond(4, 17, 0, 1)}},
      {"a dropped channel 30 becomes a circle press", {{1, 30, bits_of(0.5f), LIVE}}, {cond(4, 15, 0, 1)}},
      {"buttons renumbered", {{4, 12, 1, 0}, {4, 15, 1, LIVE}, {4, 17, 0, 0}, {4, 5, 1, 0}},
       {cond(4, 17, 0, 1), cond(4, 14, LIVE, 1), cond(4, 15, 0, 0), cond(4, 5, 0, 1)}},
      {"square and cross pressed together become R2", {{4, 15, 1, 0}, {4, 14, 1, 0}}, {cond(4, 10, 0, 1)}},
      {"a dropped channel 35 becomes a triangle press",
       {{4, 4, 1, 0}, {4, 5, 1, 0}, {4, 6, 1, 0}, {4, 35, 1, 0}},
       {cond(4, 4, 0, 1), cond(4, 5, 0, 1), cond(4, 6, 0, 1), cond(4, 17, 0, 1)}},
      {"channel 67 becomes 57", {{4, 67, 1, 0}}, {cond(4, 57, 0, 1)}},
  };
  for (const Case& c : cases) {
    ForgeMoveGraph g;
    // Two nodes are needed so that the transition's target, node 1, exists.
    g.nodes.resize(2);
    ForgeMoveTransition t;
    t.target = 1;
    t.conditions = c.written;
    g.nodes[0].transitions.push_back(t);
    // The same forged numbers are written in both orders. It is the big-endian byte order alone
    // that makes the parser treat them as second-edition numbers.
    for (int big : {1, 0}) {
      Parsed p(g, big);
      ASSERT_EQ(p.result, 0) << c.what;
      const MoveTransition& r = p.g.nodes[0].transitions[0];
      if (!big) {  // the first edition reads the numbers as they stand
        EXPECT_EQ(r.condition_count, (int32_t)c.written.size()) << c.what;
        EXPECT_EQ(r.conditions[0].channel, (int32_t)c.written[0].channel) << c.what;
        continue;
      }
      // The count is asserted first because a merged pair leaves one condition where two were
      // written, and the loop below indexes by the expected count.
      ASSERT_EQ(r.condition_count, (int32_t)c.read.size()) << c.what;
      for (size_t k = 0; k < c.read.size(); k++) {
        EXPECT_EQ(r.conditions[k].comparison, c.read[k].comparison) << c.what << " " << k;
        EXPECT_EQ(r.conditions[k].channel, c.read[k].channel) << c.what << " " << k;
        EXPECT_EQ(r.conditions[k].flags, c.read[k].flags) << c.what << " " << k;
        // Only the low byte of the value is compared, so the table says nothing about the upper
        // ones. In the channel 30 row the written value is 0.5f, or 0x3F000000, and the low byte
        // has to turn from 0 to 1.
        EXPECT_EQ(r.conditions[k].value & 0xFF, c.read[k].value & 0xFF) << c.what << " " << k;
      }
    }
  }
}

// Transitions into these two nodes trade their conditions, chosen by the target node's name and by
// the channels after renumbering. The one into Ground_Punch_Down goes from channel 17 to 16 with
// 49, and the one into Ground_Kick from 16 with 49 to 17. The order matters: looked at before
// renumbering, the punch would still show channel 12 and the kick 14 and 59.
TEST(MoveGraphData, SecondEditionGroundPunchAndKickFixups) {
  ForgeMoveGraph g;
  g.nodes.resize(3);
  g.nodes[1].name = "Ground_Punch_Down";
  g.nodes[2].name = "Ground_Kick";
  ForgeMoveTransition punch, kick, other;
  punch.target = 1;
  punch.conditions = {{4, 12, 1, 0}};  // read as channel 17
  kick.target = 2;
  kick.conditions = {{4, 14, 1, 0}, {4, 59, 1, FORGE_COND_LIVE}};  // read as 16 and 49
  other.target = 2;
  other.conditions = {{4, 14, 1, 0}};  // channel 16 only: untouched
  // The third transition has the same target as the second, which proves that the target's name
  // alone does not trigger the change.
  g.nodes[0].transitions = {punch, kick, other};
  Parsed p(g, 1);
  ASSERT_EQ(p.result, 0);
  const MoveTransition* t = p.g.nodes[0].transitions;
  // One condition was written and two are read, so a transition can leave the parser with more
  // conditions than the item holds for it.
  ASSERT_EQ(t[0].condition_count, 2);
  EXPECT_EQ(t[0].conditions[0].channel, 16);
  EXPECT_EQ(t[0].conditions[0].flags, 0u);
  EXPECT_EQ(t[0].conditions[1].channel, 49);
  EXPECT_EQ(t[0].conditions[1].flags, 1u);
  ASSERT_EQ(t[1].condition_count, 1);
  EXPECT_EQ(t[1].conditions[0].channel, 17);
  ASSERT_EQ(t[2].condition_count, 1);
  EXPECT_EQ(t[2].conditions[0].channel, 16);
}

// An action is looked up in two steps: a row gives a record number for the action, and the record
// gives the node. Either step can come to nothing, and the answer is then -1.
TEST(MoveGraphData, ActionTableRowsAndVariants) {
  auto graph = [](int variants) {
    ForgeMoveGraph g;
    g.nodes.resize(3);
    // Action 0 has record 1 in the default row and so reaches node 1; action 1 has record 2 and
    // reaches node 2. Records run from 0 to 3, which makes the 4 set for action 2 the first number
    // outside.
    g.action_nodes = {0, 1, 2, -1};  // record 3 points at no node
    g.default_row[0] = 1;
    g.default_row[1] = 2;
    g.default_row[2] = 4;   // equal to the record count
    g.default_row[3] = 3;
    g.default_row[4] = -7;
    for (int v = 0; v < variants; v++) {
      ForgeActionRow row;
      // A negative entry in a variant's row falls back to the default row. For variant 0, action 0
      // thus finds record 1 and node 1, while action 1 has its own record 0 and node 0.
      row.fill(-5);         // inherits the default row
      row[1] = 0;
      row[2] = 0;
      row[5] = 4;           // out of range
      g.variant_rows.push_back(row);
    }
    return g;
  };
  Parsed p(graph(3), 0);
  ASSERT_EQ(p.result, 0);
  // The default row counts as a row too: one default and three variants make 4.
  EXPECT_EQ(p.g.action_rows, 4);
  struct Case {
    int32_t action, variant, node;
  };
  // Action 4 of variant 0 inherits -7 from the default row, so falling back does not guarantee a
  // node. The last rows ask for variants at the ends of the int range; a lookup that added 1 to
  // the variant before checking it would overflow at INT32_MAX.
  const Case cases[] = {
      {0, -1, 1}, {1, -1, 2}, {2, -1, -1}, {3, -1, -1}, {4, -1, -1}, {74, -1, -1}, {-1, -1, -1},
      {0, 0, 1},  {1, 0, 0},  {2, 2, 0},   {5, 1, -1},  {4, 0, -1},
      {1, 7, 2},  // no such variant: the default row
      {1, INT32_MAX, 2}, {1, INT32_MIN, 2},  // at the int range's ends as well
  };
  for (const Case& c : cases)
    EXPECT_EQ(mdata_action_node(&p.g, c.action, c.variant), c.node) << c.action << " " << c.variant;

  // 65 variants disable the whole table, and so do rows or records outside the item.
  ForgeMoveGraph too_many = graph(1);
  // Sets the count written into the item on its own, while only one variant row is forged.
  too_many.variant_count = 65;
  Parsed q(too_many, 0);
  ASSERT_EQ(q.result, 0);
  // The row count stays at 1 with the table disabled, so it cannot be used to tell whether actions
  // lead anywhere. The lookup's -1 is what tells that.
  EXPECT_EQ(q.g.action_rows, 1);
  EXPECT_EQ(mdata_action_node(&q.g, 0, -1), -1);
  // Points the header's word at 2648 to the item's end, leaving no byte for what it refers to. The
  // parse still succeeds and only the action lookups come back empty.
  Parsed r(graph(1), 0, [](ForgeBytes* i, const ForgeMoveGraphLayout& l) { set_u32(i, 2648, l.size, 0); });
  ASSERT_EQ(r.result, 0);
  EXPECT_EQ(mdata_action_node(&r.g, 0, -1), -1);
}

TEST(MoveGraphData, EventsOfEveryKind) {
  ForgeMoveGraph g;
  g.nodes.resize(1);
  g.effect_names = {"Fire", "Smoke"};
  const float args[4] = {1, 2, 3, 4};
  const float params[4] = {0.5f, 1.5f, 2.5f, 3.5f};
  // The attack names definitions 3, 40, -2 and 31, of which two do not fit a 32-bit mask. The
  // second effect asks for name 9 where only two effect names exist.
  g.events = {
      forge_move_event_attack(0.1f, {3, 40, -2, 31}, 1, params),
      forge_move_event_sound(0.2f, "Roar"),
      forge_move_event_effect(0.3f, 5, 1, 1, 99),
      forge_move_event_effect(0.4f, 6, 9, 0, 0),  // name index out of range
      forge_move_event_script(0.5f, "Monsters::canSpin", args),
      forge_move_event_offsets(15, 0.6f, 7, 8, 9),
      forge_move_event_offsets(16, 0.7f, 7, 8, 9),
      forge_move_event_value(9, 0.8f, bits_of(0.25f)),
  };
  g.nodes[0].event_count = 8;
  g.expressions.push_back({"Smile", "smile_clip", 2.0f, 0.25f, 1, 2});
  g.expressions.push_back({"Frown", "frown_clip", 1.0f, 0.0f, 7, 2});  // 7 + 2 > 8: no events
  for (int big : {0, 1}) {
    Parsed p(g, big);
    ASSERT_EQ(p.result, 0) << big;
    const MoveEvent* e = p.g.nodes[0].events;
    ASSERT_EQ(p.g.nodes[0].event_count, 8);
    // Definitions 3 and 31 set their bits; 40 and -2 are dropped. They must be filtered before
    // shifting, because shifting a 32-bit number by a negative count or by 32 or more is
    // undefined.
    EXPECT_EQ(e[0].value, (1u << 3) | (1u << 31));
    EXPECT_EQ(e[0].values[0], 1.0f);
    // The attack's parameters are spread over two arrays: the third, 2.5, lands in values[3] and
    // the fourth, 3.5, in words[5].
    EXPECT_FLOAT_EQ(e[0].values[3], 2.5f);
    EXPECT_FLOAT_EQ(e[0].words[5].f, 3.5f);
    EXPECT_EQ(e[0].words[0].u, 6u);
    EXPECT_STREQ(e[1].name, "Roar");
    EXPECT_EQ(e[2].type, 12);
    EXPECT_EQ(e[2].value, 5u);
    EXPECT_STREQ(e[2].name, "Smoke");
    EXPECT_EQ(e[2].values[0], 1.0f);
    EXPECT_EQ(e[2].words[0].u, 99u);
    // A bad name index costs the event its name but not its place, so the events after it keep
    // their indexes and node ranges stay right.
    EXPECT_EQ(e[3].name, nullptr);
    EXPECT_EQ(e[3].values[0], 0.0f);
    EXPECT_STREQ(e[4].name, "Monsters::canSpin");
    EXPECT_FLOAT_EQ(e[4].values[3], 4.0f);
    // The offsets forged as 7, 8, 9 are found in reverse: 9 in values[0], 8 in values[1], and 7 as
    // float bits in the integer value. Types 15 and 16 share this arrangement.
    EXPECT_FLOAT_EQ(e[5].values[0], 9.0f);
    EXPECT_FLOAT_EQ(e[5].values[1], 8.0f);
    EXPECT_EQ(e[5].value, bits_of(7.0f));
    EXPECT_FLOAT_EQ(e[6].values[0], 9.0f);
    EXPECT_EQ(e[7].value, bits_of(0.25f));
    const MoveExpression* smile = mdata_find_named(&p.g, "SMILE");
    ASSERT_NE(smile, nullptr);
    EXPECT_STREQ(smile->clip, "smile_clip");
    EXPECT_FLOAT_EQ(smile->blend_time, 0.25f);
    ASSERT_EQ(smile->event_count, 2);
    // An expression's events are a range inside the graph's own event array, not a copy. They are
    // valid only as long as the graph is, and an expression must not free them.
    EXPECT_EQ(smile->events, p.g.events + 1);
    EXPECT_EQ(mdata_find_named(&p.g, "Frown")->event_count, 0);
    EXPECT_EQ(mdata_find_named(&p.g, "Grin"), nullptr);
    EXPECT_EQ(mdata_find_named(&p.g, nullptr), nullptr);
  }
}

// Hostile numbers of the move data are held where they are read: a node's duration stays a
// time that ends, and an attack's knock-back distance, time, launch angle and turn give its
// victim, launched from standing, a speed it falls from and lands.
TEST(MoveGraphData, HostileDurationsAndKnockBacksAreHeld) {
  struct Row {
    const char* what;
    float distance, time, launch, turn;
  };
  // The first row launches at about half of pi, where the cosine is almost zero and the tangent
  // enormous, so a speed worked out from either could run away even though the angle itself is an
  // ordinary number.
  std::vector<Row> rows = {{"a launch at a quarter turn", 10.0f, 0.1f, 1.5707964f, 0.0f}};
  // One number is hostile at a time and the other three stay ordinary, so a failing row names the
  // field that caused it.
  for (float v : HOSTILE_FLOATS) {
    rows.push_back({"distance", v, 0.1f, 0.5f, 0.0f});
    rows.push_back({"time", 10.0f, v, 0.5f, 0.0f});
    rows.push_back({"launch angle", 10.0f, 0.1f, v, 0.0f});
    rows.push_back({"turn", 10.0f, 0.1f, 0.5f, v});
  }
  for (const Row& r : rows)
    for (float duration : HOSTILE_FLOATS) {
      SCOPED_TRACE(testing::Message() << r.what << " " << r.distance << " " << r.time << " " << r.launch << " "
                                      << r.turn << ", duration " << duration);
      ForgeMoveGraph g;
      g.nodes.resize(1);
      g.nodes[0].duration = duration;
      const float params[4] = {1.0f, r.distance, r.time, r.launch};
      g.events = {forge_move_event_attack(0.1f, {0}, 1, params)};
      // The turn is not among the four parameters of the forge call, so it is written as a
      // separate four-byte field at offset 60 of the record.
      g.events[0].fields.push_back({60, 4, bits_of(r.turn), ""});
      g.nodes[0].event_count = 1;
      Parsed p(g, 0);
      // Hostile numbers do not refuse the item; they are replaced or limited while the parse goes
      // on.
      ASSERT_EQ(p.result, 0);
      EXPECT_TRUE(std::isfinite(p.g.nodes[0].duration));
      EXPECT_LE(std::fabs(p.g.nodes[0].duration), MDATA_MOVE_MAX);
      const MoveEvent* e = p.g.nodes[0].events;
      // Level 2 launches, level 0 slides (at twice the distance over the time).
      for (int32_t level : {2, 0}) {
        // The blow is filled from the parsed event, not from the row, so the reaction is tested on
        // the numbers a running game would get after limiting.
        BlowRecord blow{};
        blow.level = level;
        blow.distance = e->values[2];
        blow.time = e->values[3];
        blow.launch_angle = e->words[5].f;
        blow.turn = e->words[6].f;
        blow.attacker_facing[1] = 1.0f;
        const float at[2] = {0.0f, 5.0f}, right[2] = {1.0f, 0.0f};
        int32_t air_hits = 0;
        float velocity[3] = {0.0f, 0.0f, 0.0f}, friction = 0.0f;
        monster_blow_reaction(&blow, at, right, 0, 0, 0, &air_hits, velocity, &friction);
        for (float x : velocity) {
          EXPECT_TRUE(std::isfinite(x)) << level;
          // The slack of a thousandth leaves room for float rounding in the speed's calculation.
          EXPECT_LE(std::fabs(x), MDATA_SPEED_MAX * 1.001f) << level;
        }
        EXPECT_TRUE(std::isfinite(friction)) << level;
        // 900 is the step limit handed in, so a smaller result means the victim landed before the
        // steps ran out.
        EXPECT_LT(steps_to_land(velocity, 0.01f, 900), 900);
      }
    }
}

// Every number of a node, its move, transition and events, an expression, a helper, a body
// sphere and the tunings, at each hostile value and beyond: each is held within the range its
// use takes, and no number reads as the field's own default.
TEST(MoveGraphData, EveryNumberIsHeldInItsRange) {
  std::vector<float> values(std::begin(HOSTILE_FLOATS), std::end(HOSTILE_FLOATS));
  // Adds numbers that are large but finite, and the smallest body size with half of it, which the
  // check on radii and heights below needs.
  values.insert(values.end(), {2e5f, -2e5f, 3e38f, -3e38f, MDATA_BODY_MIN, 0.5f * MDATA_BODY_MIN});
  // NaN fails both comparisons, so a NaN that got through the parser fails this check without a
  // separate test.
  auto within = [](float v, float lo, float hi) { return v >= lo && v <= hi; };
  for (float v : values) {
    SCOPED_TRACE(v);
    const bool nan = v != v;
    ForgeMoveGraph g;
    // Every field gets the same value in one graph, so a single parse covers them all and the
    // trace needs only that value.
    for (float& t : g.tuning) t = v;
    g.nodes.resize(1);
    ForgeMoveNode& n = g.nodes[0];
    n.duration = n.rate = n.turn_rate = n.move_speed = n.tail_target = n.blend_in = n.facing_x = n.facing_y = v;
    ForgeMoveTransition t;
    t.target = 0;
    t.input_start = t.input_end = t.switch_start = t.switch_end = v;
    n.transitions.push_back(t);
    g.events = {forge_move_event_offsets(15, 0.0f, v, v, v), forge_move_event_value(9, 0.0f, bits_of(v))};
    n.event_count = 2;
    g.expressions.push_back({"Face", "face", v, v, 0, 0});
    ForgeHelperPoint h{};
    for (float& x : h.transform) x = v;
    g.helper_points = {h};
    ForgeNamedHelper named{"Helper", {}, 0, -1};
    for (float& x : named.transform) x = v;
    g.named_helpers = {named};
    g.spheres.push_back({v, v, v, v, v, 0, 0});
    Parsed p(g, 0);
    ASSERT_EQ(p.result, 0);
    const MoveGraph& m = p.g;
    const MoveGraphNode& q = m.nodes[0];
    EXPECT_TRUE(within(q.duration, 0.0f, MDATA_MOVE_MAX));
    // The lower bound sits just above zero because a rate of 0 must not come through. A negative
    // rate is replaced as well: the names test writes -1 and reads 1.
    EXPECT_TRUE(within(q.rate, 1e-30f, MDATA_RATE_MAX));
    EXPECT_TRUE(within(q.turn_rate, 0.0f, MDATA_TURN_RATE_MAX));
    EXPECT_TRUE(within(q.move_speed, 0.0f, MDATA_SPEED_MAX));
    EXPECT_TRUE(within(q.tail_target, 0.0f, 1.0f));
    EXPECT_TRUE(within(q.blend_in, 0.0f, MDATA_BLEND_MAX));
    EXPECT_TRUE(std::isfinite(q.facing_x) && std::isfinite(q.facing_y));
    const MoveTransition& r = q.transitions[0];
    // These window times may be negative, unlike the duration, so their range reaches equally far
    // on both sides of zero.
    for (float w : {r.input_start, r.input_end, r.switch_start, r.switch_end})
      EXPECT_TRUE(within(w, -DATA_SECONDS_MAX, DATA_SECONDS_MAX));
    const MoveEvent* body = &q.events[0];
    // The third offset is stored as float bits in the integer value and has to be turned back
    // before its range can be checked.
    for (float w : {body->values[0], body->values[1], from_bits(body->value)})
      EXPECT_TRUE(within(w, -MDATA_BODY_REACH, MDATA_BODY_REACH));
    EXPECT_TRUE(within(from_bits(q.events[1].value), 0.0f, MDATA_SHAKE_MAX));
    ASSERT_EQ(m.expression_count, 1);
    EXPECT_TRUE(within(m.expressions[0].speed, 1e-30f, MDATA_RATE_MAX));  // a face of no pace never ends
    EXPECT_TRUE(within(m.expressions[0].blend_time, 0.0f, MDATA_BLEND_MAX));
    ASSERT_EQ(m.helper_count, 1);
    ASSERT_EQ(m.named_helper_count, 1);
    for (const float* x : {m.helpers[0].transform, m.named_helpers[0].transform}) {
      // The first nine numbers of a transform are its axes and need only be finite. The last three
      // are a position and must also stay within the body's reach.
      for (int i = 0; i < 9; i++) EXPECT_TRUE(std::isfinite(x[i])) << i;
      for (int i = 9; i < 12; i++) EXPECT_TRUE(within(x[i], -MDATA_BODY_REACH, MDATA_BODY_REACH)) << i;
    }
    ASSERT_EQ(m.sphere_count, 1);
    for (float w : {m.spheres[0].x, m.spheres[0].y, m.spheres[0].z})
      EXPECT_TRUE(within(w, -MDATA_BODY_REACH, MDATA_BODY_REACH));
    EXPECT_TRUE(within(m.spheres[0].radius, 0.0f, MDATA_BODY_REACH));
    for (int i = MDATA_TUNING_T0; i <= MDATA_TUNING_T3; i++)
      EXPECT_TRUE(within(m.tuning[i], -MDATA_HIT_POINTS_MAX, MDATA_HIT_POINTS_MAX)) << i;
    for (int i = MDATA_TUNING_COLLISION_RADIUS; i < MDATA_TUNING_COUNT; i++)
      EXPECT_TRUE(within(m.tuning[i], -MDATA_BODY_REACH, MDATA_BODY_REACH)) << i;
    // The circles' radii and heights are a body or none, never a point.
    for (int i : {MDATA_TUNING_COLLISION_RADIUS, MDATA_TUNING_COLLISION_HEIGHT, MDATA_TUNING_BODY_RADIUS,
                  MDATA_TUNING_BODY_HEIGHT}) {
      // Half of the smallest body may become none or be raised to the smallest, but it may not
      // stay in between.
      EXPECT_TRUE(m.tuning[i] <= 0.0f || m.tuning[i] >= MDATA_BODY_MIN) << i;
      // The smallest size belongs to the allowed range, so it has to come through exactly as
      // written.
      if (v == MDATA_BODY_MIN) {
        EXPECT_EQ(m.tuning[i], MDATA_BODY_MIN) << i;
      }
    }
    if (nan) {
      // The defaults: a node's rate and facing, an expression's pace, the identity's axes, the
      // hit classes of a monster without move data.
      EXPECT_EQ(q.rate, 1.0f);
      EXPECT_EQ(q.facing_x, 0.0f);
      EXPECT_EQ(q.facing_y, 1.0f);
      EXPECT_EQ(m.expressions[0].speed, 1.0f);
      // Indexes 0, 4 and 8 are the diagonal of the three axes, so a helper full of NaN gets
      // unturned axes of length one.
      for (int i = 0; i < 9; i++) EXPECT_EQ(m.helpers[0].transform[i], i % 4 == 0 ? 1.0f : 0.0f) << i;
      EXPECT_EQ(m.tuning[MDATA_TUNING_T0], MDATA_DEFAULT_HIT_LIGHT);
      EXPECT_EQ(m.tuning[MDATA_TUNING_T1], MDATA_DEFAULT_HIT_MEDIUM);
      EXPECT_EQ(m.tuning[MDATA_TUNING_T2], MDATA_DEFAULT_HIT_HEAVY);
      EXPECT_EQ(m.tuning[MDATA_TUNING_T3], 0.0f);
    }
  }
}

// The numbers whose use takes one side, or less than the family's range, at the ends of their use
// and just outside, and no number: inside they read as they stand, outside (NaN too) as the field's
// own default, except a move's length, which is held at its longest. Each is told with its key,
// range, default and mode.
TEST(MoveGraphData, NumbersOutsideTheirUseReadAsTheirDefault) {
  // A row pairs a writer, which puts the number into the forged graph, with a reader, which
  // fetches it from the parsed one. The range, default and mode in the row serve twice: to work
  // out the expected value and to check what the parser reports about the field.
  struct Field {
    const char* kind;
    const char* key;
    float lo, hi, def;
    uint8_t mode;
    std::function<void(ForgeMoveGraph*, float)> write;
    std::function<float(const MoveGraph&)> read;
  };
  const Field fields[] = {
      {"move_events", "event.time", 0.0f, 1.0f, 0.0f, DATA_FIELD_IN_USE,
       [](ForgeMoveGraph* g, float v) { g->events[0].time = v; }, [](const MoveGraph& m) { return m.events[0].time; }},
      {"move_events", "attack.damage", 0.0f, MDATA_HIT_POINTS_MAX, 0.0f, DATA_FIELD_IN_USE,
       [](ForgeMoveGraph* g, float v) { g->events[0].fields.push_back({44, 4, bits_of(v), ""}); },
       [](const MoveGraph& m) { return m.events[0].values[1]; }},
      {"move_nodes", "node.turn_rate", 0.0f, MDATA_TURN_RATE_MAX, 0.0f, DATA_FIELD_IN_USE,
       [](ForgeMoveGraph* g, float v) { g->nodes[0].turn_rate = v; },
       [](const MoveGraph& m) { return m.nodes[0].turn_rate; }},
      {"move_nodes", "node.duration", 0.0f, MDATA_MOVE_MAX, 0.0f, DATA_FIELD_HELD,
       [](ForgeMoveGraph* g, float v) { g->nodes[0].duration = v; },
       [](const MoveGraph& m) { return m.nodes[0].duration; }},
  };
  // Collects the reports of one parse. The listener is a static function because it is registered
  // as a plain function pointer, with the collecting object passed beside it as the user pointer.
  struct Told {
    std::vector<DataFieldRead> reads;
    static void listen(void* user, const DataFieldRead* r) { ((Told*)user)->reads.push_back(*r); }
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Field& f : fields) {
    // The step outside is a thousandth of the field's range, not a fixed amount, which could
    // vanish in float rounding next to a large limit. For the event time it gives -0.001 and
    // 1.001.
    const float step = 1e-3f * (f.hi - f.lo);
    for (float v : {f.lo, f.hi, 0.5f * (f.lo + f.hi), f.lo - step, f.hi + step, -3e38f, 3e38f, nan}) {
      SCOPED_TRACE(testing::Message() << f.key << " " << v);
      ForgeMoveGraph g;
      g.nodes.resize(1);
      const float params[4] = {1.0f, 0.0f, 0.0f, 0.0f};
      g.events = {forge_move_event_attack(0.5f, {0}, 1, params)};
      g.nodes[0].event_count = 1;
      f.write(&g, v);
      Told told;
      // The listener is set just before the parse and removed right after it. The removal has to
      // come before the ASSERT below, which returns on failure and would leave the listener
      // pointing at a destroyed local object.
      data_field_listen(&Told::listen, &told);
      Parsed p(g, 0);
      data_field_listen(nullptr, nullptr);
      ASSERT_EQ(p.result, 0);
      const bool inside = v >= f.lo && v <= f.hi;
      // NaN has to be tested first: fmin and fmax return their other operand when one is NaN, so
      // the expression alone would give the upper limit instead of the default.
      const float held = v != v ? f.def : std::fmax(f.lo, std::fmin(f.hi, v));
      // The two modes part ways outside the range. An event time of 1.001 reads as its default 0,
      // while a duration past MDATA_MOVE_MAX reads as MDATA_MOVE_MAX.
      EXPECT_EQ(f.read(p.g), inside ? v : f.mode == DATA_FIELD_HELD ? held : f.def);
      int seen = 0;
      for (const DataFieldRead& r : told.reads) {
        // The listener hears of every reported field of the item, so the other keys are passed
        // over here.
        if (std::strcmp(r.key, f.key) != 0) continue;
        seen++;
        EXPECT_STREQ(r.kind, f.kind);
        EXPECT_EQ(r.lo, f.lo);
        EXPECT_EQ(r.hi, f.hi);
        EXPECT_EQ(r.def, f.def);
        EXPECT_EQ(r.mode, f.mode);
        // The report carries the number as written, before it was replaced or limited. NaN does
        // not equal itself, so it is matched by both sides being NaN.
        EXPECT_TRUE(r.raw == (double)v || (v != v && r.raw != r.raw));
      }
      // The graph has one node and one event, so one report is due; more would mean a field read
      // twice, none a field read without its range check.
      EXPECT_EQ(seen, 1);
    }
  }
}

TEST(MoveGraphData, ShortAndOutsideEventRecords) {
  ForgeMoveGraph g;
  g.nodes.resize(1);
  g.events = {forge_move_event_value(9, 0.5f, 3), forge_move_event_value(9, 0.5f, 3),
              forge_move_event_value(9, 0.5f, 3)};
  g.nodes[0].event_count = 3;
  // Event 0 starts 20 bytes before the end; event 1's offset entry lies beyond the item (the
  // table is moved to the end), so reading stops and events 1 and 2 stay zero records.
  Parsed p(g, 0, [](ForgeBytes* item, const ForgeMoveGraphLayout& l) {
    // With the word at 2660 cleared, the entry stored below counts from the item's start. The
    // table then begins two bytes before the end, which is room for a single two-byte entry, and
    // event 1's would start exactly at the item's size.
    set_u32(item, 2660, 0, 0);
    set_u32(item, 2664, l.size - 2, 0);
    store_u16le(item->data() + l.size - 2, (uint16_t)(l.size - 20));
  });
  ASSERT_EQ(p.result, 0);
  // Event 0 comes out as zeros too: its offset is readable, but the 20 bytes left behind it are
  // too few for its record.
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(p.g.events[i].type, 0) << i;
    EXPECT_EQ(p.g.events[i].time, 0.0f) << i;
    EXPECT_EQ(p.g.events[i].value, 0u) << i;
  }
  // A node's range beyond the event count gives the node no events.
  g.nodes[0].event_first = 2;
  g.nodes[0].event_count = 2;
  Parsed q(g, 0);
  EXPECT_EQ(q.g.nodes[0].event_count, 0);
}

// Names lose a prefix of exactly three zeros, in nodes and in the model name alike, so 000Zeroes
// is read as Zeroes and 00Two stays as it is.
TEST(MoveGraphData, NamesHelpersAndMissingAnimationRecord) {
  ForgeMoveGraph g;
  g.nodes.resize(3);
  g.nodes[0].name = "000Zeroes";
  g.nodes[1].name = "00Two";
  g.nodes[2].has_anim = 0;
  g.nodes[2].name = "Unseen";
  g.nodes[0].rate = -1;
  // The number is not taken as a plain yes or no: 3 reads as 1, but 1 reads as 0.
  g.nodes[0].push_away = 3;
  g.nodes[1].push_away = 1;
  g.model_name = "000beast.qmk";
  // The last number of a helper point is the index of its twin. Points 0 and 1 name each other,
  // with mirrored positions of 5 and -5.
  ForgeHelperPoint a = {{1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7}, 12, 1};
  ForgeHelperPoint b = {{1, 0, 0, 0, 1, 0, 0, 0, 1, -5, 6, 7}, 13, 0};
  ForgeHelperPoint c = {{}, 14, 9};  // twin out of range
  g.helper_points = {a, b, c};
  g.named_helpers.push_back({"Mouth", {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 20}, 40000, -1});
  for (int big : {0, 1}) {
    Parsed p(g, big);
    ASSERT_EQ(p.result, 0);
    EXPECT_STREQ(p.g.nodes[0].name, "Zeroes");
    EXPECT_STREQ(p.g.nodes[1].name, "00Two");
    EXPECT_EQ(p.g.nodes[2].name, nullptr);  // no animation record: no name, defaults
    EXPECT_EQ(p.g.nodes[2].rate, 1.0f);
    EXPECT_EQ(p.g.nodes[2].facing_y, 1.0f);
    EXPECT_EQ(p.g.nodes[0].rate, 1.0f);
    EXPECT_EQ(p.g.nodes[0].push_away, 1);
    EXPECT_EQ(p.g.nodes[1].push_away, 0);
    EXPECT_STREQ(p.g.model_name, "beast.qmk");
    // The name was written, but the node has no animation record to hold it. The search has to
    // step over the node's null name without comparing it.
    EXPECT_EQ(name_list_find(&p.g, "unseen"), -1);
    EXPECT_EQ(name_list_find(&p.g, "ZEROES"), 0);
    ASSERT_EQ(p.g.helper_count, 3);
    EXPECT_EQ(mdata_helper_point(&p.g, 0, 0)->node, 12);
    // The last argument asks for the twin: point 0 leads to point 1, whose position starts with
    // -5.
    EXPECT_FLOAT_EQ(mdata_helper_point(&p.g, 0, 1)->transform[9], -5.0f);
    // Point 2 itself exists, but its twin 9 does not, so asking for the twin gives null and not
    // the point itself.
    EXPECT_EQ(mdata_helper_point(&p.g, 2, 1), nullptr);
    EXPECT_EQ(mdata_helper_point(&p.g, 3, 0), nullptr);
    EXPECT_EQ(mdata_helper_point(&p.g, -1, 0), nullptr);
    ASSERT_EQ(p.g.named_helper_count, 1);
    EXPECT_STREQ(p.g.named_helpers[0].name, "Mouth");
    // 40000 has to stay positive; read as a signed 16-bit number it would be -25536. The mirror
    // next to it does keep its sign. The node number is also far beyond the graph's three nodes
    // and is passed on as written.
    EXPECT_EQ(p.g.named_helpers[0].node, 40000);
    EXPECT_EQ(p.g.named_helpers[0].mirror, -1);
    EXPECT_FLOAT_EQ(p.g.named_helpers[0].transform[11], 20.0f);
  }
  // A helper-set index past the set count reads no helper points.
  g.helper_set = 1;
  Parsed q(g, 0);
  EXPECT_EQ(q.g.helper_count, 0);
}

// Damaged items: every truncation and a table of wrong counts and out-of-range indexes parse
// or fail cleanly (the sanitizers watch every read).
TEST(MoveGraphData, DamagedItemsNeverReadOutside) {
  // The sample is extended with an expression, helpers and an effect, so the optional sections
  // have content that can be cut off or misdirected.
  ForgeMoveGraph desc = forge_sample_move_graph(0);
  desc.expressions.push_back({"Smile", "smile", 1, 0, 0, 1});
  desc.named_helpers.push_back({"Mouth", {}, 3, -1});
  desc.helper_points.push_back({{}, 1, 0});
  desc.effect_names = {"Fire"};
  desc.events.push_back(forge_move_event_effect(0.1f, 1, 0, 1, 0));
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  ForgeMoveGraphLayout l;
  ForgeBytes whole = forge_move_graph_build(&desc, &fb, &l);

  // Every length is tried through the header and over the last 300 bytes, and every seventh in
  // between to save time. The single steps at the end make sure the full length is reached too.
  for (size_t cut = 0; cut <= whole.size(); cut += (cut < 2760 || cut > whole.size() - 300) ? 1 : 7) {
    // The base bundle was passed to the build call above, so each copy starts from the same state
    // and receives its own version of the item.
    ForgeBundle copy = fb;
    forge_bundle_add(&copy, ITEM, 2, ForgeBytes(whole.begin(), whole.begin() + cut));
    ForgeOpenBundle ob(copy);
    MoveGraph g;
    int r = mdata_parse(&ob.b, &g);
    EXPECT_EQ(r, cut >= l.next_hops ? 0 : -1) << cut;  // the nodes come last but for the matrix
    mdata_free(&g);
    PlannerState ps;
    int hops = mdata_load_next_hops(&ob.b, &ps);
    // The next-hop matrix closes the item, so a single missing byte fails this reader, even at
    // lengths where mdata_parse still succeeds.
    EXPECT_EQ(hops, cut < whole.size() ? -1 : 0) << cut;
    mdata_free_next_hops(&ps);
  }

  // Close enough to the top of 32 bits that adding a size wraps around: 0xFFFFFFF0 plus 32 gives
  // 16, which would look like an offset inside the item to a check done in 32 bits.
  const uint32_t huge = 0xFFFFFFF0u;
  // Each row overwrites one 32-bit word of a fresh copy of the good item. The first offsets are
  // fixed places in the header; the rest come from the layout, as those records move with the
  // content.
  const struct {
    uint32_t at;
    uint32_t value;
  } words[] = {
      {2656, huge},                 {2656, 0xFFFFFFFFu},  {2660, huge},       {2664, huge},
      {2636, huge},                 {2640, huge},         {2628, 300},        {2628, huge},
      {2632, huge},                 {2692, 256},          {2696, huge},       {2680, huge},
      {2688, huge},                 {2504, huge},         {2668, huge},       {2676, huge},
      {2700, huge},                 {2704, huge},         {2708, 64},         {2712, huge},
      {2648, huge},                 {2652, huge},         {2724, huge},       {4, 0x7FFFFFFF},
      {l.anim_offsets[0], huge},    {l.anim_offsets[1] + 40, 0xFFFFFFFF},
      {l.anim_offsets[1] + 120, huge}, {l.node_offsets[0] + 4, huge},
      {l.node_offsets[0] + 20, huge},  {l.node_offsets[1] + 44 + 4, huge},
      {l.node_offsets[1] + 44 + 30, 0x00007FFFu}, {l.node_offsets[1] + 44 + 36, 200},
      {l.node_offsets[1] + 44 + 96, 0x7FFFFFFF}, {l.attack_table, huge},
      {l.helper_sets + 4, huge},    {l.helper_sets + 8, huge}, {l.event_offsets[0], 21},
      {l.event_offsets[0] + 8, huge}, {l.effect_names, huge},
  };
  for (const auto& w : words) {
    ForgeBundle copy = fb;
    ForgeBytes item = whole;
    set_u32(&item, w.at, w.value, 0);
    forge_bundle_add(&copy, ITEM, 2, item);
    ForgeOpenBundle ob(copy);
    MoveGraph g;
    int r = mdata_parse(&ob.b, &g);
    EXPECT_EQ(r, 0) << w.at;  // optional parts only: the parse still succeeds
    // EXPECT does not end the test, so the graph is walked only if the parse succeeded.
    if (r == 0) {
      for (int32_t n = 0; n < g.node_count; n++) {
        const MoveGraphNode& node = g.nodes[n];
        // The follow-on has to name an existing node even when the written one is out of range, so
        // it can be used as an index without a check.
        EXPECT_GE(node.follow_on, 0);
        EXPECT_LT(node.follow_on, g.node_count);
        for (int32_t t = 0; t < node.transition_count; t++)
          EXPECT_LT(node.transitions[t].target, g.node_count) << w.at;
        if (node.event_count) {
          // A node's events must end inside the graph's array, whichever count or index was
          // damaged.
          EXPECT_LE(node.events + node.event_count, g.events + g.event_count) << w.at;
        }
      }
      // Only the upper end is checked, because -1 is a proper answer for an action without a node.
      for (int a = 0; a < MDATA_ACTIONS; a++) EXPECT_LT(mdata_action_node(&g, a, 0), g.node_count);
    }
    mdata_free(&g);
  }
}

TEST(MoveGraphData, NextHopsReadWithTheirChecks) {
  ForgeMoveGraph desc = forge_sample_move_graph(0);
  desc.nodes[2].has_anim = 0;  // class 13 by default
  desc.nodes[4].planner_class = 6;
  // Each node has one entry per class, and the two set here differ so that a mix-up of classes
  // would show.
  desc.nodes[1].class_first[9] = 0;
  desc.nodes[1].class_first[0] = 2;
  for (int big : {0, 1}) {
    ForgeBundle fb;
    forge_bundle_init(&fb, big);
    forge_move_graph_add(&fb, &desc, ITEM);
    ForgeOpenBundle ob(fb);
    PlannerState ps;
    ASSERT_EQ(mdata_load_next_hops(&ob.b, &ps), 0) << big;
    ASSERT_EQ(ps.node_count, 25);
    const uint8_t classes[25] = {11, 9, 13, 0, 6, 13, 13, 8, 5, 13, 13, 0, 10, 4, 6, 13, 0, 13, 13, 5, 13, 13, 13, 13, 13};
    for (int k = 0; k < 25; k++) EXPECT_EQ(ps.classes[k], classes[k]) << k;
    // The table holds 16 entries a node, so node 1's class 9 is entry 25. An entry that was not
    // set, as for node 0, reads as 255.
    EXPECT_EQ(ps.class_first[1 * 16 + 0], 2);
    EXPECT_EQ(ps.class_first[1 * 16 + 9], 0);
    EXPECT_EQ(ps.class_first[0 * 16 + 0], 255);
    // The matrix has a row for each starting node and a column for each goal, 25 times 25 or 625
    // bytes, and each byte is the node to go to next.
    EXPECT_EQ(std::vector<uint8_t>(ps.next_hops, ps.next_hops + 25 * 25), desc.next_hops);
    EXPECT_EQ(ps.next_hops[2 * 25 + 3], 0);  // Turn reaches Punch through Idle
    EXPECT_EQ(ps.open_count, 0);
    // Freeing also clears the pointers, so the state does not keep addresses of released memory.
    mdata_free_next_hops(&ps);
    EXPECT_EQ(ps.next_hops, nullptr);
  }
  // Node counts outside 1..255 are refused.
  for (uint32_t count : {0u, 256u}) {
    // The item is sound apart from its count. Next hops are stored in single bytes, so 256 nodes
    // go beyond what this reader takes, and 0 leaves nothing to plan with.
    ForgeBundle fb;
    forge_bundle_init(&fb, 0);
    ForgeMoveGraphLayout l;
    size_t i = forge_move_graph_add(&fb, &desc, ITEM, &l);
    set_u32(&fb.items[i].header, l.node_table + 44, count, 0);
    ForgeOpenBundle ob(fb);
    PlannerState ps;
    EXPECT_EQ(mdata_load_next_hops(&ob.b, &ps), -1) << count;
    // A refused load leaves the pointer null, so there is nothing for the caller to free here.
    EXPECT_EQ(ps.classes, nullptr);
  }
}
