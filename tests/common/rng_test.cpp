/*
 * Checks the random generators against fixed numbers. The multiplicative one serves the integer,
 * 16-bit, float and triple draws; the additive one keeps a state of its own. Generator tests seed
 * first and then draw in a set order, because a draw moves state shared by the whole process. Log
 * tests point an environment variable at a file, draw and read the lines back, with either a
 * scripted call stack or the real one, and their fixture resets the log before and after each
 * test.
 */
#include "common/rng.h"

#include "app/platform/platform_backtrace.h"
#include "app/platform/platform_fake.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

// Reference values below were computed independently with a short Python script from
// x(n+1) = x(n) * 16807 mod (2^31 - 1) and the additive recurrence.

TEST(Rng, MinimalStandardSequenceFromStartState) {
  static const uint32_t k_ints[] = {331050677u, 1986082609u, 1752084142u, 982406930u, 1458994374u};
  rng_set_seed(RNG_START_STATE);
  for (uint32_t want : k_ints) EXPECT_EQ(rng_next_int(), want);
  EXPECT_EQ(*rng_seed_ptr(), 1458994374u);

  rng_set_seed(RNG_START_STATE);
  // 331050677 is 0x13BB6EB5, whose middle 16 bits are 0xBB6E, or 47982. This draw uses up one
  // step, so the floats below come from the second and third states: 1986082609 / 2^31 is about
  // 0.92484.
  EXPECT_EQ(rng_next_u16(), 47982);  // bits 8..23 of 331050677
  EXPECT_EQ(rng_next_float(), 0.92484176158905029f);
  EXPECT_EQ(rng_next_float(), 0.81587773561477661f);

  rng_set_seed(0);
  EXPECT_EQ(rng_next_int(), 0u);
  EXPECT_EQ(rng_next_float(), 0.0f);
}

TEST(Rng, FloatDrawReachesOneAndIndexStaysInRange) {
  // Seeds whose successor is the given state.
  struct Case {
    uint32_t seed;
    uint32_t state;
    float value;
  };
  // Floats between 2^30 and 2^31 lie 128 apart. 2^31 - 64 is halfway between two of them and
  // rounds up to 2^31, giving 1.0; 2^31 - 65 rounds down to 2^31 - 128, giving 1 - 2^-24.
  static const Case k_cases[] = {
      {1510662174u, 2147483584u, 1.0f},         // 2^31 - 64: lowest state that rounds to 1.0
      {739806647u, 2147483646u, 1.0f},          // 2^31 - 2: the highest state
      {102985174u, 2147483583u, 0.99999994f},   // 2^31 - 65
  };
  for (const Case& c : k_cases) {
    rng_set_seed(c.seed);
    float f = rng_next_float();
    EXPECT_EQ(*rng_seed_ptr(), c.state);
    EXPECT_EQ(f, c.value);
    // A draw of 1.0 times 7 would be index 7, one past the end, so rng_index has to hold it at 6.
    EXPECT_EQ(rng_index(f, 7), 6);
    EXPECT_EQ(rng_index(f, 1), 0);
  }
  EXPECT_EQ(rng_index(0.0f, 7), 0);
  EXPECT_EQ(rng_index(0.5f, 4), 2);
  EXPECT_EQ(rng_index(0.5f, 0), 0);
}

TEST(Rng, PrivateStateLeavesSharedStateAlone) {
  rng_set_seed(RNG_START_STATE);
  uint32_t own = RNG_START_STATE;
  EXPECT_EQ(rng_next_state(&own), 331050677u);
  EXPECT_EQ(own, 331050677u);
  EXPECT_EQ(*rng_seed_ptr(), RNG_START_STATE);
  EXPECT_EQ(rng_next_state(rng_seed_ptr()), 331050677u);
}

// The triples' loop drawn one by one: the number of triples drawn.
static int ball_triples_one_by_one(int max_tries) {
  for (int tries = 0; tries < max_tries; tries++) {
    // Separate statements fix the order of the three draws; within one expression the compiler
    // could choose it.
    float a = rng_next_float() - 0.5f;
    float b = rng_next_float() - 0.5f;
    float c = rng_next_float() - 0.5f;
    if (a * a + b * b + c * c <= 0.25f) return tries + 1;
  }
  return max_tries;
}

TEST(Rng, BallTriplesEndWhereSingleDrawsEnd) {
  struct Case {
    uint32_t seed;
    int max_tries;
    int triples;  // drawn one by one
  };
  // From a zero state each coordinate is -0.5 and the sum of squares 0.75, above 0.25, so no
  // triple is accepted and the limit ends the loop. The modulus as seed does the same from its
  // first draw. A limit of 0 draws nothing and must leave the seed as it was.
  static const Case k_cases[] = {
      {99999u, 64, 1},      {RNG_START_STATE, 64, 2}, {1088u, 64, 6},  {1042u, 64, 8},
      {1042u, 5, 5},        // stopped by the limit
      {0u, 64, 64},         // zero stays zero
      {2147483647u, 64, 64},  // the modulus: its first draw is zero
      {1088u, 0, 0},
  };
  for (const Case& c : k_cases) {
    rng_set_seed(c.seed);
    EXPECT_EQ(ball_triples_one_by_one(c.max_tries), c.triples) << c.seed;
    uint32_t want = *rng_seed_ptr();
    rng_set_seed(c.seed);
    wrand_ball_triples(c.max_tries);
    EXPECT_EQ(*rng_seed_ptr(), want) << c.seed << " " << c.max_tries;
  }
}

TEST(Rng, AdditiveSequences) {
  static const uint32_t k_seed1[] = {
      1115438165u, 1784501300u, 356718292u,  1737458060u, 2122466162u, 2259547096u, 2254712573u,
      457745837u,  3195308939u, 3581244085u, 4266784805u, 3078277014u, 1573184002u, 684826136u,
      3655487128u, 86625496u,   4215799517u, 2688622167u, 2469327436u, 4012205420u};
  rng_additive_seed(1);
  int32_t i = -1, j = -1, sum = 0;
  for (int k = 0; k < 20; k++) {
    EXPECT_EQ(rng_additive_next(), k_seed1[k]) << "draw " << k;
    if (k == 4) {
      rng_additive_state(&i, &j, &sum);
      // The two indexes step round a ring of 17. They start at 12 and 0, as the additive line in
      // the log test shows, so five draws take them to 17, which wraps to 0, and to 5.
      EXPECT_EQ(i, 0);
      EXPECT_EQ(j, 5);
    }
  }
  rng_additive_state(&i, &j, &sum);
  // Fifteen draws later: 0 + 15 = 15, and 5 + 15 = 20, which wraps to 3.
  EXPECT_EQ(i, 15);
  EXPECT_EQ(j, 3);
  EXPECT_EQ((uint32_t)sum, 3684916209u);

  rng_additive_seed(12345);
  EXPECT_EQ(rng_additive_next(), 419002361u);
  EXPECT_EQ(rng_additive_next(), 781285230u);
  EXPECT_EQ(rng_additive_next(), 3493309694u);
  rng_additive_state(&i, &j, &sum);
  EXPECT_EQ((uint32_t)sum, 2150682171u);
}

TEST(Rng, StepTime) {
  float old = sim_get_step_time();
  sim_set_step_time(1.0f / 60.0f);
  EXPECT_EQ(sim_get_step_time(), 1.0f / 60.0f);
  sim_set_step_time(old);
}

// ---- the log ----

static std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> lines;
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return lines;
  char buf[1024];
  while (std::fgets(buf, sizeof buf, f)) {
    size_t n = std::strlen(buf);
    if (n && buf[n - 1] == '\n') buf[n - 1] = 0;
    lines.push_back(buf);
  }
  std::fclose(f);
  return lines;
}

// A scripted stack: addresses 1..8 with the names below (null: no symbol).
static const char* const k_fake_names[] = {nullptr, "wrand_draw", "rng_note", "bldg_hit", "wrand_x",
                                           "world_step", "main_loop", "app_main"};
static int g_fake_init_result = 0;

static int fake_bt_init() { return g_fake_init_result; }
static int fake_bt_capture(uintptr_t* out, int cap, int) {
  int n = 0;
  for (; n < cap && n < 8; n++) out[n] = (uintptr_t)(n + 1);
  return n;
}
static int fake_bt_symbol(uintptr_t a, char* out, size_t cap) {
  const char* name = k_fake_names[a - 1];
  if (!name) return -1;
  std::snprintf(out, cap, "%s", name);
  return 0;
}
static int fake_bt_line(uintptr_t a, unsigned long* line) {
  *line = 100 + a;
  return 0;
}

class RngLog : public ::testing::Test {
 protected:
  void SetUp() override {
    // ctest runs tests side by side: one file per process.
    path_ = ::testing::TempDir() + "rnglog_" + std::to_string(getpid()) + ".txt";
    std::remove(path_.c_str());
    platform_fake_install();
    platform_fake_setenv("GORVATH_RNGLOG", path_.c_str());
    rng_log_reset();
  }
  void TearDown() override {
    rng_log_reset();
    rng_log_set_frame(0);
    // Later tests expect real function names without installing any ops, so the scripted ones must
    // not stay behind.
    platform_set_backtrace_ops(nullptr);
    platform_fake_uninstall();
    std::remove(path_.c_str());
  }
  std::string path_;
};

TEST_F(RngLog, LinesSkipGeneratorFramesAndNameThreeCallers) {
  static const PlatformBacktraceOps ops = {fake_bt_init, fake_bt_capture, fake_bt_symbol, fake_bt_line};
  g_fake_init_result = 0;
  platform_set_backtrace_ops(&ops);
  rng_set_seed(RNG_START_STATE);
  rng_next_int();
  rng_additive_seed(1);
  rng_log_set_frame(7);
  rng_additive_next();
  uint32_t own = 5;
  rng_next_state(&own);  // private state: no line
  rng_next_float();
  std::vector<std::string> lines = read_lines(path_);
  ASSERT_EQ(lines.size(), 3u);
  // Address 1 has no symbol and 2, 3 and 5 carry generator names, so 4, 6 and 7 are left; app_main
  // would be a fourth. The line number is 100 + 4. The state shown is the one before the draw, so
  // the third line holds 13bb6eb5, the 331050677 that the first draw left.
  EXPECT_EQ(lines[0], "0 P bldg_hit:104 world_step main_loop s=2545f491");
  EXPECT_EQ(lines[1], "7 L bldg_hit:104 world_step main_loop s=12,0");
  EXPECT_EQ(lines[2], "7 P bldg_hit:104 world_step main_loop s=13bb6eb5");
}

TEST_F(RngLog, NoLogWhenLookupsAreMissing) {
  static const PlatformBacktraceOps ops = {fake_bt_init, fake_bt_capture, fake_bt_symbol, fake_bt_line};
  g_fake_init_result = -1;
  platform_set_backtrace_ops(&ops);
  rng_set_seed(RNG_START_STATE);
  EXPECT_EQ(rng_next_int(), 331050677u);  // drawing goes on unchanged
  EXPECT_FALSE(platform_file_exists(path_.c_str()));

  static const PlatformBacktraceOps no_symbol = {fake_bt_init, fake_bt_capture, nullptr, nullptr};
  g_fake_init_result = 0;
  platform_set_backtrace_ops(&no_symbol);
  // Without the reset the log could keep its verdict from the failed init above, and the missing
  // symbol lookup would go untested.
  rng_log_reset();
  rng_next_int();
  EXPECT_FALSE(platform_file_exists(path_.c_str()));
}

// Must stay a function of its own: inlined, it would have no frame for the log to name.
__attribute__((noinline)) static uint32_t draw_for_log_test() {
  uint32_t v = rng_next_int();
  asm volatile("" ::: "memory");  // keeps the call from becoming a tail call
  return v;
}

__attribute__((noinline)) static void ball_for_log_test() {
  wrand_ball_triples(64);
  asm volatile("" ::: "memory");  // keeps the call from becoming a tail call
}

TEST_F(RngLog, BallTriplesLogEveryDrawUnderTheirCaller) {
  ASSERT_EQ(platform_real_backtrace_ops()->init(), 0);
  rng_set_seed(1088u);
  // This first pass gives the expected count and end state but writes log lines too. The reset and
  // the removal below leave the file to the second pass alone, 18 lines for 6 triples.
  int triples = ball_triples_one_by_one(64);
  uint32_t want = *rng_seed_ptr();
  rng_log_reset();
  std::remove(path_.c_str());
  rng_set_seed(1088u);
  ball_for_log_test();
  EXPECT_EQ(*rng_seed_ptr(), want);
  std::vector<std::string> lines = read_lines(path_);
  ASSERT_EQ(lines.size(), (size_t)(3 * triples));
  for (const std::string& l : lines) EXPECT_EQ(l.rfind("0 P ball_for_log_test", 0), 0u) << l;
}

// The first name carries its source line only in a build with line tables (not in a
// plain optimised build); the names come from the symbol table either way.
TEST_F(RngLog, RealLookupNamesTheCallingFunction) {
  const PlatformBacktraceOps* real = platform_real_backtrace_ops();
  unsigned long line = 0;
  ASSERT_EQ(real->init(), 0);
  // Asks the real lookup about a known function, so that a line number is expected exactly when
  // this build can give one.
  bool has_lines = real->line((uintptr_t)&draw_for_log_test, &line) == 0;
  rng_set_seed(RNG_START_STATE);
  draw_for_log_test();
  std::vector<std::string> lines = read_lines(path_);
  ASSERT_EQ(lines.size(), 1u);
  const std::string& l = lines[0];
  const std::string first = has_lines ? "0 P draw_for_log_test:" : "0 P draw_for_log_test ";
  EXPECT_EQ(l.rfind(first, 0), 0u) << l;
  if (has_lines) {
    EXPECT_TRUE(std::isdigit((unsigned char)l[first.size()])) << l;  // the line number
  }
  EXPECT_NE(l.find("TestBody"), std::string::npos) << l;
  EXPECT_EQ(l.substr(l.size() - 11), " s=2545f491") << l;
}

TEST(PlatformBacktrace, PlainNames) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Only the argument list goes: parentheses that open the name or stand inside template brackets
  // belong to it and are kept.
  static const Case k_cases[] = {
      {"draw(int, float)", "draw"},
      {"(anonymous namespace)::f()", "(anonymous namespace)::f"},
      {"Pool<int (*)(int)>::get(int)", "Pool<int (*)(int)>::get"},
      {"plain", "plain"},
  };
  for (const Case& c : k_cases) {
    char buf[RNG_LOG_NAME_MAX + 1];
    platform_backtrace_plain_name(c.in, buf, sizeof buf);
    EXPECT_STREQ(buf, c.out);
  }
  char small[5];
  platform_backtrace_plain_name("longname(int)", small, sizeof small);
  EXPECT_STREQ(small, "long");
}
