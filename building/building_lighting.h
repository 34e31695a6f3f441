// Buildings lit on the processor: every crack vertex of the walls takes a colour from the
// block's light rig (ambient, up to three directional lights and a height ramp), darkened
// where the building lies in the shadow of its neighbours; the facade and the building's own
// models take their vertex colours from it. Runs at block set-up and in the throttled
// rebuilds of the building update; only the collection of the models allocates.
#pragma once
#include <cstdint>

#include "model/vec3.h"

struct Building;
struct BuildingLightRig;
struct BuildingShadowPrism;
struct BlobShadowStyle;
struct WorldScene;

#define BUILDING_SHADE_RIGHT 0x2   // shadow bit of face 1
#define BUILDING_SHADE_FRONT 0x4   // shadow bit of the front

// Clears the rig and fills it: the ambient (also without lights), at most three lights with
// their directions normalised (a zero direction stays zero), and the height ramp.
void building_lighting_setup(BuildingLightRig* rig, const float ambient[3], int light_count,
                             const float directions[][3], const float colors[][3], float ramp_start,
                             float ramp_end, float ramp_intensity);
// 0 at or below the start, (height - start) x slope below the end, the intensity from there.
float building_light_ramp(const BuildingLightRig* rig, float height);
// Ambient + each light's colour x max(0, -(normal . direction)) + the ramp, clamped to 0..1.
void building_light_point(const BuildingLightRig* rig, Vec3 position, Vec3 normal, float out[3]);
// Ambient + the ramp at that height, clamped.
void building_light_ambient(const BuildingLightRig* rig, float height, float out[3]);
// Fills the building's crack-vertex colours; with a prism, front and right-face points in its
// shadow are darkened and their faces' bits set in *shadow_bits. A changed colour raises the
// building's crack_colors_revision.
void building_light_cracks(Building* b, const BuildingLightRig* rig, const BuildingShadowPrism* prism,
                           const BlobShadowStyle* style, int32_t* shadow_bits);
// Gives the draw entries of the building's ground floor, first instance and roofs (up to 16)
// meshes of their own, so that their colours can be lit per building.
void building_collect_instances(WorldScene* scene, Building* b);
// The lighting pass: shadow prism (with shadows), crack colours, facade colours and the
// collected models' colours. The number of collected instances.
int building_rebuild_geometry(WorldScene* scene, Building* b, int with_shadows);
