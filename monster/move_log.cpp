#include "monster/move_log.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "common/rng.h"
#include "common/text_number.h"
#include "monster/monster_slot.h"

static MoveLog g_move_log;

MoveLog* move_log() { return &g_move_log; }

void move_log_open(FILE* file, int players, int bots) {
  memset(&g_move_log, 0, sizeof g_move_log);
  g_move_log.file = file;
  g_move_log.players = players;
  g_move_log.bots = bots;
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

static void heading_rot(const MonsterSlot* s, float r[4]) {
  const float h = s->heading * 0.017453292f;
  r[0] = std::cos(h);
  r[1] = std::sin(h);
  r[2] = -r[1];
  r[3] = r[0];
}

int move_log_write_f(const MonsterSlot* s, float dt, float stick_x, float stick_y) {
  MoveLog* L = &g_move_log;
  if (!L->file) return 0;
  const uint32_t pm = *rng_seed_ptr();
  int32_t i, j, sum;
  rng_additive_state(&i, &j, &sum);
  const int n = L->line_counter + 1;
  fprintf(L->file, "R %d pm %08x lf %u %u %08x\n", n, pm, (unsigned)i, (unsigned)j, (unsigned)sum);
  fflush(L->file);
  rng_log_set_frame(n);
  L->line_counter = n;
  int node, pick, wait;
  float t;
  node_state(s, &node, &t, &pick, &wait);
  unsigned btn = 0;
  for (int c = 4; c <= 21; c++)
    if (s->channels.value[c] != 0.0f) btn |= 1u << c;
  float r[4];
  heading_rot(s, r);
  LogLine l;
  l.n = 0;
  put(&l, "F ");
  put_int(&l, n, false);
  put(&l, " dt ");
  put_fixed(&l, dt, 6);
  put(&l, " sp ");
  put_fixed(&l, s->speed, 4);
  put(&l, " st ");
  put_int(&l, node, false);
  put(&l, " t ");
  put_fixed(&l, t, 6);
  put(&l, " pick ");
  put_int(&l, pick, false);
  put(&l, " wait ");
  put_int(&l, wait, false);
  put(&l, " btn ");
  put_int(&l, btn, true);
  put(&l, " lx ");
  put_fixed(&l, stick_x, 6);
  put(&l, " ly ");
  put_fixed(&l, stick_y, 6);
  put(&l, " hp ");
  put_fixed(&l, s->health, 3);
  put(&l, " en ");
  put_fixed(&l, s->energy, 3);
  put(&l, " mode ");
  put_int(&l, s->mode, false);
  put(&l, " mir ");
  put_int(&l, s->mirrored, false);
  put(&l, " pos");
  for (float v : {s->x, s->y, s->z}) {
    put(&l, " ");
    put_fixed(&l, v, 4);
  }
  put(&l, " rot");
  for (float v : r) {
    put(&l, " ");
    put_fixed(&l, v, 4);
  }
  put(&l, " vel");
  for (float v : s->velocity) {
    put(&l, " ");
    put_fixed(&l, v, 3);
  }
  put(&l, " np ");
  put_int(&l, L->players, false);
  put(&l, " nb ");
  put_int(&l, L->bots, false);
  put(&l, " ai ");
  put_int(&l, s->planner_driven, false);
  put(&l, " frm");
  for (float v : {s->camera_right[0], s->camera_right[1], s->camera_forward[0], s->camera_forward[1]}) {
    put(&l, " ");
    put_fixed(&l, v, 6);
  }
  put(&l, "\n");
  fwrite(l.text, 1, (size_t)l.n, L->file);
  fflush(L->file);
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
  MoveLog* L = &g_move_log;
  const int p = s->player_index;
  if (!L->file || p < 1 || p >= 4) return;
  const int n = ++L->player_counters[p];
  int node, pick, wait;
  float t;
  node_state(s, &node, &t, &pick, &wait);
  float r[4];
  heading_rot(s, r);
  LogLine l;
  l.n = 0;
  put(&l, "B ");
  put_int(&l, L->line_counter, false);
  put(&l, " p ");
  put_int(&l, p, false);
  put(&l, " n ");
  put_int(&l, n, false);
  put(&l, " st ");
  put_int(&l, node, false);
  put(&l, " t ");
  put_fixed(&l, t, 6);
  put(&l, " pick ");
  put_int(&l, pick, false);
  put(&l, " wait ");
  put_int(&l, wait, false);
  put(&l, " hp ");
  put_fixed(&l, s->health, 3);
  put(&l, " en ");
  put_fixed(&l, s->energy, 3);
  put(&l, " mode ");
  put_int(&l, s->mode, false);
  put(&l, " mir ");
  put_int(&l, s->mirrored, false);
  put(&l, " pos");
  for (float v : {s->x, s->y, s->z}) {
    put(&l, " ");
    put_fixed(&l, v, 4);
  }
  put(&l, " rot");
  for (float v : r) {
    put(&l, " ");
    put_fixed(&l, v, 4);
  }
  put(&l, " ai ");
  put_int(&l, s->planner_driven, false);
  put(&l, "\n");
  fwrite(l.text, 1, (size_t)l.n, L->file);
  fflush(L->file);
}
