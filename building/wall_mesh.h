// A building's walls as quad meshes built from its damage grid: the facade (one quad per
// window cell, made at instantiation, its texture rows following the damage levels), the
// rooms behind intact windows, the cracks, the exposed front corners, the animated window
// openings, and the ground-floor crack decal with its scorch marks. Positions are in the
// building's frame (box centre at the origin, z the world height). Also the razed-block
// display that hides every building but its rubble.
#pragma once
#include <cstdint>

#include "model/vec3.h"

struct Building;
struct ShapeMesh;
struct WorldScene;

#define WALL_INNER_INSET 0.03f     // rooms sit this far inside the wall plane
#define WALL_CRACK_OFFSET 0.02f    // cracks sit this far outside it
#define WALL_OPENING_OFFSET 0.015f
#define WALL_MAX_OPENING_QUADS 40
#define WALL_CORNER_STRIP 0.3f
#define WALL_SCORCH_STEP 102       // added to a ground vertex's scorch byte by a nearby hit
#define WALL_SCORCH_REACH2 12.6025f

// One mesh of a wall item as the building writes it: the scene mesh and its room in quads
// (four vertices and two triangles each). The mesh's revision is its change counter.
struct QuadMesh {
  ShapeMesh* mesh;
  uint32_t capacity;
};

// Frees the mesh's arrays and allocates room for max(quads, 1) quads, its capacity; the mesh is
// empty and the change counter raised. 0, or -1 (capacity 0) when memory runs out.
int quadmesh_reset(QuadMesh* q, uint32_t quads);
// Frees the room past the quads the mesh holds (all of it when it holds none): its capacity
// becomes its quad count.
void quadmesh_trim(QuadMesh* q);
// Appends a quad: four positions, texture coordinates (u, v each), colours (RGBA each), the
// normal for all four, and triangles (0, 1, 2) (0, 2, 3) turned to face the normal. The
// first vertex's index, or -1 when the mesh is full.
int quadmesh_add(QuadMesh* q, const Vec3 positions[4], const float uv[8], const float rgba[16], Vec3 normal);

// Rebuilds the inner windows, the cracks and the corner caps from the grid.
void building_update_geometry(WorldScene* scene, Building* b);
// Recomputes the facade's corner positions from the storey bands and crack displacements;
// cells of fallen storeys shrink to nothing. With bands_moved_only, a row whose storey and band
// are those it was last placed on keeps its corners: the caller knows no crack moved since.
void building_place_facade(Building* b, int bands_moved_only = 0);
// Every facade quad takes the texture row of its cell's damage level.
void building_set_facade_rows(Building* b);
// Rebuilds the openings overlay: one quad per opening (at most 40) whose row still has a storey,
// at its progress; the room of the others is freed.
void building_update_openings(Building* b);
// Recolours the ground-floor crack decal (building_make_crack_decal): each vertex takes the
// colour of the ground-line crack vertex its column code names, and an alpha from that crack's
// level (faded by the vertex's height code) and the vertex's scorch.
void building_update_ground_decal(WorldScene* scene, Building* b);
// Adds the scorch of the last ground-floor hit to the decal vertices within reach of it.
void building_scorch_ground(WorldScene* scene, Building* b);
// The razed block: stops the building update, hides every building instance but the rubble,
// and every placed object lower than 20.5.
void instances_update_visibility(WorldScene* scene);
