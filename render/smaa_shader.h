// GLSL 1.30 text of the edge smoothing: the SMAA reference shader (its GLSL path, with the
// LOW, MEDIUM, HIGH and ULTRA presets) and the short main text of each of its three passes
// (edge detection, blending weights, neighbourhood blending). A stage is compiled from a
// header (version, preset, metrics and stage switches; see postfx_build_smaa_program), the
// reference text and the pass's main text.
//
// The reference text reads: SMAA_GLSL_3; SMAA_PRESET_LOW, _MEDIUM, _HIGH or _ULTRA;
// SMAA_RT_METRICS (1 / width, 1 / height, width, height); SMAA_INCLUDE_VS and SMAA_INCLUDE_PS,
// which select the stage. The pass texts read POS (the vertex position) and FRAG (the fragment
// output). The weights pass samples the area and search pictures of smaa_lookup.h.
#pragma once

extern const char SMAA_FUNCTIONS_TEXT[];

extern const char SMAA_EDGE_VERTEX_TEXT[];
extern const char SMAA_EDGE_FRAGMENT_TEXT[];
extern const char SMAA_WEIGHTS_VERTEX_TEXT[];
extern const char SMAA_WEIGHTS_FRAGMENT_TEXT[];
extern const char SMAA_BLEND_VERTEX_TEXT[];
extern const char SMAA_BLEND_FRAGMENT_TEXT[];
