// Property sets: named lists of typed properties in a bundle's property-data item (type 22).
// Lookups read straight from the bundle's memory, allocate nothing, and follow the string
// property "ParentPropertySet" ("SetName:FileName") through a program-wide resolver.
// Every offset and count read from the data is checked; a bad one reads as a missing set.
#pragma once
#include "common/whole_number.h"
#include <cstdint>

struct Bundle;

enum PropertyType : uint8_t {
  PROP_INTEGER = 0,    // value is a signed 32-bit number
  PROP_FLOAT = 1,      // value is a 32-bit float
  PROP_STRING = 2,     // value is a string index of the bundle
  PROP_REFERENCE = 3,  // value is the target set's offset minus the holding set's offset
};

enum : uint32_t {
  PROPS_LIST_ELEMENT_KIND = 2,  // kind byte of a list element
  PROPS_MAX_CHAIN = 16,         // sets searched by a lookup: the set and at most 15 ancestors
  PROPS_PARENT_NAME_MAX = 127,  // a parent link's set name is cut to this many characters
};
#define PROPS_PARENT_KEY "ParentPropertySet"

// Layout of the property data (little-endian once the bundle is open); offsets from the
// start of the item's header part.
enum : uint32_t {
  PROPS_AT_SET_COUNT = 28,   // number of top-level sets
  PROPS_AT_SET_TABLE = 36,   // offset of the table of 4-byte top-level set offsets
  PROPS_SET_AT_NAME = 4,     // string index
  PROPS_SET_AT_COUNT = 8,    // number of properties
  PROPS_SET_HEADER = 20,     // properties start here
  PROPS_PROPERTY_SIZE = 12,  // type, kind, 2 unread, name index, value
};

// A bound property-data item. Lives as long as its bundle.
struct PropertyData {
  const uint8_t* data;   // the property-data item's header part; null when unbound
  const Bundle* bundle;  // whose string table holds the names
  uint32_t size;         // bytes of the header part: every read is checked against it
};

// Handle to a set, passed by value. offset 0 is the empty handle (which may still carry data).
struct PropertySet {
  const PropertyData* data;
  uint32_t offset;
};

// A property copied out of a set; valid as long as the bundle.
struct Property {
  uint32_t type;       // type byte in bits 0-7, kind byte in bits 8-15, two unread bytes above
  const char* name;    // text in the bundle ("" for a bad string index)
  uint32_t value;
  PropertySet holder;  // the set that holds it (an empty handle for a property of none)
};

// Turns a parent link into a set: fills *out with the set `set_name` of the property file
// `file_name` (an empty handle when either is missing) and returns out.
typedef PropertySet* (*PropertySetResolverFn)(PropertySet* out, void* user, const char* file_name,
                                              const char* set_name);

// Finds a set by its name alone (a city looks through its search list): fills *out (an empty
// handle when there is none) and returns out. Handed to the modules that look sets up by name.
struct PropertySetFinder {
  PropertySet* (*find)(PropertySet* out, void* user, const char* set_name);
  void* user;
};

// Installs the program-wide resolver and its user data, replacing the previous pair
// (null removes it). None is installed at start.
void props_set_resolver(PropertySetResolverFn resolver, void* user);

// Binds the bundle's first property-data item in directory order. 0, or -1 with a null data
// pointer when the bundle has none.
int props_bind(PropertyData* pd, const Bundle* bundle);

// The first top-level set whose name equals `name` ignoring ASCII case; an empty handle (with
// pd) when there is none, the data is null or unbound, or there are no sets. Data bound by
// props_bind is looked up through its bundle's set index, other data by a scan.
PropertySet props_find_set_by_name(const PropertyData* pd, const char* name);

// Makes the set index of a bundle's property data (the item props_bind binds) in
// bundle->property_sets: per string index, the offset of the first valid top-level set whose
// name equals that string ignoring case, 0 for none. bundle_open calls it once the strings
// are indexed and the headers converted. It stays null when the bundle has no property data
// or memory runs out; the lookups then scan.
void props_index_sets(Bundle* bundle);

// Number of the set's own properties (0 for an empty or bad handle).
uint32_t props_count(PropertySet set);

// The set's name ("" for an empty or bad handle).
const char* props_set_name(PropertySet set);

// The property at `index`; callers keep the index below props_count (a zeroed property with
// name "" is returned otherwise, never a read outside the data).
Property props_get(PropertySet set, uint32_t index);

// For a reference property copied from `set`: the referenced set; else (or when the target is
// not a valid set) an empty handle with the set's data.
PropertySet props_value_set(PropertySet set, Property prop);

// The float of a float property; for every other type the value as a signed 32-bit integer. A
// number read this way has no range: the game reads numbers through the readers below, which
// name each one's range and default (common/data_field.h); this one is told as a raw read.
float props_value_float(Property prop);

// The text of a string property copied from `set`, else null. "StringNotFound" is ordinary text.
const char* props_value_string(PropertySet set, Property prop);

// Lookup with inheritance: the first property whose name equals `name` ignoring ASCII case, in
// the set, then its parent, at most PROPS_MAX_CHAIN sets. A nearer name hides a farther one
// whatever its type. 1 and *out filled when found, else 0.
int props_find(PropertySet set, const char* name, Property* out);

// As props_find, and *out_set (when given) receives the set in which the property was found.
int props_find_in_chain(PropertySet set, const char* name, PropertySet* out_set, Property* out);

// The set referenced by a property found with inheritance (relative to the set where it was
// found); an empty handle when not found or not a reference.
PropertySet props_find_set(PropertySet set, const char* name);

// Among the set's own properties, in order, the first reference whose name after its last '|'
// equals `name` (ASCII case ignored) gives the referenced set; otherwise an empty handle on the
// same data. Fills *out and returns out.
PropertySet* props_find_child_by_leaf(PropertySet* out, PropertySet set, const char* name);

// The text of a string property found with inheritance; null when not found or another type.
const char* props_find_string(PropertySet set, const char* name);

// The float (type 1) or converted integer (type 0) of a property found with inheritance;
// `fallback` for strings, references and when not found. Told as a raw read, as
// props_value_float.
float props_find_float(PropertySet set, const char* name, float fallback);

// Numbers the game turns into whole numbers or steps in, read bounded where they enter: an
// integer property gives its value exactly, a float is truncated toward zero; either is held
// within [lo, hi] (the infinities at its ends). NaN, strings, references and a missing name
// give `fallback`.
int32_t props_find_within(PropertySet set, const char* name, int32_t fallback, int32_t lo, int32_t hi);
// props_find_within over +-WHOLE_DATA_MAX (counts, points, times in whole seconds).
int32_t props_find_whole(PropertySet set, const char* name, int32_t fallback);
// The same for a property already found; NaN gives nan_value.
int32_t props_value_within(Property prop, int32_t lo, int32_t hi, int32_t nan_value);
int32_t props_value_whole(Property prop, int32_t nan_value = 0);
// An integer or float property's number held within [lo, hi] (the infinities at its ends): 1 with
// it in *out; 0 with *out left for another type or NaN, so that a lookup reads no number as none
// found and goes on to its next set.
int props_value_number_of(Property prop, float lo, float hi, float* out);
// The same for a whole number within +-WHOLE_DATA_MAX.
int props_value_whole_of(Property prop, int32_t* out);
// An integer or float property's number held within [lo, hi] (the infinities at its ends); NaN
// and another type give `def`.
float props_value_float_within(Property prop, float lo, float hi, float def);
// A position, offset or extent already found, held within +-DATA_DISTANCE_MAX; NaN and another
// type give 0.
float props_value_distance(Property prop);
// A float found with inheritance held within [lo, hi]; NaN and a missing name give `fallback`.
float props_find_float_within(PropertySet set, const char* name, float fallback, float lo, float hi);
// A number whose use takes only [lo, hi] (one side, or less than the family's range), found with
// inheritance: within the range as it is; outside it, NaN, another type and a missing name give
// the field's own default `def`.
float props_find_float_in_use(PropertySet set, const char* name, float def, float lo, float hi);
// The same for a whole number: an integer property exactly, a float truncated toward zero; def
// when outside [lo, hi].
int32_t props_find_whole_in_use(PropertySet set, const char* name, int32_t def, int32_t lo, int32_t hi);
// The same for a property already found (def for another type, NaN or a value outside).
float props_value_float_in_use(Property prop, float lo, float hi, float def);
int32_t props_value_whole_in_use(Property prop, int32_t lo, int32_t hi, int32_t def);
// A switch found with inheritance: 1 when its number is not 0, 0 when it is; NaN, strings,
// references and a missing name give `fallback`.
int props_find_flag(PropertySet set, const char* name, int fallback);
// The same for a property already found (`fallback` for another type or NaN).
int props_value_flag(Property prop, int fallback);
// A position, offset or extent found with inheritance, held within +-DATA_DISTANCE_MAX.
float props_find_distance(PropertySet set, const char* name, float fallback);

// Speeds from game data, in units per second (a monster's move speeds, jumps, added velocities,
// knock-backs, launches and throws, and what the other modules move at), are held within
// +-DATA_SPEED_MAX: a block's width in a tenth of a second, far beyond any real one, yet slow
// enough that the air's drag, taken over one step of up to a quarter second, only slows a
// velocity whose three components are all at the range's end and never turns it round (a
// velocity beyond 1e19 squared its length to infinity and the drag made it NaN). Tested at its
// end with the monster's air step (tests/common/whole_number_test.cpp).
constexpr float DATA_SPEED_MAX = 1000.0f;
// A time in seconds found with inheritance, held within +-DATA_SECONDS_MAX; NaN and a missing
// name give `fallback`.
float props_find_seconds(PropertySet set, const char* name, float fallback);

// Copies, in order, at most `capacity` of the set's own list elements (kind byte 2); no
// inheritance. Returns how many.
uint32_t props_list_kind2(PropertySet set, Property* out, uint32_t capacity);

// Copies, in order, at most `capacity` of the set's own properties whose names begin with
// `prefix` (exact case); no inheritance. Returns how many.
uint32_t props_list_prefix(PropertySet set, const char* prefix, Property* out, uint32_t capacity);

// Walks the set and its ancestors (at most PROPS_MAX_CHAIN) to the first set holding a property
// named exactly `name` (case-sensitive); copies at most `capacity` of that set's properties of
// that name in order, stores the set in *out_set (when given) and returns how many; 0 when none.
uint32_t props_find_all(PropertySet set, const char* name, PropertySet* out_set, Property* out,
                        uint32_t capacity);

// The set's parent through its first string property named exactly "ParentPropertySet"
// ("SetName:FileName", resolved by the installed resolver); an empty handle with null data when
// there is none, the text has no colon, or no resolver is installed.
PropertySet props_parent_set(PropertySet set);
