/*
 * Writes property sets into a bundle held in memory and reads them back through the real bundle
 * and property readers.
 */
#include "tests/forge/forge_props_file.h"

#include <cstdlib>

std::unique_ptr<ForgePropsFile> forge_props_open(const ForgeProps& fp, int big_endian) {
  ForgeBundle fb;
  forge_bundle_init(&fb, big_endian);
  forge_props_add_to_bundle(&fb, &fp, "props");
  ForgeBytes file = forge_bundle_build(&fb);
  std::unique_ptr<ForgePropsFile> o(new ForgePropsFile());
  uint8_t* buf = forge_bundle_malloc(file);
  if (bundle_open(&o->b, buf, (uint32_t)file.size()) != 0) {
    std::free(buf);
    return nullptr;
  }
  // On failure o's destructor closes the bundle.
  if (props_bind(&o->pd, &o->b) != 0) return nullptr;
  return o;
}
