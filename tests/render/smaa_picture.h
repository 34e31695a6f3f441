// A carried edge-smoothing lookup picture, decoded as the post effect decodes it.
#pragma once

#include <vector>

#include "stb_image.h"

struct SmaaPicture {
  int width = 0, height = 0, channels = 0;
  std::vector<unsigned char> pixels;
  SmaaPicture(const unsigned char* png, unsigned size, int components) {
    stbi_uc* p = stbi_load_from_memory(png, (int)size, &width, &height, &channels, components);
    if (p) pixels.assign(p, p + (size_t)width * height * components);
    stbi_image_free(p);
  }
};
