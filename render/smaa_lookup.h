// The two lookup pictures of the edge smoothing, the SMAA reference's own, carried as PNG
// images and decoded with stb_image when the effect is first built (postfx.cpp).
//
// Area picture: 160 x 560, two 8-bit channels, first row first; the PNG is grey with alpha,
// which decode to the picture's red and green when two components are asked for. For a line
// of edges it gives, by the line's end patterns and the square roots of the distances to its
// ends, the share each pixel takes from across the line: orthogonal lines in the left half
// (cells of 16 x 16 texels), diagonal lines in the right half (20 x 20), in seven bands of 80
// rows for the subsample positions of the reference's multisampled modes (this program runs
// the first band only).
//
// Search picture: 64 x 16, one 8-bit channel (a grey PNG), first row first: the length of the
// last step of an orthogonal search, from the bilinear fetch of four edges where it stopped;
// values 0, 127 and 254.
//
// SMAA lookup textures: Copyright (C) 2013 Jorge Jimenez, Jose I. Echevarria, Belen Masia,
// Fernando Navarro, Diego Gutierrez; MIT licence. The pixels are the reference's AreaTex.h and
// SearchTex.h bytes, re-encoded as two- and one-channel PNG images: the area bytes from the copy
// of AreaTex.h in the vkBasalt source, the search bytes from the image in the "postprocessing"
// package (Copyright (c) 2015 Raoul van Rüschen; zlib licence) with its rows turned back to the
// reference's order. The full notices are in SMAA-LICENSE.txt beside this file.
#pragma once

#define SMAA_AREA_WIDTH 160
#define SMAA_AREA_HEIGHT 560
#define SMAA_SEARCH_WIDTH 64
#define SMAA_SEARCH_HEIGHT 16

extern const unsigned char SMAA_AREA_PNG[];
extern const unsigned int SMAA_AREA_PNG_SIZE;
extern const unsigned char SMAA_SEARCH_PNG[];
extern const unsigned int SMAA_SEARCH_PNG_SIZE;
