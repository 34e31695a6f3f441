// MPEG-2 video decoding for the movie player (Main Profile, 4:2:0, frame pictures): sequence
// and picture headers, slices and macroblocks, three picture stores delivered in display
// order, and the conversion of the picture shown into RGBA.
#pragma once
#include <cstdint>

struct MoviePlayer;
struct MovieBits;

#define MOVIE_MAX_WIDTH 1920
#define MOVIE_MAX_HEIGHT 1152
#define MOVIE_STORES 3

enum MoviePictureType { MOVIE_PICTURE_I = 1, MOVIE_PICTURE_P = 2, MOVIE_PICTURE_B = 3 };
enum MoviePictureStructure { MOVIE_STRUCTURE_FRAME = 3 };

// The RGBA image of the picture shown: width x height x 4 bytes, rows top to bottom.
struct MoviePicture {
  int32_t width;
  int32_t height;
  uint8_t* pixels;
};

// One picture store: Y (width x height), Cb and Cr (width / 2 x height / 2), one allocation.
struct MovieStore {
  uint8_t* planes[3];
};

struct MovieVideo {
  // Sequence.
  int32_t width;   // padded to a multiple of 16
  int32_t height;
  int32_t mb_width;
  int32_t mb_height;
  int32_t frame_rate_code;
  int32_t sequence_seen;
  uint8_t intra_matrix[64];  // raster order
  uint8_t non_intra_matrix[64];
  // Picture.
  int32_t pending;
  int32_t picture_state;  // -1 not set up, 0 skipped, 1 decoded
  int32_t picture_coding_type;
  int32_t f_code[2][2];
  int32_t intra_dc_precision;
  int32_t picture_structure;
  int32_t frame_pred_frame_dct;
  int32_t concealment_motion_vectors;
  int32_t q_scale_type;
  int32_t intra_vlc_format;
  int32_t alternate_scan;
  int32_t quantiser_scale;
  // References and stores.
  int32_t older_ref;
  int32_t newer_ref;
  int32_t current;
  MovieStore stores[MOVIE_STORES];
  // Decoder registers.
  int32_t dc_pred[3];
  int32_t pmv[2][2][2];           // [first/second][forward/backward][x/y]
  int32_t prev_directions;        // bit 0 forward, bit 1 backward (for skipped macroblocks)
};

// Applies a sequence header; `bits` stands after 00 00 01 B3.
void movie_parse_sequence_header(MoviePlayer* player, MovieBits* bits);
// Decodes start-code units from the video buffer until a picture was delivered or the stream
// ran out: 1 after a delivered picture or a completed unit, 0 when the stream has ended and
// nothing was left to do (the end handling is then done).
int movie_decode_step(MoviePlayer* player);
// Converts the picture last output into the RGBA picture.
void movie_convert_picture(MoviePlayer* player);
// Frees the picture stores and the RGBA picture.
void movie_free_pictures(MoviePlayer* player);
