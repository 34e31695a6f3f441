// The platform layer's waveform output: one 16-bit PCM device fed by queueing blocks from
// the main loop and polled for what is still queued (no callback, no thread of ours).
// The real backend is an SDL audio device (platform_audio_sdl.cpp); tests swap in the fake
// sink (platform_audio_fake.h), which drains at the real rate against a settable clock.
#pragma once
#include <cstdint>

struct PlatformAudioOps {
  int (*open)(int rate, int channels);             // 16-bit signed samples; 0 or -1
  int (*queue)(const void* data, uint32_t bytes);  // appends to the queue; 0 or -1
  uint32_t (*queued_bytes)(void);                  // bytes not yet played
  void (*close)(void);                             // stops and closes; nothing when closed
};

void platform_set_audio_ops(const PlatformAudioOps* ops);  // null restores the real backend
const PlatformAudioOps* platform_audio_ops();
const PlatformAudioOps* platform_real_audio_ops();
