#include "audio/movie/mpeg2_decoder.h"

#include <cstdlib>
#include <cstring>

#include "audio/movie/idct.h"
#include "audio/movie/motion.h"
#include "audio/movie/movie_bits.h"
#include "audio/movie/movie_player.h"
#include "audio/movie/mpeg2_tables.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

enum StartCode {
  CODE_PICTURE = 0x00,
  CODE_SLICE_LAST = 0xAF,
  CODE_EXTENSION = 0xB5,
  CODE_SEQUENCE = 0xB3,
  CODE_SEQUENCE_END = 0xB7,
  CODE_GROUP = 0xB8,
};

enum MotionType { MOTION_FIELD = 1, MOTION_FRAME = 2 };

// What a slice needs, set up once per picture.
struct SliceContext {
  MovieVideo* v;
  uint8_t* cur[3];
  MoviePlaneRef fwd[3];  // forward reference planes (data null: none)
  MoviePlaneRef bwd[3];
  int32_t stride[3];
  uint8_t scan[64];            // scan position -> stored coefficient index
  uint16_t intra_weight[64];   // by scan position
  uint16_t inter_weight[64];
  const uint16_t* intra_table;  // coefficient table of intra blocks
  int32_t picture_type;
  int32_t dc_shift;  // 3 - intra_dc_precision
  int32_t r_size[2][2];
};

// One block's coefficients, zero between blocks.
struct alignas(16) CoefficientBlock {
  int16_t c[64];
};

inline int saturate(int v) { return v < -2048 ? -2048 : v > 2047 ? 2047 : v; }

// ---------------------------------------------------------------------------------------
// Start codes.

// Offset of the next 00 00 01 xx at or after `from` whose code byte xx is in the buffer, or -1.
int64_t find_start_code(const uint8_t* data, uint64_t length, uint64_t from) {
  uint64_t i = from + 2;
  while (i + 1 < length) {
    const void* hit = std::memchr(data + i, 1, (size_t)(length - 1 - i));
    if (!hit) return -1;
    i = (uint64_t)((const uint8_t*)hit - data);
    if (data[i - 1] == 0 && data[i - 2] == 0) return (int64_t)(i - 2);
    i++;
  }
  return -1;
}

// ---------------------------------------------------------------------------------------
// Headers.

void read_matrix(MovieBits* bits, uint8_t* matrix) {
  for (int i = 0; i < 64; i++) matrix[MOVIE_ZIGZAG[i]] = (uint8_t)movie_bits_get(bits, 8);
}

void parse_extension(MovieVideo* v, MovieBits* bits) {
  const int id = (int)movie_bits_get(bits, 4);
  if (id == 8) {
    v->f_code[0][0] = (int32_t)movie_bits_get(bits, 4);
    v->f_code[0][1] = (int32_t)movie_bits_get(bits, 4);
    v->f_code[1][0] = (int32_t)movie_bits_get(bits, 4);
    v->f_code[1][1] = (int32_t)movie_bits_get(bits, 4);
    v->intra_dc_precision = (int32_t)movie_bits_get(bits, 2);
    v->picture_structure = (int32_t)movie_bits_get(bits, 2);
    movie_bits_get1(bits);  // top_field_first
    v->frame_pred_frame_dct = (int32_t)movie_bits_get1(bits);
    v->concealment_motion_vectors = (int32_t)movie_bits_get1(bits);
    v->q_scale_type = (int32_t)movie_bits_get1(bits);
    v->intra_vlc_format = (int32_t)movie_bits_get1(bits);
    v->alternate_scan = (int32_t)movie_bits_get1(bits);
  } else if (id == 3) {
    if (movie_bits_get1(bits)) read_matrix(bits, v->intra_matrix);
    if (movie_bits_get1(bits)) read_matrix(bits, v->non_intra_matrix);
  }
}

void free_stores(MovieVideo* v) {
  for (int i = 0; i < MOVIE_STORES; i++) {
    std::free(v->stores[i].planes[0]);
    v->stores[i].planes[0] = v->stores[i].planes[1] = v->stores[i].planes[2] = nullptr;
  }
}

// ---------------------------------------------------------------------------------------
// Variable-length codes inside a slice. Every reader first makes sure the cache holds its longest
// code.

inline int read_dc_differential(MovieBits* bits, int chroma, int* ok) {
  movie_bits_ensure(bits, MOVIE_DC_CHROMA_BITS);
  uint16_t e = chroma ? movie_code_tables.dc_chroma[movie_bits_peek(bits, MOVIE_DC_CHROMA_BITS)]
                      : movie_code_tables.dc_luma[movie_bits_peek(bits, MOVIE_DC_LUMA_BITS)];
  if (!e) {
    *ok = 0;
    return 0;
  }
  movie_bits_skip(bits, MOVIE_VLC_LENGTH(e));
  const int size = MOVIE_VLC_VALUE(e);
  if (size == 0) return 0;
  const int d = (int)movie_bits_get(bits, size);
  return d < (1 << (size - 1)) ? d - (1 << size) + 1 : d;
}

}  // namespace

// A motion_code: -16..16, or 100 for an invalid code.
int movie_decode_motion_code(MovieBits* bits) {
  movie_bits_ensure(bits, MOVIE_MOTION_BITS + 1);  // the code and its sign
  const uint16_t e = movie_code_tables.motion[movie_bits_peek(bits, MOVIE_MOTION_BITS)];
  if (!e) return 100;
  movie_bits_skip(bits, MOVIE_VLC_LENGTH(e));
  const int magnitude = MOVIE_VLC_VALUE(e);
  if (magnitude == 0) return 0;
  return movie_bits_get1(bits) ? -magnitude : magnitude;
}

namespace {

// One motion vector component from its prediction; 0, or -1 on an invalid code.
inline int motion_component(MovieBits* bits, int r_size, int prediction, int* out) {
  const int code = movie_decode_motion_code(bits);
  if (code == 100 || r_size < 0) return -1;  // f_code 0 is forbidden
  const int f = 1 << r_size;
  int delta = code;
  if (f != 1 && code != 0) {
    const int residual = (int)movie_bits_get(bits, r_size);
    delta = ((std::abs(code) - 1) * f) + residual + 1;
    if (code < 0) delta = -delta;
  }
  int vector = prediction + delta;
  if (vector < -16 * f) vector += 32 * f;
  if (vector > 16 * f - 1) vector -= 32 * f;
  *out = vector;
  return 0;
}

// Where a macroblock's prediction comes from.
struct MacroblockMotion {
  int32_t directions;        // bit 0 forward, bit 1 backward
  int32_t motion_type;       // MOTION_FIELD or MOTION_FRAME
  int32_t vectors[2][2][2];  // [first/second][direction][x/y]: frame uses [0]
  int32_t field_select[2][2];
};

}  // namespace

// Reads the vectors of one direction s into the motion record and the predictors; 0 or -1.
int movie_decode_motion_vectors(MovieVideo* v, MovieBits* bits, const int32_t r_size[2], int s,
                                MacroblockMotion* m) {
  if (m->motion_type == MOTION_FRAME) {
    for (int t = 0; t < 2; t++)
      if (motion_component(bits, r_size[t], v->pmv[0][s][t], &v->pmv[0][s][t]) != 0) return -1;
    v->pmv[1][s][0] = v->pmv[0][s][0];
    v->pmv[1][s][1] = v->pmv[0][s][1];
    m->vectors[0][s][0] = v->pmv[0][s][0];
    m->vectors[0][s][1] = v->pmv[0][s][1];
    return 0;
  }
  for (int r = 0; r < 2; r++) {
    m->field_select[r][s] = (int32_t)movie_bits_get1(bits);
    if (motion_component(bits, r_size[0], v->pmv[r][s][0], &v->pmv[r][s][0]) != 0) return -1;
    // Field vectors in a frame picture: the vertical predictor is kept in frame units.
    int vertical = 0;
    if (motion_component(bits, r_size[1], v->pmv[r][s][1] >> 1, &vertical) != 0) return -1;
    v->pmv[r][s][1] = vertical * 2;
    m->vectors[r][s][0] = v->pmv[r][s][0];
    m->vectors[r][s][1] = vertical;
  }
  return 0;
}

// Forms the prediction of the macroblock at (mb_x, mb_y) in the current store.
void movie_predict_macroblock(const SliceContext* ctx, int mb_x, int mb_y, const MacroblockMotion* m) {
  int average = 0;
  for (int s = 0; s < 2; s++) {
    if (!(m->directions & (1 << s))) continue;
    const MoviePlaneRef* ref = s == 0 ? ctx->fwd : ctx->bwd;
    if (!ref[0].data) continue;
    for (int c = 0; c < 3; c++) {
      const int chroma = c > 0;
      const int size = chroma ? 8 : 16;
      const int stride = ctx->stride[c];
      if (m->motion_type == MOTION_FRAME) {
        int vx = m->vectors[0][s][0], vy = m->vectors[0][s][1];
        if (chroma) {
          vx /= 2;
          vy /= 2;
        }
        uint8_t* dst = ctx->cur[c] + (intptr_t)mb_y * size * stride + mb_x * size;
        movie_predict_block(dst, stride, &ref[c], mb_x * size, mb_y * size, vx, vy, size, size, average);
      } else {
        for (int r = 0; r < 2; r++) {
          int vx = m->vectors[r][s][0], vy = m->vectors[r][s][1];
          if (chroma) {
            vx /= 2;
            vy /= 2;
          }
          MoviePlaneRef field = ref[c];
          field.data += (intptr_t)m->field_select[r][s] * field.stride;
          field.stride *= 2;
          field.height /= 2;
          uint8_t* dst = ctx->cur[c] + (intptr_t)(mb_y * size + r) * stride + mb_x * size;
          movie_predict_block(dst, stride * 2, &field, mb_x * size, mb_y * size / 2, vx, vy, size, size / 2,
                              average);
        }
      }
    }
    average = 1;
  }
}

namespace {

// Zeroes a block's 64 coefficients (16-byte aligned) with plain stores: a memset of this size
// becomes a string instruction that is slow to start.
inline void clear_block(int16_t* blk) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (int k = 0; k < 8; k++) _mm_store_si128((__m128i*)(blk + 8 * k), zero);
#else
  std::memset(blk, 0, 64 * sizeof(int16_t));
#endif
}

// What a block's coefficients need of the inverse transform.
enum BlockKind { BLOCK_FULL = 0, BLOCK_DC = 1, BLOCK_LOW = 2, BLOCK_LOW_MISMATCH = 3 };

// Decodes the coefficients of one block into blk (dequantised, saturated, mismatch-controlled).
// Returns BLOCK_DC when only the DC coefficient is non-zero, BLOCK_LOW when every non-zero one has
// u < 4 and v < 4, BLOCK_LOW_MISMATCH when besides those only coefficient 63 is (1, from the
// mismatch control), BLOCK_FULL otherwise, -1 on an error.
template <int INTRA>
inline int decode_block(const SliceContext* ctx, MovieBits* bits, int16_t* blk, int component, int quantiser_scale) {
  const uint8_t* scan = ctx->scan;
  int i;
  int parity;
  int spread = 0;  // the stored indices (u * 8 + v) of the coefficients, or-ed: bits 5 and 2 say u or v >= 4
  const uint16_t* table;
  const uint16_t* weight;
  if (INTRA) {
    int ok = 1;
    const int diff = read_dc_differential(bits, component > 0, &ok);
    if (!ok) return -1;
    int32_t* pred = &ctx->v->dc_pred[component];
    *pred += diff;
    const int dc = saturate(*pred * (1 << ctx->dc_shift));
    blk[0] = (int16_t)dc;
    parity = dc;
    i = 0;
    table = ctx->intra_table;
    weight = ctx->intra_weight;
  } else {
    parity = 0;
    i = -1;
    table = movie_code_tables.dct[0];
    weight = ctx->inter_weight;
    // The first coefficient of a non-intra block: "1s" is run 0, level 1.
    movie_bits_ensure(bits, 2);
    if (movie_bits_peek(bits, 1)) {
      const int negative = (int)movie_bits_peek(bits, 2) & 1;
      movie_bits_skip(bits, 2);
      const int level = negative ? -1 : 1;
      int value = ((2 * level + (negative ? -1 : 1)) * quantiser_scale * weight[0]) / 32;
      value = saturate(value);
      blk[scan[0]] = (int16_t)value;
      parity ^= value;
      i = 0;
      spread = scan[0];
    }
  }
  for (;;) {
    // The longest coefficient (an escape) takes 24 bits: the cache is topped up only below that.
    movie_bits_ensure(bits, 24);
    const uint16_t e = table[movie_bits_peek(bits, MOVIE_DCT_BITS)];
    if (!e) return -1;
    int level = MOVIE_DCT_LEVEL(e);
    int run = MOVIE_DCT_RUN(e);
    if (level != 0) {
      // A table code and its sign bit (the entry's length counts both): the magnitude is
      // dequantised (truncation towards zero is the magnitude's floor) and saturated to 2047, or
      // 2048 when negative.
      const int length = MOVIE_VLC_LENGTH(e);
      const int negative = (int)(bits->cache << (length - 1) >> 63);
      movie_bits_skip(bits, length);
      i += run + 1;
      if (i > 63) return -1;
      const uint32_t factor = (uint32_t)quantiser_scale * weight[i];
      const uint32_t magnitude = INTRA ? ((uint32_t)level * factor) >> 4 : ((uint32_t)(2 * level + 1) * factor) >> 5;
      const uint32_t limit = 2047u + (uint32_t)negative;
      const int value = ((int)(magnitude > limit ? limit : magnitude) ^ -negative) + negative;
      spread |= scan[i];
      blk[scan[i]] = (int16_t)value;
      parity ^= value;
      continue;
    }
    if (run == 0) {  // end of block
      movie_bits_skip(bits, MOVIE_VLC_LENGTH(e));
      break;
    }
    // Escape: 6-bit run and 12-bit signed level.
    movie_bits_skip(bits, 6);
    run = (int)movie_bits_peek(bits, 6);
    level = (int)movie_bits_peek(bits, 18) & 0xFFF;
    movie_bits_skip(bits, 18);
    if (level >= 2048) level -= 4096;
    if (level == 0 || level == -2048) return -1;
    i += run + 1;
    if (i > 63) return -1;
    int value;
    if (INTRA)
      value = (level * quantiser_scale * weight[i]) / 16;
    else
      value = ((2 * level + (level < 0 ? -1 : 1)) * quantiser_scale * weight[i]) / 32;
    value = saturate(value);
    spread |= scan[i];
    blk[scan[i]] = (int16_t)value;
    parity ^= value;
  }
  const int low = (spread & 0x24) == 0;
  if ((parity & 1) == 0) {
    blk[63] ^= 1;
    return low ? BLOCK_LOW_MISMATCH : BLOCK_FULL;
  }
  return i <= 0 ? BLOCK_DC : low ? BLOCK_LOW : BLOCK_FULL;
}

// Places the transform of a block into the current store.
inline void place_block(const SliceContext* ctx, int16_t* blk, int kind, int b, int mb_x, int mb_y, int field_dct,
                        int intra) {
  uint8_t* dst;
  int stride;
  if (b < 4) {
    stride = ctx->stride[0];
    if (field_dct) {
      dst = ctx->cur[0] + (intptr_t)(16 * mb_y + (b >> 1)) * stride + 16 * mb_x + 8 * (b & 1);
      stride *= 2;
    } else {
      dst = ctx->cur[0] + (intptr_t)(16 * mb_y + 8 * (b >> 1)) * stride + 16 * mb_x + 8 * (b & 1);
    }
  } else {
    stride = ctx->stride[b - 3];
    dst = ctx->cur[b - 3] + (intptr_t)8 * mb_y * stride + 8 * mb_x;
  }
  if (kind == BLOCK_DC) {
    const int value = movie_idct_dc_value(blk[0]);
    if (intra)
      movie_idct_put_dc(value, dst, stride);
    else
      movie_idct_add_dc(value, dst, stride);
    blk[0] = 0;
    return;
  }
  if (kind == BLOCK_LOW || kind == BLOCK_LOW_MISMATCH) {
    const int mismatch = kind == BLOCK_LOW_MISMATCH;
    if (intra)
      movie_idct_put_low(blk, dst, stride, mismatch);
    else
      movie_idct_add_low(blk, dst, stride, mismatch);
    // Only the first four coefficients of the first four stored rows can be set, and 63.
    for (int u = 0; u < 4; u++) std::memset(blk + 8 * u, 0, 4 * sizeof(int16_t));
    blk[63] = 0;
    return;
  }
  if (intra)
    movie_idct_put(blk, dst, stride);
  else
    movie_idct_add(blk, dst, stride);
  clear_block(blk);
}

void reset_dc(MovieVideo* v) { v->dc_pred[0] = v->dc_pred[1] = v->dc_pred[2] = 128 << v->intra_dc_precision; }

void reset_pmv(MovieVideo* v) { std::memset(v->pmv, 0, sizeof v->pmv); }

int read_quantiser_scale(const MovieVideo* v, MovieBits* bits) {
  const int code = (int)movie_bits_get(bits, 5);
  return v->q_scale_type ? MOVIE_NONLINEAR_QSCALE[code] : 2 * code;
}

// Decodes one slice of macroblock row `row`; returns 0 at its normal end, -1 on an error (the
// rest of the slice is lost).
int decode_slice(SliceContext* ctx, MovieBits* bits, int row) {
  MovieVideo* v = ctx->v;
  int quantiser_scale = read_quantiser_scale(v, bits);
  if (movie_bits_get1(bits)) {
    movie_bits_get(bits, 8);  // intra_slice, reserved bits
    while (movie_bits_get1(bits)) movie_bits_get(bits, 8);
  }
  reset_dc(v);
  reset_pmv(v);
  CoefficientBlock block;
  clear_block(block.c);
  int mb_x = -1;
  int first = 1;
  const int type = ctx->picture_type;
  for (;;) {
    // macroblock_address_increment, with escapes and stuffing.
    int increment = 0;
    for (;;) {
      movie_bits_ensure(bits, MOVIE_MBA_BITS);
      const uint16_t e = movie_code_tables.mba[movie_bits_peek(bits, MOVIE_MBA_BITS)];
      if (!e) return -1;
      movie_bits_skip(bits, MOVIE_VLC_LENGTH(e));
      const int value = MOVIE_VLC_VALUE(e);
      if (value == MOVIE_MBA_ESCAPE) {
        increment += 33;
        if (increment > MOVIE_MAX_WIDTH / 16) return -1;
        continue;
      }
      if (value == MOVIE_MBA_STUFFING) continue;
      increment += value;
      break;
    }
    // The address may not leave the slice's row of the picture.
    if (mb_x + increment >= v->mb_width) return -1;
    if (!first && increment > 1) {
      // Skipped macroblocks.
      reset_dc(v);
      MacroblockMotion m{};
      if (type == MOVIE_PICTURE_P) {
        reset_pmv(v);
        m.directions = 1;
        m.motion_type = MOTION_FRAME;
      } else {
        // B pictures: the previous macroblock's directions with frame prediction from the motion
        // vector predictors (a field macroblock leaves its first vectors there, in frame units), as
        // encoders predict skipped macroblocks; repeating a field prediction would mispredict them.
        m.directions = v->prev_directions;
        m.motion_type = MOTION_FRAME;
        for (int d = 0; d < 2; d++) {
          m.vectors[0][d][0] = v->pmv[0][d][0];
          m.vectors[0][d][1] = v->pmv[0][d][1];
        }
      }
      for (int k = 1; k < increment; k++) movie_predict_macroblock(ctx, mb_x + k, row, &m);
    }
    mb_x += increment;
    first = 0;

    // macroblock_type and modes.
    movie_bits_ensure(bits, MOVIE_MB_TYPE_BITS);
    const uint16_t te = movie_code_tables.mb_type[type][movie_bits_peek(bits, MOVIE_MB_TYPE_BITS)];
    if (!te) return -1;
    movie_bits_skip(bits, MOVIE_VLC_LENGTH(te));
    const int flags = MOVIE_VLC_VALUE(te);
    const int intra = (flags & MOVIE_MB_INTRA) != 0;
    MacroblockMotion m{};
    m.motion_type = MOTION_FRAME;
    if (flags & (MOVIE_MB_FORWARD | MOVIE_MB_BACKWARD)) {
      if (!v->frame_pred_frame_dct) {
        m.motion_type = (int32_t)movie_bits_get(bits, 2);
        if (m.motion_type != MOTION_FIELD && m.motion_type != MOTION_FRAME) return -1;
      }
    }
    int field_dct = 0;
    if (!v->frame_pred_frame_dct && (intra || (flags & MOVIE_MB_PATTERN))) field_dct = (int)movie_bits_get1(bits);
    if (flags & MOVIE_MB_QUANT) quantiser_scale = read_quantiser_scale(v, bits);

    int cbp;
    if (intra) {
      if (v->concealment_motion_vectors) {
        MacroblockMotion concealment{};
        concealment.motion_type = MOTION_FRAME;
        if (movie_decode_motion_vectors(v, bits, ctx->r_size[0], 0, &concealment) != 0) return -1;
        movie_bits_get1(bits);  // marker
      } else {
        reset_pmv(v);
      }
      v->prev_directions = 0;
      cbp = 63;
    } else {
      reset_dc(v);
      if (flags & MOVIE_MB_FORWARD) {
        m.directions |= 1;
        if (movie_decode_motion_vectors(v, bits, ctx->r_size[0], 0, &m) != 0) return -1;
      }
      if (flags & MOVIE_MB_BACKWARD) {
        m.directions |= 2;
        if (movie_decode_motion_vectors(v, bits, ctx->r_size[1], 1, &m) != 0) return -1;
      }
      if (type == MOVIE_PICTURE_P && !(flags & MOVIE_MB_FORWARD)) {
        // No motion in a P picture: a zero frame vector from the reference.
        reset_pmv(v);
        m.directions = 1;
        m.motion_type = MOTION_FRAME;
      }
      movie_predict_macroblock(ctx, mb_x, row, &m);
      v->prev_directions = m.directions;
      cbp = 0;
      if (flags & MOVIE_MB_PATTERN) {
        movie_bits_ensure(bits, MOVIE_CBP_BITS);
        const uint16_t ce = movie_code_tables.cbp[movie_bits_peek(bits, MOVIE_CBP_BITS)];
        if (!ce) return -1;
        movie_bits_skip(bits, MOVIE_VLC_LENGTH(ce));
        cbp = MOVIE_VLC_VALUE(ce);
      }
    }

    for (int b = 0; b < 6; b++) {
      if (!(cbp & (32 >> b))) continue;
      const int component = b < 4 ? 0 : b - 3;
      const int kind = intra ? decode_block<1>(ctx, bits, block.c, component, quantiser_scale)
                             : decode_block<0>(ctx, bits, block.c, component, quantiser_scale);
      if (kind < 0) {
        clear_block(block.c);
        return -1;
      }
      place_block(ctx, block.c, kind, b, mb_x, row, field_dct, intra);
    }

    // The slice ends where 23 zero bits begin (the next start code, or the data's end).
    movie_bits_ensure(bits, 23);
    if (movie_bits_peek(bits, 23) == 0) return 0;
    if (movie_bits_overrun(bits)) return -1;
  }
}

// The store for a new picture: never one of the two references.
int choose_store(const MovieVideo* v) {
  if (v->older_ref == 0) return v->newer_ref == 1 ? 2 : 1;
  if (v->newer_ref == 0) return v->older_ref == 1 ? 2 : 1;
  return 0;
}

void set_up_picture(MovieVideo* v) {
  const int type = v->picture_coding_type;
  if (!v->sequence_seen || v->picture_structure != MOVIE_STRUCTURE_FRAME || type < MOVIE_PICTURE_I ||
      type > MOVIE_PICTURE_B || (type == MOVIE_PICTURE_P && v->newer_ref < 0) ||
      (type == MOVIE_PICTURE_B && (v->older_ref < 0 || v->newer_ref < 0))) {
    v->picture_state = 0;
    return;
  }
  v->picture_state = 1;
  v->current = choose_store(v);
}

void fill_context(MovieVideo* v, SliceContext* ctx) {
  ctx->v = v;
  const int cw = v->width / 2, ch = v->height / 2;
  const int widths[3] = {v->width, cw, cw}, heights[3] = {v->height, ch, ch};
  const int fwd = v->picture_coding_type == MOVIE_PICTURE_B ? v->older_ref
                  : v->picture_coding_type == MOVIE_PICTURE_P ? v->newer_ref
                                                              : -1;
  const int bwd = v->picture_coding_type == MOVIE_PICTURE_B ? v->newer_ref : -1;
  for (int c = 0; c < 3; c++) {
    ctx->cur[c] = v->stores[v->current].planes[c];
    ctx->stride[c] = widths[c];
    ctx->fwd[c] = MoviePlaneRef{fwd >= 0 ? v->stores[fwd].planes[c] : nullptr, widths[c], widths[c], heights[c]};
    ctx->bwd[c] = MoviePlaneRef{bwd >= 0 ? v->stores[bwd].planes[c] : nullptr, widths[c], widths[c], heights[c]};
  }
  const uint8_t* scan = v->alternate_scan ? MOVIE_ALTERNATE_SCAN : MOVIE_ZIGZAG;
  for (int i = 0; i < 64; i++) {
    ctx->scan[i] = (uint8_t)movie_idct_transposed(scan[i]);
    ctx->intra_weight[i] = v->intra_matrix[scan[i]];
    ctx->inter_weight[i] = v->non_intra_matrix[scan[i]];
  }
  ctx->intra_table = movie_code_tables.dct[v->intra_vlc_format ? 1 : 0];
  ctx->picture_type = v->picture_coding_type;
  ctx->dc_shift = 3 - v->intra_dc_precision;
  for (int s = 0; s < 2; s++)
    for (int t = 0; t < 2; t++) ctx->r_size[s][t] = v->f_code[s][t] - 1;
}

// ---------------------------------------------------------------------------------------
// Output order.

void output_store(MoviePlayer* p, int store) {
  p->last_output = store;
  p->pictures_output++;
  p->rgba_current = 0;
}

void complete_picture(MoviePlayer* p) {
  MovieVideo* v = &p->video;
  v->pending = 0;
  if (v->picture_state != 1) return;
  p->pictures_decoded++;
  if (v->picture_coding_type == MOVIE_PICTURE_B) {
    output_store(p, v->current);
    return;
  }
  const int previous = v->newer_ref;
  v->older_ref = previous;
  v->newer_ref = v->current;
  if (previous >= 0) output_store(p, previous);
}

// Acts on the unit whose start code (00 00 01 code) stands before `data`.
void act_on_unit(MoviePlayer* p, int code, const uint8_t* data, uint64_t size) {
  MovieVideo* v = &p->video;
  MovieBits bits;
  movie_bits_init(&bits, data, (size_t)size);
  if (code == CODE_EXTENSION) {
    parse_extension(v, &bits);
  } else if (code == CODE_SEQUENCE) {
    movie_parse_sequence_header(p, &bits);
  } else if (code == CODE_PICTURE) {
    movie_bits_get(&bits, 10);  // temporal_reference
    v->picture_coding_type = (int32_t)movie_bits_get(&bits, 3);
    v->picture_structure = MOVIE_STRUCTURE_FRAME;
    v->frame_pred_frame_dct = 1;
    v->pending = 1;
    v->picture_state = -1;
  } else if (code >= 0x01 && code <= CODE_SLICE_LAST && v->pending) {
    if (v->picture_state == -1) set_up_picture(v);
    if (v->picture_state == 1 && code <= v->mb_height) {
      SliceContext ctx;
      fill_context(v, &ctx);
      decode_slice(&ctx, &bits, code - 1);
    }
  }
}

}  // namespace

// Out of memory for a new size: no sequence, no pictures.
static void drop_sequence(MoviePlayer* p) {
  movie_free_pictures(p);
  MovieVideo* v = &p->video;
  v->width = v->height = v->mb_width = v->mb_height = 0;
  v->sequence_seen = 0;
  v->older_ref = v->newer_ref = -1;
  p->last_output = -1;
}

void movie_parse_sequence_header(MoviePlayer* p, MovieBits* bits) {
  MovieVideo* v = &p->video;
  const int width = (int)movie_bits_get(bits, 12);
  const int height = (int)movie_bits_get(bits, 12);
  movie_bits_get(bits, 4);  // aspect ratio
  const int frame_rate_code = (int)movie_bits_get(bits, 4);
  movie_bits_get(bits, 18);  // bit_rate
  movie_bits_get1(bits);     // marker
  movie_bits_get(bits, 10);  // vbv_buffer_size
  movie_bits_get1(bits);     // constrained_parameters_flag
  uint8_t intra[64], non_intra[64];
  if (movie_bits_get1(bits))
    read_matrix(bits, intra);
  else
    std::memcpy(intra, MOVIE_DEFAULT_INTRA_MATRIX, 64);
  if (movie_bits_get1(bits))
    read_matrix(bits, non_intra);
  else
    std::memset(non_intra, 16, 64);
  v->frame_rate_code = frame_rate_code;
  std::memcpy(v->intra_matrix, intra, 64);
  std::memcpy(v->non_intra_matrix, non_intra, 64);
  // A size of 0 or beyond the largest picture changes nothing more: the stores and references stay.
  const int padded_width = (width + 15) & ~15, padded_height = (height + 15) & ~15;
  if (width == 0 || height == 0 || padded_width > MOVIE_MAX_WIDTH || padded_height > MOVIE_MAX_HEIGHT) return;
  if (!v->sequence_seen || padded_width != v->width || padded_height != v->height) {
    movie_free_pictures(p);
    v->width = padded_width;
    v->height = padded_height;
    v->mb_width = padded_width / 16;
    v->mb_height = padded_height / 16;
    const size_t luma = (size_t)padded_width * padded_height, chroma = luma / 4;
    for (int i = 0; i < MOVIE_STORES; i++) {
      uint8_t* block = (uint8_t*)std::malloc(luma + 2 * chroma);
      if (!block) {
        drop_sequence(p);
        return;
      }
      std::memset(block, 16, luma);
      std::memset(block + luma, 128, 2 * chroma);
      v->stores[i].planes[0] = block;
      v->stores[i].planes[1] = block + luma;
      v->stores[i].planes[2] = block + luma + chroma;
    }
    p->picture.pixels = (uint8_t*)std::calloc(luma, 4);
    if (!p->picture.pixels) {
      drop_sequence(p);
      return;
    }
    p->picture.width = padded_width;
    p->picture.height = padded_height;
    v->older_ref = v->newer_ref = -1;
    p->last_output = -1;
  }
  v->sequence_seen = 1;
}

void movie_free_pictures(MoviePlayer* p) {
  free_stores(&p->video);
  std::free(p->picture.pixels);
  p->picture.pixels = nullptr;
  p->picture.width = p->picture.height = 0;
}

int movie_decode_step(MoviePlayer* p) {
  MovieVideo* v = &p->video;
  uint64_t search_from = p->video_consumed;
  for (;;) {
    const int64_t s = find_start_code(p->video_data, p->video_length, search_from);
    if (s < 0) {
      // Nothing before the last three bytes can begin a start code.
      if (p->video_length >= 3 && p->video_length - 3 > p->video_consumed) p->video_consumed = p->video_length - 3;
      if (movie_demux_step(p)) {
        search_from = p->video_consumed;
        continue;
      }
      if (!p->demux_ended) continue;  // a step that carried no video
      // The end of the stream.
      p->video_consumed = p->video_length;
      if (v->pending) {
        complete_picture(p);
        return 1;
      }
      if (!p->finished) {
        if (v->newer_ref >= 0 && v->newer_ref != p->last_output) output_store(p, v->newer_ref);
        p->finished = 1;
      }
      return 0;
    }
    p->video_consumed = (uint64_t)s;
    const int code = p->video_data[s + 3];
    if (v->pending && (code == CODE_SEQUENCE || code == CODE_SEQUENCE_END || code == CODE_GROUP ||
                       code == CODE_PICTURE)) {
      complete_picture(p);
      return 1;
    }
    // Wait for the whole unit: up to the next start code, the stream's end or the unit cap.
    // The unit starts at the consumed position, which compaction keeps.
    uint64_t end_search = p->video_consumed + 4;
    int64_t e;
    for (;;) {
      e = find_start_code(p->video_data, p->video_length, end_search);
      if (e >= 0 || p->demux_ended || p->video_length - p->video_consumed >= MOVIE_VIDEO_UNIT_CAP) break;
      const uint64_t scanned = p->video_length - p->video_consumed;
      movie_demux_step(p);
      end_search = p->video_consumed + (scanned > 7 ? scanned - 3 : 4);
    }
    const uint64_t unit_end = e >= 0 ? (uint64_t)e : p->video_length;
    const uint64_t start = p->video_consumed + 4;
    act_on_unit(p, code, p->video_data + start, unit_end > start ? unit_end - start : 0);
    p->video_consumed = unit_end > start ? unit_end : start;
    return 1;
  }
}

// BT.601 studio range to full-range RGBA, the nearest chroma sample for each pixel, for the
// pixels [x0, x1) of one row.
static void convert_row_c(const uint8_t* ys, const uint8_t* cbs, const uint8_t* crs, uint8_t* out, int x0, int x1) {
  for (int x = x0; x < x1; x++) {
    const int Y = 298 * ys[x] - 4640;
    const int cb = cbs[x >> 1] - 128, cr = crs[x >> 1] - 128;
    const int r = (Y + 409 * cr) >> 8, g = (Y - 100 * cb - 208 * cr) >> 8, b = (Y + 516 * cb) >> 8;
    out[4 * x + 0] = (uint8_t)(r < 0 ? 0 : r > 255 ? 255 : r);
    out[4 * x + 1] = (uint8_t)(g < 0 ? 0 : g > 255 ? 255 : g);
    out[4 * x + 2] = (uint8_t)(b < 0 ? 0 : b > 255 ? 255 : b);
    out[4 * x + 3] = 255;
  }
}

#if defined(__SSE2__)
// The same formula in 16-bit lanes. With C the chroma part of a channel less 4640, (298 Y + C) >> 8
// is Y + (C >> 8) + ((42 Y + (C & 255)) >> 8), since 298 Y is 256 Y + 42 Y; and C splits into 256
// times a base plus a 16-bit K, so C >> 8 = base + (K >> 8) and C & 255 = K & 255: red base Cr,
// K = 153 Cr - 4640; green base -Cr, K = 48 Cr - 100 Cb - 4640; blue base 2 Cb, K = 4 Cb - 4640
// (Cb and Cr less 128). The chroma terms of 8 samples serve 16 pixels of two rows.
struct ChromaTerms {
  __m128i high[3];  // base + (K >> 8), per red, green, blue
  __m128i low[3];   // K & 255
};

static inline ChromaTerms chroma_terms(const uint8_t* cbs, const uint8_t* crs) {
  const __m128i zero = _mm_setzero_si128(), c128 = _mm_set1_epi16(128), bias = _mm_set1_epi16(4640);
  const __m128i low_byte = _mm_set1_epi16(0xFF);
  const __m128i cb = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)cbs), zero), c128);
  const __m128i cr = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)crs), zero), c128);
  const __m128i k_r = _mm_sub_epi16(_mm_mullo_epi16(cr, _mm_set1_epi16(153)), bias);
  const __m128i k_g = _mm_sub_epi16(
      _mm_sub_epi16(_mm_mullo_epi16(cr, _mm_set1_epi16(48)), _mm_mullo_epi16(cb, _mm_set1_epi16(100))), bias);
  const __m128i k_b = _mm_sub_epi16(_mm_slli_epi16(cb, 2), bias);
  ChromaTerms t;
  t.high[0] = _mm_add_epi16(cr, _mm_srai_epi16(k_r, 8));
  t.high[1] = _mm_sub_epi16(_mm_srai_epi16(k_g, 8), cr);
  t.high[2] = _mm_add_epi16(_mm_add_epi16(cb, cb), _mm_srai_epi16(k_b, 8));
  t.low[0] = _mm_and_si128(k_r, low_byte);
  t.low[1] = _mm_and_si128(k_g, low_byte);
  t.low[2] = _mm_and_si128(k_b, low_byte);
  return t;
}

// 16 pixels of one row from their luma and the chroma terms widened to pixel pairs.
static inline void convert16(const uint8_t* ys, const __m128i high[2][3], const __m128i low[2][3], uint8_t* out) {
  const __m128i zero = _mm_setzero_si128(), k42 = _mm_set1_epi16(42), alpha = _mm_set1_epi8((char)0xFF);
  const __m128i y8 = _mm_loadu_si128((const __m128i*)ys);
  __m128i channel[3][2];
  for (int half = 0; half < 2; half++) {
    const __m128i y = half ? _mm_unpackhi_epi8(y8, zero) : _mm_unpacklo_epi8(y8, zero);
    const __m128i t = _mm_mullo_epi16(y, k42);
    for (int c = 0; c < 3; c++)
      channel[c][half] = _mm_add_epi16(_mm_add_epi16(_mm_srli_epi16(_mm_add_epi16(t, low[half][c]), 8), y), high[half][c]);
  }
  const __m128i r = _mm_packus_epi16(channel[0][0], channel[0][1]), g = _mm_packus_epi16(channel[1][0], channel[1][1]);
  const __m128i b = _mm_packus_epi16(channel[2][0], channel[2][1]);
  const __m128i rg_lo = _mm_unpacklo_epi8(r, g), rg_hi = _mm_unpackhi_epi8(r, g);
  const __m128i ba_lo = _mm_unpacklo_epi8(b, alpha), ba_hi = _mm_unpackhi_epi8(b, alpha);
  __m128i* o = (__m128i*)out;
  _mm_storeu_si128(o, _mm_unpacklo_epi16(rg_lo, ba_lo));
  _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(rg_lo, ba_lo));
  _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(rg_hi, ba_hi));
  _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(rg_hi, ba_hi));
}

// Rows (one or two, sharing their chroma row) 16 pixels at a time; returns the pixels done.
static int convert_rows_sse2(const uint8_t* const ys[2], int rows, const uint8_t* cbs, const uint8_t* crs,
                             uint8_t* const out[2], int width) {
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const ChromaTerms t = chroma_terms(cbs + x / 2, crs + x / 2);
    __m128i high[2][3], low[2][3];
    for (int c = 0; c < 3; c++) {
      high[0][c] = _mm_unpacklo_epi16(t.high[c], t.high[c]);
      high[1][c] = _mm_unpackhi_epi16(t.high[c], t.high[c]);
      low[0][c] = _mm_unpacklo_epi16(t.low[c], t.low[c]);
      low[1][c] = _mm_unpackhi_epi16(t.low[c], t.low[c]);
    }
    for (int r = 0; r < rows; r++) convert16(ys[r] + x, high, low, out[r] + 4 * x);
  }
  return x;
}
#endif

void movie_convert_picture(MoviePlayer* p) {
  MovieVideo* v = &p->video;
  if (p->last_output < 0 || !p->picture.pixels) return;
  const MovieStore* store = &v->stores[p->last_output];
  const int w = v->width, h = v->height, cw = w / 2;
  for (int y = 0; y < h; y += 2) {
    const uint8_t* cbs = store->planes[1] + (size_t)(y / 2) * cw;
    const uint8_t* crs = store->planes[2] + (size_t)(y / 2) * cw;
    const int rows = y + 1 < h ? 2 : 1;
    const uint8_t* ys[2] = {store->planes[0] + (size_t)y * w, store->planes[0] + (size_t)(y + rows - 1) * w};
    uint8_t* out[2] = {p->picture.pixels + (size_t)y * w * 4, p->picture.pixels + (size_t)(y + rows - 1) * w * 4};
    int done = 0;
#if defined(__SSE2__)
    done = convert_rows_sse2(ys, rows, cbs, crs, out, w);
#endif
    for (int r = 0; r < rows; r++) convert_row_c(ys[r], cbs, crs, out[r], done, w);
  }
  p->rgba_current = 1;
}
