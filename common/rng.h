// The game's random numbers and simulation step time.
//
// Two shared generators with global state: a minimal-standard generator (multiplier
// 16807, modulus 2^31 - 1) and a 17-word additive generator (x(n) = x(n-17) + x(n-5)
// modulo 2^32). Gameplay draws from them in a fixed order; replays rely on that order
// and on the exact arithmetic here.
//
// With GORVATH_RNGLOG naming a file, every draw from the shared generators writes one
// line there: frame number, kind (P or L), up to three calling functions, and the state
// before the draw.
#pragma once
#include <cstdint>

#define RNG_START_STATE 625341585u  // shared state at program start
#define DEFAULT_GAME_SEED 625341585u
#define BLOCK_SETUP_SEED 0xBABEFACEu
#define RNG_ADDITIVE_WORDS 17
#define RNG_LOG_MAX_CALLERS 10      // return addresses looked at per log line
#define RNG_LOG_PRINTED_CALLERS 3
#define RNG_LOG_NAME_MAX 128

// Shared minimal-standard generator. Each draw advances the state and converts it.
uint32_t rng_next_int();    // the new state, 0..2147483646
float rng_next_float();     // the new state rounded to f32, times 2^-31: in [0, 1], 1.0 included
uint16_t rng_next_u16();    // bits 8..23 of the new state
// Draws triples (rng_next_float() - 0.5 three times) until one lies inside the ball of
// radius 0.5 or max_tries triples are drawn: the shared state and the log end as that loop
// of single draws leaves them.
void wrand_ball_triples(int max_tries);
// Advances any state in place and returns the new value; logged only for the shared state.
uint32_t rng_next_state(uint32_t* state);
uint32_t* rng_seed_ptr();
void rng_set_seed(uint32_t seed);  // not logged

// Turns a float draw into an index in [0, n): the draw can be exactly 1.0, which would
// otherwise give n. 0 when n <= 0.
int rng_index(float draw, int n);

// Additive generator.
void rng_additive_seed(uint32_t seed);  // not logged
uint32_t rng_additive_next();
void rng_additive_state(int32_t* out_i, int32_t* out_j, int32_t* out_sum);

// Simulation step time in seconds (1/30 at start).
float sim_get_step_time();
void sim_set_step_time(float seconds);

// Frame number written at the start of the log lines that follow.
void rng_log_set_frame(int32_t frame);
// Closes the log and forgets that it was set up, so that the next draw looks at
// GORVATH_RNGLOG again (for tests).
void rng_log_reset();
