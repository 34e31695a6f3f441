/*
 * Builds sound test data in memory. The ADPCM encoders turn PCM into frames, the sample builders
 * wrap those frames with their row settings, and the bank writer lays sounds, programs and samples
 * out as a table file and a data file. The links between them are plain indexes: a sound row names
 * its program from 0, a program names its sample from 1. The stream and container writers take the
 * same kinds of frames, and the file source at the end serves finished files from two maps.
 */
#include "tests/forge/forge_sound.h"

#include "audio/sound_program.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// ---------------------------------------------------------------------------------------
// PS ADPCM. A frame: byte 0 = filter << 4 | shift, byte 1 = flags (bit 0 end, bit 2 loop
// start), 14 bytes of 28 four-bit samples, low nibble first. A sample is the nibble placed
// in the top of a 16-bit word and shifted right by `shift`, plus the filter's prediction
// (h1 c0 + h2 c1 + 32) / 64 rounded down, clamped to 16 bits.

static const int k_ps_coef[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};

static int clamp16(long v) { return v > 32767 ? 32767 : (v < -32768 ? -32768 : (int)v); }

// Plain division rounds toward zero, so negative values are biased by 63 first: -1 gives -1, -64
// gives -1 and -65 gives -2.
static long floor_div64(long v) { return v >= 0 ? v / 64 : -((-v + 63) / 64); }

// Encoder and model both rebuild samples here, so their results agree bit for bit. With filter 1,
// shift 4, nibble 3 and h1 = 1000, the step is 3 * 256 = 768, the prediction is 60032 / 64 = 938
// and the sample is 1706. The filter must be 0 to 4, the rows of the coefficient table.
static int ps_reconstruct(int filter, int shift, int nibble, int h1, int h2) {
  long step = nibble * (4096L >> shift);
  if (shift > 12) step = nibble * 4096L / (1L << shift);
  long pred = floor_div64((long)h1 * k_ps_coef[filter][0] + (long)h2 * k_ps_coef[filter][1] + 32);
  return clamp16(step + pred);
}

// Tries all 65 pairs of filter and shift for each frame and keeps the one with the least squared
// error. The choice is made frame by frame, without looking at how it affects later frames. Empty
// input still gives one silent frame.
ForgeBytes forge_ps_adpcm_encode(const std::vector<int16_t>& pcm, int end_flag, int loop_frame) {
  // Rounds up to whole frames: 29 samples need (29 + 27) / 28 = 2.
  size_t frames = (pcm.size() + 27) / 28;
  if (frames == 0) frames = 1;
  ForgeBytes out;
  int h1 = 0, h2 = 0;
  for (size_t f = 0; f < frames; f++) {
    int x[28];
    for (int i = 0; i < 28; i++) {
      size_t k = f * 28 + i;
      x[i] = k < pcm.size() ? pcm[k] : 0;
    }
    // A negative error means that no pair has been tried yet; a real squared error cannot be below
    // zero.
    double best_err = -1;
    int best_filter = 0, best_shift = 0, best_nib[28] = {0}, best_h1 = 0, best_h2 = 0;
    for (int filter = 0; filter < 5; filter++) {
      for (int shift = 0; shift <= 12; shift++) {
        // Each trial starts from the same history, the last two rebuilt samples of the frame
        // before.
        int a = h1, b = h2, nib[28];
        double err = 0;
        const long step = 4096L >> shift;
        for (int i = 0; i < 28; i++) {
          long pred = floor_div64((long)a * k_ps_coef[filter][0] + (long)b * k_ps_coef[filter][1] + 32);
          // Picks the nearest step, then limits it to a signed nibble. A difference of 700 with
          // step 256 gives floor(2.73 + 0.5) = 3.
          double q = std::floor((double)(x[i] - pred) / step + 0.5);
          int n = q < -8 ? -8 : (q > 7 ? 7 : (int)q);
          // Predicting from the rebuilt sample, not the input, keeps the encoder in step with a
          // decoder, which has only rebuilt samples to work from. Otherwise the rounding errors
          // would pile up.
          int r = ps_reconstruct(filter, shift, n, a, b);
          nib[i] = n;
          err += (double)(r - x[i]) * (r - x[i]);
          b = a;
          a = r;
        }
        // The strict comparison keeps the first of equal pairs, so a silent frame after silence
        // gets filter 0 and shift 0.
        if (best_err < 0 || err < best_err) {
          best_err = err;
          best_filter = filter;
          best_shift = shift;
          std::memcpy(best_nib, nib, sizeof nib);
          best_h1 = a;
          best_h2 = b;
        }
      }
    }
    // The winner's history must be carried over, not that of the last pair tried.
    h1 = best_h1;
    h2 = best_h2;
    uint8_t flags = 0;
    if (end_flag && f + 1 == frames) flags |= 1;
    // A loop_frame of -1 matches no frame.
    if ((int)f == loop_frame) flags |= 4;
    forge_put_u8(&out, (uint8_t)(best_filter << 4 | best_shift));
    forge_put_u8(&out, flags);
    // Masking with 15 keeps the two's complement nibble: 3 followed by -3 is stored as 0xD3.
    for (int i = 0; i < 28; i += 2) forge_put_u8(&out, (uint8_t)((best_nib[i] & 15) | (best_nib[i + 1] & 15) << 4));
  }
  return out;
}

// Decodes every whole 16-byte frame and drops a shorter tail. The flags byte is not looked at, so
// end and loop marks change nothing, and the zeros that pad the last frame come out as samples
// too.
std::vector<int16_t> forge_ps_adpcm_model(const ForgeBytes& frames) {
  std::vector<int16_t> out;
  int h1 = 0, h2 = 0;
  for (size_t at = 0; at + 16 <= frames.size(); at += 16) {
    int header = frames[at];
    // The coefficient table has five rows, so a higher filter number falls back to filter 0 and
    // stays inside it.
    int filter = header >= 0x50 ? 0 : header >> 4;
    int shift = header & 15;
    // Shifts 13 to 15 are decoded as 9; the encoder does not produce them.
    if (shift > 12) shift = 9;
    for (int i = 0; i < 28; i++) {
      int n = (frames[at + 2 + i / 2] >> ((i & 1) * 4)) & 15;
      // Sign-extends the nibble: 13 becomes -3.
      if (n >= 8) n -= 16;
      int r = ps_reconstruct(filter, shift, n, h1, h2);
      out.push_back((int16_t)r);
      h2 = h1;
      h1 = r;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// DSP ADPCM. A frame: header byte = predictor << 4 | scale, then 14 four-bit samples, high
// nibble first. A sample is ((nibble << scale) x 2048 + c1 h1 + c2 h2 + 1024) / 2048 rounded
// down, with the predictor's coefficient pair in 4.11 fixed point.

const int16_t FORGE_DSP_COEFS[16] = {0,    0,     2048, 0,     4096, -2048, 3584, -1536,
                                     1024, 0,     3072, -1024, 3840, -1920, 2560, -512};

static long floor_div2048(long v) { return v >= 0 ? v / 2048 : -((-v + 2047) / 2048); }

// Works as the PS encoder does, but over eight coefficient pairs and 13 scales, with 14 samples to
// a frame. The frames do not record the coefficients, so whoever decodes them needs the same
// table. coefs must hold 16 values.
ForgeBytes forge_dsp_adpcm_encode(const std::vector<int16_t>& pcm, const int16_t* coefs) {
  size_t frames = (pcm.size() + 13) / 14;
  if (frames == 0) frames = 1;
  ForgeBytes out;
  int h1 = 0, h2 = 0;
  for (size_t f = 0; f < frames; f++) {
    int x[14];
    for (int i = 0; i < 14; i++) {
      size_t k = f * 14 + i;
      x[i] = k < pcm.size() ? pcm[k] : 0;
    }
    double best_err = -1;
    int best_p = 0, best_s = 0, best_nib[14] = {0}, best_h1 = 0, best_h2 = 0;
    for (int p = 0; p < 8; p++) {
      for (int sc = 0; sc <= 12; sc++) {
        int a = h1, b = h2, nib[14];
        double err = 0;
        for (int i = 0; i < 14; i++) {
          // Only the history terms need the division, since the nibble's part is a whole multiple
          // of 2048. With the pair 4096, -2048 and a history of 100 and 90, this is 226304 / 2048,
          // rounded down to 110.
          long pred = floor_div2048((long)coefs[2 * p] * a + (long)coefs[2 * p + 1] * b + 1024);
          double q = std::floor((double)(x[i] - pred) / (double)(1L << sc) + 0.5);
          int n = q < -8 ? -8 : (q > 7 ? 7 : (int)q);
          int r = clamp16(((long)n << sc) + pred);
          nib[i] = n;
          err += (double)(r - x[i]) * (r - x[i]);
          b = a;
          a = r;
        }
        if (best_err < 0 || err < best_err) {
          best_err = err;
          best_p = p;
          best_s = sc;
          std::memcpy(best_nib, nib, sizeof nib);
          best_h1 = a;
          best_h2 = b;
        }
      }
    }
    h1 = best_h1;
    h2 = best_h2;
    forge_put_u8(&out, (uint8_t)(best_p << 4 | best_s));
    // The first sample goes in the high nibble, the reverse of PS ADPCM: 3 followed by -3 is
    // stored as 0x3D.
    for (int i = 0; i < 14; i += 2) forge_put_u8(&out, (uint8_t)((best_nib[i] & 15) << 4 | (best_nib[i + 1] & 15)));
  }
  return out;
}

// Seed 0 gives a pure sine. Any other seed adds repeatable noise of up to a quarter of the
// amplitude, so the same arguments give the same noise on each run.
std::vector<int16_t> forge_tone(size_t count, double period_samples, double amplitude, unsigned seed) {
  std::vector<int16_t> out(count);
  unsigned state = seed * 2654435761u + 1;
  for (size_t i = 0; i < count; i++) {
    double v = amplitude * std::sin(2 * M_PI * (double)i / period_samples);
    if (seed) {
      state = state * 1103515245u + 12345u;
      // The 15 random bits are mapped to the range from -1 to just under 1.
      v += amplitude * 0.25 * (((state >> 16) & 0x7FFF) / 16384.0 - 1.0);
    }
    // Sine and noise together can reach 1.25 times the amplitude, so an amplitude of 30000 may
    // need the clamp.
    out[i] = (int16_t)clamp16(std::lround(v));
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Banks.

ForgeSoundBank forge_sound_bank_new(int big_endian) {
  ForgeSoundBank b;
  b.big_endian = big_endian;
  // These are also the default coefficients that forge_sample_dsp encodes with. A bank given other
  // coefficients needs samples encoded with those same values.
  std::memcpy(b.coefs, FORGE_DSP_COEFS, sizeof b.coefs);
  b.name_count_delta = 0;
  return b;
}

// loop and loop_frame are independent: the first sets only the flag in the sample's row, the
// second only marks a frame in the data.
ForgeSample forge_sample_ps(const std::vector<int16_t>& pcm, uint32_t rate, int loop, int loop_frame) {
  ForgeSample s;
  s.adpcm = forge_ps_adpcm_encode(pcm, 1, loop_frame);
  s.rate = rate;
  s.loop = loop;
  s.none = 0;
  // The overrides use -1 for unset because 0 is a value the writer will store.
  s.length_override = -1;
  s.count_override = -1;
  return s;
}

ForgeSample forge_sample_dsp(const std::vector<int16_t>& pcm, uint32_t rate, int loop) {
  ForgeSample s;
  s.adpcm = forge_dsp_adpcm_encode(pcm);
  s.rate = rate;
  s.loop = loop;
  s.none = 0;
  s.length_override = -1;
  s.count_override = -1;
  return s;
}

// The ".uber" layout: a 32-byte header, then the sound table, program table, sample table
// and name table, each 16-byte aligned, then the name texts.
void forge_sound_bank_write(const ForgeSoundBank& bank, ForgeBytes* uber, ForgeBytes* samp) {
  // Both outputs are replaced, not appended to. Tables are written in order, and offsets not known
  // in advance are reserved as zeros and filled in later, so each table's start must be noted
  // before anything is added to it.
  const int be = bank.big_endian;
  ForgeBytes u;
  samp->clear();
  // Space for the header, which is filled in last, once the table offsets are known.
  forge_put_zeros(&u, 32);
  // Sound table.
  const uint32_t S = (uint32_t)u.size();
  forge_put_zeros(&u, 8);
  forge_put_u32(&u, (uint32_t)bank.sounds.size(), be);
  forge_put_zeros(&u, 4);
  // A row takes 12 bytes, so the table may end off a 16-byte boundary and needs the alignment
  // after it.
  for (const ForgeSoundRow& r : bank.sounds) {
    forge_put_f32(&u, r.range_scale, be);
    forge_put_u32(&u, r.flags, be);
    forge_put_u16(&u, r.program, be);
    forge_put_u8(&u, r.volume_group);
    forge_put_u8(&u, r.voice_limit);
  }
  forge_align(&u, 16);
  // Program table: offsets relative to P, then the instructions.
  const uint32_t P = (uint32_t)u.size();
  forge_put_zeros(&u, 8);
  forge_put_u32(&u, (uint32_t)bank.programs.size(), be);
  forge_put_zeros(&u, 4);
  const size_t offsets_at = u.size();
  forge_put_zeros(&u, 4 * bank.programs.size());
  forge_align(&u, 16);
  for (size_t i = 0; i < bank.programs.size(); i++) {
    // With three programs, the 16-byte head and 12 bytes of offsets are padded to 32, so the first
    // program is at offset 32. If it is 24 bytes long, the second is at 56.
    uint32_t off = bank.programs[i].empty() ? 0xFFFFFFFFu : (uint32_t)(u.size() - P);
    forge_set_u32(&u, offsets_at + 4 * i, off, be);
    forge_put_bytes(&u, bank.programs[i].data(), bank.programs[i].size());
  }
  forge_align(&u, 16);
  // Sample table: row 0 unused, then one row per sample.
  const uint32_t T = (uint32_t)u.size();
  // The stored count includes the unused row 0, which is why programs count samples from 1.
  const uint32_t k = (uint32_t)bank.samples.size() + 1;
  forge_put_zeros(&u, 8);
  forge_put_u32(&u, 0, be);
  forge_put_u32(&u, k, be);
  // Row 0 must be as long as a real row, 64 bytes big-endian and 16 little-endian, or every later
  // index would land on the wrong place.
  forge_put_zeros(&u, be ? 64 : 16);
  for (const ForgeSample& s : bank.samples) {
    // Starts each sample on a multiple of its frame size, 8 bytes for DSP and 16 for PS.
    forge_align(samp, be ? 8 : 16);
    const uint32_t at = (uint32_t)samp->size();
    forge_put_bytes(samp, s.adpcm.data(), s.adpcm.size());
    if (!be) {
      // A sample marked none loses only its offset; any data it has is still written to the sample
      // file.
      forge_put_u32(&u, s.none ? 0xFFFFFFFFu : at, 0);
      forge_put_u32(&u, s.length_override >= 0 ? (uint32_t)s.length_override : (uint32_t)s.adpcm.size(), 0);
      forge_put_u32(&u, s.loop ? 1 : 0, 0);
      forge_put_u32(&u, s.rate, 0);
    } else {
      // Nibble addresses: the first sample nibble follows the frame's header byte.
      const uint32_t frames = (uint32_t)(s.adpcm.size() / 8);
      // Counts all nibbles but the first frame's two header nibbles: 24 bytes are 3 frames, so 3 *
      // 16 - 2 = 46. Without the test, zero frames would wrap to a huge count.
      const uint32_t count = frames ? frames * 16 - 2 : 0;
      forge_put_u32(&u, s.none ? 0xFFFFFFFFu : at * 2 + 2, 1);
      forge_put_u32(&u, s.count_override >= 0 ? (uint32_t)s.count_override : count, 1);
      forge_put_zeros(&u, 3);
      forge_put_u8(&u, s.loop ? 1 : 0);
      forge_put_u32(&u, s.rate, 1);
      for (int c = 0; c < 16; c++) forge_put_u16(&u, (uint16_t)bank.coefs[c], 1);
      forge_put_zeros(&u, 16);
    }
  }
  forge_align(&u, 16);
  // Name table: count (u16 + u16 zero), offsets from the file start, then the texts.
  const uint32_t A = (uint32_t)u.size();
  // Only the stored count is shifted by the delta; the offsets and texts below still cover every
  // sound.
  forge_put_u16(&u, (uint16_t)(bank.sounds.size() + bank.name_count_delta), be);
  forge_put_u16(&u, 0, be);
  const size_t name_offsets_at = u.size();
  forge_put_zeros(&u, 4 * bank.sounds.size());
  for (size_t i = 0; i < bank.sounds.size(); i++) {
    // Counted from the start of the file, unlike the program offsets, which count from their
    // table.
    forge_set_u32(&u, name_offsets_at + 4 * i, (uint32_t)u.size(), be);
    forge_put_cstr(&u, bank.sounds[i].name.c_str());
  }
  // Every table offset plus 16 must lie inside the file.
  forge_align(&u, 16);
  forge_put_zeros(&u, 16);
  // Header.
  forge_set_u32(&u, 0, 0x52454255u, be);
  forge_set_u32(&u, 8, S, be);
  forge_set_u32(&u, 12, P, be);
  forge_set_u32(&u, 16, T, be);
  // The slots at 20 and 24 repeat the sound table's offset; no table of their own is written for
  // them.
  forge_set_u32(&u, 20, S, be);
  forge_set_u32(&u, 24, S, be);
  forge_set_u32(&u, 28, A, be);
  // Keeps the sample file from being empty when no sample has data.
  if (samp->empty()) forge_put_zeros(samp, 16);
  *uber = u;
}

// Does no bounds check: four bytes must exist at the offset.
static uint32_t get_u32(const ForgeBytes& b, size_t at, int be) {
  const uint8_t* p = b.data() + at;
  return be ? ((uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3])
            : ((uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0]);
}

// Needs at least the 32 header bytes and the byte order the bank was written in.
ForgeUberLayout forge_uber_layout(const ForgeBytes& uber, int big_endian) {
  ForgeUberLayout l;
  l.sounds = get_u32(uber, 8, big_endian);
  l.programs = get_u32(uber, 12, big_endian);
  l.samples = get_u32(uber, 16, big_endian);
  l.names = get_u32(uber, 28, big_endian);
  return l;
}

// Appends one 8-byte instruction. The words are big-endian whatever the bank's order, since the
// bank writer copies programs byte for byte.
void forge_op(ForgeBytes* program, uint8_t op, uint8_t a, uint16_t x, uint16_t y, uint16_t z) {
  forge_put_u8(program, op);
  forge_put_u8(program, a);
  forge_put_u16(program, x, 1);
  forge_put_u16(program, y, 1);
  forge_put_u16(program, z, 1);
}

void forge_op_play(ForgeBytes* program, uint16_t sample_index) {
  // The index fills bytes 1 and 2, across the A and X fields of forge_op, so the bytes are laid
  // out by hand. Index 0x0123 gives 16, 0x01, 0x23.
  const uint8_t ins[8] = {16, (uint8_t)(sample_index >> 8), (uint8_t)sample_index, 0, 0, 0, 0, 0};
  forge_put_bytes(program, ins, 8);
}

void forge_op_wait(ForgeBytes* program, int on_release, int on_sample_end, int timed, uint16_t ms) {
  // The three conditions have a byte each and can be combined. The time ends the instruction, high
  // byte first: 500 ms is 0x01, 0xF4.
  const uint8_t ins[8] = {7, (uint8_t)(on_release ? 1 : 0), 0, (uint8_t)(on_sample_end ? 1 : 0),
                          (uint8_t)(timed ? 1 : 0), 0, (uint8_t)(ms >> 8), (uint8_t)ms};
  forge_put_bytes(program, ins, 8);
}

void forge_op_round_robin(ForgeBytes* program, const int8_t targets[6], uint8_t cursor) {
  forge_put_u8(program, 20);
  // Negative targets are stored in two's complement, so -1 becomes 0xFF.
  for (int i = 0; i < 6; i++) forge_put_u8(program, (uint8_t)targets[i]);
  forge_put_u8(program, cursor);
}

// ---------------------------------------------------------------------------------------
// ".mic": header size H, 4 unread bytes, channels, rate, interleave I, block count B (all
// little-endian), then block e of channel k at H + I (channels e + k).

ForgeBytes forge_mic_stream(const std::vector<std::vector<int16_t>>& channels, uint32_t rate,
                            uint32_t interleave, uint32_t header_size) {
  const uint32_t ch = (uint32_t)channels.size();
  // The interleave must be a multiple of 16 and not zero, as blocks hold whole frames and this
  // count is a divisor below.
  const size_t frames_per_block = interleave / 16;
  std::vector<ForgeBytes> encoded;
  size_t frames = 0;
  for (const auto& pcm : channels) {
    // No frame gets an end or loop flag.
    encoded.push_back(forge_ps_adpcm_encode(pcm, 0, -1));
    // The last channel's frame count is used for all of them, so the channels must be equally
    // long.
    frames = encoded.back().size() / 16;
  }
  // Rounds up: 10 frames at 4 to a block make 3 blocks, with 2 silent frames at the end.
  const uint32_t blocks = (uint32_t)((frames + frames_per_block - 1) / frames_per_block);
  ForgeBytes out;
  forge_put_u32(&out, header_size, 0);
  forge_put_u32(&out, 0, 0);
  forge_put_u32(&out, ch, 0);
  forge_put_u32(&out, rate, 0);
  forge_put_u32(&out, interleave, 0);
  forge_put_u32(&out, blocks, 0);
  // The six fields take 24 bytes. A smaller header_size would wrap this unsigned difference.
  forge_put_zeros(&out, header_size - out.size());
  // Blocks alternate between channels. With two channels and a header and interleave of 64, block
  // 1 of channel 1 is at 64 + 64 * 3 = 256.
  for (uint32_t e = 0; e < blocks; e++) {
    for (uint32_t k = 0; k < ch; k++) {
      for (size_t f = 0; f < frames_per_block; f++) {
        size_t frame = e * frames_per_block + f;
        if (frame < frames) {
          forge_put_bytes(&out, encoded[k].data() + frame * 16, 16);
        } else {
          // An all-zero frame has filter 0 and zero nibbles, which decode to silence.
          forge_put_zeros(&out, 16);
        }
      }
    }
  }
  if (out.size() < 64) forge_put_zeros(&out, 64 - out.size());
  return out;
}

// VAG: "VAGp", version, reserved, data size, rate (big-endian), name, data at 0x30.
ForgeBytes forge_vag_file(const ForgeBytes& ps_frames, uint32_t rate) {
  ForgeBytes out;
  forge_put_bytes(&out, "VAGp", 4);
  forge_put_u32(&out, 0x20, 1);
  forge_put_u32(&out, 0, 1);
  forge_put_u32(&out, (uint32_t)ps_frames.size(), 1);
  forge_put_u32(&out, rate, 1);
  forge_put_zeros(&out, 12);
  // The name is left blank; these 16 bytes bring the header to 48, which is 0x30.
  forge_put_zeros(&out, 16);
  forge_put_bytes(&out, ps_frames.data(), ps_frames.size());
  return out;
}

// GENH describing mono DSP ADPCM with its coefficients inside the header.
ForgeBytes forge_genh_dsp_file(const ForgeBytes& dsp_frames, uint32_t rate, uint32_t samples,
                               const int16_t* coefs) {
  ForgeBytes out;
  // The fields fill 60 bytes and are padded to 0x40. The coefficients end at 0x60 and are padded
  // to 0x80, where the data begins.
  const uint32_t coef_at = 0x40, data_at = 0x80;
  forge_put_bytes(&out, "GENH", 4);
  forge_put_u32(&out, 1, 0);        // channels
  forge_put_u32(&out, 8, 0);        // interleave
  forge_put_u32(&out, rate, 0);
  forge_put_u32(&out, 0, 0);        // loop start
  // The caller gives the true sample count because the frames cannot show it: 20 samples are
  // padded to two frames, or 28.
  forge_put_u32(&out, samples, 0);  // loop end
  forge_put_u32(&out, 12, 0);       // codec: DSP ADPCM
  forge_put_u32(&out, data_at, 0);
  forge_put_u32(&out, data_at, 0);  // header size
  forge_put_u32(&out, coef_at, 0);
  forge_put_u32(&out, coef_at, 0);
  forge_put_u32(&out, 0, 0);        // interleave type (plain)
  forge_put_u32(&out, 0, 0);        // coefficient type
  forge_put_u32(&out, 0, 0);
  forge_put_u32(&out, 0, 0);
  forge_put_zeros(&out, coef_at - out.size());
  // The coefficients are big-endian although the header fields are little-endian.
  for (int i = 0; i < 16; i++) forge_put_u16(&out, (uint16_t)coefs[i], 1);
  forge_put_zeros(&out, data_at - out.size());
  forge_put_bytes(&out, dsp_frames.data(), dsp_frames.size());
  return out;
}

// ---------------------------------------------------------------------------------------
// In-memory source.

static const ForgeBytes* find_file(const std::map<std::string, ForgeBytes>& files, const char* name) {
  // The map is sorted by exact case, so a lookup that ignores case has to scan it. If two names
  // differ only in case, the first in map order wins.
  for (const auto& kv : files)
    if (strcasecmp(kv.first.c_str(), name) == 0) return &kv.second;
  return nullptr;
}

static uint8_t* source_read(void* ctx, int loose, const char* name, uint32_t* size) {
  ForgeSoundFiles* f = (ForgeSoundFiles*)ctx;
  // Counts failed lookups as well as successful ones.
  f->reads++;
  const ForgeBytes* b = find_file(loose ? f->loose : f->main, name);
  if (!b) return nullptr;
  // Asks for at least one byte, because malloc(0) may return null and an empty file would then
  // look like a missing one.
  uint8_t* copy = (uint8_t*)std::malloc(b->size() ? b->size() : 1);
  if (!b->empty()) std::memcpy(copy, b->data(), b->size());
  *size = (uint32_t)b->size();
  return copy;
}

static void source_release(void*, uint8_t* data) { std::free(data); }

static uint32_t source_loose_count(void* ctx) { return (uint32_t)((ForgeSoundFiles*)ctx)->loose.size(); }

SoundFileSource forge_sound_source(ForgeSoundFiles* files) {
  SoundFileSource s;
  s.read = source_read;
  s.release = source_release;
  s.loose_count = source_loose_count;
  // The source keeps this pointer, so files must outlive it. Files added later are found too, and
  // reads can be checked from outside.
  s.ctx = files;
  return s;
}

void forge_sound_add_bank(ForgeSoundFiles* files, const char* base, const ForgeSoundBank& bank, int loose) {
  ForgeBytes uber, samp;
  forge_sound_bank_write(bank, &uber, &samp);
  auto& m = loose ? files->loose : files->main;
  // Adding the same base name again replaces both files.
  m[std::string(base) + ".uber"] = uber;
  m[std::string(base) + ".samp"] = samp;
}

void forge_sample_sound_bank(ForgeBytes* uber, ForgeBytes* samp) {
  ForgeSoundBank bank = forge_sound_bank_new(0);
  bank.samples.push_back(forge_sample_ps(forge_tone(4800, 120, 9000), 24000));
  bank.samples.push_back(forge_sample_ps(forge_tone(2400, 40, 6000), 24000));
  // Makes programs 0 and 1, which play samples 1 and 2, wait for the sample to end and then
  // finish.
  for (uint16_t sample = 1; sample <= 2; sample++) {
    ForgeBytes program;
    forge_op_play(&program, sample);
    forge_op_wait(&program, 0, 1, 0, 0xFFFF);
    forge_op(&program, SND_OP_END);
    bank.programs.push_back(program);
  }
  bank.sounds.push_back(ForgeSoundRow{"SampleRoar", 1.0f, SND_FLAG_POSITIONAL, 0, 1, 8});
  bank.sounds.push_back(ForgeSoundRow{"SampleBeep", 1.0f, 0, 1, 1, 8});
  for (const char* voice : {"V_Boss_Damaged", "V_Boss_Defeated", "V_Boss_Taunt"})
    bank.sounds.push_back(ForgeSoundRow{voice, 1.0f, SND_FLAG_POSITIONAL, 0, 1, 8});
  // A hum that loops until it is stopped (an engine, a soldier's radio): sample 3 loops whole,
  // and its program holds it until the sound is released.
  bank.samples.push_back(forge_sample_ps(forge_tone(2400, 60, 5000, 3), 24000, 1, -1));
  ForgeBytes hum;
  forge_op_play(&hum, 3);
  // The hum has no wait instruction like the other two programs; this one stands in its place.
  forge_op(&hum, SND_OP_LOOP, 1, 0, 0, 0xFFFF);
  forge_op(&hum, SND_OP_END);
  bank.programs.push_back(hum);
  // Program 2 is the hum, the third one pushed.
  bank.sounds.push_back(ForgeSoundRow{FORGE_SAMPLE_HUM, 1.0f, SND_FLAG_POSITIONAL, 2, 1, 8});
  forge_sound_bank_write(bank, uber, samp);
}
