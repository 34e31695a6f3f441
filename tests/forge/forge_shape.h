// Shape items: static (type 0) and skinned (type 17) shapes in the PS2 form (one strip per
// submesh with per-vertex flags and separate attribute streams, little-endian) and the Wii
// form (interleaved big-endian vertices and display lists).
#pragma once
#include "tests/forge/forge_io.h"

#include <cstdint>
#include <vector>

// ---- PS2 ----

enum { FORGE_PS2_NORMALS = 0x10, FORGE_PS2_COLORS = 0x40, FORGE_PS2_TEXCOORDS = 0x100 };

struct ForgePs2Vertex {
  float pos[3];
  // Static shapes: the fourth float (non-zero closes a triangle).
  float fourth;
  // Skinned shapes: the 16-bit weight (value / 4096) and the two bone bytes (bone * 4).
  uint16_t weight;
  uint8_t bone_bytes[2];
  int8_t normal[4];   // fourth byte: skinned shapes mark a closing vertex with non-zero
  uint8_t color[4];   // 128 means 1.0
  int16_t uv[2];      // value / 4096
};

struct ForgePs2Submesh {
  uint16_t material;
  uint32_t stream_flags;  // FORGE_PS2_* streams written after the positions
  std::vector<ForgePs2Vertex> vertices;
  uint32_t word12;        // the geometry header's word at +12 (must be 0 to be read)
  int32_t size_adjust;    // added to the stored vertex-data size
};

// Writes the item's header part (area A) and bulk part (area B).
void forge_shape_ps2(int skinned, const std::vector<ForgePs2Submesh>& submeshes, ForgeBytes* header,
                     ForgeBytes* bulk);

// Writes the bounding sphere that a static shape's header stores (centre at +4, +8, +12, the
// squared radius at +16; little-endian) into a header forge_shape_ps2 wrote.
void forge_shape_ps2_set_sphere(ForgeBytes* header, const float centre[3], float radius);

// ---- Wii ----

enum { FORGE_WII_FOUR_BONES = 0x04, FORGE_WII_NORMAL = 0x10, FORGE_WII_COLOR = 0x40 };
enum { FORGE_GX_QUADS = 0x80, FORGE_GX_TRIANGLES = 0x90, FORGE_GX_STRIP = 0x98, FORGE_GX_FAN = 0xA0 };

struct ForgeWiiVertex {
  float pos[3];
  float weights[3];  // skinned: one stored weight (two bones) or three (four bones)
  uint16_t bones[4];
  float normal[3];
  uint8_t color[4];
  float uv[2];
};

struct ForgeWiiSubmesh {
  uint16_t material;
  uint8_t layout;      // bit 0: fixed layout (texture coordinates, then the normal 32 bytes on)
  uint8_t texture;     // bits 0 and 1: texture coordinates (bit 0: 8 bytes, else 16)
  uint8_t attributes;  // FORGE_WII_* bits
  std::vector<ForgeWiiVertex> vertices;
  int index8;                   // 8-bit indices in the display list, else 16-bit
  uint32_t indices_per_vertex;  // 1 to 8; only the first (the position) is meaningful
  ForgeBytes display_list;      // built with forge_gx_command
  int32_t stride_adjust;        // added to the stored stride
};

// Appends one display-list command: the command byte, the vertex count and, per vertex, the
// position index followed by indices_per_vertex - 1 zero indices.
void forge_gx_command(ForgeBytes* list, uint8_t command, const std::vector<uint16_t>& positions, int index8,
                      uint32_t indices_per_vertex);
// The stride the layout bytes give (what the decoder checks the stored stride against).
uint32_t forge_wii_stride(int skinned, uint8_t layout, uint8_t texture, uint8_t attributes);
// Writes the header part (area A, big-endian) and bulk part (area B) of a Wii shape.
void forge_shape_wii(int skinned, const std::vector<ForgeWiiSubmesh>& submeshes, ForgeBytes* header,
                     ForgeBytes* bulk);
