// Property sets: a bundle's property data bound and every top-level set walked, its properties
// read by each accessor, references followed a few levels, and names looked up through the
// "ParentPropertySet" chain (parents resolve in the same data); the roster and the city's
// hidden-monster reveals read from their sets.
#include "data/bundle.h"
#include "data/props.h"
#include "fuzz/fuzz_bundle.h"
#include "monster/reveals.h"
#include "monster/roster.h"

#include <cstdlib>
#include <cstring>

namespace {

PropertySet* resolve_in_same_data(PropertySet* out, void* user, const char*, const char* set_name) {
  *out = props_find_set_by_name((const PropertyData*)user, set_name);
  return out;
}

// Properties visited for one input, so that sets referring to each other stay cheap to walk.
int g_visits;

void walk(PropertySet set, int depth) {
  uint32_t count = props_count(set);
  props_set_name(set);
  props_parent_set(set);
  for (uint32_t i = 0; i < count && g_visits < 4096; i++, g_visits++) {
    Property p = props_get(set, i);
    props_value_float(p);
    props_value_string(set, p);
    Property found;
    props_find(set, p.name, &found);
    props_find_float(set, p.name, 0.0f);
    props_find_string(set, p.name);
    PropertySet holder;
    Property all[8];
    props_find_all(set, p.name, &holder, all, 8);
    PropertySet target = props_value_set(set, p);
    if (depth < 3 && target.offset) walk(target, depth + 1);
    else props_find_set(set, p.name);
  }
  Property list[16];
  props_list_kind2(set, list, 16);
  props_list_prefix(set, "Block", list, 16);
  Property missing;
  props_find(set, "NoSuchProperty", &missing);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bundle b;
  if (!fuzz_open_bundle(&b, data, size)) return 0;
  PropertyData pd;
  if (props_bind(&pd, &b) == 0) {
    props_set_resolver(resolve_in_same_data, &pd);
    g_visits = 0;
    for (uint32_t i = 0; i < b.string_count && i < 64; i++) {
      PropertySet set = props_find_set_by_name(&pd, bundle_string(&b, i));
      if (set.offset) walk(set, 0);
    }
    MonsterRoster roster{};
    roster_load(&roster, props_find_set_by_name(&pd, "MonsterData"));
    const PropertySet world = props_find_set_by_name(&pd, "WorldData");
    const int32_t players[2] = {0, -1};
    RevealState reveals;
    reveal_load(&reveals, world, 1, 2, players, &roster);
    reveal_all_done(world, &roster);
    props_set_resolver(nullptr, nullptr);
  }
  bundle_close(&b);
  return 0;
}
