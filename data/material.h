// Material queries: the small per-submesh questions the renderer asks of a material item
// (bundle item type 6), found by its name through the bundle's material map. A missing or
// too short material gives the safe answer (0, false or white).
#pragma once
#include <cstdint>

struct Bundle;

// The texture-coordinate transform's offsets and sizes, in texture widths, are held within
// +-MAT_UV_MAX: a thousand repeats, far beyond any real one (a crop is at most the whole
// texture), yet an offset times the widest texture, or a size in sixteenths, stays a whole number.
constexpr float MAT_UV_MAX = 1024.0f;

enum {
  MAT_FLAG_TWO_SIDED = 0x1,
  MAT_FLAG_UV_TRANSFORM = 0x100,
};

// The texture's name (string index): the material's texture for kinds 2 and up, 0 for kinds
// 0 and 1; without a usable material, the name itself when a texture of that name exists.
uint32_t mat_texture_name(const Bundle* bundle, uint32_t name);
// Writes the colour clamped to 0..1 (no number reads as 1) and returns 1; white and 0 without a usable material.
int mat_color(const Bundle* bundle, uint32_t name, float out_rgba[4]);
// The 16-bit value at 58 of a kind-5 (or kind-8) material, else 0.
uint32_t mat_kind5_value(const Bundle* bundle, uint32_t name);
uint32_t mat_kind8_value(const Bundle* bundle, uint32_t name);
// The low 16 bits of the flag word, else 0.
uint32_t mat_flags(const Bundle* bundle, uint32_t name);
// 1 for a kind-2 material whose alpha mode (flag bits 20, 21) is 1, 0.
int mat_is_alpha_tested(const Bundle* bundle, uint32_t name);
// 1 when flag bit 20 is clear.
int mat_flag10_clear(const Bundle* bundle, uint32_t name);
// 1 when a kind-2 material's texture is clamped at its edges rather than repeated.
int mat_texture_clamps(const Bundle* bundle, uint32_t name);
// 1 and the four floats of the texture-coordinate transform when the material has one, each
// held within +-MAT_UV_MAX (no number reads as offset 0, size 1); else 0 with the output untouched.
int mat_uv_transform(const Bundle* bundle, uint32_t name, float out[4]);
