// The real waveform output: an SDL audio device opened without a callback, fed with
// SDL_QueueAudio and polled with SDL_GetQueuedAudioSize.
#include "app/platform/platform_audio.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>

static const PlatformAudioOps* g_audio_ops = nullptr;
static SDL_AudioDeviceID g_device = 0;
static int g_started_subsystem = 0;

void platform_set_audio_ops(const PlatformAudioOps* ops) { g_audio_ops = ops; }
const PlatformAudioOps* platform_audio_ops() { return g_audio_ops ? g_audio_ops : platform_real_audio_ops(); }

static void sdl_audio_close() {
  if (g_device) {
    SDL_ClearQueuedAudio(g_device);
    SDL_CloseAudioDevice(g_device);
    g_device = 0;
  }
  if (g_started_subsystem) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_started_subsystem = 0;
  }
}

// ALSA's library prints every failed step of finding a card on standard error (about ten lines
// on a machine without sound). The program says in one line that it has no sound output, so the
// library's own error lines are switched off, in the library SDL loads, before SDL asks it.
extern "C" {
static void alsa_quiet(const char*, int, const char*, int, const char*, ...) {}
}

static void quiet_alsa() {
  static int done = 0;
  if (done) return;
  done = 1;
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!alsa) return;  // kept open: SDL uses the same library
  typedef void (*Handler)(const char*, int, const char*, int, const char*, ...);
  typedef int (*SetHandler)(Handler);
  if (SetHandler set = (SetHandler)dlsym(alsa, "snd_lib_error_set_handler")) set(alsa_quiet);
}

static int sdl_audio_open(int rate, int channels) {
  if (g_device) return 0;
  quiet_alsa();
  if (!SDL_WasInit(SDL_INIT_AUDIO)) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return -1;
    g_started_subsystem = 1;
  }
  SDL_AudioSpec want;
  SDL_AudioSpec have;
  SDL_zero(want);
  SDL_zero(have);
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = (Uint8)channels;
  want.samples = 1024;
  want.callback = nullptr;  // queued output, polled from the main loop
  // No changes allowed: SDL converts to whatever the hardware takes.
  g_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!g_device) {
    sdl_audio_close();
    return -1;
  }
  SDL_PauseAudioDevice(g_device, 0);
  return 0;
}

static int sdl_audio_queue(const void* data, uint32_t bytes) {
  if (!g_device) return -1;
  return SDL_QueueAudio(g_device, data, bytes) == 0 ? 0 : -1;
}

static uint32_t sdl_audio_queued_bytes() { return g_device ? SDL_GetQueuedAudioSize(g_device) : 0; }

static const PlatformAudioOps k_sdl_audio_ops = {sdl_audio_open, sdl_audio_queue, sdl_audio_queued_bytes,
                                                 sdl_audio_close};

const PlatformAudioOps* platform_real_audio_ops() { return &k_sdl_audio_ops; }
