#include "monster/move_log.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>

#include <sys/stat.h>

#include "common/rng.h"
#include "common/text_number.h"
#include "monster/monster_slot.h"

static MoveLogState g_move_log;

MoveLogState* move_log() { return &g_move_log; }

void move_log_open(FILE* file, int players, int bots, const char* path) {
  memset(&g_move_log, 0, sizeof g_move_log);
  g_move_log.file = file;
  g_move_log.players = players;
  g_move_log.bots = bots;
  g_move_log.path = path;
}

// A write's result: the first failure is told on standard error and ends the writing. A log
// file cut short does not stay under its name: the close moves it to "<path>.partial".
static void check_write(MoveLogState* L, int failed) {
  if (!failed || L->error) return;
  L->error = errno ? errno : EIO;
  struct stat st;
  L->partial = L->path && L->file && fstat(fileno(L->file), &st) == 0 && S_ISREG(st.st_mode);
  if (L->partial)
    fprintf(stderr, "cannot write %s: %s; what it holds is kept as %s.partial\n", L->path, strerror(L->error), L->path);
  else
    fprintf(stderr, "cannot write %s: %s\n", L->path ? L->path : "the move log", strerror(L->error));
}

// The log's file while its writes succeed.
static FILE* log_file(MoveLogState* L) { return L->error ? nullptr : L->file; }

int move_log_close() {
  MoveLogState* L = &g_move_log;
  if (!L->file) return 0;
  errno = 0;
  check_write(L, fclose(L->file) != 0);
  L->file = nullptr;
  if (L->error && L->partial) {
    const std::string partial = std::string(L->path) + ".partial";
    std::rename(L->path, partial.c_str());
  }
  return L->error ? -1 : 0;
}

// The player's node, time and choice, or those it waits in while a grace runs.
static void node_state(const MonsterSlot* s, int* node, float* t, int* pick, int* wait) {
  const MoveGraphPlayer* p = &s->player;
  *wait = p->grace_count > 0;
  *node = *wait ? p->grace_node : p->node;
  *t = *wait ? p->grace_time : p->time;
  *pick = *wait ? p->grace_chosen : p->chosen;
}

// A line built as the printf formats "%d", "%x" and "%.Nf" would write it, without their
// format parsing and their slow float conversion (the F and B lines of every step hold some
// sixty floats). The longest F line, 24 floats of at most 47 characters with its labels and
// integers, takes under 1,500 bytes.
struct LogLine {
  char text[2048];
  int n;
};

static void put(LogLine* l, const char* s) {
  size_t k = strlen(s);
  if (l->n + k >= sizeof l->text) k = sizeof l->text - 1 - (size_t)l->n;  // cannot happen (see above)
  memcpy(l->text + l->n, s, k);
  l->n += (int)k;
}

static void put_int(LogLine* l, long long v, bool hex) {
  char digits[24];
  int d = 0;
  unsigned long long u = v < 0 ? 0ull - (unsigned long long)v : (unsigned long long)v;
  do {
    digits[d++] = "0123456789abcdef"[hex ? u % 16 : u % 10];
    u = hex ? u / 16 : u / 10;
  } while (u);
  char text[26];
  int n = 0;
  if (v < 0) text[n++] = '-';
  while (d > 0) text[n++] = digits[--d];
  text[n] = '\0';
  put(l, text);
}

static void put_fixed(LogLine* l, float v, int decimals) {
  char text[64];  // a float's "%.6f" is at most 47 characters
  text_write_fixed(text, sizeof text, v, decimals);
  put(l, text);
}

// " name %d", " name %x" and " name %.Nf" (with each value of the list after one blank).
static void put_int_named(LogLine* l, const char* name, long long v, bool hex = false) {
  put(l, name);
  put_int(l, v, hex);
}

static void put_fixed_named(LogLine* l, const char* name, std::initializer_list<float> values, int decimals) {
  put(l, name);
  for (float v : values) {
    put(l, " ");
    put_fixed(l, v, decimals);
  }
}

static void heading_rot(const MonsterSlot* s, float r[4]) {
  const float h = s->heading * 0.017453292f;
  r[0] = std::cos(h);
  r[1] = std::sin(h);
  r[2] = -r[1];
  r[3] = r[0];
}

// The parts of the F and B lines that say where the monster's move graph stands and where its
// body is: " st %d t %.6f pick %d wait %d" and " hp %.3f en %.3f mode %d mir %d pos ... rot ...".
static void put_node(LogLine* l, const MonsterSlot* s) {
  int node, pick, wait;
  float t;
  node_state(s, &node, &t, &pick, &wait);
  put_int_named(l, " st ", node);
  put_fixed_named(l, " t", {t}, 6);
  put_int_named(l, " pick ", pick);
  put_int_named(l, " wait ", wait);
}

static void put_body(LogLine* l, const MonsterSlot* s) {
  float r[4];
  heading_rot(s, r);
  put_fixed_named(l, " hp", {s->health}, 3);
  put_fixed_named(l, " en", {s->energy}, 3);
  put_int_named(l, " mode ", s->mode);
  put_int_named(l, " mir ", s->mirrored);
  put_fixed_named(l, " pos", {s->x, s->y, s->z}, 4);
  put_fixed_named(l, " rot", {r[0], r[1], r[2], r[3]}, 4);
}

int move_log_write_f(const MonsterSlot* s, float dt, float stick_x, float stick_y) {
  MoveLogState* L = &g_move_log;
  if (!L->file) return 0;
  const uint32_t pm = *rng_seed_ptr();
  int32_t i, j, sum;
  rng_additive_state(&i, &j, &sum);
  const int n = L->line_counter + 1;
  if (log_file(L)) {
    errno = 0;
    check_write(L, fprintf(L->file, "R %d pm %08x lf %u %u %08x\n", n, pm, (unsigned)i, (unsigned)j, (unsigned)sum) < 0 ||
                       fflush(L->file) != 0);
  }
  rng_log_set_frame(n);
  L->line_counter = n;
  unsigned btn = 0;
  for (int c = 4; c <= 21; c++)
    if (s->channels.value[c] != 0.0f) btn |= 1u << c;
  LogLine l;
  l.n = 0;
  put_int_named(&l, "F ", n);
  put_fixed_named(&l, " dt", {dt}, 6);
  put_fixed_named(&l, " sp", {s->energy_state.multiplier}, 4);
  put_node(&l, s);
  put_int_named(&l, " btn ", btn, true);
  put_fixed_named(&l, " lx", {stick_x}, 6);
  put_fixed_named(&l, " ly", {stick_y}, 6);
  put_body(&l, s);
  put_fixed_named(&l, " vel", {s->velocity[0], s->velocity[1], s->velocity[2]}, 3);
  put_int_named(&l, " np ", L->players);
  put_int_named(&l, " nb ", L->bots);
  put_int_named(&l, " ai ", s->planner_driven);
  put_fixed_named(&l, " frm", {s->camera_right[0], s->camera_right[1], s->camera_forward[0], s->camera_forward[1]}, 6);
  put(&l, "\n");
  if (!log_file(L)) return n;
  errno = 0;
  check_write(L, std::fwrite(l.text, 1, (size_t)l.n, L->file) != (size_t)l.n || fflush(L->file) != 0);
  return n;
}

// 1 when the value prints as the recorded one in the F line's "%.6f".
static int prints_as(float own, float recorded) {
  char a[64], b[64];
  snprintf(a, sizeof a, "%.6f", own);
  snprintf(b, sizeof b, "%.6f", recorded);
  return strcmp(a, b) == 0;
}

void move_log_replay_axes(float right[3], float forward[3]) {
  const float* r = g_move_log.recorded_frame;
  for (int i = 0; i < 3; i++) {
    if (!prints_as(right[i], r[i])) right[i] = r[i];
    if (!prints_as(forward[i], r[3 + i])) forward[i] = r[3 + i];
  }
}

void move_log_write_b(const MonsterSlot* s) {
  MoveLogState* L = &g_move_log;
  const int p = s->player_index;
  if (!log_file(L) || p < 1 || p >= 4) return;
  const int n = ++L->player_counters[p];
  LogLine l;
  l.n = 0;
  put_int_named(&l, "B ", L->line_counter);
  put_int_named(&l, " p ", p);
  put_int_named(&l, " n ", n);
  put_node(&l, s);
  put_body(&l, s);
  put_int_named(&l, " ai ", s->planner_driven);
  put(&l, "\n");
  errno = 0;
  check_write(L, std::fwrite(l.text, 1, (size_t)l.n, L->file) != (size_t)l.n || fflush(L->file) != 0);
}
