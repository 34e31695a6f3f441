/*
 * Simulates a sound device by arithmetic on a clock the test moves, with no thread or real output.
 * Queueing and polling both settle the elapsed playback first through one shared record, which the
 * test also reads and writes directly.
 */
#include "app/platform/platform_audio_fake.h"
#include "common/whole_number.h"

#include <cstring>

static FakeAudio g_fake_audio;

static uint64_t bytes_per_second() {
  return (uint64_t)g_fake_audio.rate * (uint64_t)g_fake_audio.channels * 2;
}

// At 48000 Hz stereo a second takes 192000 bytes, so moving the clock by 0.5 removes 96000. The
// queue stops at zero, and a clock that stands still or goes back removes nothing.
static void drain() {
  FakeAudio* f = &g_fake_audio;
  if (f->clock <= f->drained_until) return;
  double played = (f->clock - f->drained_until) * (double)bytes_per_second();
  uint64_t bytes = whole_as<uint64_t>(played);
  f->queued = bytes >= f->queued ? 0 : f->queued - bytes;
  f->drained_until = f->clock;
}

static int fake_audio_open(int rate, int channels) {
  FakeAudio* f = &g_fake_audio;
  if (f->fail_open) return -1;
  f->open = 1;
  f->open_count++;
  f->rate = rate;
  f->channels = channels;
  f->queued = 0;
  f->drained_until = f->clock;
  return 0;
}

static int fake_audio_queue(const void* data, uint32_t bytes) {
  FakeAudio* f = &g_fake_audio;
  if (!f->open || f->fail_queue) return -1;
  // Time already passed must be charged to the old queue before the new block joins it.
  drain();
  f->queued += bytes;
  f->total_queued += bytes;
  uint64_t samples = bytes / 2;
  uint64_t room = FAKE_AUDIO_KEEP_FRAMES * 2 - f->kept_samples;
  // Samples past the keep limit still count as queued; they are just not copied.
  if (samples > room) samples = room;
  std::memcpy(f->kept + f->kept_samples, data, samples * 2);
  f->kept_samples += samples;
  return 0;
}

static uint32_t fake_audio_queued_bytes() {
  FakeAudio* f = &g_fake_audio;
  if (!f->open) return 0;
  drain();
  if (f->queued == 0 && f->total_queued > 0) f->starved++;
  return (uint32_t)f->queued;
}

static void fake_audio_close() {
  g_fake_audio.open = 0;
  g_fake_audio.queued = 0;
}

static const PlatformAudioOps k_fake_audio_ops = {fake_audio_open, fake_audio_queue, fake_audio_queued_bytes,
                                                  fake_audio_close};

FakeAudio* platform_audio_fake_install() {
  std::memset(&g_fake_audio, 0, sizeof g_fake_audio);
  platform_set_audio_ops(&k_fake_audio_ops);
  return &g_fake_audio;
}

void platform_audio_fake_uninstall() { platform_set_audio_ops(nullptr); }

FakeAudio* platform_audio_fake_state() { return &g_fake_audio; }
