// Model items of a bundle: skeletons with their bind clips, animation clips sampled for every
// bone, skin data, cloth items bound to the static shapes of the same bundle, and the model-name
// index.
#include "data/bundle.h"
#include "fuzz/fuzz_bundle.h"
#include "model/anim_clip.h"
#include "model/cloth.h"
#include "model/cloth_mesh.h"
#include "model/instance.h"
#include "model/skeleton.h"
#include "model/skin.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

// Opens the input as a bundle and stops at once if that fails. A first pass over the items finds
// the first clip and the first static shape; a second hands each item to the code for its type,
// with those two finds shared by the skeletons and the cloth. The name index is built last, while
// the bundle is still open.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bundle b;
  if (!fuzz_open_bundle(&b, data, size)) return 0;
  const BundleItem* first_clip = nullptr;
  const BundleItem* first_shape = nullptr;
  for (uint32_t i = 0; i < b.item_count; i++) {
    if (!first_clip && b.items[i].type == BUNDLE_CLIP) first_clip = &b.items[i];
    if (!first_shape && b.items[i].type == BUNDLE_STATIC_SHAPE) first_shape = &b.items[i];
  }
  // Zeroed because the open's result is ignored: bind is still read by the skeletons and closed at
  // the end, even when no clip was found and first_clip is null.
  AnimClip bind = {};
  anim_clip_open(first_clip, &bind);

  for (uint32_t i = 0; i < b.item_count; i++) {
    const BundleItem* item = &b.items[i];
    if (item->type == BUNDLE_SKELETON) {
      Skeleton skel = {};
      if (skel_build(&b, item, first_clip, &skel) == 0) {
        float at[3];
        skel_bone_position(&skel, &bind, 0, 0.25, "Root", at);
        skel_bone_position(&skel, &bind, 1, 1.5, "", at);
      }
      // Runs after a failed build too, which is why skel starts zeroed.
      skel_free(&skel);
    } else if (item->type == BUNDLE_CLIP) {
      AnimClip clip;
      if (anim_clip_open(item, &clip) == 0) {
        anim_clip_is_animated(&clip);
        // The cap bounds the work per clip: at most 64 bones at 5 times each, 320 samples.
        for (uint32_t bone = 0; bone < clip.track_count && bone < 64; bone++) {
          for (double t : {-1.0, 0.0, 0.37, (double)clip.duration, 1e9}) {
            float position[3];
            Quat rotation;
            anim_clip_sample(&clip, t, bone, position, &rotation);
          }
        }
        anim_clip_close(&clip);
      }
    } else if (item->type == BUNDLE_SKIN_DATA) {
      SkinVertex* vertices = nullptr;
      skin_read(item, &vertices);
      free(vertices);
      if (ClothObject* cloth = cloth_build(item->header_data, item->header_length)) {
        // Only the first shape counts: if it is big-endian, no cloth is bound, even when a later
        // shape is not.
        if (first_shape && !first_shape->big_endian) {
          int pieces = shape_piece_count(first_shape->header_data, first_shape->header_length);
          for (int k = 0; k < pieces && k < 16; k++) {
            ClothMesh mesh;
            if (cloth_mesh_bind(cloth, k, first_shape->header_data, first_shape->header_length,
                                first_shape->bulk_data, first_shape->bulk_length, &mesh) == 0)
              cloth_mesh_free(&mesh);
          }
        }
        cloth_free(cloth);
      }
    }
  }
  anim_clip_close(&bind);
  ModelNameIndex index;
  if (model_name_index_build(&index, &b) == 0) model_name_index_free(&index);
  bundle_close(&b);
  return 0;
}
