/*
 * Collects property sets in memory, then lays them out as one block: a preamble, a table of
 * top-level sets, and every set followed by its properties. Sets are known by index until the
 * build, which works out all offsets before writing so that a reference can point forwards or
 * backwards. Names and texts are handed to the bundle, and the block keeps the values it returns.
 */
#include "tests/forge/forge_props.h"

#include <cstring>

namespace {

const uint32_t AT_SET_COUNT = 28;
const uint32_t AT_SET_TABLE = 36;
const uint32_t PREAMBLE_SIZE = 40;
const uint32_t SET_HEADER_SIZE = 20;
const uint32_t PROPERTY_SIZE = 12;

// `value`, `text` and `target` serve different types; callers fill the unused ones with 0, "" and
// -1. `set` must be an index from forge_props_add_set, as it is not checked.
void add(ForgeProps* fp, int set, uint8_t type, uint8_t kind, const std::string& name, uint32_t value,
         const std::string& text, int target) {
  ForgeProp p;
  p.type = type;
  p.kind = kind;
  p.name = name;
  p.value = value;
  p.text = text;
  p.target = target;
  fp->sets[set].props.push_back(p);
}

}  // namespace

// Returns an index because a pointer into `sets` may dangle after the next set is added.
int forge_props_add_set(ForgeProps* fp, const std::string& name, int top_level) {
  ForgePropSet s;
  s.name = name;
  s.top_level = top_level;
  fp->sets.push_back(s);
  return (int)fp->sets.size() - 1;
}

void forge_props_int(ForgeProps* fp, int set, const std::string& name, int32_t v, uint8_t kind) {
  add(fp, set, FORGE_PROP_INTEGER, kind, name, (uint32_t)v, "", -1);
}

void forge_props_float(ForgeProps* fp, int set, const std::string& name, float v, uint8_t kind) {
  uint32_t bits;
  // Keeps the float's bit pattern so it can be written as a word: 1.0 becomes 0x3F800000.
  std::memcpy(&bits, &v, 4);
  add(fp, set, FORGE_PROP_FLOAT, kind, name, bits, "", -1);
}

void forge_props_string(ForgeProps* fp, int set, const std::string& name, const std::string& text,
                        uint8_t kind) {
  add(fp, set, FORGE_PROP_STRING, kind, name, 0, text, -1);
}

void forge_props_ref(ForgeProps* fp, int set, const std::string& name, int target, uint8_t kind) {
  add(fp, set, FORGE_PROP_REFERENCE, kind, name, 0, "", target);
}

void forge_props_raw_ref(ForgeProps* fp, int set, const std::string& name, uint32_t value) {
  // The target of -1 makes the build write `value` untouched, whether or not it leads to a set.
  add(fp, set, FORGE_PROP_REFERENCE, 0, name, value, "", -1);
}

void forge_props_parent(ForgeProps* fp, int set, const std::string& link) {
  forge_props_string(fp, set, "ParentPropertySet", link);
}

ForgeBytes forge_props_build(const ForgeProps* fp, ForgeBundle* fb, std::vector<uint32_t>* set_offsets) {
  const int be = fb->big_endian;
  uint32_t top = 0;
  for (const ForgePropSet& s : fp->sets) top += s.top_level ? 1 : 0;
  // Sets follow the preamble and the set table.
  std::vector<uint32_t> offsets;
  // With one top-level set of two properties and one nested set, the first is at 40 + 4 = 44 and
  // the second at 44 + 20 + 24 = 88.
  uint32_t at = PREAMBLE_SIZE + 4 * top;
  for (const ForgePropSet& s : fp->sets) {
    offsets.push_back(at);
    at += SET_HEADER_SIZE + PROPERTY_SIZE * (uint32_t)s.props.size();
  }

  ForgeBytes out;
  forge_put_zeros(&out, PREAMBLE_SIZE);
  forge_set_u32(&out, AT_SET_COUNT, top, be);
  forge_set_u32(&out, AT_SET_TABLE, PREAMBLE_SIZE, be);
  for (size_t i = 0; i < fp->sets.size(); i++) {
    // The table follows the order in which sets were added and skips nested ones.
    if (fp->sets[i].top_level) forge_put_u32(&out, offsets[i], be);
  }
  for (size_t i = 0; i < fp->sets.size(); i++) {
    const ForgePropSet& s = fp->sets[i];
    // These fields must add up to SET_HEADER_SIZE, and each property below to PROPERTY_SIZE, or
    // the offsets worked out above would be wrong.
    forge_put_u32(&out, 0, be);
    forge_put_u32(&out, forge_bundle_string(fb, s.name), be);
    forge_put_u32(&out, (uint32_t)s.props.size(), be);
    forge_put_zeros(&out, 8);
    for (const ForgeProp& p : s.props) {
      forge_put_u8(&out, p.type);
      forge_put_u8(&out, p.kind);
      forge_put_u16(&out, 0, be);
      forge_put_u32(&out, forge_bundle_string(fb, p.name), be);
      uint32_t value = p.value;
      if (p.type == FORGE_PROP_STRING) value = forge_bundle_string(fb, p.text);
      // Measured from the start of the owning set, not from the property: from 44 to 88 is 44, and
      // back again is 0xFFFFFFD4.
      if (p.type == FORGE_PROP_REFERENCE && p.target >= 0) value = offsets[p.target] - offsets[i];  // wraps for earlier sets
      forge_put_u32(&out, value, be);
    }
  }
  if (set_offsets) *set_offsets = offsets;
  return out;
}

size_t forge_props_add_to_bundle(ForgeBundle* fb, const ForgeProps* fp, const std::string& item_name,
                                 std::vector<uint32_t>* set_offsets) {
  // The block holds string values from `fb`, so it belongs in that same bundle.
  ForgeBytes part = forge_props_build(fp, fb, set_offsets);
  return forge_bundle_add(fb, item_name, 22, part);
}
