// The variable-length code tables of MPEG-2 video as direct lookup tables built once for the
// program, the coefficient scans, the default quantiser matrix and the non-linear quantiser
// scale.
#pragma once
#include <cstdint>

// Lookup entries of the small tables: code length in bits 11..15, value in bits 0..10; 0 is an
// invalid code.
#define MOVIE_VLC_LENGTH(e) ((int)((e) >> 11))
#define MOVIE_VLC_VALUE(e) ((int)((e) & 0x7FF))

// macroblock_address_increment values beyond 1..33.
#define MOVIE_MBA_STUFFING 34
#define MOVIE_MBA_ESCAPE 35

// macroblock_type flags.
#define MOVIE_MB_QUANT 1
#define MOVIE_MB_FORWARD 2
#define MOVIE_MB_BACKWARD 4
#define MOVIE_MB_PATTERN 8
#define MOVIE_MB_INTRA 16

#define MOVIE_MBA_BITS 11
#define MOVIE_MB_TYPE_BITS 6
#define MOVIE_CBP_BITS 9
#define MOVIE_MOTION_BITS 10
#define MOVIE_DC_LUMA_BITS 9
#define MOVIE_DC_CHROMA_BITS 10

// Coefficient entries, indexed by the next 16 bits of the stream (the longest code): length in
// bits 11..15, run in bits 6..10, level in bits 0..5; level 0 marks end of block (run 0) and
// escape (run 1). The length of a level's entry includes the sign bit that follows its code.
#define MOVIE_DCT_BITS 16
#define MOVIE_DCT_RUN(e) ((int)(((e) >> 6) & 31))
#define MOVIE_DCT_LEVEL(e) ((int)((e) & 63))

struct MovieTables {
  uint16_t mba[1 << MOVIE_MBA_BITS];
  uint16_t mb_type[4][1 << MOVIE_MB_TYPE_BITS];  // by picture_coding_type (0 unused)
  uint16_t cbp[1 << MOVIE_CBP_BITS];
  uint16_t motion[1 << MOVIE_MOTION_BITS];
  uint16_t dc_luma[1 << MOVIE_DC_LUMA_BITS];
  uint16_t dc_chroma[1 << MOVIE_DC_CHROMA_BITS];
  uint16_t dct[2][1 << MOVIE_DCT_BITS];  // tables zero and one
};

extern MovieTables movie_code_tables;
extern const uint8_t MOVIE_ZIGZAG[64];          // scan position -> raster index
extern const uint8_t MOVIE_ALTERNATE_SCAN[64];
extern const uint8_t MOVIE_DEFAULT_INTRA_MATRIX[64];  // raster order
extern const uint8_t MOVIE_NONLINEAR_QSCALE[32];

// Builds the tables (once; later calls do nothing). 0, or -1 when a code table is malformed.
int movie_tables_build();
