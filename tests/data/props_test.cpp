/*
 * Forges property sets, writes them into bundles in either byte order, binds them and checks
 * lookups, parent chains, bounded number readers and the read listener. open_props takes a
 * ForgeProps to an open bundle and keeps the offset of each forged set, which the tests use as the
 * expected answer. Sets may name a parent as "Set:File"; the file part is looked up in the global
 * table g_files, so a test that follows parents must have a Resolver alive and must register its
 * opened files there first. A set with offset 0 stands for "not found" throughout.
 */
#include "common/data_field.h"
#include "common/data_flag.h"
#include "data/bundle.h"
#include "data/props.h"
#include "tests/forge/forge_props.h"
#include "tests/forge/hostile_numbers.h"

#include "data/names.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// One opened bundle with its bound property data.
struct OpenProps {
  Bundle b;
  // Sets found through this keep its address in their data field, so the tests compare against
  // &o->pd. The object lives on the heap and is handed on by pointer, which keeps that address
  // fixed.
  PropertyData pd;
  // Holds one offset per forged set, in the order of forge_props_add_set, nested sets included.
  std::vector<uint32_t> offsets;
  ~OpenProps() { bundle_close(&b); }
};

// Forges a bundle around the sets, opens it and binds it. Returns null when the open or the bind
// fails, so callers assert on the pointer before using it.
std::unique_ptr<OpenProps> open_props(const ForgeProps& fp, int big_endian) {
  ForgeBundle fb;
  forge_bundle_init(&fb, big_endian);
  // An unrelated entry goes in first, so binding has to pick out the property data instead of
  // taking the first entry.
  forge_bundle_add(&fb, "Other", 2, ForgeBytes{1, 2, 3});
  // The parentheses zero the bundle and property data before use, since OpenProps has no
  // constructor of its own.
  std::unique_ptr<OpenProps> o(new OpenProps());
  forge_props_add_to_bundle(&fb, &fp, "props", &o->offsets);
  ForgeBytes file = forge_bundle_build(&fb);
  uint8_t* buf = forge_bundle_malloc(file);
  if (bundle_open(&o->b, buf, (uint32_t)file.size()) != 0) {
    // After a failed open the buffer still belongs to this function. After a successful one it
    // goes with the bundle and must not be freed here.
    std::free(buf);
    return nullptr;
  }
  // Returning drops the unique_ptr, whose destructor closes the bundle that was already opened.
  if (props_bind(&o->pd, &o->b) != 0) return nullptr;
  return o;
}

// Resolves "Set:File" through a table of opened property files.
std::map<std::string, const PropertyData*> g_files;
int g_resolver_calls = 0;
// Receives the link already split at the colon. An unknown file gives a set with null data and
// offset 0, which ends the chain; file names are matched with their case, unlike set names.
PropertySet* resolve(PropertySet* out, void* user, const char* file, const char* set) {
  g_resolver_calls++;
  EXPECT_EQ(user, &g_files);
  auto it = g_files.find(file);
  *out = it == g_files.end() ? PropertySet{nullptr, 0} : props_find_set_by_name(it->second, set);
  return out;
}

// Installs the resolver for one test's scope. The table is emptied at both ends because it is
// global and holds plain pointers to property data owned by the tests, which must not carry over
// into the next test.
struct Resolver {
  Resolver() {
    g_files.clear();
    g_resolver_calls = 0;
    props_set_resolver(resolve, &g_files);
  }
  ~Resolver() {
    props_set_resolver(nullptr, nullptr);
    g_files.clear();
  }
};

// Content chosen so that lookup rules disagree: "Speed" appears three times with "SPEED" between,
// and a second "Unit" holds another "Health". An answer therefore tells whether case and order
// were respected. Unit has 8 properties and Box has 4, of which 3 are list elements.
ForgeProps lookup_content() {
  ForgeProps fp;
  int unit = forge_props_add_set(&fp, "Unit");
  int box = forge_props_add_set(&fp, "Box", 0);  // nested: reached through a reference only
  forge_props_int(&fp, unit, "Health", -3);
  forge_props_float(&fp, unit, "Speed", 2.5f);
  forge_props_float(&fp, unit, "SPEED", 9.0f);
  forge_props_float(&fp, unit, "Speed", 3.5f);
  forge_props_string(&fp, unit, "Model", "tank.qmk");
  forge_props_string(&fp, unit, "Effect", "StringNotFound");
  forge_props_ref(&fp, unit, "Bounds", box);
  // Placed after other properties so that collecting all of "Speed" has to scan on past names that
  // do not match.
  forge_props_float(&fp, unit, "Speed", 4.5f);
  forge_props_float(&fp, box, "x", 1.0f, FORGE_PROP_LIST_ELEMENT);
  forge_props_int(&fp, box, "y", 2, FORGE_PROP_LIST_ELEMENT);
  forge_props_string(&fp, box, "Label", "not an element");
  forge_props_string(&fp, box, "z", "three", FORGE_PROP_LIST_ELEMENT);
  // Repeats the name of the first set; its "Health" of 100 must lose to the -3 of the earlier one.
  int second = forge_props_add_set(&fp, "Unit");
  forge_props_int(&fp, second, "Health", 100);
  return fp;
}

}  // namespace

TEST(Props, LookupsInBothByteOrders) {
  for (int be = 0; be <= 1; be++) {
    SCOPED_TRACE(be ? "big-endian" : "little-endian");
    auto o = open_props(lookup_content(), be);
    ASSERT_TRUE(o);
    PropertySet unit = props_find_set_by_name(&o->pd, "UNIT");
    ASSERT_EQ(unit.offset, o->offsets[0]);  // the first of two sets of that name
    EXPECT_STREQ(props_set_name(unit), "Unit");
    EXPECT_EQ(props_count(unit), 8u);
    EXPECT_EQ(props_find_set_by_name(&o->pd, "Box").offset, 0u);  // nested sets are not top-level
    // A miss still names the data it searched, so callers must test the offset and not the data
    // pointer.
    EXPECT_EQ(props_find_set_by_name(&o->pd, "Box").data, &o->pd);

    // Integers are converted when read as floats, so -3 comes back and not the fallback of 7.
    EXPECT_FLOAT_EQ(props_find_float(unit, "health", 7.0f), -3.0f);
    EXPECT_FLOAT_EQ(props_find_float(unit, "speed", 0.0f), 2.5f);  // first match ignoring case
    // A text value counts as no number and gives the fallback, just like a missing name on the
    // next line.
    EXPECT_FLOAT_EQ(props_find_float(unit, "Model", 7.0f), 7.0f);
    EXPECT_FLOAT_EQ(props_find_float(unit, "Missing", 7.0f), 7.0f);
    EXPECT_STREQ(props_find_string(unit, "MODEL"), "tank.qmk");
    EXPECT_STREQ(props_find_string(unit, "Effect"), "StringNotFound");  // plain text at this level
    EXPECT_EQ(props_find_string(unit, "Health"), nullptr);

    PropertySet box = props_find_set(unit, "bounds");
    EXPECT_EQ(box.offset, o->offsets[1]);
    EXPECT_EQ(props_find_set(unit, "Health").offset, 0u);
    EXPECT_EQ(props_find_set(unit, "Health").data, &o->pd);
    Property p;
    ASSERT_EQ(props_find(unit, "Bounds", &p), 1);
    // The kind sits in the low byte of type; the mask removes whatever the higher bits carry.
    EXPECT_EQ(p.type & 0xFF, (uint32_t)PROP_REFERENCE);
    // A reference is stored as the distance from the set that holds it, which is why
    // props_value_set needs that set as well as the property.
    EXPECT_EQ(p.value, o->offsets[1] - o->offsets[0]);
    EXPECT_EQ(props_value_set(unit, p).offset, o->offsets[1]);
    // Property 0 is the integer "Health", so following it as a reference must give no set.
    EXPECT_EQ(props_value_set(unit, props_get(unit, 0)).offset, 0u);

    Property list[8];
    // Takes x, y and z in data order and skips "Label", which lacks the list element mark.
    ASSERT_EQ(props_list_kind2(box, list, 8), 3u);
    EXPECT_FLOAT_EQ(props_value_float(list[0]), 1.0f);
    EXPECT_FLOAT_EQ(props_value_float(list[1]), 2.0f);
    EXPECT_STREQ(props_value_string(box, list[2]), "three");
    EXPECT_EQ(props_value_string(box, list[1]), nullptr);
    // The count returned is what was written, held to the capacity of 2, and not the 3 elements
    // present.
    EXPECT_EQ(props_list_kind2(box, list, 2), 2u);

    ASSERT_EQ(props_list_prefix(unit, "Spe", list, 8), 3u);  // Speed x3, not SPEED
    EXPECT_FLOAT_EQ(props_value_float(list[1]), 3.5f);
    PropertySet owner{nullptr, 0};
    // Collecting compares case exactly, unlike the single lookups: "Speed" gives 3, "SPEED" 1 and
    // "speed" 0.
    EXPECT_EQ(props_find_all(unit, "Speed", &owner, list, 8), 3u);
    EXPECT_EQ(owner.offset, unit.offset);
    EXPECT_FLOAT_EQ(props_value_float(list[2]), 4.5f);
    EXPECT_EQ(props_find_all(unit, "Speed", &owner, list, 2), 2u);
    EXPECT_EQ(props_find_all(unit, "SPEED", &owner, list, 8), 1u);
    EXPECT_EQ(props_find_all(unit, "speed", &owner, list, 8), 0u);

    // Offset 0 with real data is what a failed lookup returns, so the readers must accept it and
    // behave as if the set had no properties.
    PropertySet empty{&o->pd, 0};
    EXPECT_EQ(props_count(empty), 0u);
    EXPECT_STREQ(props_set_name(empty), "");
    EXPECT_EQ(props_find(empty, "Health", &p), 0);
    EXPECT_STREQ(props_get(unit, 99).name, "");  // out of range reads nothing
  }
}

TEST(Props, BindNeedsPropertyData) {
  ForgeBundle fb;
  forge_bundle_init(&fb, 0);
  forge_bundle_add(&fb, "Other", 2, ForgeBytes{1});
  ForgeBytes file = forge_bundle_build(&fb);
  Bundle b;
  ASSERT_EQ(bundle_open(&b, forge_bundle_malloc(file), (uint32_t)file.size()), 0);
  PropertyData pd;
  // pd was left uninitialised, so the failed bind itself has to null the data pointer for the
  // lookups below to find nothing.
  EXPECT_EQ(props_bind(&pd, &b), -1);
  EXPECT_EQ(pd.data, nullptr);
  EXPECT_EQ(props_find_set_by_name(&pd, "Any").offset, 0u);
  // Even a null property data pointer is accepted and finds nothing.
  EXPECT_EQ(props_find_set_by_name(nullptr, "Any").offset, 0u);
  bundle_close(&b);

  // An empty property-data part binds, and finds nothing.
  forge_bundle_add(&fb, "props", BUNDLE_PROPERTY_DATA, ForgeBytes());
  // The forge is built again with the added part, and b is reused now that the first bundle has
  // been closed.
  ASSERT_EQ(forge_bundle_open(&b, forge_bundle_build(&fb)), 0);
  EXPECT_EQ(props_bind(&pd, &b), 0);
  EXPECT_EQ(pd.data, nullptr);
  EXPECT_EQ(props_find_set_by_name(&pd, "Other").offset, 0u);
  bundle_close(&b);
}

TEST(Props, InheritanceAcrossFiles) {
  Resolver resolver;
  ForgeProps common;
  int base = forge_props_add_set(&common, "Base");
  forge_props_float(&common, base, "Speed", 2.0f);
  forge_props_float(&common, base, "Mass", 50.0f);
  forge_props_float(&common, base, "Armor", 4.0f);
  forge_props_int(&common, base, "Tag", 1);
  forge_props_int(&common, base, "Tag", 2);
  // Parent file big-endian, child file little-endian, so the chain also crosses byte orders.
  auto common_file = open_props(common, 1);
  ASSERT_TRUE(common_file);
  g_files["Common"] = &common_file->pd;

  ForgeProps local;
  // One link that works, one without a file part and one naming a file that is not in the table.
  struct Child { const char* name; const char* link; } children[] = {
      {"Child", "Base:Common"},
      {"NoColon", "Base"},
      {"MissingFile", "Base:Nowhere"},
  };
  for (const Child& c : children) {
    int s = forge_props_add_set(&local, c.name);
    forge_props_int(&local, s, "ParentPropertySet", 5);  // not a string: passed over
    // The first text link decides. For "NoColon" and "MissingFile" it leads nowhere, and the good
    // link added after it must not rescue them.
    forge_props_parent(&local, s, c.link);
    forge_props_parent(&local, s, "Base:Common");  // a later link is never used
    forge_props_string(&local, s, "Mass", "heavy");  // hides the parent's number
    forge_props_int(&local, s, "Tag", 9);
  }
  int lower = forge_props_add_set(&local, "Lower");
  // The link's own name is matched with its case, so this lower-case spelling must not give the
  // set a parent.
  forge_props_string(&local, lower, "parentpropertyset", "Base:Common");
  auto local_file = open_props(local, 0);
  ASSERT_TRUE(local_file);

  PropertySet child = props_find_set_by_name(&local_file->pd, "Child");
  PropertySet found{nullptr, 0};
  Property p;
  ASSERT_EQ(props_find_in_chain(child, "speed", &found, &p), 1);
  // The found set comes from the other file, so a caller must read the property's strings and
  // references through it and not through the child.
  EXPECT_EQ(found.data, &common_file->pd);
  EXPECT_FLOAT_EQ(props_value_float(p), 2.0f);
  // The search ends at the nearest property of that name whatever its type: the child's "heavy"
  // gives the fallback of -1, not the parent's 50.
  EXPECT_FLOAT_EQ(props_find_float(child, "Mass", -1.0f), -1.0f);  // nearer string hides it
  EXPECT_FLOAT_EQ(props_find_float(child, "Armor", -1.0f), 4.0f);
  Property list[4];
  EXPECT_EQ(props_find_all(child, "Tag", &found, list, 4), 1u);  // the child's own, not the parent's
  // With no "Armor" of its own the child takes the parent's; matches come from the one set where
  // the name is first found and are not merged along the chain.
  EXPECT_EQ(props_find_all(child, "Armor", &found, list, 4), 1u);
  EXPECT_EQ(found.data, &common_file->pd);
  EXPECT_EQ(props_list_prefix(child, "Arm", list, 4), 0u);  // listing never follows the parent
  EXPECT_EQ(props_parent_set(child).data, &common_file->pd);

  for (const char* name : {"NoColon", "MissingFile", "Lower"}) {
    PropertySet s = props_find_set_by_name(&local_file->pd, name);
    ASSERT_NE(s.offset, 0u) << name;
    // The parent's "Armor" is 4, so -1 shows that no link was followed.
    EXPECT_FLOAT_EQ(props_find_float(s, "Armor", -1.0f), -1.0f) << name;
    EXPECT_EQ(props_parent_set(s).offset, 0u) << name;
  }
  // The same lookup gave 4 above. The parent is looked up through the resolver at the time of the
  // read, so removing the resolver cuts the chain.
  props_set_resolver(nullptr, nullptr);
  EXPECT_FLOAT_EQ(props_find_float(child, "Armor", -1.0f), -1.0f);  // no resolver, no parent
}

// Builds S1 to S17, each but the last linked to the next through the same file, with one property
// of its own per set.
TEST(Props, ChainStopsAtSixteenSets) {
  Resolver resolver;
  ForgeProps fp;
  for (int i = 1; i <= 17; i++) {
    char name[32], link[32], level[32];
    std::snprintf(name, sizeof name, "S%d", i);
    std::snprintf(link, sizeof link, "S%d:Chain", i + 1);
    std::snprintf(level, sizeof level, "Level%d", i);
    int s = forge_props_add_set(&fp, name);
    if (i < 17) forge_props_parent(&fp, s, link);
    forge_props_int(&fp, s, level, i);
  }
  auto chain = open_props(fp, 0);
  ASSERT_TRUE(chain);
  g_files["Chain"] = &chain->pd;
  PropertySet first = props_find_set_by_name(&chain->pd, "S1");
  // The starting set counts as the first of the sixteen, so from S1 the search reaches S16 and
  // stops before S17.
  EXPECT_FLOAT_EQ(props_find_float(first, "Level16", 0.0f), 16.0f);
  EXPECT_FLOAT_EQ(props_find_float(first, "Level17", 0.0f), 0.0f);
  Property list[2];
  EXPECT_EQ(props_find_all(first, "Level16", nullptr, list, 2), 1u);
  EXPECT_EQ(props_find_all(first, "Level17", nullptr, list, 2), 0u);
  PropertySet second = props_find_set_by_name(&chain->pd, "S2");
  // From S2 the set S17 is the sixteenth, which shows that it was out of reach above because of
  // the limit and not because its link or value was bad.
  EXPECT_FLOAT_EQ(props_find_float(second, "Level17", 0.0f), 17.0f);
}

// The link names 130 letters while the target has 127, so they match just when the set part is cut
// to 127. The file part after the colon must still be read from the uncut link.
TEST(Props, ParentNameIsCutTo127Characters) {
  Resolver resolver;
  std::string long_name(130, 'N');
  ForgeProps fp;
  int target = forge_props_add_set(&fp, long_name.substr(0, 127));
  forge_props_int(&fp, target, "Found", 1);
  int s = forge_props_add_set(&fp, "Child");
  forge_props_parent(&fp, s, long_name + ":F");
  auto file = open_props(fp, 0);
  ASSERT_TRUE(file);
  g_files["F"] = &file->pd;
  EXPECT_FLOAT_EQ(props_find_float(props_find_set_by_name(&file->pd, "Child"), "Found", 0.0f), 1.0f);
}

// The references run A to B to C, then back to B and A. Converting by following them needs a mark
// for sets already done, or it would loop or swap a set twice.
TEST(Props, BigEndianReferenceCycleConvertsEachSetOnce) {
  ForgeProps fp;
  int a = forge_props_add_set(&fp, "A");
  int b = forge_props_add_set(&fp, "B", 0);
  int c = forge_props_add_set(&fp, "C", 0);
  forge_props_ref(&fp, a, "Next", b);
  // All four bytes differ, so a value swapped once too often would read as 0x04030201.
  forge_props_int(&fp, a, "Value", 0x01020304);
  forge_props_ref(&fp, b, "Next", c);
  forge_props_int(&fp, b, "Value", 0x05060708);
  // With sets at 40 and 100, say, the distance back is 40 - 100, stored as 4294967236; adding it
  // to 100 in 32 bits wraps round to 40 again.
  forge_props_ref(&fp, c, "Back", b);  // a reference to an earlier set wraps below zero
  forge_props_ref(&fp, c, "Top", a);
  forge_props_float(&fp, c, "Value", 1.25f);
  auto o = open_props(fp, 1);
  ASSERT_TRUE(o);
  PropertySet sa = props_find_set_by_name(&o->pd, "A");
  PropertySet sb = props_find_set(sa, "Next");
  PropertySet sc = props_find_set(sb, "Next");
  EXPECT_EQ(sb.offset, o->offsets[1]);
  EXPECT_EQ(sc.offset, o->offsets[2]);
  EXPECT_EQ(props_find_set(sc, "Back").offset, sb.offset);
  EXPECT_EQ(props_find_set(sc, "Top").offset, sa.offset);
  EXPECT_FLOAT_EQ(props_find_float(sa, "Value", 0), (float)0x01020304);
  EXPECT_FLOAT_EQ(props_find_float(sb, "Value", 0), (float)0x05060708);
  EXPECT_FLOAT_EQ(props_find_float(sc, "Value", 0), 1.25f);
  EXPECT_STREQ(props_set_name(sc), "C");
}

// Sets found through the bundle's set index and properties compared as folded string
// indexes give what the scans in order give: the first top-level set of a name ignoring case
// (nested sets of the same name are not found), and along a chain across two files the
// first property of a name in the nearest set. Names repeat in other cases; the empty name
// is asked too.
TEST(Props, IndexedLookupsMatchScansInOrder) {
  // Holds for the whole test because both the expected scan and the lookup under test follow
  // parents through the resolver.
  Resolver resolver;
  const char* const set_names[] = {"Tank", "TANK", "tank", "Heli", "", "Base"};
  const char* const prop_names[] = {"Speed", "SPEED", "speed", "Mass", "", "Armor"};
  // A fixed seed keeps the data the same from run to run, so a failure can be repeated.
  uint32_t seed = 99;
  auto next = [&seed](uint32_t n) {
    // Unsigned overflow wraps by definition here. The upper bits are used because the low bits of
    // such a generator repeat after a short cycle.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  auto fill = [&](ForgeProps* fp, int sets, const char* parent_link) {
    for (int s = 0; s < sets; s++) {
      // Roughly one set in four is nested, so a name may belong to a nested set ahead of the
      // top-level one that should be found.
      int set = forge_props_add_set(fp, set_names[next(6)], next(4) != 0);
      if (parent_link && next(2)) forge_props_parent(fp, set, parent_link);
      // The value tells where a property came from: set 7 with k = 3 stores 703. As k stays below
      // 6, no two properties of one file share a value.
      for (int k = next(6); k > 0; k--) forge_props_int(fp, set, prop_names[next(6)], (int32_t)(s * 100 + k));
    }
  };
  ForgeProps common, local;
  fill(&common, 12, nullptr);
  // The link is written in lower case while the set is called "Base", so the parent is also found
  // ignoring case.
  fill(&local, 30, "base:Common");
  auto common_file = open_props(common, 1);
  auto local_file = open_props(local, 0);
  ASSERT_TRUE(common_file && local_file);
  g_files["Common"] = &common_file->pd;

  const char* const asked[] = {"tank", "Tank", "HELI", "", "base", "Plane", "speed", "MASS", "armor"};
  for (const ForgeProps* fp : {&common, &local}) {
    const OpenProps* file = fp == &common ? common_file.get() : local_file.get();
    for (const char* name : asked) {
      // 0 doubles as "not found yet" and as the answer expected for a miss, since a set that
      // exists has a nonzero offset.
      uint32_t want = 0;
      for (size_t s = 0; s < fp->sets.size() && !want; s++)
        if (fp->sets[s].top_level && names_equal_nocase(fp->sets[s].name.c_str(), name)) want = file->offsets[s];
      EXPECT_EQ(props_find_set_by_name(&file->pd, name).offset, want) << "set '" << name << "'";
    }
  }
  for (size_t s = 0; s < local.sets.size(); s++) {
    // Started from the stored offset and not by name, so nested sets and later sets of a repeated
    // name are covered too.
    PropertySet start{&local_file->pd, local_file->offsets[s]};
    for (const char* name : asked) {
      // The scan in the data's order, through the public reads.
      PropertySet want_set{nullptr, 0};
      uint32_t want_value = 0;
      PropertySet at = start;
      // The same limit of sixteen sets that the real search keeps. The loop also ends at a set
      // without a parent, whose offset is 0.
      for (int depth = 0; depth < 16 && at.offset && !want_set.offset; depth++) {
        for (uint32_t k = 0; k < props_count(at) && !want_set.offset; k++)
          if (names_equal_nocase(props_get(at, k).name, name)) {
            want_set = at;
            want_value = props_get(at, k).value;
          }
        // Moves to the parent after the whole set has been scanned, so a nearer property hides one
        // further up.
        if (!want_set.offset) at = props_parent_set(at);
      }
      PropertySet got_set{nullptr, 0};
      Property got{};
      int found = props_find_in_chain(start, name, &got_set, &got);
      EXPECT_EQ(found, want_set.offset != 0) << "set " << s << " property '" << name << "'";
      // The details are compared when both sides found something; a disagreement has already been
      // reported above.
      if (found && want_set.offset) {
        EXPECT_EQ(got_set.data, want_set.data);
        EXPECT_EQ(got_set.offset, want_set.offset);
        // Names repeat within a set, so the value is what proves that the first match was taken
        // and not a later one.
        EXPECT_EQ(got.value, want_value);
      }
    }
  }
}

// Every number the data gives, NaN and the infinities included, comes out of the bounded
// readers inside the range asked for: integers exactly, floats truncated toward zero.
TEST(Props, BoundedReadersHoldNumbersInTheirRange) {
  ForgeProps fp;
  int set = forge_props_add_set(&fp, "Numbers");
  // One stored number and what the three ranges must make of it. f or i is stored depending on
  // is_int, and the other is ignored.
  struct Row {
    const char* name;
    int is_int;
    float f;
    int32_t i;
    int32_t whole;       // props_find_whole, fallback 7
    int32_t within;      // props_find_within(-5..5), fallback 7
    float float_within;  // props_find_float_within(-2.5..2.5), fallback 1.5
  };
  const float inf = INFINITY, nan = NAN;
  // Examples: 3.9 truncates to 3 and -3.9 to -3, while the float range holds them at 2.5 and -2.5.
  // 2147483647.0f rounds up to 2147483648, which no int32_t can hold, so it must be held before
  // conversion. 16777217 is one more than 2^24 and would become 16777216 if it passed through a
  // float.
  const Row rows[] = {
      {"Plain", 0, 3.9f, 0, 3, 3, 2.5f},
      {"Negative", 0, -3.9f, 0, -3, -3, -2.5f},
      {"Huge", 0, 3e9f, 0, WHOLE_DATA_MAX, 5, 2.5f},
      {"HugeNegative", 0, -3e9f, 0, -WHOLE_DATA_MAX, -5, -2.5f},
      {"LargestIntAsFloat", 0, 2147483647.0f, 0, WHOLE_DATA_MAX, 5, 2.5f},
      {"Inf", 0, inf, 0, WHOLE_DATA_MAX, 5, 2.5f},
      {"NegInf", 0, -inf, 0, -WHOLE_DATA_MAX, -5, -2.5f},
      {"NaN", 0, nan, 0, 7, 7, 1.5f},
      {"Int", 1, 0, 4, 4, 4, 2.5f},
      {"IntLowest", 1, 0, INT32_MIN, -WHOLE_DATA_MAX, -5, -2.5f},
      {"IntHighest", 1, 0, INT32_MAX, WHOLE_DATA_MAX, 5, 2.5f},
      {"IntExact", 1, 0, 16777217, 16777217, 5, 2.5f},  // no float rounding on the way
  };
  for (const Row& r : rows) {
    if (r.is_int) forge_props_int(&fp, set, r.name, r.i);
    else forge_props_float(&fp, set, r.name, r.f);
  }
  // Looks like a number but is stored as text, so the readers must give the fallback and not 12.
  forge_props_string(&fp, set, "Text", "12");
  auto o = open_props(fp, 0);
  ASSERT_TRUE(o);
  PropertySet s = props_find_set_by_name(&o->pd, "Numbers");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(props_find_whole(s, r.name, 7), r.whole);
    EXPECT_EQ(props_find_within(s, r.name, 7, -5, 5), r.within);
    EXPECT_FLOAT_EQ(props_find_float_within(s, r.name, 1.5f, -2.5f, 2.5f), r.float_within);
    Property p;
    ASSERT_EQ(props_find(s, r.name, &p), 1);
    // Reading from a property already found must agree with the lookup by name. These readers take
    // the fallback last, after the range.
    EXPECT_EQ(props_value_whole(p, 7), r.whole);
    EXPECT_FLOAT_EQ(props_value_float_within(p, -2.5f, 2.5f, 1.5f), r.float_within);
    // A distance: 1e30 and 3e9 held at its end, NaN as 0, a plain number as it is.
    const float distance = props_value_distance(p);
    // The comparison is false for NaN as well, so this also catches a reader that lets NaN
    // through.
    EXPECT_TRUE(std::fabs(distance) <= DATA_DISTANCE_MAX) << distance;
    const float stored = r.is_int ? (float)r.i : r.f;
    if (std::isnan(stored)) {
      EXPECT_EQ(distance, 0.0f);
    } else if (std::fabs(stored) <= DATA_DISTANCE_MAX) {
      EXPECT_EQ(distance, stored);
    }
  }
  // Names that give no number take the fallback.
  Property text;
  ASSERT_EQ(props_find(s, "Text", &text), 1);
  EXPECT_EQ(props_value_float_within(text, -2.5f, 2.5f, 1.5f), 1.5f);
  EXPECT_EQ(props_value_distance(text), 0.0f);
  EXPECT_EQ(props_find_whole(s, "Text", 7), 7);
  EXPECT_EQ(props_find_whole(s, "Missing", 7), 7);
  // The fallback of 9 comes back unchanged although it lies outside -5..5: the range is applied to
  // the data's number, not to the fallback.
  EXPECT_EQ(props_find_within(s, "Missing", 9, -5, 5), 9);
  EXPECT_EQ(whole_data(-1e30), -WHOLE_DATA_MAX);
  // 2.9 truncates to 2 and lies within 0..2, so the fallback of -1 is not used.
  EXPECT_EQ(whole_within(2.9, 0, 2, -1), 2);
}

// A number whose use takes only part of the family's range reads as its own default outside it,
// at either end and just past it, for NaN, the infinities, text and a missing name alike.
TEST(Props, InUseReadersGiveTheDefaultOutsideTheUse) {
  ForgeProps fp;
  int set = forge_props_add_set(&fp, "Numbers");
  // Both readers see the same stored number but have ranges and defaults of their own, so one may
  // accept what the other refuses.
  struct Row {
    const char* name;
    int is_int;
    float f;
    int32_t i;
    float in_use;    // props_find_float_in_use(0.25..10), default 2
    int32_t whole;   // props_find_whole_in_use(1..1000), default 50
  };
  const float inf = INFINITY, nan = NAN;
  // Both ends belong to the range, so 0.25 and 10 stay. Whole numbers are truncated before the
  // check: 0.25 becomes 0, falls below 1 and gives 50, while the float just above 10 still gives
  // 10. 1000 is the last whole number accepted, and 1001 gives 50 instead of being held at 1000.
  const Row rows[] = {
      {"Inside", 0, 3.5f, 0, 3.5f, 3},
      {"LowEnd", 0, 0.25f, 0, 0.25f, 50},
      {"HighEnd", 0, 10.0f, 0, 10.0f, 10},
      {"JustBelow", 0, std::nextafter(0.25f, 0.0f), 0, 2.0f, 50},
      {"JustAbove", 0, std::nextafter(10.0f, 20.0f), 0, 2.0f, 10},
      {"OtherSide", 0, -1.0f, 0, 2.0f, 50},
      {"Zero", 0, 0.0f, 0, 2.0f, 50},
      {"Tiny", 0, 1.4e-45f, 0, 2.0f, 50},
      {"NaN", 0, nan, 0, 2.0f, 50},
      {"Inf", 0, inf, 0, 2.0f, 50},
      {"NegInf", 0, -inf, 0, 2.0f, 50},
      {"IntInside", 1, 0, 1000, 2.0f, 1000},
      {"IntAbove", 1, 0, 1001, 2.0f, 50},
      {"IntBelow", 1, 0, 0, 2.0f, 50},
  };
  for (const Row& r : rows) {
    if (r.is_int) forge_props_int(&fp, set, r.name, r.i);
    else forge_props_float(&fp, set, r.name, r.f);
  }
  // The text "3" would lie inside both ranges if it were parsed, so getting the defaults shows
  // that it is not.
  forge_props_string(&fp, set, "Text", "3");
  auto o = open_props(fp, 0);
  ASSERT_TRUE(o);
  PropertySet s = props_find_set_by_name(&o->pd, "Numbers");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(props_find_float_in_use(s, r.name, 2.0f, 0.25f, 10.0f), r.in_use);
    EXPECT_EQ(props_find_whole_in_use(s, r.name, 50, 1, 1000), r.whole);
    Property p;
    ASSERT_EQ(props_find(s, r.name, &p), 1);
    // The argument order differs: the lookup takes the default before the range, the property
    // reader takes it last.
    EXPECT_EQ(props_value_float_in_use(p, 0.25f, 10.0f, 2.0f), r.in_use);
    EXPECT_EQ(props_value_whole_in_use(p, 1, 1000, 50), r.whole);
  }
  for (const char* none : {"Text", "Missing"}) {
    EXPECT_EQ(props_find_float_in_use(s, none, 2.0f, 0.25f, 10.0f), 2.0f) << none;
    EXPECT_EQ(props_find_whole_in_use(s, none, 50, 1, 1000), 50) << none;
  }
}

// Each number read through the readers is told to a listener with the set it was looked up in,
// its key, range, default, mode and what the data holds; the raw readers tell a raw read.
TEST(Props, ReadersTellEachNumberTheyRead) {
  ForgeProps fp;
  // "Speed" lives on the parent and "Count" on the child, so the records show which of the two
  // sets a read is reported under.
  const int base = forge_props_add_set(&fp, "Base");
  forge_props_float(&fp, base, "Speed", 7.5f);
  const int leaf = forge_props_add_set(&fp, "Leaf");
  forge_props_int(&fp, leaf, "Count", 12);
  forge_props_parent(&fp, leaf, "Base:File");
  auto o = open_props(fp, 0);
  ASSERT_TRUE(o);
  Resolver resolver;
  g_files["File"] = &o->pd;
  // Copies the set and key into strings, so the records do not depend on how long the listener's
  // pointers stay valid.
  struct Told {
    const void* source;
    std::string set, key;
    double lo, hi, def, raw;
    int mode, flags;
  };
  std::vector<Told> told;
  // The lambda captures nothing, as it must to serve as a plain function pointer; the vector
  // reaches it through the user argument.
  data_field_listen(
      [](void* user, const DataFieldRead* r) {
        static_cast<std::vector<Told>*>(user)->push_back(
            {r->source, r->set, r->key, r->lo, r->hi, r->def, r->raw, r->mode, r->flags});
      },
      &told);
  PropertySet s = props_find_set_by_name(&o->pd, "Leaf");
  // Found on "Base" but reported under "Leaf", the set that was asked.
  props_find_float_within(s, "Speed", 1.0f, -10.0f, 10.0f);
  props_find_whole_in_use(s, "Count", 3, 1, 100);
  props_find_seconds(s, "Missing", 4.0f);
  props_find_flag(s, "Count", 0);
  props_find_float(s, "Speed", 0.0f);
  Property p;
  // A bare lookup reads no number and so adds no record. The eight readers around it account for
  // the eight rows below.
  ASSERT_TRUE(props_find(s, "Count", &p));
  props_value_float(p);
  props_value_float_within(p, -5.0f, 5.0f, 2.0f);
  props_value_flag(p, 1);
  // Removed before the next read, which would otherwise add a ninth record, and before the vector
  // it writes to goes out of scope.
  data_field_listen(nullptr, nullptr);
  props_find_float_within(s, "Speed", 1.0f, -10.0f, 10.0f);  // nobody listens: nothing told

  const uint8_t found = DATA_FIELD_FOUND, whole = DATA_FIELD_WHOLE;
  // The raw column holds the number before any range is applied, 12 even where a switch reads as
  // 1. For "Missing" it repeats the default of 4 and the found flag is absent. A raw read reports
  // 0 for its range and default.
  const Told want[] = {
      {&o->pd, "Leaf", "Speed", -10, 10, 1, 7.5, DATA_FIELD_HELD, found},
      {&o->pd, "Leaf", "Count", 1, 100, 3, 12, DATA_FIELD_IN_USE, found | whole},
      {&o->pd, "Leaf", "Missing", -DATA_SECONDS_MAX, DATA_SECONDS_MAX, 4, 4, DATA_FIELD_HELD, 0},
      {&o->pd, "Leaf", "Count", 0, 1, 0, 12, DATA_FIELD_HELD, found | whole},
      {&o->pd, "Leaf", "Speed", 0, 0, 0, 7.5, DATA_FIELD_RAW, found},
      {&o->pd, "Leaf", "Count", 0, 0, 0, 12, DATA_FIELD_RAW, found},
      {&o->pd, "Leaf", "Count", -5, 5, 2, 12, DATA_FIELD_HELD, found},
      {&o->pd, "Leaf", "Count", 0, 1, 1, 12, DATA_FIELD_HELD, found | whole},
  };
  // Asserted first, because the loop uses the count of told to index want.
  ASSERT_EQ(told.size(), std::size(want));
  for (size_t i = 0; i < told.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(told[i].source, want[i].source);
    EXPECT_EQ(told[i].set, want[i].set);
    EXPECT_EQ(told[i].key, want[i].key);
    EXPECT_EQ(told[i].lo, want[i].lo);
    EXPECT_EQ(told[i].hi, want[i].hi);
    EXPECT_EQ(told[i].def, want[i].def);
    EXPECT_EQ(told[i].raw, want[i].raw);
    EXPECT_EQ(told[i].mode, want[i].mode);
    EXPECT_EQ(told[i].flags, want[i].flags);
  }
}

// A switch is on for every number but 0; no number, text and a missing name take the fallback.
TEST(Props, SwitchesTakeTheirFallbackForNoNumber) {
  ForgeProps fp;
  int set = forge_props_add_set(&fp, "Switches");
  // Negative zero compares equal to 0, so it must read as off like plain zero.
  std::vector<std::pair<std::string, float>> floats = {{"Zero", 0.0f}, {"NegZero", -0.0f}, {"One", 1.0f}};
  for (size_t i = 0; i < std::size(HOSTILE_FLOATS); i++)
    floats.push_back({"Hostile" + std::to_string(i), HOSTILE_FLOATS[i]});
  for (const auto& f : floats) forge_props_float(&fp, set, f.first, f.second);
  forge_props_int(&fp, set, "IntZero", 0);
  forge_props_int(&fp, set, "IntSeven", 7);
  forge_props_string(&fp, set, "Text", "1");
  auto o = open_props(fp, 0);
  ASSERT_TRUE(o);
  PropertySet s = props_find_set_by_name(&o->pd, "Switches");
  // Both fallbacks are tried, since with a single one a result that ignores the fallback could
  // match it by chance.
  for (int fallback : {0, 1}) {
    SCOPED_TRACE(fallback);
    for (const auto& f : floats) {
      SCOPED_TRACE(f.first);
      // NaN is tested first because it compares unequal to 0 and would otherwise count as on.
      const int want = std::isnan(f.second) ? fallback : (f.second != 0.0f ? 1 : 0);
      EXPECT_EQ(props_find_flag(s, f.first.c_str(), fallback), want);
      EXPECT_EQ(data_flag(f.second, fallback), want);  // the same number from a module's reader
    }
    for (const auto& f : floats) {
      Property p;
      ASSERT_EQ(props_find(s, f.first.c_str(), &p), 1);
      EXPECT_EQ(props_value_flag(p, fallback), props_find_flag(s, f.first.c_str(), fallback)) << f.first;
    }
    EXPECT_EQ(props_find_flag(s, "IntZero", fallback), 0);
    EXPECT_EQ(props_find_flag(s, "IntSeven", fallback), 1);
    // The stored text is "1", yet a fallback of 0 must give 0: text is not read as a number.
    EXPECT_EQ(props_find_flag(s, "Text", fallback), fallback);
    Property text;
    ASSERT_EQ(props_find(s, "Text", &text), 1);
    EXPECT_EQ(props_value_flag(text, fallback), fallback);
    EXPECT_EQ(props_find_flag(s, "Missing", fallback), fallback);
  }
}
