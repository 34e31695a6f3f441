// Small edits of a property file before it is written (for ForgeSampleCityExtras::edit_props):
// a named property of a named set takes a new value, or is added when the set lacks it.
#pragma once
#include "tests/forge/forge_props.h"

#include <cstdint>
#include <cstring>
#include <string>

// The set of that name (the first), or null.
inline ForgePropSet* forge_edit_set(ForgeProps* fp, const std::string& set) {
  for (ForgePropSet& s : fp->sets)
    if (s.name == set) return &s;
  return nullptr;
}

// The set's property of that name (the first), added with the type when missing; null when
// there is no such set.
inline ForgeProp* forge_edit_prop(ForgeProps* fp, const std::string& set, const std::string& name, uint8_t type) {
  ForgePropSet* s = forge_edit_set(fp, set);
  if (!s) return nullptr;
  for (ForgeProp& p : s->props)
    if (p.name == name) return &p;
  s->props.push_back(ForgeProp{type, 0, name, 0, "", -1});
  return &s->props.back();
}

// The property becomes a float (or an integer) of that value. 1 when the set exists.
inline int forge_edit_float(ForgeProps* fp, const std::string& set, const std::string& name, float v) {
  ForgeProp* p = forge_edit_prop(fp, set, name, FORGE_PROP_FLOAT);
  if (!p) return 0;
  p->type = FORGE_PROP_FLOAT;
  std::memcpy(&p->value, &v, 4);
  return 1;
}
inline int forge_edit_int(ForgeProps* fp, const std::string& set, const std::string& name, int32_t v) {
  ForgeProp* p = forge_edit_prop(fp, set, name, FORGE_PROP_INTEGER);
  if (!p) return 0;
  p->type = FORGE_PROP_INTEGER;
  p->value = (uint32_t)v;
  return 1;
}
// The property becomes a text.
inline int forge_edit_string(ForgeProps* fp, const std::string& set, const std::string& name, const std::string& v) {
  ForgeProp* p = forge_edit_prop(fp, set, name, FORGE_PROP_STRING);
  if (!p) return 0;
  p->type = FORGE_PROP_STRING;
  p->text = v;
  return 1;
}
