// Property-data writer: the header part of a property-data item (type 22) with top-level and
// nested sets, integer, float, string and reference properties, list elements and
// "ParentPropertySet" links. Names and texts go into the bundle's string table.
//
//   ForgeProps fp;
//   int base = forge_props_add_set(&fp, "Base");
//   forge_props_float(&fp, base, "Speed", 2.5f);
//   int child = forge_props_add_set(&fp, "Child");
//   forge_props_parent(&fp, child, "Base:Common");
//   forge_props_add_to_bundle(&fb, &fp, "props");
#pragma once
#include "tests/forge/forge_bundle.h"

#include <functional>
#include <string>
#include <vector>

enum : uint8_t {
  FORGE_PROP_INTEGER = 0,
  FORGE_PROP_FLOAT = 1,
  FORGE_PROP_STRING = 2,
  FORGE_PROP_REFERENCE = 3,
  FORGE_PROP_LIST_ELEMENT = 2,  // kind byte of a list element
};

struct ForgeProp {
  uint8_t type;
  uint8_t kind;       // 0, or FORGE_PROP_LIST_ELEMENT
  std::string name;
  uint32_t value;     // integer or float bits; unused for strings and references
  std::string text;   // string value
  int target;         // referenced set (index into ForgeProps::sets)
};

struct ForgePropSet {
  std::string name;
  int top_level;      // listed in the set table (nested sets are reached by references only)
  std::vector<ForgeProp> props;
};

struct ForgeProps {
  std::vector<ForgePropSet> sets;  // written in this order after the set table
};

// Adds a set; returns its index.
int forge_props_add_set(ForgeProps* fp, const std::string& name, int top_level = 1);
void forge_props_int(ForgeProps* fp, int set, const std::string& name, int32_t v, uint8_t kind = 0);
void forge_props_float(ForgeProps* fp, int set, const std::string& name, float v, uint8_t kind = 0);
void forge_props_string(ForgeProps* fp, int set, const std::string& name, const std::string& text,
                        uint8_t kind = 0);
void forge_props_ref(ForgeProps* fp, int set, const std::string& name, int target, uint8_t kind = 0);
// A reference whose value is written as given (a damaged reference that may point anywhere).
void forge_props_raw_ref(ForgeProps* fp, int set, const std::string& name, uint32_t value);
// A "ParentPropertySet" string property, text "SetName:FileName".
void forge_props_parent(ForgeProps* fp, int set, const std::string& link);

// A change made to a property file's sets before the file is written: called with the file's
// name (e.g. "Objects1_Props.bdp") and its sets, it may change, add, repeat or remove them. An
// empty one leaves every file as it is.
typedef std::function<void(const std::string& file, ForgeProps* props)> ForgePropsEdit;

// The property-data header part in fb's byte order; its strings are added to fb. When
// `set_offsets` is given it receives each set's offset in the part.
ForgeBytes forge_props_build(const ForgeProps* fp, ForgeBundle* fb, std::vector<uint32_t>* set_offsets = nullptr);
// Builds the part and adds it to fb as a type-22 item named `item_name`; the item's index.
size_t forge_props_add_to_bundle(ForgeBundle* fb, const ForgeProps* fp, const std::string& item_name,
                                 std::vector<uint32_t>* set_offsets = nullptr);
