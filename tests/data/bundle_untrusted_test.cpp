// Damaged bundles and property data: every truncation and many corruptions of each fixture
// either fail the open or open to data that every lookup reads without leaving the buffer
// (the sanitizers check the latter).
#include "data/bundle.h"
#include "data/byte_reader.h"
#include "data/props.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_props.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

// Two sets that refer to each other, A through Child and B through Up, so anything that follows
// references needs a depth limit. The order of A's properties matters: BadSetsReadAsMissing
// computes the position of Child from its index 2.
ForgeProps props_content() {
  ForgeProps fp;
  int a = forge_props_add_set(&fp, "A");
  int b = forge_props_add_set(&fp, "B", 0);
  forge_props_int(&fp, a, "Count", 3);
  forge_props_string(&fp, a, "ParentPropertySet", "A:Self");
  forge_props_ref(&fp, a, "Child", b);
  forge_props_float(&fp, b, "x", 1.0f, FORGE_PROP_LIST_ELEMENT);
  forge_props_ref(&fp, b, "Up", a);
  return fp;
}

ForgeBytes bundle_fixture(int be, int with_props, int with_headers) {
  ForgeBundle fb;
  forge_bundle_init(&fb, be);
  forge_bundle_add(&fb, "\x13" "Crate", BUNDLE_RAW, ForgeBytes{1, 2, 3}, ForgeBytes{4, 5});
  if (with_headers) {
    // Zeroed headers that get just enough counts and offsets for the conversion to go into their
    // inner tables. Corrupting one of those numbers then steers a table walk, where a header of
    // zeros would end it early.
    ForgeBytes tex(16, 0), mat(80, 0), skel(96, 0), clip(128, 0), strings(100, 0), skin(400, 0), monster(2800, 0);
    forge_set_u32(&mat, 0, 0x00060000u | 0x0100, be);
    forge_set_u32(&skel, 28, 60, be);
    forge_set_u32(&skel, 32, 3, be);
    forge_set_u32(&skel, 56, 80, be);
    forge_set_u32(&clip, 32, 2, be);
    forge_set_u32(&clip, 44, 2, be);
    forge_set_u32(&clip, 52, 68, be);
    forge_set_u32(&clip, 56, 76, be);
    forge_set_u32(&clip, 60, 116, be);
    forge_set_u32(&strings, 36, 2, be);
    forge_set_u32(&strings, 44, 84, be);
    forge_set_u32(&skin, 52, 1, be);
    forge_set_u32(&skin, 56, 64, be);
    forge_set_u32(&skin, 64 + 132, 1, be);
    // One 72-byte entry at 220 ends at 292, inside the 400 bytes.
    forge_set_u32(&skin, 64 + 136, 220, be);
    forge_set_u32(&monster, 0, 11, be);
    forge_set_u32(&monster, 2644, 2700, be);
    forge_set_u32(&monster, 2744, 2, be);
    // The node list at 2640 lies over the table offset stored at 2644, so swapping the nodes also
    // changes a field that led to them.
    forge_set_u32(&monster, 2748, 2640, be);
    forge_bundle_add(&fb, "Tex", BUNDLE_TEXTURE, tex, ForgeBytes(8, 1));
    forge_bundle_add(&fb, "Mat", BUNDLE_MATERIAL, mat);
    forge_bundle_add(&fb, "Skel", BUNDLE_SKELETON, skel);
    forge_bundle_add(&fb, "Walk", BUNDLE_CLIP, clip);
    forge_bundle_add(&fb, "Strings", BUNDLE_STRING_TABLE, strings);
    forge_bundle_add(&fb, "Skin", BUNDLE_SKIN_DATA, skin);
    forge_bundle_add(&fb, "X_MONSTER_DATA", BUNDLE_RAW, monster);
  }
  if (with_props) {
    ForgeProps fp = props_content();
    forge_props_add_to_bundle(&fb, &fp, "props");
  }
  return forge_bundle_build(&fb);
}

// Reads everything that the lookups can reach; a bad read shows up under the sanitizers.
uint64_t touch_everything(const Bundle* b) {
  uint64_t sum = 0;
  for (uint32_t i = 0; i < b->string_count; i++) {
    const char* s = bundle_string(b, i);
    sum += std::strlen(s);
    // Names come from the table itself, so that damaged strings also go through the name lookup.
    sum += (uint64_t)bundle_find_name(b, s);
    if (bundle_item_by_name(b, i)) sum++;
    for (uint32_t t : {2u, 6u, 9u, 22u}) sum += bundle_find_item(b, i, t) != nullptr;
  }
  for (uint32_t i = 0; i < b->item_count; i++) {
    const BundleItem* it = &b->items[i];
    // Reads each part up to its stated length, which shows whether the open accepted a length that
    // runs past the buffer.
    for (uint32_t k = 0; k < it->header_length; k++) sum += it->header_data[k];
    for (uint32_t k = 0; k < it->bulk_length; k++) sum += it->bulk_data[k];
  }
  PropertyData pd;
  // A bundle without usable property data ends here; its strings and items have been read by then.
  if (props_bind(&pd, b) != 0) return sum;
  // A std::function, so that the lambda can call itself through the captured reference. Starting
  // at depth 0 it goes down to depth 3, which ends the loop from A to B and back.
  std::function<void(PropertySet, int)> walk = [&](PropertySet s, int depth) {
    uint32_t n = props_count(s);
    sum += n + std::strlen(props_set_name(s));
    // The list calls get the array's capacity of 4, and the loop below stops at 8 properties, so a
    // huge count in a damaged set costs neither memory nor time.
    Property list[4];
    sum += props_list_kind2(s, list, 4) + props_list_prefix(s, "C", list, 4);
    sum += props_find_all(s, "Count", nullptr, list, 4);
    sum += (uint64_t)(int64_t)props_find_whole(s, "count", 0);  // read bounded, as the game reads its counts
    const char* text = props_find_string(s, "ParentPropertySet");
    sum += text ? std::strlen(text) : 0;
    for (uint32_t i = 0; i < n && i < 8; i++) {
      Property p = props_get(s, i);
      sum += std::strlen(p.name);
      const char* v = props_value_string(s, p);
      sum += v ? std::strlen(v) : 0;
      // The value of each property is followed as a set whatever its type, so lookups on values
      // that are not references get tested too.
      if (depth < 3) walk(props_value_set(s, p), depth + 1);
    }
  };
  // Tries each string as a set name, including the many that name no set.
  for (uint32_t i = 0; i < b->string_count; i++) walk(props_find_set_by_name(&pd, bundle_string(b, i)), 0);
  return sum;
}

// The copy is as long as the file given, while size is what the open is told. Returns the open's
// result; a refused buffer is freed here, an accepted one is left to bundle_close.
int open_and_touch(const ForgeBytes& file, size_t size) {
  uint8_t* buf = forge_bundle_malloc(file);
  Bundle b;
  int rc = bundle_open(&b, buf, (uint32_t)size);
  if (rc != 0) {
    std::free(buf);
    return rc;
  }
  touch_everything(&b);
  bundle_close(&b);
  return 0;
}

// A parent resolver that always answers with the set of that name in one property file.
const PropertyData* g_self = nullptr;
// Ignores the context and the first name and searches whatever g_self points at, so g_self must be
// set before any lookup that can follow a parent link.
PropertySet* resolve_self(PropertySet* out, void*, const char*, const char* set) {
  *out = props_find_set_by_name(g_self, set);
  return out;
}

struct Fixture {
  const char* what;
  int big_endian, with_props, with_headers;
};
const Fixture FIXTURES[] = {
    {"little-endian with property data", 0, 1, 0},
    {"big-endian with property data", 1, 1, 0},
    {"big-endian with converted headers", 1, 0, 1},
    {"little-endian with every header", 0, 1, 1},
};

}  // namespace

TEST(BundleUntrusted, TruncatedAndCorruptedFixturesNeverReadOutside) {
  for (const Fixture& f : FIXTURES) {
    SCOPED_TRACE(f.what);
    ForgeBytes file = bundle_fixture(f.big_endian, f.with_props, f.with_headers);
    // The intact file has to open; otherwise the truncations and corruptions would prove nothing.
    ASSERT_EQ(open_and_touch(file, file.size()), 0);
    // The end of the last item part: any shorter file must be refused.
    size_t needed = 0;
    {
      Bundle b;
      uint8_t* buf = forge_bundle_malloc(file);
      ASSERT_EQ(bundle_open(&b, buf, (uint32_t)file.size()), 0);
      // Finds the largest end offset among all item parts. A part's pointer minus the buffer's
      // start is its offset in the file, so this has to run before the bundle is closed.
      for (uint32_t i = 0; i < b.item_count; i++) {
        const BundleItem* it = &b.items[i];
        if (it->header_data) needed = std::max(needed, (size_t)(it->header_data - buf) + it->header_length);
        if (it->bulk_data) needed = std::max(needed, (size_t)(it->bulk_data - buf) + it->bulk_length);
      }
      bundle_close(&b);
    }
    // Truncations: the copy is exactly as long as the size given, so ASan sees any overread.
    for (size_t cut = 0; cut < file.size(); cut++) {
      ForgeBytes shorter(file.begin(), file.begin() + (long)cut);
      int rc = open_and_touch(shorter, cut);
      // Below 96 bytes the file header is incomplete, and below needed some item part is cut.
      // Beyond both, either result is fine as long as no read leaves the buffer.
      if (cut < 96 || cut < needed) {
        EXPECT_EQ(rc, -1) << cut;
      }
    }
    // Corruptions: every byte position takes a few hostile values.
    for (size_t at = 0; at < file.size(); at++) {
      for (uint8_t v : {0x00, 0x7F, 0x80, 0xFF}) {
        ForgeBytes bad = file;
        bad[at] = v;
        // The result is ignored: a changed byte may be harmless content, so both a refusal and a
        // clean open are acceptable.
        open_and_touch(bad, bad.size());
      }
    }
    // Whole words set to huge values.
    for (size_t at = 0; at + 4 <= file.size(); at += 2) {
      for (uint32_t v : {0xFFFFFFFFu, 0x80000000u, 0x00010000u, 0x0000FFFFu}) {
        ForgeBytes bad = file;
        forge_set_u32(&bad, at, v, f.big_endian);
        open_and_touch(bad, bad.size());
      }
    }
  }
}

TEST(BundleUntrusted, BadTablesFailTheOpen) {
  struct Case {
    const char* what;
    // Gets the file and its byte order. The two cases that write at 96 and 100 ignore the order,
    // since the string table's count and offsets are little-endian even in a big-endian file.
    std::function<void(ForgeBytes*, int)> spoil;
  } cases[] = {
      {"string table offset past the end", [](ForgeBytes* f, int be) { forge_set_u32(f, 52, 0xFFFFFF00u, be); }},
      {"directory offset past the end", [](ForgeBytes* f, int be) { forge_set_u32(f, 56, (uint32_t)f->size() - 8, be); }},
      {"string count too large", [](ForgeBytes* f, int) { forge_set_u32(f, 96, 0x40000000u, 0); }},
      {"string offset past the end", [](ForgeBytes* f, int) { forge_set_u32(f, 100, 0x7FFFFFFFu, 0); }},
  };
  for (int be = 0; be <= 1; be++) {
    for (const Case& c : cases) {
      ForgeBytes file = bundle_fixture(be, 1, 0);
      c.spoil(&file, be);
      EXPECT_EQ(open_and_touch(file, file.size()), -1) << c.what << " be=" << be;
    }
  }
  // Directory fields: the item count, the type table and an item part past the end.
  for (int be = 0; be <= 1; be++) {
    ForgeBytes file = bundle_fixture(be, 1, 0);
    // The directory's position is read in the file's own order. The fields below are relative to
    // it: 24 bytes of directory header, then item 0, with its header length at 6 and its bulk
    // offset at 10.
    uint32_t dir = be ? load_u32be(&file[56]) : load_u32le(&file[56]);
    const struct {
      const char* what;
      size_t at;
      uint32_t value;
      int width;
    } fields[] = {
        {"item count", dir + 2, 0xFFFF, 2},
        {"type table", dir + 4, (uint32_t)file.size() - 4, 4},
        {"area A", dir + 8, 0xFFFFFFF0u, 4},
        {"area B", dir + 16, (uint32_t)file.size(), 4},
        {"header length of item 0", dir + 24 + 6, 0x10000000u, 4},
        {"bulk offset of item 0", dir + 24 + 10, 0xFFFFFFFFu, 4},
    };
    for (const auto& fl : fields) {
      ForgeBytes bad = file;
      // The item count is 16 bits wide; a 32-bit write at dir + 2 would spill into the type table
      // offset at dir + 4 and test two faults at once.
      if (fl.width == 2 && be) {
        store_u16be(&bad[fl.at], (uint16_t)fl.value);
      } else if (fl.width == 2) {
        store_u16le(&bad[fl.at], (uint16_t)fl.value);
      } else {
        forge_set_u32(&bad, fl.at, fl.value, be);
      }
      EXPECT_EQ(open_and_touch(bad, bad.size()), -1) << fl.what << " be=" << be;
    }
  }
}

TEST(BundleUntrusted, BadSetsReadAsMissing) {
  g_self = nullptr;
  props_set_resolver(resolve_self, nullptr);
  struct Case {
    const char* what;
    // Position 0 means no change, which is how the intact case is written.
    size_t at;        // position in the property-data part
    uint32_t value;
    const char* set;  // top-level set looked up
    int set_found;
    int child_found;  // the reference "Child" of A
  };
  ForgeBundle probe;
  forge_bundle_init(&probe, 0);
  std::vector<uint32_t> off;
  ForgeProps fp = props_content();
  // Built once only to learn the offsets of the sets: off[0] is A and off[1] is B. The cases rely
  // on the later builds laying the part out the same way.
  forge_props_build(&fp, &probe, &off);
  // A set has its property count at 8 and its 12-byte properties from 20, each with its value at
  // 8, so the value of Child is at off[0] + 20 + 24 + 8. References count from the start of their
  // own set, which is why minus off[0] leads to offset 0.
  const Case cases[] = {
      {"intact", 0, 0, "A", 1, 1},
      {"set count beyond the table", 28, 0x10000000u, "A", 0, 0},
      {"set table past the end", 36, 0xFFFFFFF0u, "A", 0, 0},
      {"set offset past the end", 40, 0x7FFFFFFFu, "A", 0, 0},
      {"set offset 0", 40, 0, "A", 0, 0},
      {"property count past the end", off[0] + 8, 0x7FFFFFFFu, "A", 0, 0},
      {"reference past the end", off[0] + 20 + 2 * 12 + 8, 0x40000000u, "A", 1, 0},
      {"reference to offset 0", off[0] + 20 + 2 * 12 + 8, (uint32_t)-(int32_t)off[0], "A", 1, 0},
      {"child's property count past the end", off[1] + 8, 0xFFFFFFFFu, "A", 1, 0},
  };
  for (int be = 0; be <= 1; be++) {
    for (const Case& c : cases) {
      ForgeBundle fb;
      forge_bundle_init(&fb, be);
      ForgeBytes part = forge_props_build(&fp, &fb);
      if (c.at) forge_set_u32(&part, c.at, c.value, be);
      forge_bundle_add(&fb, "props", BUNDLE_PROPERTY_DATA, part);
      ForgeBytes file = forge_bundle_build(&fb);
      Bundle b;
      uint8_t* buf = forge_bundle_malloc(file);
      // Damage inside the property part passes both the open and the bind; it shows only when a
      // lookup reaches the bad set, which then reads as missing.
      ASSERT_EQ(bundle_open(&b, buf, (uint32_t)file.size()), 0) << c.what;
      PropertyData pd;
      ASSERT_EQ(props_bind(&pd, &b), 0);
      // Set before the first lookup, because the resolver reads it when a search follows the
      // parent link.
      g_self = &pd;
      PropertySet a = props_find_set_by_name(&pd, c.set);
      EXPECT_EQ(a.offset != 0, c.set_found != 0) << c.what << " be=" << be;
      // Also runs when A itself was not found: searching a missing set must give a missing set
      // again.
      PropertySet child = props_find_set(a, "Child");
      EXPECT_EQ(child.offset != 0, c.child_found != 0) << c.what << " be=" << be;
      if (c.child_found) {
        EXPECT_EQ(props_count(child), 2u);
        // Following Child and then Up has to come back to A's own offset, which checks references
        // in both directions.
        EXPECT_EQ(props_find_set(child, "Up").offset, a.offset);
      }
      // The self-parent link ends after 16 sets instead of looping.
      EXPECT_FLOAT_EQ(props_find_float(a, "Missing", -2.0f), -2.0f);
      bundle_close(&b);
    }
  }
  // The resolver is global and g_self still points at a local of the loop, so both are cleared
  // before another test does a lookup.
  props_set_resolver(nullptr, nullptr);
  g_self = nullptr;
}
