#include "common/rng.h"

#include "app/platform/platform.h"
#include "app/platform/platform_backtrace.h"
#include "common/whole_number.h"

#include <cstdio>
#include <cstring>

static uint32_t g_state = RNG_START_STATE;

static int32_t g_add_i = 12;
static int32_t g_add_j = 0;
static uint32_t g_add_words[RNG_ADDITIVE_WORDS];

static float g_step_time = 1.0f / 30.0f;

static int32_t g_log_frame = 0;
static int g_log_initialised = 0;
static FILE* g_log_file = nullptr;
static const PlatformBacktraceOps* g_log_ops = nullptr;

static uint32_t rng_step(uint32_t x) {
  uint64_t p = (uint64_t)x * 16807u;
  uint32_t s = (uint32_t)(p >> 31) + (uint32_t)(p & 0x7FFFFFFFu);
  uint32_t t = (s & 0x7FFFFFFFu) + (s >> 31);
  return t == 0x7FFFFFFFu ? 0 : t;
}

// ---- the random-number log ----

static void rng_log_init() {
  g_log_initialised = 1;
  const char* path = platform_getenv("GORVATH_RNGLOG");
  if (!path || !*path) return;
  const PlatformBacktraceOps* ops = platform_backtrace_ops();
  if (!ops || !ops->init || !ops->capture || !ops->symbol) return;
  if (ops->init() != 0) return;
  FILE* f = std::fopen(path, "w");
  if (!f) return;
  g_log_file = f;
  g_log_ops = ops;
}

static int rng_log_skipped_name(const char* name) {
  return std::strncmp(name, "wrand_", 6) == 0 || std::strcmp(name, "rng_note") == 0;
}

// Writes one log line. Kept out of line, and the draw operations too, so that the frames
// left out of the caller list are exactly this routine and the draw operation.
__attribute__((noinline)) static void rng_note(char kind, uint32_t a, uint32_t b) {
  if (!g_log_initialised) rng_log_init();
  if (!g_log_file) return;
  uintptr_t pcs[RNG_LOG_MAX_CALLERS];
  int count = g_log_ops->capture(pcs, RNG_LOG_MAX_CALLERS, 1);
  std::fprintf(g_log_file, "%d %c", g_log_frame, kind);
  int printed = 0;
  for (int k = 0; k < count && printed < RNG_LOG_PRINTED_CALLERS; k++) {
    char name[RNG_LOG_NAME_MAX + 1];
    if (g_log_ops->symbol(pcs[k], name, sizeof name) != 0 || !name[0]) continue;
    if (rng_log_skipped_name(name)) continue;
    std::fprintf(g_log_file, " %s", name);
    unsigned long line = 0;
    if (printed == 0 && g_log_ops->line && g_log_ops->line(pcs[k], &line) == 0)
      std::fprintf(g_log_file, ":%lu", line);
    printed++;
  }
  if (kind == 'P')
    std::fprintf(g_log_file, " s=%08x\n", a);
  else
    std::fprintf(g_log_file, " s=%u,%u\n", a, b);
  std::fflush(g_log_file);
}

void rng_log_set_frame(int32_t frame) { g_log_frame = frame; }

void rng_log_reset() {
  if (g_log_file) std::fclose(g_log_file);
  g_log_file = nullptr;
  g_log_ops = nullptr;
  g_log_initialised = 0;
}

// ---- shared minimal-standard generator ----

__attribute__((noinline)) uint32_t rng_next_int() {
  rng_note('P', g_state, 0);
  g_state = rng_step(g_state);
  return g_state;
}

__attribute__((noinline)) float rng_next_float() {
  rng_note('P', g_state, 0);
  g_state = rng_step(g_state);
  return (float)g_state * 0x1p-31f;  // rounded to f32 first, so the top 63 states give 1.0
}

// A wrapper of draws: its name starts with "wrand_", so log lines name its caller instead.
__attribute__((noinline)) void wrand_ball_triples(int max_tries) {
  if (!g_log_initialised) rng_log_init();
  if (g_log_file) {
    for (int tries = 0; tries < max_tries; tries++) {
      float a = rng_next_float() - 0.5f;
      float b = rng_next_float() - 0.5f;
      float c = rng_next_float() - 0.5f;
      if (a * a + b * b + c * c <= 0.25f) return;
    }
    return;
  }
  // Nothing is logged: the same draws on a local copy of the state. Zero is a fixed point of
  // the generator and its triple (-0.5, -0.5, -0.5) lies outside, so from zero the rest of the
  // draws change nothing.
  uint32_t s = g_state;
  for (int tries = 0; tries < max_tries && s != 0; tries++) {
    s = rng_step(s);
    float a = (float)s * 0x1p-31f - 0.5f;
    s = rng_step(s);
    float b = (float)s * 0x1p-31f - 0.5f;
    s = rng_step(s);
    float c = (float)s * 0x1p-31f - 0.5f;
    if (a * a + b * b + c * c <= 0.25f) break;
  }
  g_state = s;
}

__attribute__((noinline)) uint16_t rng_next_u16() {
  rng_note('P', g_state, 0);
  g_state = rng_step(g_state);
  return (uint16_t)(g_state >> 8);
}

__attribute__((noinline)) uint32_t rng_next_state(uint32_t* state) {
  if (state == &g_state) rng_note('P', g_state, 0);
  *state = rng_step(*state);
  return *state;
}

uint32_t* rng_seed_ptr() { return &g_state; }

void rng_set_seed(uint32_t seed) { g_state = seed; }

int rng_index(float draw, int n) {
  if (n <= 0) return 0;
  int i = whole_number(draw * (float)n);
  if (i >= n) return n - 1;
  return i < 0 ? 0 : i;
}

// ---- additive generator ----

void rng_additive_seed(uint32_t seed) {
  g_add_i = 12;
  g_add_j = 0;
  g_add_words[0] = 0;
  uint32_t x = seed;
  for (int k = 1; k < RNG_ADDITIVE_WORDS; k++) {
    x = rng_step(x);
    g_add_words[k] = x | 1u;  // forced odd; the chain goes on from the un-forced value
  }
}

__attribute__((noinline)) uint32_t rng_additive_next() {
  rng_note('L', (uint32_t)g_add_i, (uint32_t)g_add_j);
  uint32_t v = g_add_words[g_add_j] + g_add_words[g_add_i];
  g_add_words[g_add_j] = v;
  g_add_i = g_add_i == RNG_ADDITIVE_WORDS - 1 ? 0 : g_add_i + 1;
  g_add_j = g_add_j == RNG_ADDITIVE_WORDS - 1 ? 0 : g_add_j + 1;
  return v;
}

void rng_additive_state(int32_t* out_i, int32_t* out_j, int32_t* out_sum) {
  uint32_t sum = 0;
  for (int k = 0; k < RNG_ADDITIVE_WORDS; k++) sum += g_add_words[k];
  if (out_i) *out_i = g_add_i;
  if (out_j) *out_j = g_add_j;
  if (out_sum) *out_sum = (int32_t)sum;
}

// ---- step time ----

float sim_get_step_time() { return g_step_time; }
void sim_set_step_time(float seconds) { g_step_time = seconds; }
