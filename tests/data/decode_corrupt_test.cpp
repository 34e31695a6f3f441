// Truncated and corrupted texture, shape and material items must decode to a failure or to
// sane output, never read outside the item (the sanitizers watch every read).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "data/bundle.h"
#include "data/material.h"
#include "data/shape.h"
#include "data/texture.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_material.h"
#include "tests/forge/forge_shape.h"
#include "tests/forge/forge_texture.h"

namespace {

enum Decoder { DECODE_TEXTURE, DECODE_SHAPE, DECODE_MATERIAL };

// One well-formed bundle and the way to damage it. Target and subject are usually the same item;
// they differ where a texture is decoded while the palette it refers to is damaged.
struct Fixture {
  const char* what;
  Decoder decoder;
  const char* target;   // the item that is cut or corrupted
  const char* subject;  // the item handed to the decoder (or asked about)
  // Receives an uninitialised bundle; the add_ helpers below call forge_bundle_init themselves,
  // with the byte order they need.
  std::function<void(ForgeBundle*)> build;
};

// Reproducible filler. As 37 is odd, any 256 consecutive bytes hold each value once: 11, 48, 85
// and so on, wrapping at 256.
ForgeBytes gradient(size_t n) {
  ForgeBytes b(n);
  for (size_t i = 0; i < n; i++) b[i] = (uint8_t)(i * 37 + 11);
  return b;
}

void add_texture_ps2(ForgeBundle* fb, uint8_t mode, uint8_t flags, int w, int h, size_t bpp) {
  forge_bundle_init(fb, 0);
  // The header refers to the palette by its name's string number, so the string has to be
  // registered before the header is built.
  uint32_t pal = forge_bundle_string(fb, "Pal");
  forge_bundle_add(fb, "Pal", 13, ForgeBytes(16, 0), forge_ps2_palette(gradient(1024)));
  forge_bundle_add(fb, "Tex", 9, forge_texture_ps2_header(mode, flags, (uint16_t)w, (uint16_t)h, pal),
                   gradient((size_t)w * h * bpp));
}

void add_texture_wii(ForgeBundle* fb, uint32_t format, int w, int h) {
  forge_bundle_init(fb, 1);
  std::vector<uint32_t> values((size_t)w * h);
  // The large odd multiplier spreads small indexes over all 32 bits, so neighbouring pixels differ
  // in every channel.
  for (size_t i = 0; i < values.size(); i++) values[i] = (uint32_t)(i * 2654435761u);
  ForgeBytes bulk;
  if (format == 14) {
    // One entry per 4 x 4 pixel block, rounded up: 12 x 9 pixels give 3 * 3 = 9 entries.
    std::vector<ForgeCmprBlock> blocks((size_t)((w + 3) / 4) * ((h + 3) / 4));
    // Entry 0 gets two equal colours and the later ones a larger first colour (977 and 131 for
    // entry 1). CMPR picks its mode by comparing the two, so both modes occur.
    for (size_t i = 0; i < blocks.size(); i++) blocks[i] = {(uint16_t)(i * 977), (uint16_t)(i * 131), {0x1B, 0xE4, 0x33, 0xCC}};
    bulk = forge_wii_cmpr(w, h, blocks);
  } else {
    // I4 holds four bits per pixel, so the values are limited to 0 to 15.
    if (format == 0) for (uint32_t& v : values) v &= 15;
    bulk = forge_wii_pixels(format, w, h, values);
  }
  forge_bundle_add(fb, "Tex", 9, forge_texture_wii_header(format, (uint16_t)w, (uint16_t)h, 1), bulk);
}

// Returns three submeshes with 7, 8 and 9 vertices and differing streams: normals alone, then
// normals with colours and texture coordinates, and last either bare positions (static) or the
// full set again (skinned).
std::vector<ForgePs2Submesh> ps2_submeshes(int skinned) {
  std::vector<ForgePs2Submesh> out;
  for (int k = 0; k < 3; k++) {
    ForgePs2Submesh s{};
    s.material = (uint16_t)k;
    s.stream_flags = FORGE_PS2_NORMALS | (k ? FORGE_PS2_COLORS | FORGE_PS2_TEXCOORDS : 0);
    if (k == 2 && !skinned) s.stream_flags = 0;  // positions only
    for (int i = 0; i < 7 + k; i++) {
      ForgePs2Vertex v{};
      v.pos[0] = (float)i;
      // Alternates between 0 and 1, as the normal's last component does, so both values occur in
      // every submesh.
      v.fourth = i & 1 ? 1.0f : 0.0f;
      v.weight = (uint16_t)(i * 600);
      v.bone_bytes[0] = (uint8_t)(i * 4);
      v.normal[3] = (int8_t)(i & 1);
      s.vertices.push_back(v);
    }
    out.push_back(s);
  }
  return out;
}

// Varies one submesh at a time: the first has four bones and normals, the second 8-bit indices,
// the third the other layout. They use 1, 2 and 3 indices per vertex, so the display-list stride
// changes too.
std::vector<ForgeWiiSubmesh> wii_submeshes() {
  std::vector<ForgeWiiSubmesh> out;
  for (int k = 0; k < 3; k++) {
    ForgeWiiSubmesh s{};
    s.material = (uint16_t)k;
    s.attributes = (uint8_t)(k == 0 ? FORGE_WII_FOUR_BONES | FORGE_WII_NORMAL : FORGE_WII_COLOR);
    s.texture = (uint8_t)k;
    s.layout = k == 2;
    s.index8 = k == 1;
    s.indices_per_vertex = (uint32_t)(1 + k);
    for (int i = 0; i < 6; i++) {
      ForgeWiiVertex v{};
      v.pos[1] = (float)i;
      v.weights[0] = 0.5f;
      v.bones[1] = (uint16_t)i;
      s.vertices.push_back(v);
    }
    // Both commands must use the submesh's own index width and count, or the decoder would lose
    // its place in the list. The strip gives 6 - 2 = 4 triangles and the quad two more.
    forge_gx_command(&s.display_list, FORGE_GX_STRIP, {0, 1, 2, 3, 4, 5}, s.index8, s.indices_per_vertex);
    forge_gx_command(&s.display_list, FORGE_GX_QUADS, {5, 4, 3, 2}, s.index8, s.indices_per_vertex);
    // Zero is the GX no-op, commonly used as padding behind the last command.
    forge_put_u8(&s.display_list, 0);
    out.push_back(s);
  }
  return out;
}

// The byte order also selects the platform's layout: big-endian builds a Wii shape, little-endian
// a PS2 one. Skinned shapes are stored under item type 17, static ones under 0.
void add_shape(ForgeBundle* fb, int big_endian, int skinned) {
  forge_bundle_init(fb, big_endian);
  ForgeBytes h, b;
  if (big_endian) forge_shape_wii(skinned, wii_submeshes(), &h, &b);
  else forge_shape_ps2(skinned, ps2_submeshes(skinned), &h, &b);
  forge_bundle_add(fb, "Shape", skinned ? 17 : 0, h, b);
}

void add_material(ForgeBundle* fb, int big_endian, uint8_t kind) {
  forge_bundle_init(fb, big_endian);
  ForgeMaterial m{};
  m.kind = kind;
  m.flags = 0x100 | (1u << 20);
  m.color[0] = 0.5f;
  m.texture_name = 0;
  for (int i = 0; i < 4; i++) m.uv_transform[i] = (float)i;
  // Goes in ahead of the texture of the same name, because the test below damages the first item
  // that carries the name.
  forge_bundle_add(fb, "Mat", 6, forge_material(m, big_endian));
  forge_bundle_add(fb, "Mat", 9, forge_texture_wii_header(1, 8, 4, big_endian), ForgeBytes(32, 0));
}

// The Wii sizes leave partly filled blocks at the edges, where a decoder can easily overrun. For
// example, 9 x 9 pixels in I4's 8 x 8 blocks need four blocks, three of them partial.
const Fixture FIXTURES[] = {
    {"ps2 mode 0", DECODE_TEXTURE, "Tex", "Tex", [](ForgeBundle* fb) { add_texture_ps2(fb, 0, 0, 5, 3, 4); }},
    {"ps2 mode 2", DECODE_TEXTURE, "Tex", "Tex", [](ForgeBundle* fb) { add_texture_ps2(fb, 2, 0, 5, 3, 2); }},
    {"ps2 mode 19 swizzled", DECODE_TEXTURE, "Tex", "Tex", [](ForgeBundle* fb) { add_texture_ps2(fb, 19, 0x40, 16, 8, 1); }},
    {"ps2 palette", DECODE_TEXTURE, "Pal", "Tex", [](ForgeBundle* fb) { add_texture_ps2(fb, 19, 0, 4, 4, 1); }},
    {"wii I4", DECODE_TEXTURE, "Tex", "Tex", [](ForgeBundle* fb) { add_texture_wii(fb, 0, 9, 9); }},
    {"wii I8", DECODE_TEXTURE, "Tex", "Tex", [](ForgeBundle* fb) { add_texture_wii(fb, 1, 9, 5); }},
    {"wii IA8", DECODE_TEXTURE, "Tex", "Tex", [](ForgeBundle* fb) { add_texture_wii(fb, 3, 5, 5); }},
    {"wii RGB5A3", DECODE_TEXTURE, "Tex", "Tex", [](ForgeBundle* fb) { add_texture_wii(fb, 5, 6, 7); }},
    {"wii RGBA8", DECODE_TEXTURE, "Tex", "Tex", [](ForgeBundle* fb) { add_texture_wii(fb, 6, 5, 4); }},
    {"wii CMPR", DECODE_TEXTURE, "Tex", "Tex", [](ForgeBundle* fb) { add_texture_wii(fb, 14, 12, 9); }},
    {"ps2 static shape", DECODE_SHAPE, "Shape", "Shape", [](ForgeBundle* fb) { add_shape(fb, 0, 0); }},
    {"ps2 skinned shape", DECODE_SHAPE, "Shape", "Shape", [](ForgeBundle* fb) { add_shape(fb, 0, 1); }},
    {"wii static shape", DECODE_SHAPE, "Shape", "Shape", [](ForgeBundle* fb) { add_shape(fb, 1, 0); }},
    {"wii skinned shape", DECODE_SHAPE, "Shape", "Shape", [](ForgeBundle* fb) { add_shape(fb, 1, 1); }},
    {"material kind 6", DECODE_MATERIAL, "Mat", "Mat", [](ForgeBundle* fb) { add_material(fb, 0, 6); }},
    {"big-endian material kind 8", DECODE_MATERIAL, "Mat", "Mat", [](ForgeBundle* fb) { add_material(fb, 1, 8); }},
};

// Runs the fixture's decoder on `b` and checks what it produced.
void run_decoder(const Fixture& f, const Bundle* b, const BundleItem* subject) {
  // Damaged input may fail or succeed, so only the output is judged. A failing ASSERT returns from
  // this function alone, and the caller still frees its buffers.
  switch (f.decoder) {
    case DECODE_TEXTURE: {
      uint8_t* px = nullptr;
      int w = 0, h = 0;
      if (texture_decode_rgba(b, subject, &px, &w, &h) == 0) {
        ASSERT_NE(px, nullptr);
        ASSERT_GE(w, 0);
        ASSERT_GE(h, 0);
        if (w && h) {
          // Touches the final byte of the RGBA output so that a sanitizer reports a buffer smaller
          // than w * h * 4. The volatile keeps the unused read from being optimised away.
          volatile uint8_t last = px[(size_t)w * h * 4 - 1];
          (void)last;
        }
        std::free(px);
      }
      break;
    }
    case DECODE_SHAPE: {
      ShapeMeshList list{};
      // The status is ignored on purpose: whatever meshes the list holds afterwards, even after a
      // failure, must be consistent and releasable.
      shape_decode(subject, &list);
      for (uint32_t i = 0; i < list.mesh_count; i++) {
        const ShapeMesh& m = list.meshes[i];
        ASSERT_GT(m.vertex_count, 0u);
        ASSERT_NE(m.positions, nullptr);
        // Multiplied in 64 bits, because a damaged count could wrap in 32: 0x55555556 * 3 would
        // become 2 and hide nearly all the indexes.
        for (uint64_t t = 0; t < (uint64_t)m.triangle_count * 3; t++) ASSERT_LT(m.triangles[t], m.vertex_count);
      }
      mesh_list_free(&list);
      break;
    }
    case DECODE_MATERIAL: {
      float c[4], uv[4];
      mat_color(b, subject->name, c);
      // Written as two comparisons joined by "and" so that a NaN, which fails both, is caught as
      // well.
      for (float v : c) ASSERT_TRUE(v >= 0.0f && v <= 1.0f);
      mat_uv_transform(b, subject->name, uv);
      (void)mat_texture_name(b, subject->name);
      (void)mat_kind5_value(b, subject->name);
      (void)mat_kind8_value(b, subject->name);
      (void)mat_flags(b, subject->name);
      (void)mat_is_alpha_tested(b, subject->name);
      (void)mat_flag10_clear(b, subject->name);
      (void)mat_texture_clamps(b, subject->name);
      break;
    }
  }
}

// Lengths to cut a part to: every length up to 128, then a spread up to the full length.
std::vector<uint32_t> cut_lengths(uint32_t full) {
  std::vector<uint32_t> out;
  // With a full length of 1000 the step after 128 is 1 + 1000 / 64 = 16, giving 128, 144 and so on
  // up to 992. The line below then adds 1000, so the uncut length is always included.
  for (uint32_t n = 0; n <= full; n += n < 128 ? 1 : 1 + full / 64) out.push_back(n);
  if (out.back() != full) out.push_back(full);
  return out;
}

// Exact-size heap copies so that any read past a part's end is caught.
uint8_t* exact_copy(const uint8_t* data, uint32_t len) {
  // An empty part becomes a null pointer with length 0, which the decoders must accept; freeing it
  // later is harmless.
  if (!len) return nullptr;
  uint8_t* p = (uint8_t*)std::malloc(len);
  std::memcpy(p, data, len);
  return p;
}

}  // namespace

// For each fixture, finds the target and subject items, confirms that the intact data decodes,
// then tries every chosen cut of the header, every chosen cut of the bulk data, and 400 rounds of
// random byte damage.
TEST(DecodeCorrupt, TruncatedAndCorruptedItemsAreHandledSafely) {
  for (const Fixture& f : FIXTURES) {
    SCOPED_TRACE(f.what);
    ForgeBundle fb;
    f.build(&fb);
    ForgeBytes file = forge_bundle_build(&fb);
    uint8_t* buf = forge_bundle_malloc(file);
    Bundle bundle{};
    ASSERT_EQ(bundle_open(&bundle, buf, (uint32_t)file.size()), 0);
    int32_t target_name = bundle_find_name(&bundle, f.target);
    int32_t subject_name = bundle_find_name(&bundle, f.subject);
    ASSERT_GE(target_name, 0);
    int32_t target = -1, subject = -1;
    // Item names are string numbers, so they compare as integers. The first item of each name
    // wins.
    for (uint32_t i = 0; i < bundle.item_count; i++) {
      if (target < 0 && bundle.items[i].name == (uint32_t)target_name) target = (int32_t)i;
      if (subject < 0 && bundle.items[i].name == (uint32_t)subject_name) subject = (int32_t)i;
    }
    ASSERT_GE(target, 0);
    ASSERT_GE(subject, 0);

    // The bundle record seen by the decoder: a copy whose items array can be re-pointed.
    std::vector<BundleItem> items(bundle.items, bundle.items + bundle.item_count);
    // A shallow copy: only its items array is replaced. The opened bundle keeps its own rows and
    // pointers, so closing it at the end is unaffected by the damage.
    Bundle view = bundle;
    view.items = items.data();
    const BundleItem original = bundle.items[target];
    // Takes ownership of both buffers and frees them after decoding. The target row is left
    // pointing at freed memory until the next call replaces it, so nothing may decode through the
    // view in between; the check of the intact item has to come first.
    auto run_with = [&](uint8_t* hdr, uint32_t hlen, uint8_t* bulk, uint32_t blen) {
      items[target].header_data = hdr;
      items[target].header_length = hlen;
      items[target].bulk_data = bulk;
      items[target].bulk_length = blen;
      run_decoder(f, &view, &items[subject]);
      std::free(hdr);
      std::free(bulk);
    };

    // The intact item decodes (a sanity check that the fixture is meaningful).
    if (f.decoder == DECODE_TEXTURE) {
      uint8_t* px = nullptr;
      int w, h;
      EXPECT_EQ(texture_decode_rgba(&view, &items[subject], &px, &w, &h), 0);
      std::free(px);
    } else if (f.decoder == DECODE_SHAPE) {
      ShapeMeshList list{};
      EXPECT_EQ(shape_decode(&items[subject], &list), 0);
      EXPECT_EQ(list.mesh_count, 3u);
      mesh_list_free(&list);
    }

    for (uint32_t hl : cut_lengths(original.header_length))
      run_with(exact_copy(original.header_data, hl), hl, exact_copy(original.bulk_data, original.bulk_length),
               original.bulk_length);
    for (uint32_t bl : cut_lengths(original.bulk_length))
      run_with(exact_copy(original.header_data, original.header_length), original.header_length,
               exact_copy(original.bulk_data, bl), bl);

    uint32_t seed = 12345;
    // The fixed seed makes any failure repeatable, and the unsigned arithmetic wraps by
    // definition. The lowest bits of such a generator repeat quickly, so the low 8 are dropped.
    auto next = [&seed]() { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (int round = 0; round < 400; round++) {
      uint8_t* hdr = exact_copy(original.header_data, original.header_length);
      uint8_t* bulk = exact_copy(original.bulk_data, original.bulk_length);
      int flips = 1 + (int)(next() % 4);
      for (int k = 0; k < flips; k++) {
        // Without bulk data the header is always chosen; otherwise a random bit decides.
        bool in_header = original.bulk_length == 0 || (next() & 1);
        uint32_t len = in_header ? original.header_length : original.bulk_length;
        uint8_t* part = in_header ? hdr : bulk;
        if (!len) continue;
        uint32_t at = next() % len;
        uint32_t r = next();
        // A quarter of the changes write 0xFF and a quarter 0, extremes that tend to break counts
        // and offsets; the rest write a random byte.
        part[at] = (r & 3) == 0 ? 0xFF : (r & 3) == 1 ? 0 : (uint8_t)(r >> 8);
      }
      run_with(hdr, original.header_length, bulk, original.bulk_length);
    }
    bundle_close(&bundle);
  }
}
