// Truncated and corrupted skeleton, skin and clip items, in both byte orders: the readers
// must refuse or read inside the item, never past it (run under the sanitizers).
#include "model/anim_clip.h"
#include "model/skeleton.h"
#include "model/skin.h"
#include "tests/model/model_items.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

enum Kind { SKELETON, BIND_CLIP, SKIN, FLOAT_CLIP, QUANT_CLIP };

struct Fixture {
  const char* name;
  Kind kind;
  size_t item;  // index in hero_bundle
};

const Fixture FIXTURES[] = {
    {"skeleton", SKELETON, 0}, {"bind clip", BIND_CLIP, 1}, {"skin", SKIN, 3},
    {"float clip", FLOAT_CLIP, 1}, {"quantised clip", QUANT_CLIP, 2},
};

// Runs the fixture's reader over `item` (a copy of exactly its own length); returns its result.
int exercise(const Fixture& f, const Bundle* b, const BundleItem* good_skeleton, const BundleItem* item) {
  switch (f.kind) {
    case SKELETON:
    case BIND_CLIP: {
      Skeleton s;
      int r = f.kind == SKELETON ? skel_build(b, item, nullptr, &s) : skel_build(b, good_skeleton, item, &s);
      if (r == 0) {
        float out[3];
        for (const char* suffix : {"Hand", "Bip01", "", "missing"}) {
          skel_bone_position(&s, nullptr, 0, 0.0, suffix, out);
          skel_bone_position(&s, nullptr, 1, 0.0, suffix, out);
        }
      }
      skel_free(&s);
      return r;
    }
    case SKIN: {
      SkinVertex* v = nullptr;
      int n = skin_read(item, &v);
      float sum = 0;
      for (int i = 0; i < n; i++) sum += v[i].position[0] + v[i].weights[3] + (float)v[i].bones[3];
      (void)sum;
      free(v);
      return n < 0 ? -1 : 0;
    }
    case FLOAT_CLIP:
    case QUANT_CLIP: {
      AnimClip c;
      int r = anim_clip_open(item, &c);
      if (r == 0) {
        anim_clip_is_animated(&c);
        uint32_t bones = c.track_count < 300 ? c.track_count + 1 : 300;
        for (double t : {-0.7, 0.0, 0.37, 1.0, 1.9, 1e9}) {
          for (uint32_t bone = 0; bone < bones; bone++) {
            float p[3] = {0, 0, 0};
            Quat q{0, 0, 0, 1};
            anim_clip_sample(&c, t, bone, p, &q);
          }
        }
      }
      anim_clip_close(&c);
      return r;
    }
  }
  return -1;
}

// Rebuilds the hero bundle with item `f.item` replaced by `header`, opens it and runs the
// reader on a heap copy of the (converted) item of exactly its length. Returns the reader's
// result, or 1 when the bundle itself refused the file.
int run_mutated(const Fixture& f, int be, const ForgeBytes& header) {
  ForgeBundle fb = hero_bundle(be);
  fb.items[f.item].header = header;
  OpenBundle ob(fb);
  if (ob.rc != 0) return 1;
  const BundleItem* orig = ob.item(f.item);
  // Its own allocation of exactly the item's length, so an overread is caught.
  uint8_t* heap = orig->header_data ? new uint8_t[orig->header_length] : nullptr;
  if (heap) std::memcpy(heap, orig->header_data, orig->header_length);
  BundleItem item = *orig;
  item.header_data = heap;
  int r = exercise(f, &ob.b, ob.item(0), &item);
  delete[] heap;
  return r;
}

}  // namespace

TEST(ModelItems, TruncatedAndCorruptedItemsAreRefusedOrReadInside) {
  for (const Fixture& f : FIXTURES) {
    for (int be = 0; be < 2; be++) {
      SCOPED_TRACE(std::string(f.name) + (be ? " big-endian" : " little-endian"));
      ForgeBundle fb = hero_bundle(be);
      const ForgeBytes whole = fb.items[f.item].header;
      ASSERT_EQ(run_mutated(f, be, whole), 0);

      // Truncations: clips and skin data end with key or vertex data, so every item shorter
      // than what the reader reads is refused (big-endian skin vertices are 72 bytes as stored
      // and 64 once converted: the last 8 bytes of each are not needed). A skeleton cut inside
      // its pair table still builds without the pairs.
      size_t needed = whole.size() - (f.kind == SKIN && be ? 8 * 3 : 0);
      for (size_t len = 0; len < whole.size(); len++) {
        ForgeBytes cut(whole.begin(), whole.begin() + (long)len);
        int r = run_mutated(f, be, cut);
        if ((f.kind == FLOAT_CLIP || f.kind == QUANT_CLIP || f.kind == SKIN) && len < needed) {
          EXPECT_NE(r, 0) << "length " << len;
        }
      }
      // Corruptions: every byte set to 0xFF, every aligned word set to large and odd values.
      for (size_t at = 0; at < whole.size(); at++) {
        ForgeBytes bad = whole;
        bad[at] = 0xFF;
        run_mutated(f, be, bad);
      }
      for (size_t at = 0; at + 4 <= whole.size(); at += 4) {
        for (uint32_t v : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x10000u, (uint32_t)whole.size() - 2}) {
          ForgeBytes bad = whole;
          forge_set_u32(&bad, at, v, be);
          run_mutated(f, be, bad);
        }
      }
    }
  }
}
