// The mixer: 40 sample voices, the music slots and an outside stream summed into 48 kHz
// stereo, sent to the waveform device (polled, no callback), into a capture, or dropped.
#pragma once
#include <cstdint>

#define SND_RATE 48000
#define SND_MIX_FRAMES 1024
#define SND_OUT_BUFFERS 12
#define SND_OUT_KEEP_QUEUED 5
#define SND_OUT_BLOCK_BYTES (SND_MIX_FRAMES * 4)

// An outside stereo source: writes n frames of interleaved 16-bit stereo (silence where it
// has none); returns frames written, which the mixer does not use.
typedef int (*AudioStreamFn)(void* context, int16_t* buffer, int frames);

void snd_mix(int n);
int snd_out_open();
void snd_out_pump();
void snd_out_close();
int snd_render_capture(int16_t* buffer, int n);
void snd_set_master_gains(float effects_gain, float music_gain);
void snd_set_stream_source(AudioStreamFn fn, void* context);

// 16-bit conversion of a mixed value: above 32767 gives 32767, else max(v, -32768)
// truncated toward zero.
int16_t snd_to_s16(float v);
// The drop path without a device: mixes and discards dt seconds at the real rate.
void snd_drop_elapsed(float dt);
