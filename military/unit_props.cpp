#include "military/unit_props.h"

#include <cstdio>

#include "common/text_join.h"
#include "military/units.h"

namespace {

const char* const PREFIXES[] = {"", "Effect|", "Sound|", "Shape|", "OTRef|", "Anim|", "Script|"};

}  // namespace

int units_find_prop_value(PropertySet set, const char* key, Property* out) {
  if (!key || !set.offset) return 0;
  char name[UNITS_PROP_NAME_SIZE];
  for (const char* prefix : PREFIXES) {
    text_join(name, sizeof name, prefix, key);
    if (props_find(set, name, out)) return 1;
  }
  return 0;
}

const char* units_find_prop(PropertySet set, const char* key) {
  if (!key || !set.offset) return nullptr;
  char name[UNITS_PROP_NAME_SIZE];
  for (const char* prefix : PREFIXES) {
    text_join(name, sizeof name, prefix, key);
    PropertySet where{};
    Property p;
    if (!props_find_in_chain(set, name, &where, &p)) continue;
    if (const char* text = props_value_string(where, p)) return text;
  }
  return nullptr;
}

float units_find_number(PropertySet set, const char* key, float fallback) {
  Property p;
  if (!units_find_prop_value(set, key, &p)) return fallback;
  const uint32_t type = p.type & 0xFF;
  return type == PROP_INTEGER || type == PROP_FLOAT ? props_value_float(p) : fallback;
}

const char* unit_find_prop_text(const MilitaryUnit* u, const char* key) {
  if (const char* text = units_find_prop(u->instance_set, key)) return text[0] ? text : nullptr;
  const char* text = units_find_prop(u->type_set, key);
  return text && text[0] ? text : nullptr;
}

const char* unit_type_text(const MilitaryUnit* u, const char* key) {
  const char* text = units_find_prop(u->type_set, key);
  return text && text[0] ? text : nullptr;
}

float unit_prop_float(const MilitaryUnit* u, const char* key, float fallback) {
  Property p;
  if (units_find_prop_value(u->instance_set, key, &p)) return props_value_float(p);
  return units_find_number(u->type_set, key, fallback);
}

float* unit_collision_box(PropertySet set, float out[6]) {
  PropertySet box = props_find_set(set, "CollisionBox|CollisionBox");
  if (!box.offset) box = props_find_set(set, "CollisionBox");
  if (!box.offset) return nullptr;
  Property items[8];
  if (props_list_kind2(box, items, 8) < 6) return nullptr;
  for (int i = 0; i < 6; i++) out[i] = props_value_float(items[i]);
  return out;
}
