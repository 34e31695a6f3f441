// Cloth data items (bundle item type 25) in either byte order, and the little-endian static
// shape layout that binds a shape's strip pieces to cloth particles.
#pragma once
#include "tests/forge/forge_io.h"

#include <cstdint>
#include <vector>

struct ForgeClothVertex {
  float position[3];
  float normal[3];
  float attraction;
  float weights[4];
  uint16_t bones[4];
  uint8_t influence_count;
  uint8_t flags;            // bit 0: pinned
};

struct ForgeClothSpring {
  uint32_t a, b;
  float rest_length, max_length_sq, damping, stiffness;
};

struct ForgeClothBend {
  uint32_t triangles[2];
  uint32_t p, q, r, s;
  float rest_angle, stiffness;
};

struct ForgeClothPiece {
  float gravity = 0, drag = 0, mass = 1, restitution = 0;
  float friction_below = 1, friction_above = 1, friction_speed = 0;
  float max_substep = 0, follow = 0, slow_damping = 1, jump_speed = 1e9f, fade_time = 0;
  uint32_t stretch_passes = 0;
  uint8_t velocity_flag = 0, attraction_flag = 0, slow_motion_flag = 0;
  float slow_threshold = 0;
  std::vector<uint32_t> anchors;
  std::vector<ForgeClothSpring> springs;
  std::vector<ForgeClothBend> bends;
  std::vector<uint32_t> triangles;        // three vertex numbers each
  std::vector<ForgeClothVertex> vertices;
  int32_t second_count_adjust = 0;        // added to the second vertex-count field
};

// Where the writer put things, for tests that corrupt them.
struct ForgeClothLayout {
  uint32_t piece_array;
  std::vector<uint32_t> pieces;           // offset of each piece record
  std::vector<uint32_t> anchors, springs, bends, triangles, vertices;  // per piece
};

// The item's header part as a bundle stores it (big-endian: 72-byte vertex entries).
ForgeBytes forge_cloth_item(const std::vector<ForgeClothPiece>& pieces, const std::vector<uint32_t>& extra,
                            int big_endian, ForgeClothLayout* layout = nullptr);

// One strip piece of a little-endian static shape as the cloth binding reads it.
struct ForgeClothStrip {
  uint16_t material;
  uint32_t flags;                  // 0x100 texture coordinates; 0x10, 0x40 optional blocks before them
  std::vector<uint16_t> indices;   // cloth-piece vertex number per strip vertex
  std::vector<float> fourth;       // fourth word per strip vertex (0: no triangle ends here)
  std::vector<int16_t> uv;         // two per strip vertex when flag 0x100 is set
  int32_t index_count_adjust;      // added to the index block's vertex count
  int32_t strip_length_adjust;     // added to the stored strip-data length
};

// Header part (32 bytes, then 80-byte records, then index and strip blocks) and data part.
void forge_cloth_shape(const std::vector<ForgeClothStrip>& strips, ForgeBytes* header, ForgeBytes* data);
