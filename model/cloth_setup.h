// Cloth instances of world objects from their property sets: each "ClothBit|" entry names a
// cloth definition whose shape carries cloth data; the cloth becomes a model instance of its
// own whose one mesh follows the cloth particles.
#pragma once

#include "data/props.h"
#include "model/math.h"

struct Bundle;
struct InstanceTable;
struct SkinState;

// "ClothBit|" entries read from one set.
enum { CLOTH_MAX_BITS = 8 };

// One cloth instance for each usable "ClothBit|" entry of the object's set, in property order;
// the cloth definitions the entries name are found through `finder`, their shapes in the
// world bundle.
void cloth_attach_bits(const PropertySetFinder* finder, const Bundle* world_bundle, InstanceTable* table,
                       PropertySet object, const Mat4* placement);
// The new cloth instance's index (and its SkinState when `out_skin` is given), or -1 when the
// cloth data or shape is missing from the world bundle, the cloth does not build or no shape
// piece binds to it.
int cloth_create_from_props(const Bundle* world_bundle, InstanceTable* table, const char* shape, PropertySet wind,
                            const Mat4* placement, SkinState** out_skin);
// The "ClothOffset" matrix of the set, or the identity when it is missing or not 12 numbers.
void cloth_offset_from_props(Mat4* out, PropertySet set);
