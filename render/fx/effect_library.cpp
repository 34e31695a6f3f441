/*
 * Builds a library of particle effects from the effect texts held in data bundles, then answers
 * lookups and evaluates curves on the result. Loading first takes a word dictionary from the boot
 * image, because the texts are coded against it, then reads the texts line by line into keys and
 * values that fill either the effect or its open emitter. Child effects are named in the texts and
 * turned into indexes only after all bundles are read. Definitions, emitters, shapes and the float
 * pool of the linear curves can move as they grow, so links between them are kept as indexes and
 * not as pointers. The bundles themselves are only pointed to and must outlive the library.
 */
#include "render/fx/effect_library.h"

#include "data/bundle.h"
#include "data/disc_files.h"
#include "render/fx/boot_dictionary.h"
#include "common/data_field.h"
#include "common/text_number.h"
#include "common/whole_number.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <unordered_map>

namespace {

// ---------------------------------------------------------------------------------------
// Small text helpers.

void copy_cut(char* dst, size_t size, const char* src, size_t length) {
  // `size` must be at least 1, since size - 1 is unsigned and would wrap at 0. One byte is kept
  // for the terminator: a 32-byte buffer holds at most 31 characters.
  if (length > size - 1) length = size - 1;
  memcpy(dst, src, length);
  dst[length] = 0;
}

bool starts_with_nocase(const char* text, const char* prefix) {
  return strncasecmp(text, prefix, strlen(prefix)) == 0;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

const char* skip_blanks(const char* p) {
  while (is_blank(*p)) p++;
  return p;
}

// A decimal floating-point literal after optional blanks. True with the value and *end past it.
// Every number of an effect text (curve values, offsets, factors) is held here within
// +-DATA_DISTANCE_MAX: "1e39" reads as infinite, and the products the particles take of two of
// them stay numbers. Times are held narrower where they are read. Each is told as the effect
// text's field `key`; "inf", "nan" and hexadecimal forms are no numbers.
bool read_number(const char* p, float* out, const char** end, const char* key) {
  float v = 0.0f;
  // On failure *out is left untouched, and callers build on that: the phase of a sine curve stays
  // at the 0 it was set to when the text gives none.
  if (!text_read_float(skip_blanks(p), &v, end)) return false;
  *out = data_float("effects", key, v, -DATA_DISTANCE_MAX, DATA_DISTANCE_MAX, 0.0f, DATA_FIELD_HELD);
  return true;
}

// A decimal integer after optional blanks (clamped to the i32 range), told as the field `key`.
bool read_integer(const char* p, int32_t* out, const char** end, const char* key) {
  const char* q = skip_blanks(p);
  int negative = 0;
  if (*q == '+' || *q == '-') negative = (*q++ == '-');
  // A sign without a digit behind it is no number; *out and *end are then left as they were.
  if (*q < '0' || *q > '9') return false;
  int64_t v = 0;
  while (*q >= '0' && *q <= '9') {
    // Stops adding digits once the value has reached 2^31, so v stays far inside 64 bits however
    // long the number is. "99999999999" stops at 9999999999, which is then held to the i32 range.
    if (v < 0x80000000LL) v = v * 10 + (*q - '0');
    // Digits that no longer count are still stepped over, so *end lies behind the whole number and
    // the next read does not start in the middle of it.
    q++;
  }
  if (negative) v = -v;
  *out = data_whole("effects", key, v, INT32_MIN, INT32_MAX, 0, DATA_FIELD_HELD);
  *end = q;
  return true;
}

// For keys that hold a single number: whatever follows it is ignored, and a text without a number
// counts as 0, not as the default the field had.
float number_or_zero(const char* p, const char* key) {
  float v = 0;
  const char* end;
  return read_number(p, &v, &end, key) ? v : 0.0f;
}

int32_t integer_or_zero(const char* p, const char* key) {
  int32_t v = 0;
  const char* end;
  return read_integer(p, &v, &end, key) ? v : 0;
}

// ---------------------------------------------------------------------------------------
// Tables.

const char* const CURVE_KEYS[FX_CURVE_SLOTS] = {
    "graph.gen_rate",        "graph.start_area.x",   "graph.start_area.y",    "graph.start_area.z",
    "graph.vel_from_start",  "graph.em_vel.x",       "graph.em_vel.y",        "graph.em_vel.z",
    "graph.em_vel_r.x",      "graph.em_vel_r.y",     "graph.em_vel_r.z",      "graph.em_pt_offset.x",
    "graph.em_pt_offset.y",  "graph.em_pt_offset.z", "graph.p_lifetime.min",  "graph.p_lifetime.max",
    "graph.p_size.min",      "graph.p_size.max",     "graph.p_vel_mult.x",    "graph.p_vel_mult.y",
    "graph.p_vel_mult.z",    "graph.em_start_time",  "graph.emvc.r",          "graph.emvc.g",
    "graph.emvc.b",          "graph.emvc.a",         "graph.vertex_color.r",  "graph.vertex_color.g",
    "graph.vertex_color.b",  "graph.vertex_color.a", "graph.size_mul",        "graph.tile_advance",
    "graph.rotation",        "graph.start_rot_distribution", "graph.orbit_accel_in",
    "graph.orbit_accel_along",
};

// A null name ends each table, as the lookups run until they meet it.
struct EnumEntry {
  const char* name;
  int32_t value;
};

// "XForm" and "Shape" are two names for the same type.
const EnumEntry PARTICLE_TYPES[] = {{"Normal", 0}, {"Stretch", 1}, {"XForm", 2}, {"Shape", 2}, {nullptr, 0}};
// The values add up: "Tiles" (6) is "TilesNoRotation" (4) plus "RotatesOnly" (2), and "Streams"
// (10) is "StreamsNoRotation" (8) plus the same 2.
const EnumEntry PARTICLE_MODES[] = {{"Normal", 0},   {"RotatesOnly", 2},      {"TilesNoRotation", 4},
                                    {"Tiles", 6},    {"StreamsNoRotation", 8}, {"Streams", 10},
                                    {nullptr, 0}};
// Shared by the colour blend and the alpha blend of an emitter.
const EnumEntry BLENDS[] = {{"Normal", 0},     {"Lighten", 1},  {"Darken", 2}, {"Difference", 3},
                            {"Multiply", 4},   {"None", 5},     {nullptr, 0}};
// The order matters when the text goes on behind a name, because the first entry it begins with is
// then taken. "DeleteCheckCenter" therefore stands before "Delete", and "AgeHalfEnd" before
// "AgeHalf".
const EnumEntry GROUND_RESPONSES[] = {
    {"Nothing", 0},
    {"Bounce", 1},
    {"HalfBounce", 2},
    {"QuarterBounce", 3},
    {"Slide", 4},
    {"Stop", 5},
    {"DeleteCheckCenter", 7},
    {"DeleteCheckEntire", 8},
    {"Delete", 6},
    {"AgeHalfEnd", 11},
    {"AgeQuarterEnd", 12},
    {"AgeHalf", 9},
    {"AgeQuarter", 10},
    {"BounceAgeHalfEnd", 15},
    {"BounceAgeQuarterEnd", 16},
    {"BounceAgeHalf", 13},
    {"BounceAgeQuarter", 14},
    {"HalfBounceAgeHalfEnd", 19},
    {"HalfBounceAgeQuarterEnd", 20},
    {"HalfBounceAgeHalf", 17},
    {"HalfBounceAgeQuarter", 18},
    {"QuarterBounceAgeHalfEnd", 23},
    {"QuarterBounceAgeQuarterEnd", 24},
    {"QuarterBounceAgeHalf", 21},
    {"QuarterBounceAgeQuarter", 22},
    {nullptr, 0},
};

// Flag table: the word the entry sets (4: sets the particle type to Stretch) and its bits.
struct FlagEntry {
  const char* name;
  // Index into the word list of apply_emitter_flags: 0 emitter flags, 1 emitter normalisation, 2
  // particle flags, 3 particle normalisation. 4 lies past that list and has to be caught before
  // indexing.
  int word;
  uint32_t bits;
};

// Several names may share bits: "NormalizedTextureCenter" and "NormalizedTileAdvance" both stand
// for 0x10 of word 3, so a minus on one also undoes a plus on the other.
const FlagEntry FLAGS[] = {
    {"StretchEmissions", 4, 0},
    {"AutoStart", 0, 0x1},
    {"CycleLoops", 0, 0x2},
    {"LifetimeAndSizeLinked", 0, 0x4},
    {"Stationary", 0, 0x8},
    {"EmitterRelativeParticles", 0, 0x10},
    {"BreaksRelativityUponShutdown", 0, 0x20},
    {"EndOfLifeUponShutdown", 0, 0x40},
    {"EmitEmitters", 0, 0x80},
    {"RelativeDistanceLimit", 0, 0x100},
    {"UsesPercentStretchLength", 0, 0x200},
    {"ProvidesCollisionRod", 0, 0x400},
    {"PredictableEmissionRate", 0, 0x800},
    {"RandomizeEmitterXF", 0, 0x1000},
    {"OneTimeEmission", 0, 0x2000},
    {"RenderAsDatapoints", 0, 0x4000},
    {"EllipsoidalStartArea", 0, 0x8000},
    {"SurfaceStart", 0, 0x10000},
    {"UseWorldMatrix", 0, 0x20000},
    {"UsesDatasetGenerator", 0, 0x40000},
    {"NormalizedAll", 1, 0x3ff},
    {"NormalizedEmAll", 1, 0x3ff},
    {"NormalizedVertexAlpha", 1, 0x200},
    {"NormalizedGenerationRate", 1, 0x1},
    {"NormalizedStartArea", 1, 0x2},
    {"NormalizedVelFromStartCenter", 1, 0x4},
    {"NormalizedEmVelocity", 1, 0x8},
    {"NormalizedEmVelocityRandom", 1, 0x10},
    {"NormalizedEmOffset", 1, 0x20},
    {"NormalizedParticleLifetime", 1, 0x40},
    {"NormalizedParticleSize", 1, 0x80},
    {"TestZBuffer", 2, 0x1},
    {"WriteZBuffer", 2, 0x2},
    {"AdditiveAlpha", 2, 0x4},
    {"RandomizeInitialRotation", 2, 0x2000},
    {"LoopingTextureAnimation", 2, 0x8},
    {"CollidesWithGround", 2, 0x10},
    {"CollidesWithBuildings", 2, 0x20},
    {"CollidesWithObjects", 2, 0x40},
    {"CollidesWithWater", 2, 0x400},
    {"UsesTinyParticles", 2, 0x80},
    {"NormalizedPaAll", 3, 0x3f},
    {"NormalizedSizeMultiplier", 3, 0x4},
    {"UsesStretchInformation", 4, 0},
    {"NoRender", 2, 0x100},
    {"DontBillboard", 2, 0x200},
    {"NormalizedTextureCenter", 3, 0x10},
    {"NormalizedTileAdvance", 3, 0x10},
    {"NormalizedTextureRadius", 3, 0x20},
    {"NormalizedRotation", 3, 0x8},
    {"RandomStartTile", 2, 0x1000},
    {"RandomStartRotation", 2, 0x2000},
    {"UseDiscreteRotation", 2, 0x4000},
    {"CycleWithinStartArea", 2, 0x20000},
    {"LinearAirResistance", 2, 0x40000},
    {"StretchAlternateAlignment", 2, 0x80000},
    {"StretchCrosshatchRendering", 2, 0x100000},
    {"ParticlesDieWithEmitter", 2, 0x200000},
    {"StretchRealignDirection", 2, 0x1000000},
    {"XF_AgeNotDistribution", 0, 0x800000},
    {"XF_RotatesAroundX", 0, 0x1000000},
    {"XF_RotatesAroundY", 0, 0x2000000},
    {"XF_RotatesAroundZ", 0, 0x4000000},
    {nullptr, 0, 0},
};

// Sine table shared by every library, built when the first sine curve is read.
float g_sine_table[129];
bool g_sine_ready = false;

void build_sine_table() {
  if (g_sine_ready) return;
  // One full turn in 128 steps. The 129th entry closes the circle, so that interpolation from
  // entry 127 still has a right-hand neighbour to read.
  for (int i = 0; i <= 128; i++) g_sine_table[i] = (float)sin((double)i * 6.283185307179586 / 128.0);
  g_sine_ready = true;
}

// ---------------------------------------------------------------------------------------
// Enumerations, flags and curves.

// The value of the entry the text names (case-insensitively): the entry whose whole name it
// is, else the first entry the text begins with (so "BounceAgeHalf" is not taken for
// "Bounce"); false for none.
bool fxlib_enum_lookup(const EnumEntry* table, const char* text, int32_t* out) {
  for (const EnumEntry* e = table; e->name; e++) {
    if (!strcasecmp(text, e->name)) {
      *out = e->value;
      return true;
    }
  }
  for (const EnumEntry* e = table; e->name; e++) {
    if (starts_with_nocase(text, e->name)) {
      *out = e->value;
      return true;
    }
  }
  // *out stays as it was, so an emitter field keeps its earlier value when the text names nothing
  // known.
  return false;
}

// The flag-table entry a signed word names, by the same rule as the enumerations.
const FlagEntry* find_flag(const char* name) {
  // The whole-name pass has to come first: "NormalizedEmVelocity" stands before
  // "NormalizedEmVelocityRandom" and would otherwise be taken for it.
  for (const FlagEntry* f = FLAGS; f->name; f++)
    if (!strcasecmp(name, f->name)) return f;
  for (const FlagEntry* f = FLAGS; f->name; f++)
    if (starts_with_nocase(name, f->name)) return f;
  return nullptr;
}

// Changes the flag words in place and does not replace them, so the defaults hold until a word
// with a minus clears them. "+CycleLoops -AutoStart" sets 0x2 and clears 0x1 in the emitter flags
// and leaves the other bits alone.
void apply_emitter_flags(EmitterDef* em, const char* value) {
  uint32_t* words[4] = {&em->emitter_flags, &em->emitter_normalisation, &em->particle_flags,
                        &em->particle_normalisation};
  const char* p = value;
  while (*p) {
    p = skip_blanks(p);
    const char* start = p;
    while (*p && !is_blank(*p)) p++;
    // The word is empty only at the end of the text, where the loop then stops. A word without a
    // sign changes nothing here, unlike in apply_effect_flags.
    if (p == start || (*start != '+' && *start != '-')) continue;
    std::string rest(start + 1, (size_t)(p - start - 1));
    const FlagEntry* f = find_flag(rest.c_str());
    if (!f) continue;
    // No bits to set or clear: a plus switches the particle type to stretch, and a minus leaves
    // the type as it is.
    if (f->word == 4) {
      if (*start == '+') em->particle_type = FX_PARTICLE_STRETCH;
    } else if (*start == '+') {
      *words[f->word] |= f->bits;
    } else {
      *words[f->word] &= ~f->bits;
    }
  }
}

// Here the signs separate words as well as spaces do, so "+SupposedToBeLarge-DeleteWhenNotVisible"
// is read as two words. A word without a sign sets its flag.
void apply_effect_flags(EffectDef* def, const char* value) {
  const char* p = value;
  while (*p) {
    char sign = 0;
    if (*p == '+' || *p == '-') sign = *p++;
    const char* start = p;
    while (*p && *p != ' ' && *p != '+' && *p != '-') p++;
    char word[32];
    copy_cut(word, sizeof word, start, (size_t)(p - start));
    uint32_t bit = 0;
    if (!strcasecmp(word, "AdvanceOnlyWhenVisible")) bit = FX_EFFECT_ADVANCE_ONLY_WHEN_VISIBLE;
    else if (!strcasecmp(word, "DeleteWhenNotVisible")) bit = FX_EFFECT_DELETE_WHEN_NOT_VISIBLE;
    else if (!strcasecmp(word, "SupposedToBeLarge")) bit = FX_EFFECT_SUPPOSED_TO_BE_LARGE;
    // An unknown or empty word leaves `bit` at 0, and both branches then change nothing.
    if (sign == '-') def->effect_flags &= ~bit;
    else def->effect_flags |= bit;
    // Steps over one space at a time; a second space only yields an empty word on the next round.
    // This step also keeps the loop moving when the text begins with a space.
    if (*p == ' ') p++;
  }
}

// Clears the whole curve first, so no count, pool index or coefficient of an earlier kind is left
// behind.
void set_constant(EffectCurve* c, float value) {
  memset(c, 0, sizeof *c);
  c->kind = CURVE_CONSTANT;
  c->params[0] = value;
}

// Takes n floats from the float pool; its index, or -1 when the pool cannot grow.
int64_t pool_take(EffectLibrary* lib, uint32_t n) {
  // Summed in 64 bits so that the need cannot wrap. The pool only grows: the floats of a curve
  // that is read again later stay taken until the library is freed.
  uint64_t need = (uint64_t)lib->float_pool_used + n;
  if (need > lib->float_pool_capacity) {
    uint64_t capacity = lib->float_pool_capacity ? lib->float_pool_capacity : FX_POOL_FIRST_CAPACITY;
    while (capacity < need) capacity *= 2;
    // Limits the pool to 2^28 floats, 1 GiB at four bytes each. On this path and on a failed
    // realloc the old pool and its fill count are unchanged, so curves read earlier stay valid.
    if (capacity > 0x10000000u) return -1;
    float* pool = (float*)realloc(lib->float_pool, (size_t)capacity * sizeof(float));
    if (!pool) return -1;
    lib->float_pool = pool;
    lib->float_pool_capacity = (uint32_t)capacity;
  }
  // Handed out as an index because a later call may move the pool.
  int64_t index = lib->float_pool_used;
  lib->float_pool_used += n;
  return index;
}

// The first word of `value` that begins with `prefix`, or null.
const char* word_beginning(const char* value, const char* prefix) {
  size_t n = strlen(prefix);
  // The test for the start of the text comes first, so p[-1] is never read before `value`.
  for (const char* p = value; *p; p++)
    if ((p == value || is_blank(p[-1])) && strncmp(p, prefix, n) == 0) return p;
  return nullptr;
}

// Past the word that `found` points into, and past the blanks behind it.
const char* after_word(const char* found) {
  while (*found && !is_blank(*found)) found++;
  return skip_blanks(found);
}

// Picks the kind by the first of these names found anywhere in the value, in this order and with
// letter case observed. Bad parameters mostly end in a constant 0, while a value with none of the
// names leaves the curve as it was, so that fxlib_emitter_finish can still fill a slot never set.
void read_curve(EffectLibrary* lib, EffectCurve* c, const char* value, const char* key) {
  const char* found;
  if ((found = strstr(value, "const"))) {
    set_constant(c, number_or_zero(after_word(found), key));
  } else if ((found = strstr(value, "reci"))) {
    // Read as a constant 0; its parameters are not looked at.
    set_constant(c, 0);
  } else if ((found = strstr(value, "poly"))) {
    // The degree comes first, then degree + 1 coefficients from the lowest power up. "poly 2 1 0
    // 3" means 1 + 0x + 3x^2.
    const char* p = after_word(found);
    int32_t n = 0;
    // A negative degree would not fit the stored degree nor the six coefficients: constant 0 too.
    if (!read_integer(p, &n, &p, key) || n < 0 || n > 5) {
      set_constant(c, 0);
    } else if (n == 0) {
      set_constant(c, number_or_zero(p, key));
    } else {
      memset(c, 0, sizeof *c);
      c->kind = CURVE_POLYNOMIAL;
      c->count = (uint8_t)n;
      for (int i = 0; i <= n; i++) {
        float v;
        // Coefficients the text leaves out stay 0 from the memset above.
        if (!read_number(p, &v, &p, key)) break;
        c->params[i] = v;
      }
    }
  } else if (strstr(value, "lininterp") || strstr(value, "linearinterpolation")) {
    const char* p = word_beginning(value, "lin");
    int32_t n = 0;
    if (p) p = after_word(p);
    // The count is stored in eight bits, so FX_CURVE_MAX_POINTS must not exceed 255.
    if (!p || !read_integer(p, &n, &p, key) || n < 1 || n > FX_CURVE_MAX_POINTS) {
      set_constant(c, 0);
      return;
    }
    // Each point takes three floats: its time, the reciprocal of its distance to the point before,
    // and its value.
    int64_t index = pool_take(lib, 3u * (uint32_t)n);
    if (index < 0) {
      set_constant(c, 0);
      return;
    }
    memset(c, 0, sizeof *c);
    c->kind = CURVE_LINEAR;
    c->count = (uint8_t)n;
    c->pool_index = (uint32_t)index;
    // Fetched only after pool_take, which may have moved the pool. Nothing in the loop below takes
    // from the pool, so the pointer holds to its end.
    float* pts = lib->float_pool + index;
    float prev_t = 0, prev_v = 0;
    bool reading = true;
    // Writes all n points even when the text runs short, since the pool memory is not cleared.
    // "lininterp 3 0 5 1" gives (0, 5), then time 1 with the earlier value 5, then a made-up point
    // at 1.1, again with value 5.
    for (int i = 0; i < n; i++) {
      float t = 0, v = 0;
      if (reading && read_number(p, &t, &p, key)) {
        if (!read_number(p, &v, &p, key)) {
          v = prev_v;
          reading = false;
        }
      } else {
        reading = false;
        t = i == 0 ? 0.0f : prev_t + 0.1f;
        v = prev_v;
      }
      // The reciprocal spares fx_curve_eval a division. The small constant stands in where there
      // is no distance to divide by: at the first point and at two equal times. "lininterp 2 0 10
      // 4 30" stores (0, 0.001, 10) and (4, 0.25, 30).
      float k = 0.001f;
      if (i > 0 && t != prev_t) k = 1.0f / (t - prev_t);
      pts[3 * i] = t;
      pts[3 * i + 1] = k;
      pts[3 * i + 2] = v;
      prev_t = t;
      prev_v = v;
    }
  } else if ((found = strstr(value, "sin"))) {
    build_sine_table();
    const char* p = after_word(found);
    float a = 0, f = 0, ph = 0, off = 0;
    memset(c, 0, sizeof *c);
    c->kind = CURVE_SINE;
    // Amplitude and frequency are needed, phase and offset may be left out: "sin 2 3" gives
    // amplitude 2, frequency 3 and two zeros. With fewer than two numbers the curve becomes a
    // plain sine.
    if (read_number(p, &a, &p, key) && read_number(p, &f, &p, key)) {
      if (read_number(p, &ph, &p, key)) {
        if (!read_number(p, &off, &p, key)) off = 0;
      }
    } else {
      a = 1, f = 1, ph = 0, off = 0;
    }
    c->params[0] = a;
    c->params[1] = f;
    c->params[2] = ph;
    c->params[3] = off;
  }
}

// ---------------------------------------------------------------------------------------
// Emitters.

void emitter_defaults(EmitterDef* em) {
  // Everything not set below starts at zero, the curves included. The text is applied on top of
  // these values, so they hold for each key it does not mention.
  memset(em, 0, sizeof *em);
  em->emitter_flags = FX_EM_AUTO_START | FX_EM_BREAKS_RELATIVITY_UPON_SHUTDOWN | FX_EM_USES_PERCENT_STRETCH_LENGTH;
  em->emitter_normalisation = 0x3ff;
  em->particle_flags = FX_PA_TEST_ZBUFFER | FX_PA_USE_DISCRETE_ROTATION;
  em->particle_normalisation = 0x3f;
  // A negative index stands for no emitter; fxlib_emitter_finish then drops the flag for emitting
  // emitters.
  em->emitter_to_spawn = -1;
  em->tiles_across = 1;
  em->tiles_down = 1;
  em->start_tile_step = 1;
  em->multiple_render = 1;
  em->forward_axis = 2;
  em->cycle_length_min = 1;
  em->cycle_length_max = 1;
  em->cycle_shutdown_time = 1;
  em->stretch_length = 1;
  em->stretch_percent_time = 0.3f;
  em->destretch_percent_time = 0.7f;
}

// Runs after the keys of an emitter are read, as it settles what depends on several of them. Since
// keys may come in any order, only now is it known which curves were never given and which tile
// counts are final.
void fxlib_emitter_finish(EmitterDef* em) {
  EffectCurve* c = em->curves;
  // The values for curves the text did not set. The point offset vector counts only here, so an
  // offset curve wins over it axis by axis. Slots not in this list stay unset and evaluate to 0.
  struct Fill {
    int slot;
    float value;
  } const fills[] = {
      {FX_CURVE_EM_PT_OFFSET_X, em->point_offset[0]}, {FX_CURVE_EM_PT_OFFSET_Y, em->point_offset[1]},
      {FX_CURVE_EM_PT_OFFSET_Z, em->point_offset[2]}, {FX_CURVE_EM_START_TIME, 0},
      {FX_CURVE_EMVC_R, 1}, {FX_CURVE_EMVC_G, 1}, {FX_CURVE_EMVC_B, 1}, {FX_CURVE_EMVC_A, 1},
      {FX_CURVE_VERTEX_COLOR_R, 1}, {FX_CURVE_VERTEX_COLOR_G, 1}, {FX_CURVE_VERTEX_COLOR_B, 1},
      {FX_CURVE_VERTEX_COLOR_A, 1}, {FX_CURVE_SIZE_MUL, 1}, {FX_CURVE_ROTATION, 0},
      {FX_CURVE_START_ROT_DISTRIBUTION, 0}, {FX_CURVE_TILE_ADVANCE, 0},
  };
  for (const Fill& f : fills)
    if (c[f.slot].kind == CURVE_NONE) set_constant(&c[f.slot], f.value);
  // Worked out after the fill, so colour curves missing from the text count as constant.
  em->vertex_color_constant = c[FX_CURVE_VERTEX_COLOR_R].kind == CURVE_CONSTANT &&
                              c[FX_CURVE_VERTEX_COLOR_G].kind == CURVE_CONSTANT &&
                              c[FX_CURVE_VERTEX_COLOR_B].kind == CURVE_CONSTANT;
  em->vertex_alpha_constant = c[FX_CURVE_VERTEX_COLOR_A].kind == CURVE_CONSTANT;
  if (em->emitter_to_spawn < 0) em->emitter_flags &= ~FX_EM_EMIT_EMITTERS;
  // A negative count is taken by its size, -4 as 4. INT32_MIN has no positive counterpart in 32
  // bits, so it becomes INT32_MAX and is not negated.
  if (em->tiles_across < 0) em->tiles_across = em->tiles_across == INT32_MIN ? INT32_MAX : -em->tiles_across;
  // Zero is ruled out, so both tile counts are at least 1 for whoever divides by them.
  if (em->tiles_across == 0) em->tiles_across = 1;
  if (em->tiles_down < 0) em->tiles_down = em->tiles_down == INT32_MIN ? INT32_MAX : -em->tiles_down;
  if (em->tiles_down == 0) em->tiles_down = 1;
  if (em->start_tile_step <= 0) em->start_tile_step = 1;
  if (em->multiple_render < 0) em->multiple_render = 0;
  // Cleared whatever the text says, so "+UsesTinyParticles" has no effect on a finished emitter.
  em->particle_flags &= ~FX_PA_USES_TINY_PARTICLES;
}

void set_sound(char* dst, const char* value) {
  // Only the part behind the first bar is the name: "Bank|Boom" gives "Boom". A value without a
  // bar is used whole, and "No Sound" in either form leaves the name empty.
  const char* bar = strchr(value, '|');
  const char* name = bar ? bar + 1 : value;
  copy_cut(dst, FX_NAME_SIZE, name, strlen(name));
  if (!strcasecmp(dst, "No Sound")) dst[0] = 0;
}

// Up to `max` space-separated names, each cut to cut_length characters.
template <typename Fn>
void for_each_name(const char* value, int max, size_t cut_length, Fn fn) {
  // Only spaces separate names here; a tab would become part of one.
  const char* p = value;
  int count = 0;
  while (*p && count < max) {
    while (*p == ' ') p++;
    const char* start = p;
    while (*p && *p != ' ') p++;
    if (p == start) break;
    char name[64];
    // The smaller of the caller's limit and the local buffer wins, so a name never has more than
    // 63 characters.
    copy_cut(name, cut_length + 1 < sizeof name ? cut_length + 1 : sizeof name, start, (size_t)(p - start));
    fn(name);
    // Counts the names passed on, including those `fn` makes no use of. Together with `max` this
    // keeps the callers' fixed arrays from being overrun.
    count++;
  }
}

// Handles one key of an open emitter. The first matching test ends the call, an unknown key is
// ignored, and a key given again acts on what the earlier one left.
void emitter_key(EffectLibrary* lib, EmitterDef* em, const char* key, const char* value) {
  // The position in CURVE_KEYS is the curve slot itself, so the order of that table must follow
  // the FX_CURVE_ constants.
  for (int slot = 0; slot < FX_CURVE_SLOTS; slot++) {
    if (!strcasecmp(key, CURVE_KEYS[slot])) {
      read_curve(lib, &em->curves[slot], value, key);
      return;
    }
  }
  // A second name for "graph.vertex_color.a"; whichever comes later in the text decides.
  if (!strcasecmp(key, "graph.vertex_alpha")) {
    read_curve(lib, &em->curves[FX_CURVE_VERTEX_COLOR_A], value, key);
    return;
  }
  // Only the beginning of the key counts. The flag names themselves choose which of the four words
  // they act on.
  if (starts_with_nocase(key, "flags.")) {
    apply_emitter_flags(em, value);
    return;
  }
  if (!strcasecmp(key, "range.cycle_length")) {
    const char* p = value;
    float lo, hi;
    if (read_number(p, &lo, &p, key)) {
      // A single number gives a fixed length: "5" sets both minimum and maximum to 5.
      if (!read_number(p, &hi, &p, key)) hi = lo;
      // Times within DATA_SECONDS_MAX, so that an emitter's clock still reaches its cycle's end.
      em->cycle_length_min = float_within(lo, -DATA_SECONDS_MAX, DATA_SECONDS_MAX, 1.0f);
      em->cycle_length_max = float_within(hi, -DATA_SECONDS_MAX, DATA_SECONDS_MAX, 1.0f);
    }
    return;
  }
  // Read at most three components; those missing keep their values. The vector takes effect in
  // fxlib_emitter_finish, on the axes without a curve.
  if (!strcasecmp(key, "vector.em_pt_offset")) {
    const char* p = value;
    for (int i = 0; i < 3; i++) {
      float v;
      if (!read_number(p, &v, &p, key)) break;
      em->point_offset[i] = v;
    }
    return;
  }
  if (!strcasecmp(key, "rgb.vertex_color")) {
    const char* p = value;
    bool reading = true;
    // Turns 0 to 255 into constant curves from 0 to 1, with 255 for each missing component: "255
    // 128" gives 1, about 0.502 and 1. This relies on the red, green and blue slots following each
    // other. It overwrites colour curves read before it and leaves alpha alone.
    for (int i = 0; i < 3; i++) {
      float v = 255;
      if (reading && !read_number(p, &v, &p, key)) {
        reading = false;
        v = 255;
      }
      set_constant(&em->curves[FX_CURVE_VERTEX_COLOR_R + i], v / 255.0f);
    }
    return;
  }
  // These key tables are built anew on each call, as they hold the addresses of fields in this one
  // emitter.
  struct FloatKey {
    const char* key;
    float* field;
  } const floats[] = {
      {"val.cycle_shutdown_time", &em->cycle_shutdown_time}, {"val.grav_multiplier", &em->grav_multiplier},
      {"val.air_resistance", &em->air_resistance},           {"val.stretchlength", &em->stretch_length},
      {"val.stretch_percent_time", &em->stretch_percent_time},
      {"val.destretch_percent_time", &em->destretch_percent_time},
  };
  for (const FloatKey& f : floats) {
    if (!strcasecmp(key, f.key)) {
      *f.field = number_or_zero(value, f.key);
      return;
    }
  }
  struct IntKey {
    const char* key;
    int32_t* field;
  } const ints[] = {
      {"int.num_tiles.u", &em->tiles_across},        {"int.num_tiles.v", &em->tiles_down},
      {"int.start_tile_step", &em->start_tile_step}, {"int.multiple_render", &em->multiple_render},
      {"int.emitter_to_spawn", &em->emitter_to_spawn}, {"int.forward_axis", &em->forward_axis},
  };
  // Values are stored as read; fxlib_emitter_finish brings tile counts, tile step and render count
  // into range.
  for (const IntKey& f : ints) {
    if (!strcasecmp(key, f.key)) {
      *f.field = integer_or_zero(value, f.key);
      return;
    }
  }
  struct EnumKey {
    const char* key;
    const EnumEntry* table;
    int32_t* field;
  } const enums[] = {
      {"enum.particle_type", PARTICLE_TYPES, &em->particle_type},
      {"enum.particle_mode", PARTICLE_MODES, &em->particle_mode},
      {"enum.emvc.color_blend", BLENDS, &em->color_blend},
      {"enum.emvc.alpha_blend", BLENDS, &em->alpha_blend},
      {"enum.gnd_col_resp", GROUND_RESPONSES, &em->ground_response},
  };
  for (const EnumKey& e : enums) {
    if (!strcasecmp(key, e.key)) {
      // The result is not needed: on an unknown name the field simply keeps its value.
      fxlib_enum_lookup(e.table, value, e.field);
      return;
    }
  }
  if (!strcasecmp(key, "textures.name")) {
    // A repeated line replaces the list and does not extend it.
    em->texture_count = 0;
    for_each_name(value, FX_EMITTER_MAX_TEXTURES, 63, [&](const char* name) {
      // A texture that is not found still takes its place, with a null bundle, so the ones after
      // it keep their positions in the list.
      em->textures[em->texture_count++] = fxlib_find_texture(lib, name);
    });
    return;
  }
  if (!strcasecmp(key, "shapes.name")) {
    em->shape_count = 0;
    for_each_name(value, FX_EMITTER_MAX_SHAPES, FX_NAME_SIZE - 1, [&](const char* name) {
      int index = fxlib_add_shape(lib, name);
      // Kept as an index, since adding further shapes can move the shape array.
      if (index >= 0) em->shapes[em->shape_count++] = index;
    });
    return;
  }
  if (!strcasecmp(key, "enum.sound_loop_2d")) {
    set_sound(em->loop_sound, value);
    return;
  }
  if (!strcasecmp(key, "enum.sound_2d")) set_sound(em->one_shot_sound, value);
}

void effect_key(EffectDef* def, const char* key, const char* value) {
  if (!strcasecmp(key, "type")) {
    if (!strcasecmp(value, "particle")) def->type = FX_TYPE_PARTICLE;
    else if (!strcasecmp(value, "composite")) def->type = FX_TYPE_COMPOSITE;
    else if (!strcasecmp(value, "camerashake")) def->type = FX_TYPE_CAMERASHAKE;
    else def->type = FX_TYPE_UNKNOWN;
  } else if (starts_with_nocase(key, "edf.name.")) {
    // Skips the nine characters of "edf.name." to reach the child's number. Text that is no number
    // reads as 0 and so names the first child.
    int32_t n = integer_or_zero(key + 9, "edf.name");
    if (n >= 0 && n < FX_MAX_CHILDREN) {
      copy_cut(def->child_names[n], FX_NAME_SIZE, value, strlen(value));
      // The count reaches to the highest child named: "edf.name.3" alone makes it 4, and the
      // children before it have empty names. fxlib_resolve_children turns the names into indexes
      // later.
      if (def->child_count < n + 1) def->child_count = n + 1;
    }
  } else if (!strcasecmp(key, "enum.fxPriority")) {
    // The whole value, its letter case ignored as for every other name of an effect text.
    if (!strcasecmp(value, "High")) def->priority = FX_PRIORITY_HIGH;
    else if (!strcasecmp(value, "Medium")) def->priority = FX_PRIORITY_MEDIUM;
    else if (!strcasecmp(value, "Low")) def->priority = FX_PRIORITY_LOW;
  } else if (!strcasecmp(key, "flags.fxFlags")) {
    apply_effect_flags(def, value);
  } else if (!strcasecmp(key, "val.fxRadius")) {
    def->radius = number_or_zero(value, key);
  } else if (!strcasecmp(key, "val.fxCullDist")) {
    def->cull_distance = number_or_zero(value, key);
  }
}

// Appends a word (at most `length` bytes, up to a NUL) to a key or value text: a space first
// unless the text is still empty, nothing past `cap`. Only what fits is looked at, so a word
// costs what it adds and nothing once the text is full.
void add_word(std::string* text, size_t cap, const char* word, size_t length) {
  if (!text->empty()) {
    if (text->size() >= cap) return;
    text->push_back(' ');
  }
  // Cannot wrap: a non-empty text that is already full has returned above. Room may be 0 when the
  // space took the last place, and then nothing is appended.
  size_t room = cap - text->size();
  text->append(word, strnlen(word, length < room ? length : room));
}

// Turns a name into its lookup form: cut to 63 characters, a trailing ".edf" dropped.
void lookup_name(const char* name, char out[FX_LOOKUP_NAME_MAX + 1]) {
  copy_cut(out, FX_LOOKUP_NAME_MAX + 1, name, strlen(name));
  size_t n = strlen(out);
  // More than four characters are required, so a name that is just ".edf" is kept. "Boom.EDF"
  // becomes "Boom".
  if (n > 4 && !strcasecmp(out + n - 4, ".edf")) out[n - 4] = 0;
}

const EffectDef g_empty_def = {};
const EffectShape g_empty_shape = {};

// Room for one more element of an array that is appended to one at a time: its capacity is its
// count rounded up to a power of two, so every element is copied a bounded number of times.
bool grow_one(void** array, int32_t count, size_t element_size) {
  // The count alone tells the capacity, so the array must start out null and grow only by single
  // appends through this function. At count 4 it grows to 8; at 5, 6 and 7 there is room and
  // nothing happens.
  if (count > 0 && (count & (count - 1)) != 0) return true;
  size_t capacity = count > 0 ? (size_t)count * 2 : 1;
  void* grown = realloc(*array, capacity * element_size);
  // A failed realloc leaves the old array in place and still owned by the caller.
  if (!grown) return false;
  *array = grown;
  return true;
}

// A name in the form the indexes keep it: ASCII letters in lower case, as strcasecmp compares.
std::string folded(const char* name) {
  std::string s(name);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
  return s;
}

// Used both to store and to look up definitions, so that the two agree on letter case, length and
// suffix.
std::string definition_key(const char* name) {
  char form[FX_LOOKUP_NAME_MAX + 1];
  lookup_name(name, form);
  return folded(form);
}

}  // namespace

// Definitions by the lookup form of their names, and shapes by name; each keeps the first
// index of its name, as the lookups in order would find it.
struct FxNameIndex {
  std::unordered_map<std::string, int32_t> definitions;
  std::unordered_map<std::string, int32_t> shapes;
};

namespace {

FxNameIndex* names_of(EffectLibrary* lib) {
  if (!lib->names) lib->names = new FxNameIndex;
  return lib->names;
}

}  // namespace

// -----------------------------------------------------------------------------------------
// The effect text.

int fxlib_read_text(EffectLibrary* lib, EffectDef* def, const uint8_t* text, uint64_t length) {
  // Splits the text into lines, decodes each into a key and a value, and passes them to the open
  // emitter or to the effect. Returns -1 for bad arguments or an emitter that could not be added;
  // what was read up to then stays in the definition.
  if (!lib || !def || (!text && length)) return -1;
  bool open = false;
  uint64_t line_start = 0;
  while (line_start < length) {
    uint64_t line_end = line_start;
    while (line_end < length && text[line_end] != '\n') line_end++;
    uint64_t next = line_end + 1;
    while (line_end > line_start && (text[line_end - 1] == '\r' || text[line_end - 1] == 0)) line_end--;

    std::string key, value;
    bool have_equals = false;
    uint64_t i = line_start;
    // Pairs of capitals are dictionary words, text between question marks is taken literally, the
    // first '=' switches from key to value, and all else is skipped. "?type?=?particle?" gives the
    // key "type" and the value "particle".
    while (i < line_end) {
      uint8_t ch = text[i];
      std::string* dst = have_equals ? &value : &key;
      size_t cap = have_equals ? FX_VALUE_MAX : FX_KEY_MAX;
      if (ch >= 'A' && ch <= 'Z' && i + 1 < line_end && text[i + 1] >= 'A' && text[i + 1] <= 'Z') {
        // Two letters form a number in base 26: AA is 0, AZ is 25, BA is 26 and CB is 2 * 26 + 1 =
        // 53.
        unsigned index = (unsigned)(ch - 'A') * 26u + (unsigned)(text[i + 1] - 'A');
        // A pair with no dictionary entry counts as an empty word, so an unknown code does not end
        // the reading.
        const char* word = index < FX_DICTIONARY_WORDS && lib->dictionary[index] ? lib->dictionary[index] : "";
        add_word(dst, cap, word, FX_DICTIONARY_WORD_MAX);
        i += 2;
      } else if (ch == '?') {
        uint64_t j = i + 1;
        while (j < line_end && text[j] != '?') j++;
        std::string word;
        // NUL bytes are dropped because key and value are later passed on as C strings, which
        // would end there.
        for (uint64_t k = i + 1; k < j; k++)
          if (text[k]) word.push_back((char)text[k]);
        add_word(dst, cap, word.data(), word.size());
        // A literal without its closing question mark runs to the end of the line.
        i = j < line_end ? j + 1 : line_end;
      } else {
        // Only the first '=' outside a literal separates; later ones are skipped. Inside question
        // marks it is ordinary text.
        if (ch == '=' && !have_equals) have_equals = true;
        i++;
      }
    }

    if (!have_equals) {
      if (key == "{") {
        bool refused = false;
        if (def->emitter_count >= FX_MAX_DEF_EMITTERS) {
          printf("fx: effect %s: more than %d emitters, the rest of its text is skipped\n", def->name,
                 FX_MAX_DEF_EMITTERS);
          refused = true;
        } else if (lib->emitter_total >= FX_MAX_LIBRARY_EMITTERS) {
          // Reported once per library, however many effects run into the limit.
          if (!lib->emitters_refused)
            printf("fx: more than %d emitters in the effect texts, the rest are skipped\n", FX_MAX_LIBRARY_EMITTERS);
          lib->emitters_refused = 1;
          refused = true;
        }
        if (refused || !grow_one((void**)&def->emitters, def->emitter_count, sizeof(EmitterDef))) {
          // The caller keeps this definition, so the emitter still open gets its missing curves
          // and corrected ranges before the reading is given up.
          if (open) fxlib_emitter_finish(&def->emitters[def->emitter_count - 1]);
          return -1;
        }
        emitter_defaults(&def->emitters[def->emitter_count++]);
        lib->emitter_total++;
        open = true;
      } else if (key == "}" && open) {
        fxlib_emitter_finish(&def->emitters[def->emitter_count - 1]);
        open = false;
      }
    } else if (open) {
      // The emitter is looked up afresh for each line, as adding one may have moved the array.
      emitter_key(lib, &def->emitters[def->emitter_count - 1], key.c_str(), value.c_str());
    } else {
      // Lines outside the braces belong to the effect itself, whether they come before or after
      // its emitters.
      effect_key(def, key.c_str(), value.c_str());
    }
    line_start = next;
  }
  // A text that ends without a closing brace still leaves its last emitter complete.
  if (open) fxlib_emitter_finish(&def->emitters[def->emitter_count - 1]);
  return 0;
}

// -----------------------------------------------------------------------------------------
// Loading.

EffectLibrary* fxlib_load(const char* data_path, const Bundle* const* bundles, int count) {
  if (!data_path) return nullptr;
  uint32_t size = 0;
  uint8_t* boot = disc_read_boot_elf(data_path, &size);
  if (!boot) return nullptr;
  EffectLibrary* lib = fxlib_load_boot(boot, size, bundles, count);
  // The image can go at once: the dictionary words are allocations of their own, which fxlib_free
  // releases one by one.
  free(boot);
  return lib;
}

EffectLibrary* fxlib_load_boot(const uint8_t* boot, uint64_t boot_size, const Bundle* const* bundles, int count) {
  if (!boot || boot_size < FX_DICTIONARY_BYTES) return nullptr;
  // Zeroed, so that fxlib_free can be called on a library that is only partly built.
  EffectLibrary* lib = (EffectLibrary*)calloc(1, sizeof(EffectLibrary));
  if (!lib) return nullptr;
  FxNameIndex* names = names_of(lib);
  // Has to come before any text is read, as the decoding looks its words up here.
  if (!fxlib_find_dictionary(lib, boot, boot_size)) {
    fxlib_free(lib);
    return nullptr;
  }
  for (int i = 0; bundles && i < count && i < FX_MAX_LIBRARY_BUNDLES; i++) {
    if (bundles[i]) lib->bundles[lib->bundle_count++] = bundles[i];
  }
  // Starts only when all bundles are listed, because an effect text may name textures and shapes
  // that lie in a later bundle.
  for (int b = 0; b < lib->bundle_count; b++) {
    const Bundle* bundle = lib->bundles[b];
    for (uint32_t it = 0; it < bundle->item_count; it++) {
      const BundleItem* item = &bundle->items[it];
      // An item with bulk data alone still makes a definition, but only header data is read as
      // text, so it has no emitters.
      if (item->type != BUNDLE_EFFECT_TEXT || (!item->header_data && !item->bulk_data)) continue;
      const char* name = bundle_string(bundle, item->name);
      // The first definition of a name wins, in the order of the bundles and of the items within
      // them.
      if (fxlib_find(lib, name) >= 0) continue;
      if (!grow_one((void**)&lib->definitions, lib->definition_count, sizeof(EffectDef))) break;
      int32_t index = lib->definition_count++;
      // Stays valid while the text is read, since fxlib_read_text grows emitters, shapes and the
      // pool but not the definitions.
      EffectDef* def = &lib->definitions[index];
      // The array grows by realloc, which leaves new elements uninitialised.
      memset(def, 0, sizeof *def);
      def->priority = FX_PRIORITY_MEDIUM;
      copy_cut(def->name, FX_NAME_SIZE, name, strlen(name));
      names->definitions.emplace(definition_key(def->name), index);
      for (int c = 0; c < FX_MAX_CHILDREN; c++) def->children[c] = -1;
      if (item->header_data && item->header_length)
        fxlib_read_text(lib, def, item->header_data, item->header_length);
    }
  }
  // Left to the end because a child may be defined after its parent or in another bundle.
  fxlib_resolve_children(lib);
  return lib;
}

void fxlib_resolve_children(EffectLibrary* lib) {
  if (!lib) return;
  for (int d = 0; d < lib->definition_count; d++) {
    EffectDef* def = &lib->definitions[d];
    // Fills each slot afresh from its name, so it can be run again after definitions change. A
    // name without a definition gives -1.
    for (int c = 0; c < FX_MAX_CHILDREN; c++) def->children[c] = fxlib_find(lib, def->child_names[c]);
  }
}

void fxlib_free(EffectLibrary* lib) {
  if (!lib) return;
  for (int i = 0; i < FX_DICTIONARY_WORDS; i++) free(lib->dictionary[i]);
  // Each definition owns its emitter array, so these go before the definitions that point to them.
  // The bundles are not owned and are left alone.
  for (int d = 0; d < lib->definition_count; d++) free(lib->definitions[d].emitters);
  free(lib->definitions);
  free(lib->shapes);
  free(lib->float_pool);
  // Made with new, unlike the malloc-family blocks around it, and so released with delete.
  delete lib->names;
  free(lib);
}

// -----------------------------------------------------------------------------------------
// Lookups.

int fxlib_find(const EffectLibrary* lib, const char* name) {
  // Letter case and a trailing ".edf" do not matter: "Boom.edf" finds "boom".
  if (!lib || !name) return -1;
  if (lib->names) {
    auto it = lib->names->definitions.find(definition_key(name));
    return it == lib->names->definitions.end() ? -1 : it->second;
  }
  // For a library without a name index: a scan in order, which finds the same first index.
  std::string wanted = definition_key(name);
  for (int d = 0; d < lib->definition_count; d++)
    if (definition_key(lib->definitions[d].name) == wanted) return d;
  return -1;
}

int fxlib_def_count(const EffectLibrary* lib) { return lib ? lib->definition_count : 0; }

const EffectDef* fxlib_def_at(const EffectLibrary* lib, int index) {
  if (!lib || index < 0 || index >= lib->definition_count) return &g_empty_def;
  return &lib->definitions[index];
}

int fxlib_shape_count(const EffectLibrary* lib) { return lib ? lib->shape_count : 0; }

const Bundle* fxlib_shape_bundle(const EffectLibrary* lib, int index) {
  if (!lib || index < 0 || index >= lib->shape_count) return nullptr;
  // Null as well for a shape whose model entry was found in no bundle.
  return lib->shapes[index].bundle;
}

int fxlib_shape_parts(const EffectLibrary* lib, int index, const BundleItem** out, int capacity) {
  if (!lib || !out || index < 0 || index >= lib->shape_count || capacity <= 0) return 0;
  const EffectShape* s = &lib->shapes[index];
  // Returns how many were written, never more than `capacity`. The items still belong to the
  // bundle.
  int n = s->part_count < capacity ? s->part_count : capacity;
  for (int i = 0; i < n; i++) out[i] = s->parts[i];
  return n;
}

const EffectShape* fxlib_shape_at(const EffectLibrary* lib, int index) {
  if (!lib || index < 0 || index >= lib->shape_count) return &g_empty_shape;
  // The pointer holds only until another shape is added, which can move the array.
  return &lib->shapes[index];
}

EffectTextureRef fxlib_find_texture(const EffectLibrary* lib, const char* name) {
  EffectTextureRef ref = {nullptr, 0};
  if (!lib || !name) return ref;
  for (int b = 0; b < lib->bundle_count; b++) {
    int32_t index = bundle_find_name(lib->bundles[b], name);
    // The name alone is not enough: the bundle must hold a texture under it, otherwise the search
    // goes on to the next bundle.
    if (index >= 0 && bundle_find_item(lib->bundles[b], (uint32_t)index, BUNDLE_TEXTURE)) {
      ref.bundle = lib->bundles[b];
      ref.name_index = index;
      return ref;
    }
  }
  return ref;
}

// Returns the index of the named shape and adds it at its first use, so emitters that name the
// same shape share one entry. The shape count is raised only on return, when the entry is
// complete.
int fxlib_add_shape(EffectLibrary* lib, const char* name) {
  if (!lib || !name) return -1;
  FxNameIndex* names = names_of(lib);
  auto known = names->shapes.find(folded(name));
  if (known != names->shapes.end()) return known->second;
  if (!grow_one((void**)&lib->shapes, lib->shape_count, sizeof(EffectShape))) return -1;
  EffectShape* s = &lib->shapes[lib->shape_count];
  memset(s, 0, sizeof *s);
  copy_cut(s->name, FX_NAME_SIZE, name, strlen(name));
  names->shapes.emplace(folded(s->name), lib->shape_count);
  std::string entry = std::string(s->name) + ".qmk";
  size_t prefix = strlen(s->name);
  for (int b = 0; b < lib->bundle_count; b++) {
    const Bundle* bundle = lib->bundles[b];
    int32_t index = bundle_find_name(bundle, entry.c_str());
    // The first bundle holding the model entry supplies all the parts. If none does, the shape
    // remains without bundle or parts but keeps its index, so later uses do not search again.
    if (index < 0 || !bundle_find_item(bundle, (uint32_t)index, BUNDLE_MODEL_ENTRY)) continue;
    s->bundle = bundle;
    for (uint32_t it = 0; it < bundle->item_count && s->part_count < FX_SHAPE_MAX_PARTS; it++) {
      const BundleItem* item = &bundle->items[it];
      if (item->type != BUNDLE_STATIC_SHAPE) continue;
      const char* item_name = bundle_string(bundle, item->name);
      // The bar must follow the name directly, or "rock" would also collect the parts of "rocket".
      // Reading item_name[prefix] is in bounds because all characters before it have just matched.
      if (!strncasecmp(item_name, s->name, prefix) && item_name[prefix] == '|') s->parts[s->part_count++] = item;
    }
    break;
  }
  return lib->shape_count++;
}

// -----------------------------------------------------------------------------------------
// Curves.

float fx_curve_eval(const EffectLibrary* lib, const EffectCurve* c, float x) {
  if (!c) return 0;
  switch (c->kind) {
    case CURVE_CONSTANT:
      return c->params[0];
    case CURVE_POLYNOMIAL: {
      // Evaluated from the highest coefficient down. For 1 + 3x^2 at x = 2, r goes 3, 3 * 2 + 0 =
      // 6, 6 * 2 + 1 = 13. The count is limited so that the index stays within the stored
      // parameters.
      int n = c->count < FX_CURVE_MAX_PARAMS ? c->count : FX_CURVE_MAX_PARAMS - 1;
      float r = c->params[n];
      for (int i = n - 1; i >= 0; i--) r = r * x + c->params[i];
      return r;
    }
    case CURVE_LINEAR: {
      uint32_t n = c->count;
      // The points must lie wholly inside the used part of the pool; the sum is taken in 64 bits
      // so that a large index cannot wrap past the test.
      if (!lib || n == 0 || (uint64_t)c->pool_index + 3ull * n > lib->float_pool_used) return 0;
      const float* p = lib->float_pool + c->pool_index;
      // Before the first and after the last point the curve holds the value at that end.
      if (x <= p[0]) return p[2];
      if (x >= p[3 * (n - 1)]) return p[3 * (n - 1) + 2];
      uint32_t i = 1;
      while (i < n - 1 && !(x <= p[3 * i])) i++;
      // The stored reciprocal turns the distance from the left point into a share from 0 to 1.
      // With the points (0, 10) and (4, 30), x = 1 gives f = 1 * 0.25 and the result 0.75 * 10 +
      // 0.25 * 30 = 15.
      float f = (x - p[3 * (i - 1)]) * p[3 * i + 1];
      return (1 - f) * p[3 * (i - 1) + 2] + f * p[3 * i + 2];
    }
    case CURVE_SINE: {
      build_sine_table();
      // Multiplying by 1 / (2 pi) turns radians into whole turns, the unit the table is laid out
      // in.
      float ph = (x * c->params[1] + c->params[2]) * 0.15915494f;
      // floorf rounds down for negative phases too, so -0.25 turns becomes 0.75. A tiny negative
      // phase can round to exactly 1, which the next test sends to 0.
      float f = ph - floorf(ph);
      if (!(f >= 0.0f && f < 1.0f)) f = 0;  // an infinite phase has no fraction
      float u = 128.0f * f;
      int i = whole_number(u);
      // Keeps i + 1 within the table's 129 entries.
      if (i > 127) i = 127;
      if (i < 0) i = 0;
      float w = u - (float)i;
      // Blends the two neighbouring entries, then applies amplitude and offset. A quarter turn
      // gives u = 32 and w = 0, hence sine 1 and the result amplitude + offset.
      return ((1 - w) * g_sine_table[i] + w * g_sine_table[i + 1]) * c->params[0] + c->params[3];
    }
    default:
      return 0;
  }
}
