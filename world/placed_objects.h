// Placed world objects of a block: one object instance of the block's or a building's lists
// turned into what it stands for (a model instance, a roof missile, a weather effect, a band
// or guard hut, a row of the placed-object table with a billboard's parts, a crane's cargo or
// a water tower's tank, a stationary attack object, an obstacle); moving an object with the
// instances linked to it, and showing another model in its place.
#pragma once

#include "data/props.h"
#include "model/math.h"

struct ModelNameIndex;
struct WorldFiles;
struct WorldScene;

#define PLACE_WATER_TANK_RISE 3.6f          // a water tower's tank without its node stands this high

// The object's "Location": up to three numbers x, y, z; missing ones (and NaN) are 0, the
// others held within +-DATA_DISTANCE_MAX.
void world_object_location(PropertySet instance, float out[3]);
// Places one object instance at placement x (its "ZRotation" and "Location"). The scene's
// own-lists, attack-list and current-building fields say what is being placed; its module
// operations, when set, hold back bosses and parade objects.
void world_place_object(WorldFiles* files, WorldScene* scene, PropertySet instance, const Mat4* placement);
// A billboard's parts on its model's nodes 1 to 5 (1 and 2 for a two-part billboard), each
// named by "OTRef|Attachment%d" of the instance or else the template; rows attached to `row`.
void world_attach_billboard_parts(WorldFiles* files, WorldScene* scene, PropertySet instance, PropertySet tmpl,
                                  int model, int row, int two_part);
// The object named by the template's key placed on the model's node 1 turned by angle
// degrees; without the node nothing happens when it is required, else it stands 3.6 above
// the model. A row attached to `row`.
void world_attach_object(WorldFiles* files, WorldScene* scene, PropertySet tmpl, int model, int row,
                         const char* key, float angle, int node_required);

// Places a street object made during play (a fountain's geyser, a water tower's slip object) as
// the block's objects are placed: the model of `shape` at the object's matrix, with the
// template's shadow data and cloth, and a row of the placed-object table (no building, no
// parent, no parts) that shows and hides it with the object; it joins no obstacle list. The row,
// or -1 when no model was placed for it (an invisible anchor gets its row without one) or the
// table is full (nothing is placed then).
int world_place_made_object(WorldFiles* files, WorldScene* scene, PropertySet tmpl, const char* shape,
                            const Mat4* matrix);

// Moves a placed object's shown instance and up to four linked instances to the placement
// and gives them the hidden flag; rows outside the table, or whose shown instance is, are
// ignored.
void world_object_set_transform(WorldScene* scene, int row, const Mat4* placement, int hidden);
// Shows another model in a placed object's place: 0, or -1 with nothing changed (a row outside
// the table, no model index, a null name or a model not found, which is not counted).
int world_object_swap_model(const ModelNameIndex* models, WorldScene* scene, int row, const char* name);
