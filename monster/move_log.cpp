#include "monster/move_log.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "common/rng.h"
#include "monster/monster_slot.h"

static MoveLog g_move_log;

MoveLog* move_log() { return &g_move_log; }

void move_log_open(FILE* file, int players, int bots, const char* path) {
  memset(&g_move_log, 0, sizeof g_move_log);
  g_move_log.file = file;
  g_move_log.players = players;
  g_move_log.bots = bots;
  g_move_log.path = path;
}

// A write's result: the first failure is told on standard error and ends the writing. A log
// file cut short does not stay under its name: the close moves it to "<path>.partial".
static void check_write(MoveLog* L, int failed) {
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
static FILE* log_file(MoveLog* L) { return L->error ? nullptr : L->file; }

int move_log_close() {
  MoveLog* L = &g_move_log;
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
  if (log_file(L)) {
    errno = 0;
    check_write(L, fprintf(L->file, "R %d pm %08x lf %u %u %08x\n", n, pm, (unsigned)i, (unsigned)j, (unsigned)sum) < 0 ||
                       fflush(L->file) != 0);
  }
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
  if (!log_file(L)) return n;
  errno = 0;
  const int written = fprintf(L->file,
          "F %d dt %.6f sp %.4f st %d t %.6f pick %d wait %d btn %x lx %.6f ly %.6f hp %.3f en %.3f mode %d mir %d "
          "pos %.4f %.4f %.4f rot %.4f %.4f %.4f %.4f vel %.3f %.3f %.3f np %d nb %d ai %d frm %.6f %.6f %.6f %.6f\n",
          n, dt, s->speed, node, t, pick, wait, btn, stick_x, stick_y, s->health, s->energy, s->mode,
          s->mirrored, s->x, s->y, s->z, r[0], r[1], r[2], r[3], s->velocity[0], s->velocity[1], s->velocity[2],
          L->players, L->bots, s->planner_driven, s->camera_right[0], s->camera_right[1], s->camera_forward[0],
          s->camera_forward[1]);
  check_write(L, written < 0 || fflush(L->file) != 0);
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
  if (!log_file(L) || p < 1 || p >= 4) return;
  const int n = ++L->player_counters[p];
  int node, pick, wait;
  float t;
  node_state(s, &node, &t, &pick, &wait);
  float r[4];
  heading_rot(s, r);
  errno = 0;
  const int written = fprintf(L->file,
          "B %d p %d n %d st %d t %.6f pick %d wait %d hp %.3f en %.3f mode %d mir %d pos %.4f %.4f %.4f "
          "rot %.4f %.4f %.4f %.4f ai %d\n",
          L->line_counter, p, n, node, t, pick, wait, s->health, s->energy, s->mode, s->mirrored, s->x, s->y, s->z,
          r[0], r[1], r[2], r[3], s->planner_driven);
  check_write(L, written < 0 || fflush(L->file) != 0);
}
