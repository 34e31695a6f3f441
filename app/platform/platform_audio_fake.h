// The fake waveform sink for unit tests: it accepts 48 kHz-style 16-bit blocks and drains
// them at the real rate (rate x channels x 2 bytes per second) of a clock the test sets.
#pragma once
#include <cstdint>

#include "app/platform/platform_audio.h"

#define FAKE_AUDIO_KEEP_FRAMES 48000

struct FakeAudio {
  double clock;          // seconds, set by the test
  double drained_until;  // clock up to which the queue has been drained
  int open;
  int open_count;
  int fail_open;   // open answers -1 when set
  int fail_queue;  // queue answers -1 when set
  int rate;
  int channels;
  uint64_t queued;        // bytes not yet played
  uint64_t total_queued;  // bytes accepted since install
  int starved;            // polls that found the queue empty while open
  int16_t kept[FAKE_AUDIO_KEEP_FRAMES * 2];  // the first samples accepted since install
  uint64_t kept_samples;
};

FakeAudio* platform_audio_fake_install();  // zeroed state, installed as the audio ops
void platform_audio_fake_uninstall();
FakeAudio* platform_audio_fake_state();
