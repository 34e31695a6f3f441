// Bundles of either byte order (the big-endian header conversion included) and the decoders of
// their typed items: textures with their palettes, static and skinned shapes, materials.
#include "data/bundle.h"
#include "data/material.h"
#include "data/shape.h"
#include "data/texture.h"
#include "fuzz/fuzz_bundle.h"

#include <cstdlib>
#include <cstring>

// Opens the input as a bundle, then passes each item to the calls for its type and on to the
// lookups by name. Decoded values are discarded, and buffers are released before the next item.
// Input that does not open returns early with nothing to close, since the failed open has already
// freed its copy.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bundle b;
  if (!fuzz_open_bundle(&b, data, size)) return 0;
  for (uint32_t i = 0; i < b.item_count; i++) {
    const BundleItem* item = &b.items[i];
    switch (item->type) {
      case BUNDLE_TEXTURE: {
        uint8_t* pixels = nullptr;
        int w = 0, h = 0;
        // Only a return of 0 hands over a buffer; on -1 the outputs stay untouched.
        if (texture_decode_rgba(&b, item, &pixels, &w, &h) == 0) free(pixels);
        break;
      }
      case BUNDLE_STATIC_SHAPE:
      case BUNDLE_SKINNED_SHAPE: {
        // Starts zeroed because the decode result is ignored and the list is freed either way.
        ShapeMeshList list = {};
        shape_decode(item, &list);
        mesh_list_free(&list);
        break;
      }
      case BUNDLE_MATERIAL: {
        float rgba[4], uv[4];
        mat_texture_name(&b, item->name);
        mat_color(&b, item->name, rgba);
        mat_kind5_value(&b, item->name);
        mat_kind8_value(&b, item->name);
        mat_flags(&b, item->name);
        mat_is_alpha_tested(&b, item->name);
        mat_flag10_clear(&b, item->name);
        mat_texture_clamps(&b, item->name);
        mat_uv_transform(&b, item->name, uv);
        break;
      }
      default:
        break;
    }
    // Runs for every item, including types the switch passes over.
    bundle_find_name(&b, bundle_string(&b, item->name));
    bundle_find_item(&b, item->name, item->type);
    bundle_item_by_name(&b, item->name);
  }
  bundle_close(&b);
  return 0;
}
