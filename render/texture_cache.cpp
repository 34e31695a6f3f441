// The texture cache; see texture_cache.h.
#include "render/texture_cache.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/gl_caps.h"
#include "data/bundle.h"
#include "data/texture.h"
#include "render/renderer.h"
#include "render/texture_pack.h"
#include "common/data_field.h"
#include "common/whole_number.h"

namespace {

// Textures are made on demand from a bundle's items: a request finds the bundle's table, decodes
// the item to RGBA, binds a new GL texture and fills it either from a texture pack or from the
// decoded pixels. Successes and failures are both remembered in the RenderState, so a repeated
// request costs a lookup and not another decode. The upload helpers act on whichever texture is
// bound, so new_texture has to run before them. Nearly all of this needs a current GL context.
const GLenum TEXTURE_MAX_ANISOTROPY = 0x84FE;
const size_t IFL_LINE_MAX = 127;
// A list entry's count of 30ths of a second: at most the data's longest time. Beyond it, and at
// 0 or below, it shows for one 30th, as an entry without a count.
constexpr int32_t IFL_COUNT_MAX = 3000000;
static_assert(IFL_COUNT_MAX / 30.0f <= DATA_SECONDS_MAX);

// The table of `bundle`, made when absent; null when 16 tables are in use or on failure.
TextureTable* table_for(RenderState* state, const Bundle* bundle) {
  // Tables are matched by the bundle's address. A new one is sized from string_count, so a name
  // index can be used directly as an index into names.
  if (!bundle) return nullptr;
  for (int32_t i = 0; i < state->texture_table_count; i++)
    if (state->texture_tables[i].bundle == bundle) return &state->texture_tables[i];
  if (state->texture_table_count >= TEXTURE_MAX_TABLES) return nullptr;
  uint32_t count = bundle->string_count;
  // At least one element is requested, so a null result means failure even for a bundle without
  // strings. The slot is counted only after this succeeds, which leaves no half-made table behind.
  uint32_t* names = (uint32_t*)calloc(count ? count : 1, sizeof(uint32_t));
  if (!names) return nullptr;
  TextureTable* t = &state->texture_tables[state->texture_table_count++];
  memset(t, 0, sizeof *t);
  t->bundle = bundle;
  t->names = names;
  t->name_count = count;
  return t;
}

// Returns 0 on success and nonzero when the item is absent or cannot be decoded. After a success
// the caller frees the pixels.
int decode(const Bundle* bundle, uint32_t name, uint8_t** pixels, int* w, int* h) {
  const BundleItem* item = bundle_find_item(bundle, name, BUNDLE_TEXTURE);
  if (!item) return -1;
  return texture_decode_rgba(bundle, item, pixels, w, h);
}

// The new texture stays bound on return, which the upload and anisotropy calls after it rely on.
// The plain GL_LINEAR minifying filter matters: GL's default filter uses mipmaps, and a texture
// with only level 0 would then be incomplete.
GLuint new_texture() {
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  return tex;
}

void upload(RenderState* state, const uint8_t* pixels, int w, int h) {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Overlay textures get neither mipmaps nor anisotropy, whatever the quality setting says.
  if (render_texture_mipmaps() && !state->overlay_pass) render_build_mipmaps(pixels, w, h);
  if (!state->overlay_pass) render_apply_anisotropy();
}

// Reads the ".ifl" list text into the frames of `list`.
void parse_list(AnimatedTextureList* list, const Bundle* bundle, const uint8_t* data, uint32_t size) {
  // A list's times are running totals, so a frame is found later by comparing against end_times
  // alone. Counts of 3 and 6 give end times of 0.1 and 0.3 seconds.
  uint32_t pos = 0;
  float total = 0.0f;
  while (pos < size && list->frame_count < TEXTURE_LIST_MAX_FRAMES) {
    while (pos < size && (data[pos] == '\r' || data[pos] == '\n')) pos++;
    if (pos >= size) break;
    char line[IFL_LINE_MAX + 1];
    size_t n = 0;
    while (pos < size && data[pos] != '\n' && n < IFL_LINE_MAX) line[n++] = (char)data[pos++];
    line[n] = 0;
    char word[64];
    int used = 0;
    // "%n" stores where the word ended, so the count is read from there. A line of blanks yields
    // no word and is skipped.
    if (sscanf(line, "%63s%n", word, &used) < 1) continue;
    // The count after the word, read where the text holds a whole number of any length (one
    // beyond the int range is no int to "%d").
    int32_t count = 1;
    char* end = nullptr;
    const long long number = strtoll(line + used, &end, 10);
    if (end != line + used) count = data_whole("textures", "ifl.count", number, 1, IFL_COUNT_MAX, 1, DATA_FIELD_IN_USE);
    // Names are looked up without their extension: "fire01.tga 6" looks up "fire01" and shows it
    // for 6/30 = 0.2 seconds.
    char* dot = strrchr(word, '.');
    if (dot) *dot = 0;
    int32_t index = bundle_find_name(bundle, word);
    // A name that gives no index above 0 is dropped together with its time, so the following frame
    // moves up into its place.
    if (index < 1) continue;
    total += (float)count / 30.0f;
    list->frames[list->frame_count] = (uint32_t)index;
    list->end_times[list->frame_count] = total;
    list->frame_count++;
  }
}

}  // namespace

uint32_t render_texture(RenderState* state, const Bundle* bundle, uint32_t name, int allow_zero) {
  TextureTable* t = table_for(state, bundle);
  if (!t) return 0;
  // The range check also covers index 0 with allow_zero set, since a table without names has no
  // entry 0.
  if ((name == 0 && !allow_zero) || name >= t->name_count) return 0;
  if (t->names[name] != 0) return t->names[name] == TEXTURE_FAILED ? 0 : t->names[name];
  // Marked as failed before the attempt, so the early return below leaves the mark and the decode
  // is not tried again until the tables are dropped.
  t->names[name] = TEXTURE_FAILED;
  uint8_t* pixels = nullptr;
  int w = 0, h = 0;
  if (decode(bundle, name, &pixels, &w, &h) != 0) return 0;
  // A texture pack's replacement takes the place of the upload; the decoded texture is
  // offered for dumping either way.
  uint64_t key = 0;
  // texpack_key never returns 0, so a key of 0 means from here on that no pack or dump is active.
  // The hash covers the decoded pixels, not the name.
  if (texpack_is_active()) key = texpack_key(TEXPACK_LETTER_TEXTURE, pixels, (size_t)w * (size_t)h * 4, w, h);
  GLuint tex = new_texture();
  // texpack_apply fills the bound texture with its own mipmaps, so only the anisotropy is left to
  // set. When it returns 0, the decoded pixels are uploaded instead.
  if (key && texpack_apply(key, 0)) {
    if (!state->overlay_pass) render_apply_anisotropy();
  } else {
    upload(state, pixels, w, h);
  }
  if (key) {
    texpack_set_category(bundle->dump_label);
    texpack_dump(key, pixels, w, h);
  }
  free(pixels);
  t->names[name] = tex;
  return tex;
}

void render_drop_textures(RenderState* state) {
  // The GL textures go first, because their names are held only in the arrays freed after them.
  // Zero and TEXTURE_FAILED are skipped, as neither is a texture made here.
  for (int32_t i = 0; i < state->texture_table_count; i++) {
    TextureTable* t = &state->texture_tables[i];
    for (uint32_t k = 0; k < t->name_count; k++)
      if (t->names[k] != 0 && t->names[k] != TEXTURE_FAILED) glDeleteTextures(1, &t->names[k]);
    for (int32_t c = 0; c < t->crop_count; c++)
      if (t->crops[c].texture) glDeleteTextures(1, &t->crops[c].texture);
    free(t->names);
    free(t->crops);
    memset(t, 0, sizeof *t);
  }
  state->texture_table_count = 0;
  // Lists hold a bundle pointer and its name indexes, so they are forgotten with the tables and
  // parsed again on next use.
  state->animated_list_count = 0;
}

uint32_t render_animated_frame(RenderState* state, const Bundle* bundle, uint32_t list_name, double seconds) {
  AnimatedTextureList* list = nullptr;
  for (int32_t i = 0; i < state->animated_list_count && !list; i++)
    if (state->animated_lists[i].bundle == bundle && state->animated_lists[i].name == list_name)
      list = &state->animated_lists[i];
  if (!list) {
    if (state->animated_list_count >= TEXTURE_MAX_ANIMATED_LISTS) return list_name;
    list = &state->animated_lists[state->animated_list_count++];
    // The entry is kept even when nothing can be parsed. Its frame_count then stays 0, and later
    // calls return list_name without searching the bundle again.
    memset(list, 0, sizeof *list);
    list->bundle = bundle;
    list->name = list_name;
    const BundleItem* item = bundle_find_item(bundle, list_name, BUNDLE_RAW);
    if (item && item->header_data) parse_list(list, bundle, item->header_data, item->header_length);
    else if (item && item->bulk_data) parse_list(list, bundle, item->bulk_data, item->bulk_length);
  }
  if (list->frame_count == 0) return list_name;
  // The list loops over its total time. With end times 0.1 and 0.3, 0.75 seconds becomes 0.15 and
  // picks the second frame. The divisor is above 0, as each parsed frame lasts at least 1/30
  // second. The return after the loop is reached only when the time is not a finite number.
  double t = fmod(seconds, (double)list->end_times[list->frame_count - 1]);
  for (int32_t i = 0; i < list->frame_count; i++)
    if ((double)list->end_times[i] > t) return list->frames[i];
  return list->frames[list->frame_count - 1];
}

uint32_t render_texture_crop(RenderState* state, const Bundle* bundle, uint32_t name, const float transform[4],
                             float* u_scale, float* v_scale) {
  TextureTable* t = table_for(state, bundle);
  if (!t || name == 0 || name >= t->name_count) return 0;
  for (int32_t c = 0; c < t->crop_count; c++) {
    TextureCrop* e = &t->crops[c];
    // The transform is compared byte for byte, so each distinct set of four floats gets its own
    // crop, even where two round to the same rectangle.
    if (e->name == name && memcmp(e->transform, transform, sizeof e->transform) == 0) {
      *u_scale = e->u_scale;
      *v_scale = e->v_scale;
      return e->texture;
    }
  }
  // Growing may move the array, so entry pointers are taken again afterwards.
  TextureCrop* grown = (TextureCrop*)realloc(t->crops, sizeof(TextureCrop) * (size_t)(t->crop_count + 1));
  if (!grown) return 0;
  t->crops = grown;
  TextureCrop* e = &t->crops[t->crop_count++];
  e->name = name;
  memcpy(e->transform, transform, sizeof e->transform);
  // The entry is stored with texture 0 before any work, so a refused crop is remembered and not
  // decoded again on each call.
  e->texture = 0;
  e->u_scale = e->v_scale = 1.0f;

  uint8_t* pixels = nullptr;
  int tw = 0, th = 0;
  if (decode(bundle, name, &pixels, &tw, &th) != 0) return 0;
  // One axis of the crop: size and offset in texels, or -1 when refused.
  auto axis = [](float size, float offset, int full, int* out_offset) -> int {
    // The size is rounded to sixteenths of the texture, then down to a power of two of them. A
    // size of 0.3 on 256 texels gives 5 sixteenths, cut to 4, so w is 64. A size that rounds to 0
    // or less leaves p at 0 and is refused below.
    int32_t cells = whole_number(size * 16.0f + 0.5f);
    int32_t p = 0;
    if (cells > 0) {
      p = 1;
      while (p <= cells / 2) p *= 2;
    }
    int32_t w = (int32_t)((int64_t)p * full / 16);
    if (w < 1 || w > TEXTURE_CROP_MAX_SIZE || w > full) return -1;
    // For a power-of-two w, adding half of it and masking with -w rounds the offset to the nearest
    // multiple of w. An offset of 0.3 on 256 texels is 77; with w = 64 that is 109, masked to 64.
    int32_t x = (int32_t)(((int64_t)(w / 2) + whole_number(offset * (float)full + 0.5f)) & -w);
    // The mask also brings negative offsets into range: -0.25 of 256 with w = 64 gives -64, then
    // 960, which the next line pulls back to 192. As w is at most full, that result is not
    // negative.
    x &= 1023;
    if (x + w > full) x = full - w;
    *out_offset = x;
    return w;
  };
  int x = 0, y = 0;
  int w = axis(transform[2], transform[0], tw, &x);
  int h = axis(transform[3], transform[1], th, &y);
  // A crop that covers the whole texture is refused as well.
  if (w < 0 || h < 0 || (w == tw && h == th)) {
    free(pixels);
    return 0;
  }
  // With a texture pack's replacement the crop rectangle is scaled into the replacement.
  uint64_t key = 0;
  uint8_t* rep = nullptr;
  int rw = 0, rh = 0;
  if (texpack_is_active()) {
    key = texpack_key(TEXPACK_LETTER_TEXTURE, pixels, (size_t)tw * (size_t)th * 4, tw, th);
    rep = texpack_load_replacement(key, 0, &rw, &rh);
  }
  const uint8_t* src = rep ? rep : pixels;
  int sw = rep ? rw : tw, sh = rep ? rh : th;
  // With a 1024-wide replacement for a 256-wide texture, a 64-texel crop at 64 becomes 256 texels
  // at 256. Both divisions round down, so the rectangle stays inside the source, also when a small
  // replacement forces the size up to 1.
  int cw = (int)((int64_t)sw * w / tw), ch = (int)((int64_t)sh * h / th);
  if (cw < 1) cw = 1;
  if (ch < 1) ch = 1;
  int cx = (int)((int64_t)x * sw / tw), cy = (int)((int64_t)sh * y / th);
  uint8_t* crop = (uint8_t*)malloc((size_t)cw * (size_t)ch * 4);
  GLuint tex = 0;
  if (crop) {
    for (int row = 0; row < ch; row++)
      memcpy(crop + (size_t)row * cw * 4, src + ((size_t)(cy + row) * sw + cx) * 4, (size_t)cw * 4);
    tex = new_texture();
    if (rep) {
      texpack_upload_mipmapped(crop, cw, ch, 0);
      if (!state->overlay_pass) render_apply_anisotropy();
    } else {
      upload(state, crop, cw, ch);
    }
    free(crop);
  }
  if (key && tex) {
    texpack_set_category(bundle->dump_label);
    // The whole decoded texture is dumped, not the crop, so its key and size match a dump made
    // through render_texture.
    texpack_dump(key, pixels, tw, th);
  }
  free(rep);
  free(pixels);
  if (!tex) return 0;
  e = &t->crops[t->crop_count - 1];
  e->texture = tex;
  // The scale comes from the original sizes even with a replacement: 256 / 64 = 4 repeats across
  // the original width.
  e->u_scale = (float)tw / (float)w;
  e->v_scale = (float)th / (float)h;
  *u_scale = e->u_scale;
  *v_scale = e->v_scale;
  return tex;
}

void render_build_mipmaps(const uint8_t* pixels, int width, int height) {
  size_t bytes = (size_t)width * (size_t)height * 4;
  uint8_t* work = (uint8_t*)malloc(bytes ? bytes : 1);
  // On failure the texture keeps its GL_LINEAR filter and stays usable with level 0 alone, since
  // the mipmap filter is set only at the end.
  if (!work) return;
  memcpy(work, pixels, bytes);
  int w = width, h = height, level = 0;
  while (w >= 2 || h >= 2) {
    int nw = (w < 2 ? 2 : w) / 2, nh = (h < 2 ? 2 : h) / 2;
    // Each output texel reads texels of the previous level, which lies in front of it in
    // the working copy, so writing in order never overwrites a texel still to be read.
    for (int j = 0; j < nh; j++)
      for (int i = 0; i < nw; i++) {
        const uint8_t* src[4];
        // Sample positions are clamped to the last texel, so a side that has already shrunk to 1
        // is read twice.
        int xs[2] = {2 * i < w ? 2 * i : w - 1, 2 * i + 1 < w ? 2 * i + 1 : w - 1};
        int ys[2] = {2 * j < h ? 2 * j : h - 1, 2 * j + 1 < h ? 2 * j + 1 : h - 1};
        for (int k = 0; k < 4; k++) src[k] = work + ((size_t)ys[k / 2] * w + xs[k % 2]) * 4;
        unsigned a = src[0][3] + src[1][3] + src[2][3] + src[3][3];
        uint8_t out[4];
        for (int c = 0; c < 3; c++) {
          // Colours are weighted by alpha, so clear texels do not darken edges. One opaque texel
          // with red 255 among three clear black ones gives red 255 with alpha 64, where a plain
          // average would give red 64. With no alpha at all, the plain average avoids a division
          // by zero.
          if (a == 0) {
            out[c] = (uint8_t)((src[0][c] + src[1][c] + src[2][c] + src[3][c] + 2) / 4);
          } else {
            unsigned s = 0;
            for (int k = 0; k < 4; k++) s += (unsigned)src[k][c] * src[k][3];
            out[c] = (uint8_t)((s + a / 2) / a);
          }
        }
        out[3] = (uint8_t)((a + 2) / 4);
        memcpy(work + ((size_t)j * nw + i) * 4, out, 4);
      }
    level++;
    glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, nw, nh, 0, GL_RGBA, GL_UNSIGNED_BYTE, work);
    // From sides of 3 or less the level just made is 1x1, the end of the chain.
    int last = w <= 3 && h <= 3;
    w = nw;
    h = nh;
    if (last) break;
  }
  free(work);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
}

void render_apply_anisotropy() {
  int level = render_texture_level();
  if (level < 2) return;
  int most = gl_max_anisotropy();
  if (most < 2) return;
  // The lower of setting and card limit is used: level 16 on a card that allows 8 sets 8.
  glTexParameterf(GL_TEXTURE_2D, TEXTURE_MAX_ANISOTROPY, (float)(level < most ? level : most));
}

void render_sphere_texgen(int on) {
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  if (on) {
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    // GL applies the last call first: the coordinates are centred on 0, scaled with t flipped, and
    // moved back. So s = 1 becomes about 0.98 and t = 1 about 0.02.
    glTranslatef(0.5f, 0.5f, 0.0f);
    glScalef(0.95996815f, -0.95996815f, 1.0f);
    glTranslatef(-0.5f, -0.5f, 0.0f);
  } else {
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
  }
  glMatrixMode(GL_MODELVIEW);
}

void render_bind_clamped(uint32_t texture) {
  if (!texture) {
    glDisable(GL_TEXTURE_2D);
    return;
  }
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  // Wrap modes belong to the texture object, so the clamping stays with this texture after another
  // is bound.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// The texture-quality setting: anisotropy level, mipmaps, and a generation that every change
// advances so that the renderer drops the textures made with the old setting.
static int g_tex_level = 1;
static int g_tex_mipmaps = 0;
static int g_tex_generation = 0;

int render_set_texture_quality(unsigned level, int mipmaps) {
  int l = level < 2 ? 1 : (int)level;
  int m = mipmaps ? 1 : 0;
  // Compared before the new values are stored, so setting the same quality again does not cause a
  // drop.
  if (l != g_tex_level || m != g_tex_mipmaps) g_tex_generation++;
  g_tex_level = l;
  g_tex_mipmaps = m;
  return l;
}

int render_texture_level() { return g_tex_level; }
int render_texture_mipmaps() { return g_tex_mipmaps; }
int render_texture_generation() { return g_tex_generation; }
