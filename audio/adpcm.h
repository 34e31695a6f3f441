// ADPCM decoders of the sound data: the 16-byte PS ADPCM frames (28 samples each) of the
// little-endian banks and the music streams, and the DSP ADPCM of the big-endian banks
// (8-byte frames of one header byte and 14 four-bit samples).
#pragma once
#include <cstdint>

#define ADPCM_PS_FRAME_BYTES 16
#define ADPCM_PS_FRAME_SAMPLES 28

// Decodes one PS ADPCM frame into 28 samples; the history (h1 the newest) runs across frames.
// A header byte of 0x50 or more uses filter 0; a shift above 12 becomes 9.
void adpcm_ps_decode_frame(const uint8_t* frame, int16_t* out, int32_t* h1, int32_t* h2);

// Decodes `count` nibble addresses from `start` of DSP ADPCM data (header nibbles, those with
// address mod 16 below 2, are skipped) with eight coefficient pairs. The caller has checked
// that every frame touched lies inside `data`; `out` holds at least `count` samples.
// Returns the number of samples written.
int64_t adpcm_dsp_decode(const uint8_t* data, uint64_t start, uint64_t count, const int16_t* coefs,
                         int16_t* out);
