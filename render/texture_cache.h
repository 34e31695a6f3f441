// The texture cache: one table per bundle that maps a texture's name index to a GL texture
// made on first use, the ".ifl" animated-texture lists, cropped sub-textures that repeat,
// software mipmaps, anisotropic filtering and sphere-map texture-coordinate generation.
// The tables live in the RenderState (render/renderer.h).
#pragma once
#include <cstdint>

struct Bundle;
struct RenderState;

enum {
  TEXTURE_MAX_TABLES = 16,
  TEXTURE_MAX_ANIMATED_LISTS = 32,
  TEXTURE_LIST_MAX_FRAMES = 64,
  TEXTURE_CROP_MAX_SIZE = 1024,
};

// The name-table value of a texture that was tried and could not be made.
#define TEXTURE_FAILED 0xFFFFFFFFu

struct TextureCrop {
  uint32_t name;
  float transform[4];     // offset u, offset v, size u, size v
  uint32_t texture;       // 0 when no crop could be made
  float u_scale;
  float v_scale;
};

struct TextureTable {
  const Bundle* bundle;
  uint32_t* names;        // per string index: 0 not made, TEXTURE_FAILED, else the GL texture
  uint32_t name_count;
  TextureCrop* crops;
  int32_t crop_count;
};

struct AnimatedTextureList {
  const Bundle* bundle;
  uint32_t name;          // the ".ifl" item's name index
  int32_t frame_count;
  uint32_t frames[TEXTURE_LIST_MAX_FRAMES];
  float end_times[TEXTURE_LIST_MAX_FRAMES];
};

// GL texture of texture `name` of `bundle`, made on first use; 0 when there is none. Name
// index 0 is refused unless `allow_zero` (sprite textures).
uint32_t render_texture(RenderState* state, const Bundle* bundle, uint32_t name, int allow_zero);

// Binds a GL texture with clamped edges for a 2D or sprite pass, or switches texturing off
// when the texture is 0.
void render_bind_clamped(uint32_t texture);
// Deletes every GL texture of every table and every crop, and empties the tables and lists.
void render_drop_textures(RenderState* state);
// The texture name index of the ".ifl" list `list_name` at `seconds`; `list_name` itself when
// the list has no frames or cannot be made.
uint32_t render_animated_frame(RenderState* state, const Bundle* bundle, uint32_t list_name, double seconds);
// The repeating crop of texture `name` for a material's UV transform: its GL texture (0 for
// none) and its repeat scale.
uint32_t render_texture_crop(RenderState* state, const Bundle* bundle, uint32_t name, const float transform[4],
                             float* u_scale, float* v_scale);
// Uploads mip levels 1 and up of an RGBA8 image for the bound texture.
void render_build_mipmaps(const uint8_t* pixels, int width, int height);
// Sets the anisotropy of the bound texture from the texture-quality setting.
void render_apply_anisotropy();
// Sphere-map texture-coordinate generation with its texture matrix on (1) or off (0).
void render_sphere_texgen(int on);

// Texture quality: stores the anisotropy level (1 below 2) and the mipmaps flag (0 or 1); a
// change of either advances the generation, after which the next frame drops every texture.
// Returns the stored level.
int render_set_texture_quality(unsigned level, int mipmaps);
int render_texture_level();
int render_texture_mipmaps();
int render_texture_generation();
