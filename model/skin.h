// Skin weights read from bundle items of type 25: every piece's vertices with their bone
// indices and weights.
#pragma once
#include <cstdint>

struct BundleItem;

// More vertices than this in one item are refused.
enum : uint32_t { SKIN_MAX_VERTICES = 0x100000 };

struct SkinVertex {
  float position[3];
  uint16_t bones[4];
  float weights[4];
  int32_t influence_count;  // the stored count limited to 4
};

// Stores a newly allocated (malloc) array of every piece's vertices, pieces in item order (the
// weights held within 0..1, no number as 0; the positions as stored, a key matched bit for
// bit against the mesh's own), and
// returns the total vertex count; with no pieces a zeroed one-element array and 0. The caller
// frees the array. Returns -1 and stores null when the item is null or its piece array or a
// piece's vertices do not lie inside it, or the total exceeds SKIN_MAX_VERTICES.
int skin_read(const BundleItem* item, SkinVertex** out);
static_assert(sizeof(SkinVertex) == 40, "SkinVertex is 40 bytes");
