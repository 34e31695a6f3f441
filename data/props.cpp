/*
 * Reads named, typed properties out of a bundle's property data, where a set is a light handle of
 * data and offset, and offset 0 means no set. props_bind must point a PropertyData at the bundle
 * first; handles then come from a name lookup, a reference or a parent, and checked_count bounds a
 * set before its bytes are read. Lookups with inheritance climb from a set to its parent through
 * the one global resolver, and the nearest match wins. The number readers report the raw value to
 * the data-field listener, if there is one, before they hold it to a range or replace it by a
 * default.
 */
#include "data/props.h"

#include "data/names.h"

#include "common/data_field.h"
#include "common/data_flag.h"
#include "data/bundle.h"
#include "data/byte_reader.h"

#include <cstdlib>
#include <cstring>

namespace {

// Shared by every parent lookup. While it is null, props_parent_set finds no parent and
// inheritance ends at the first set.
PropertySetResolverFn g_resolver = nullptr;
void* g_resolver_user = nullptr;

// Keeps the data pointer, so a failed lookup still tells which data it searched; the zero offset
// is what marks it empty.
PropertySet empty_set(const PropertyData* pd) { return PropertySet{pd, 0}; }

// The property count of a set whose header and properties lie inside the data; -1 for an
// empty handle or a set that does not fit.
int64_t checked_count(PropertySet set) {
  // Sums are made in 64 bits so that an offset near the 32-bit limit cannot wrap back into the
  // data. The wide result keeps -1 apart from any 32-bit count, and lets callers loop from 0 to n
  // without a separate failure test, since -1 gives no rounds.
  const PropertyData* pd = set.data;
  if (!pd || !pd->data || set.offset == 0) return -1;
  uint32_t n = 0;
  if (bytes_u32le(pd->data, pd->size, (uint64_t)set.offset + PROPS_SET_AT_COUNT, &n) != 0) return -1;
  if (!bytes_array_ok(pd->size, (uint64_t)set.offset + PROPS_SET_HEADER, n, PROPS_PROPERTY_SIZE)) return -1;
  return n;
}

// Property `index` of a set that checked_count accepted, with index below its count.
Property read_property(PropertySet set, uint32_t index) {
  // Nothing is bounds-checked here, so the caller must have passed checked_count first. The set is
  // kept as the holder because a reference value has meaning only relative to it.
  const uint8_t* p = set.data->data + set.offset + PROPS_SET_HEADER + (uint64_t)index * PROPS_PROPERTY_SIZE;
  Property prop;
  prop.type = load_u32le(p);
  prop.name = bundle_string(set.data->bundle, load_u32le(p + 4));
  prop.value = load_u32le(p + 8);
  prop.holder = set;
  return prop;
}

// The type word packs two fields: 0x0205 splits into type 5 in the low byte and kind 2 in the
// next.
uint8_t type_of(Property prop) { return (uint8_t)(prop.type & 0xFF); }
uint8_t kind_of(Property prop) { return (uint8_t)((prop.type >> 8) & 0xFF); }

// The bundle's string equal to `name` ignoring case that its folded names point to (the
// first such string), -1 when it has none, or -2 when names must be compared as texts: an
// empty name also matches properties whose name index lies outside the string table.
int64_t folded_name(const Bundle* b, const char* name) {
  if (!b || !b->folded_names || !name[0]) return -2;
  return bundle_find_name(b, name);
}

// Scans one set (no inheritance) for the first property named `name` ignoring case. With the
// name's folded string (folded_name) the names are compared as string indexes.
int find_own(PropertySet set, const char* name, int64_t folded, Property* out) {
  int64_t n = checked_count(set);
  if (n <= 0 || folded == -1) return 0;  // -1: no string of the bundle has that name
  const Bundle* b = set.data->bundle;
  for (int64_t i = 0; i < n; i++) {
    if (folded >= 0) {
      const uint8_t* p = set.data->data + set.offset + PROPS_SET_HEADER + (uint64_t)i * PROPS_PROPERTY_SIZE;
      uint32_t name_index = load_u32le(p + 4);
      // The range test must come before folded_names is indexed. Names that differ in case share
      // one folded index: if strings 4 and 9 are "Speed" and "speed", both fold to 4, and a search
      // for either finds properties named by either.
      if (name_index >= b->string_count || b->folded_names[name_index] != (uint32_t)folded) continue;
      *out = read_property(set, (uint32_t)i);
      return 1;
    }
    Property prop = read_property(set, (uint32_t)i);
    if (names_equal_nocase(prop.name, name)) {
      *out = prop;
      return 1;
    }
  }
  return 0;
}

// The property-data item that props_bind binds: the first of type 22 in directory order.
const BundleItem* bound_item(const Bundle* bundle) {
  if (!bundle) return nullptr;
  for (uint32_t i = 0; i < bundle->item_count; i++)
    if (bundle->items[i].type == BUNDLE_PROPERTY_DATA) return &bundle->items[i];
  return nullptr;
}

// The position of the top-level set table in *table and its count in *count; -1 when the
// table does not fit in the data.
int set_table(const PropertyData* pd, uint32_t* table, uint32_t* count) {
  // pd->data must not be null here; both callers test it first. A success lets them read any of
  // the count 4-byte offsets without another check, but says nothing about the sets those offsets
  // point to.
  if (bytes_u32le(pd->data, pd->size, PROPS_AT_SET_COUNT, count) != 0) return -1;
  if (bytes_u32le(pd->data, pd->size, PROPS_AT_SET_TABLE, table) != 0) return -1;
  return bytes_array_ok(pd->size, *table, *count, 4) ? 0 : -1;
}

// Compares case too, unlike find_own. A set that fails its check counts as 0.
int count_exact(PropertySet set, const char* name) {
  int64_t n = checked_count(set);
  int found = 0;
  for (int64_t i = 0; i < n; i++) {
    if (std::strcmp(read_property(set, (uint32_t)i).name, name) == 0) found++;
  }
  return found;
}

}  // namespace

// Replaces the previous resolver and its user pointer together; the pointer is handed back
// unchanged on each call.
void props_set_resolver(PropertySetResolverFn resolver, void* user) {
  g_resolver = resolver;
  g_resolver_user = user;
}

// The fields are cleared first, so a failed bind leaves a record in which lookups find nothing.
// The data pointer is borrowed from the bundle's item, so the record must not be used after that
// item's bytes are gone.
int props_bind(PropertyData* pd, const Bundle* bundle) {
  pd->data = nullptr;
  pd->bundle = bundle;
  pd->size = 0;
  const BundleItem* it = bound_item(bundle);
  if (!it) return -1;
  pd->data = it->header_data;  // null for an empty part: every lookup then finds nothing
  pd->size = it->header_length;
  return 0;
}

// Builds a table from folded string index to set offset, so that finding a set by name needs no
// scan. It needs the bundle's folded names, so those must be made first. The old table is dropped
// before any early return, which leaves props_find_set_by_name to scan instead of using stale
// offsets.
void props_index_sets(Bundle* bundle) {
  std::free(bundle->property_sets);
  bundle->property_sets = nullptr;
  bundle->property_sets_data = nullptr;
  const BundleItem* it = bound_item(bundle);
  if (!it || !it->header_data || !bundle->folded_names) return;
  // This record is local; the handles made from it live only inside the loop, and just their
  // offsets are kept.
  PropertyData pd{it->header_data, bundle, it->header_length};
  uint32_t count = 0, table = 0;
  if (set_table(&pd, &table, &count) != 0) return;
  // One zeroed slot per string, where 0 means no set. At least one slot is requested because
  // calloc may return null for a size of zero, which would look like a failure.
  uint32_t* sets = (uint32_t*)std::calloc(bundle->string_count ? bundle->string_count : 1, sizeof(uint32_t));
  if (!sets) return;
  for (uint32_t i = 0; i < count; i++) {
    PropertySet set{&pd, load_u32le(pd.data + table + 4 * (uint64_t)i)};
    if (checked_count(set) < 0) continue;
    uint32_t name = load_u32le(pd.data + set.offset + PROPS_SET_AT_NAME);
    if (name >= bundle->string_count) continue;
    uint32_t folded = bundle->folded_names[name];
    // The first set in table order keeps the name, which is the answer the scan would give. A
    // stored offset cannot be 0, as checked_count refuses that.
    if (!sets[folded]) sets[folded] = set.offset;
  }
  bundle->property_sets = sets;
  bundle->property_sets_data = pd.data;
}

PropertySet props_find_set_by_name(const PropertyData* pd, const char* name) {
  if (!pd || !pd->data || !name) return empty_set(pd);
  const Bundle* b = pd->bundle;
  // The table serves only the data it was built from. An empty name goes to the scan, because sets
  // whose name index lies outside the string table were left out of the table.
  if (name[0] && b && b->property_sets && b->property_sets_data == pd->data) {
    int32_t folded = bundle_find_name(b, name);
    if (folded < 0 || !b->property_sets[folded]) return empty_set(pd);
    return PropertySet{pd, b->property_sets[folded]};
  }
  uint32_t count = 0, table = 0;
  if (set_table(pd, &table, &count) != 0) return empty_set(pd);
  for (uint32_t i = 0; i < count; i++) {
    PropertySet set{pd, load_u32le(pd->data + table + 4 * (uint64_t)i)};
    if (checked_count(set) < 0) continue;  // a bad set offset reads as no set
    if (names_equal_nocase(props_set_name(set), name)) return set;
  }
  return empty_set(pd);
}

// A count of 0 stands both for a set without properties and for one that does not fit the data.
uint32_t props_count(PropertySet set) {
  int64_t n = checked_count(set);
  return n < 0 ? 0 : (uint32_t)n;
}

const char* props_set_name(PropertySet set) {
  if (checked_count(set) < 0) return "";
  return bundle_string(set.data->bundle, load_u32le(set.data->data + set.offset + PROPS_SET_AT_NAME));
}

Property props_get(PropertySet set, uint32_t index) {
  // An index past the end, or a bad set, gives a blank property of type 0 with an empty name, so a
  // caller need not test for null.
  if (index >= props_count(set)) return Property{0, "", 0, PropertySet{set.data, 0}};
  return read_property(set, index);
}

PropertySet props_value_set(PropertySet set, Property prop) {
  // Pass the set that holds the property, not the one where the search began. With a set at 0x100,
  // a value of 0x40 leads to 0x140, and 0xFFFFFFC0 wraps back to 0xC0.
  if (type_of(prop) != PROP_REFERENCE || checked_count(set) < 0) return empty_set(set.data);
  // The reference is relative to the holding set; offsets wrap in 32 bits.
  PropertySet target{set.data, (uint32_t)(set.offset + prop.value)};
  // The sum may land anywhere, even on 0, so the target is checked like any other set before it is
  // handed out.
  if (checked_count(target) < 0) return empty_set(set.data);
  return target;
}

// The value is an index into the bundle's strings. Null means the property has another type or the
// set has no data.
const char* props_value_string(PropertySet set, Property prop) {
  if (type_of(prop) != PROP_STRING || !set.data) return nullptr;
  return bundle_string(set.data->bundle, prop.value);
}

// Splits the parent text at its first colon: "base:common" asks the resolver for set "base" with
// "common" as the other part. The first string property with the parent key decides, so if it has
// no colon the answer is no parent, even when a later one would have.
PropertySet props_parent_set(PropertySet set) {
  PropertySet none{nullptr, 0};
  int64_t n = checked_count(set);
  for (int64_t i = 0; i < n; i++) {
    Property prop = read_property(set, (uint32_t)i);
    if (type_of(prop) != PROP_STRING || std::strcmp(prop.name, PROPS_PARENT_KEY) != 0) continue;
    const char* text = props_value_string(set, prop);
    const char* colon = std::strchr(text, ':');
    if (!colon || !g_resolver) return none;
    char set_name[PROPS_PARENT_NAME_MAX + 1];
    size_t length = (size_t)(colon - text);
    // A longer set name is cut to fit the buffer, leaving room for the NUL.
    if (length > PROPS_PARENT_NAME_MAX) length = PROPS_PARENT_NAME_MAX;
    std::memcpy(set_name, text, length);
    set_name[length] = 0;
    PropertySet parent{nullptr, 0};
    PropertySet* got = g_resolver(&parent, g_resolver_user, colon + 1, set_name);
    // The resolver may answer through the pointer it returns or by filling `parent`; when it
    // returns null, `parent` is taken as it stands.
    return got ? *got : parent;
  }
  return none;
}

// The nearest set that has the name wins, whatever the property's type, so a child's entry hides
// its parent's. On failure both outputs stay untouched.
int props_find_in_chain(PropertySet set, const char* name, PropertySet* out_set, Property* out) {
  if (!name) return 0;
  const Bundle* folded_in = nullptr;  // the bundle whose folded string `folded` is
  int64_t folded = -2;
  // The depth limit ends the climb when parents refer to each other in a circle.
  for (uint32_t depth = 0; depth < PROPS_MAX_CHAIN && set.offset != 0; depth++) {
    // Folded indexes hold for one bundle's strings, so they are looked up again when a parent lies
    // in another bundle. checked_count comes first because it proves that set.data is not null.
    if (checked_count(set) >= 0 && set.data->bundle != folded_in) {
      folded_in = set.data->bundle;
      folded = folded_name(folded_in, name);
    }
    Property prop;
    if (find_own(set, name, folded, &prop)) {
      if (out_set) *out_set = set;
      if (out) *out = prop;
      return 1;
    }
    set = props_parent_set(set);
  }
  return 0;
}

int props_find(PropertySet set, const char* name, Property* out) {
  return props_find_in_chain(set, name, nullptr, out);
}

PropertySet props_find_set(PropertySet set, const char* name) {
  PropertySet holder;
  Property prop;
  if (!props_find_in_chain(set, name, &holder, &prop)) return empty_set(set.data);
  // The reference is resolved against the set that holds it, which may be an ancestor of the one
  // asked.
  return props_value_set(holder, prop);
}

// Looks at the set's own references, without inheritance, and compares the part behind the last
// "|": "car|body|wheel" matches "wheel". The first match ends the search even if its target is
// bad, and the result is then empty.
PropertySet* props_find_child_by_leaf(PropertySet* out, PropertySet set, const char* name) {
  *out = empty_set(set.data);
  if (!name) return out;
  const uint32_t n = props_count(set);
  for (uint32_t i = 0; i < n; i++) {
    Property prop = props_get(set, i);
    if (type_of(prop) != PROP_REFERENCE) continue;
    const char* leaf = std::strrchr(prop.name, '|');
    leaf = leaf ? leaf + 1 : prop.name;
    if (names_equal_nocase(leaf, name)) {
      *out = props_value_set(set, prop);
      return out;
    }
  }
  return out;
}

const char* props_find_string(PropertySet set, const char* name) {
  PropertySet holder;
  Property prop;
  if (!props_find_in_chain(set, name, &holder, &prop)) return nullptr;
  return props_value_string(holder, prop);
}

namespace {

// The number of a float or integer property, with no range: the readers below hold it.
float number_of(Property prop) {
  // The same 32 bits are either a float's pattern or a signed integer. Integers beyond 24 bits
  // lose precision here: 16777217 becomes 16777216.
  uint32_t v = prop.value;
  if (type_of(prop) == PROP_FLOAT) {
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
  }
  return (float)(int32_t)v;
}

bool is_number(Property prop) {
  const uint8_t type = type_of(prop);
  return type == PROP_FLOAT || type == PROP_INTEGER;
}

// Tells the listener of a number looked up by name in `set`: found or not, with its range,
// default and mode.
void tell_find(PropertySet set, const char* name, const Property* found, double lo, double hi, double def,
               uint8_t mode, uint8_t flags) {
  // Leaves early so that no set name is looked up when nobody listens.
  if (!g_data_field_listener) return;
  // The set reported is the one where the search began, even when the number came from an
  // ancestor. The value is the number before any range is applied, or the default when none was
  // found.
  const DataFieldRead r = {set.data, nullptr, props_set_name(set), name ? name : "", lo, hi, def,
                           found ? (double)number_of(*found) : def, mode,
                           (uint8_t)(flags | (found ? DATA_FIELD_FOUND : 0))};
  data_field_tell_listener(&r);
}

// Tells the listener of a number read from a property already found, in the set that holds it.
void tell_value(Property prop, double lo, double hi, double def, uint8_t mode, uint8_t flags) {
  if (!g_data_field_listener) return;
  const DataFieldRead r = {prop.holder.data, nullptr, props_set_name(prop.holder), prop.name, lo, hi, def,
                           (double)number_of(prop), mode, (uint8_t)(flags | DATA_FIELD_FOUND)};
  data_field_tell_listener(&r);
}

// Finds a number property with inheritance: 1 with it in *out, else 0 (a missing name, or one of
// another type).
int find_number(PropertySet set, const char* name, Property* out) {
  // A nearer property of another type makes this fail, even if an ancestor holds a number under
  // the same name.
  return props_find(set, name, out) && is_number(*out);
}

int32_t value_within(Property prop, int32_t lo, int32_t hi, int32_t nan_value) {
  const uint8_t type = type_of(prop);
  if (type == PROP_FLOAT) return whole_within(number_of(prop), lo, hi, nan_value);
  if (type != PROP_INTEGER) return nan_value;
  // Integers are compared as integers, not through number_of, so large values stay exact. With a
  // range of 0..255, 300 gives 255.
  const int32_t v = (int32_t)prop.value;
  return v < lo ? lo : v > hi ? hi : v;
}

int32_t value_whole_in_use(Property prop, int32_t lo, int32_t hi, int32_t def) {
  const uint8_t type = type_of(prop);
  if (type == PROP_FLOAT) return whole_in_use(number_of(prop), lo, hi, def);
  if (type != PROP_INTEGER) return def;
  const int32_t v = (int32_t)prop.value;
  // Out of range means the default here, not the nearest edge: 300 with a range of 0..255 and a
  // default of 7 gives 7.
  return v < lo || v > hi ? def : v;
}

}  // namespace

// No range is applied and the type is not tested, so a property of another type reads as its
// integer value, and a float may be infinite or no number.
float props_value_float(Property prop) {
  tell_value(prop, 0.0, 0.0, 0.0, DATA_FIELD_RAW, 0);
  return number_of(prop);
}

float props_find_float(PropertySet set, const char* name, float fallback) {
  Property prop;
  const int found = find_number(set, name, &prop);
  tell_find(set, name, found ? &prop : nullptr, 0.0, 0.0, fallback, DATA_FIELD_RAW, 0);
  return found ? number_of(prop) : fallback;
}

int32_t props_value_within(Property prop, int32_t lo, int32_t hi, int32_t nan_value) {
  tell_value(prop, lo, hi, nan_value, DATA_FIELD_HELD, DATA_FIELD_WHOLE);
  return value_within(prop, lo, hi, nan_value);
}

int32_t props_value_whole(Property prop, int32_t nan_value) {
  return props_value_within(prop, -WHOLE_DATA_MAX, WHOLE_DATA_MAX, nan_value);
}

// *out must hold a value on entry: it is reported as the default and passed on as the fallback. A
// return of 0 leaves it unchanged.
int props_value_number_of(Property prop, float lo, float hi, float* out) {
  if (!is_number(prop)) return 0;
  tell_value(prop, lo, hi, *out, DATA_FIELD_HELD, 0);
  const float v = number_of(prop);
  // True just for a float that is no number, since such a value differs from itself.
  if (v != v) return 0;
  *out = float_within(v, lo, hi, *out);
  return 1;
}

float props_value_float_within(Property prop, float lo, float hi, float def) {
  if (!is_number(prop)) return def;
  tell_value(prop, lo, hi, def, DATA_FIELD_HELD, 0);
  return float_within(number_of(prop), lo, hi, def);
}

// A property that is not a number counts as distance 0.
float props_value_distance(Property prop) {
  return props_value_float_within(prop, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX, 0.0f);
}

// As in props_value_number_of, *out is read before it is written, so it must be set on entry.
int props_value_whole_of(Property prop, int32_t* out) {
  if (!is_number(prop)) return 0;
  tell_value(prop, -WHOLE_DATA_MAX, WHOLE_DATA_MAX, *out, DATA_FIELD_HELD, DATA_FIELD_WHOLE);
  // Tested before value_within, which would turn no number into 0 and hide the failure from the
  // caller.
  if (type_of(prop) == PROP_FLOAT && number_of(prop) != number_of(prop)) return 0;
  *out = value_within(prop, -WHOLE_DATA_MAX, WHOLE_DATA_MAX, 0);
  return 1;
}

float props_value_float_in_use(Property prop, float lo, float hi, float def) {
  if (!is_number(prop)) return def;
  tell_value(prop, lo, hi, def, DATA_FIELD_IN_USE, 0);
  return float_in_use(number_of(prop), lo, hi, def);
}

int32_t props_value_whole_in_use(Property prop, int32_t lo, int32_t hi, int32_t def) {
  if (!is_number(prop)) return def;
  tell_value(prop, lo, hi, def, DATA_FIELD_IN_USE, DATA_FIELD_WHOLE);
  return value_whole_in_use(prop, lo, hi, def);
}

int32_t props_find_within(PropertySet set, const char* name, int32_t fallback, int32_t lo, int32_t hi) {
  Property prop;
  const int found = find_number(set, name, &prop);
  tell_find(set, name, found ? &prop : nullptr, lo, hi, fallback, DATA_FIELD_HELD, DATA_FIELD_WHOLE);
  // The fallback is returned as given, even outside the range: with 0..100, a stored 500 gives
  // 100, but a missing name with fallback -1 gives -1.
  return found ? value_within(prop, lo, hi, fallback) : fallback;
}

int32_t props_find_whole(PropertySet set, const char* name, int32_t fallback) {
  return props_find_within(set, name, fallback, -WHOLE_DATA_MAX, WHOLE_DATA_MAX);
}

float props_find_float_within(PropertySet set, const char* name, float fallback, float lo, float hi) {
  Property prop;
  const int found = find_number(set, name, &prop);
  tell_find(set, name, found ? &prop : nullptr, lo, hi, fallback, DATA_FIELD_HELD, 0);
  // Unlike props_find_within, this sends the fallback through the range as well, so a fallback
  // outside lo..hi does not come back as given.
  return float_within(found ? number_of(prop) : fallback, lo, hi, fallback);
}

float props_find_float_in_use(PropertySet set, const char* name, float def, float lo, float hi) {
  Property prop;
  const int found = find_number(set, name, &prop);
  tell_find(set, name, found ? &prop : nullptr, lo, hi, def, DATA_FIELD_IN_USE, 0);
  // The default skips the range test, so it may lie outside lo..hi to mark an absent value.
  return found ? float_in_use(number_of(prop), lo, hi, def) : def;
}

int32_t props_find_whole_in_use(PropertySet set, const char* name, int32_t def, int32_t lo, int32_t hi) {
  Property prop;
  const int found = find_number(set, name, &prop);
  tell_find(set, name, found ? &prop : nullptr, lo, hi, def, DATA_FIELD_IN_USE, DATA_FIELD_WHOLE);
  return found ? value_whole_in_use(prop, lo, hi, def) : def;
}

int props_find_flag(PropertySet set, const char* name, int fallback) {
  Property prop;
  const int found = find_number(set, name, &prop);
  tell_find(set, name, found ? &prop : nullptr, 0.0, 1.0, fallback ? 1.0 : 0.0, DATA_FIELD_HELD, DATA_FIELD_WHOLE);
  // The fallback becomes 1 or 0 first, so any nonzero fallback counts as on.
  return data_flag(found ? number_of(prop) : (fallback ? 1.0f : 0.0f), fallback);
}

int props_value_flag(Property prop, int fallback) {
  // A property of another type gives the fallback as plain 0 or 1 and is not reported to the
  // listener.
  if (!is_number(prop)) return fallback != 0;
  tell_value(prop, 0.0, 1.0, fallback ? 1.0 : 0.0, DATA_FIELD_HELD, DATA_FIELD_WHOLE);
  return data_flag(number_of(prop), fallback);
}

float props_find_distance(PropertySet set, const char* name, float fallback) {
  return props_find_float_within(set, name, fallback, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX);
}

float props_find_seconds(PropertySet set, const char* name, float fallback) {
  return props_find_float_within(set, name, fallback, -DATA_SECONDS_MAX, DATA_SECONDS_MAX);
}

// Covers the set's own properties in stored order, without inheritance. The result is the number
// written, so a result equal to capacity may mean that more were left out.
uint32_t props_list_kind2(PropertySet set, Property* out, uint32_t capacity) {
  int64_t n = checked_count(set);
  uint32_t got = 0;
  for (int64_t i = 0; i < n && got < capacity; i++) {
    Property prop = read_property(set, (uint32_t)i);
    if (kind_of(prop) == PROPS_LIST_ELEMENT_KIND) out[got++] = prop;
  }
  return got;
}

uint32_t props_list_prefix(PropertySet set, const char* prefix, Property* out, uint32_t capacity) {
  if (!prefix) return 0;
  size_t length = std::strlen(prefix);
  int64_t n = checked_count(set);
  uint32_t got = 0;
  for (int64_t i = 0; i < n && got < capacity; i++) {
    Property prop = read_property(set, (uint32_t)i);
    // Case matters here: prefix "wheel" takes "wheel1" but not "Wheel1". An empty prefix takes
    // every property.
    if (std::strncmp(prop.name, prefix, length) == 0) out[got++] = prop;
  }
  return got;
}

// Collects the exact, case-sensitive matches from the nearest set that has one; matches in its
// ancestors are not added.
uint32_t props_find_all(PropertySet set, const char* name, PropertySet* out_set, Property* out,
                        uint32_t capacity) {
  if (!name) return 0;
  for (uint32_t depth = 0; depth < PROPS_MAX_CHAIN && set.offset != 0; depth++) {
    // Matches are counted apart from the copying, so with a capacity of 0 the search still stops
    // at this set and reports it, though it returns 0.
    if (count_exact(set, name) > 0) {
      int64_t n = checked_count(set);
      uint32_t got = 0;
      for (int64_t i = 0; i < n && got < capacity; i++) {
        Property prop = read_property(set, (uint32_t)i);
        if (std::strcmp(prop.name, name) == 0) out[got++] = prop;
      }
      if (out_set) *out_set = set;
      return got;
    }
    set = props_parent_set(set);
  }
  return 0;
}
