// GLSL 1.30 text of the edge smoothing: the functions of its three passes (edge detection,
// blending weights, neighbourhood blending) for both stages, and the short main text of each
// pass. A stage is compiled from a header (version, preset, metrics and stage switches; see
// postfx_build_smaa_program), the function text and the pass's main text.
//
// The function text reads: SMAA_PRESET_LOW, _MEDIUM, _HIGH or _ULTRA; SMAA_RT_METRICS
// (1 / width, 1 / height, width, height); SMAA_INCLUDE_VS and SMAA_INCLUDE_PS, which select
// the stage. The pass texts read POS (the vertex position) and FRAG (the fragment output).
//
// Edges picture: red 1 where a pixel differs from its neighbour at x - 1, green where it
// differs from its neighbour at y - 1. Weights picture, per pixel: red the share it takes
// from the neighbour at y - 1, green the share that neighbour takes from it, blue and alpha
// the same towards x - 1. Area and search pictures: smaa_lookup.h.
#pragma once

extern const char SMAA_FUNCTIONS_TEXT[];

extern const char SMAA_EDGE_VERTEX_TEXT[];
extern const char SMAA_EDGE_FRAGMENT_TEXT[];
extern const char SMAA_WEIGHTS_VERTEX_TEXT[];
extern const char SMAA_WEIGHTS_FRAGMENT_TEXT[];
extern const char SMAA_BLEND_VERTEX_TEXT[];
extern const char SMAA_BLEND_FRAGMENT_TEXT[];
