#include "app/autoplay.h"

#include "app/autoplay_driver.h"
#include "app/cmdline.h"
#include "app/game_record.h"
#include "app/platform/platform_backtrace.h"
#include "building/building.h"
#include "building/damage_grid.h"
#include "common/text_number.h"
#include "hud/ingame_menu.h"
#include "military/ai_objects.h"
#include "military/boss_damage.h"
#include "military/unit_queries.h"
#include "model/instance.h"
#include "render/fx/effect_manager.h"
#include "shell/shell.h"
#include "shell/shell_loading.h"
#include "shell/shell_screens.h"
#include "street/edibles.h"
#include "street/parade.h"
#include "street/people.h"
#include "street/rail.h"
#include "street/street_objects.h"
#include "street/traffic.h"
#include "world/flow_director.h"
#include "world/monster_anim.h"
#include "common/whole_number.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <execinfo.h>
#include <signal.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

// The running harness, for the crash and abort handlers only.
static AutoplayHarness* g_autoplay_current = nullptr;
// The SIGTERM, SIGINT or SIGHUP that asked the run to stop; set by its handler, read by the
// updates.
static volatile sig_atomic_t g_stop_signal = 0;

static const char* const k_object_names[AUTOPLAY_OBJECT_KINDS] = {"people", "vehicles", "army",   "particles",
                                                                  "street", "parade",   "rail",   "edibles"};
static const int k_object_limits[AUTOPLAY_OBJECT_KINDS] = {300, 150, 300, 30000, 800, 120, 120, 300};
static const char* const k_condition_kinds[AUTOPLAY_CONDITIONS] = {
    "nan_position", "monster_stuck", "outside_street", "under_ground", "inside_building", "never_respawns"};
static const double k_condition_delays[AUTOPLAY_CONDITIONS] = {0.0, 0.0, 3.0, 2.0, 2.0, 90.0};

static void copy_text(char* out, size_t cap, const char* text) {
  if (cap == 0) return;
  size_t n = text ? strnlen(text, cap - 1) : 0;
  if (n) std::memcpy(out, text, n);
  out[n] = 0;
}

static const char* or_dash(const char* text) { return text && text[0] ? text : "-"; }

static const char* game_type_name(int type) {
  switch (type) {
    case 0: return "demo";
    case 2: return "campaign";
    case 3: return "kingcity";
    case 4: return "kingworld";
    case 5: return "timed";
    default: return "?";
  }
}

// The hit points of a boss by its kind (its health fraction for the kinds that count hits).
static float boss_hit_points(const AiObject* o) {
  switch (o->kind) {
    case BOSS_TANK: return o->tank_hit_points;
    case BOSS_JUMPER: return o->jumper.jumper_hit_points;
    case BOSS_SAUCER: return o->saucer.saucer_hit_points;
    case BOSS_HELICOPTER: return (float)o->heli_hits_left;
    case BOSS_BLIMP: return (float)o->blimp_hits_left;
    case BOSS_GENERATOR: return (float)o->generator_hit_points;
    default: return o->health_fraction;
  }
}

// The block's boss: the one in focus (a spawner brought it in), else the first boss the block
// placed, one on the field before one that has left it; null when there is none. Bombs and the
// ambient flyers are no bosses.
static const AiObject* block_boss(AiManager* ai) {
  if (const AiObject* focus = ai_get_object(ai, ai_focus_boss(ai))) return focus;
  const AiObject* gone = nullptr;
  for (int i = 0; i < ai_object_count(ai); i++) {
    const AiObject* o = ai_get_object(ai, i);
    const int boss = o->kind == BOSS_TANK || o->kind == BOSS_HELICOPTER || o->kind == BOSS_JUMPER ||
                     o->kind == BOSS_SAUCER || o->kind == BOSS_BLIMP || o->kind == BOSS_GENERATOR;
    if (!boss) continue;
    if (o->live) return o;
    if (!gone) gone = o;
  }
  return gone;
}

static const char* boss_name(int boss) {
  return boss == 1 ? "alive" : boss == 2 ? "beaten" : boss == 3 ? "not_beaten" : "none";
}

void autoplay_read_memory(double* working_mb, double* peak_mb) {
  *working_mb = *peak_mb = -1.0;
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    // "VmRSS:" or "VmHWM:", blanks and the kilobytes: a number of 0 or more, else none is kept.
    double* out = std::strncmp(line, "VmRSS:", 6) == 0   ? working_mb
                  : std::strncmp(line, "VmHWM:", 6) == 0 ? peak_mb
                                                         : nullptr;
    if (!out) continue;
    const char* p = line + 6;
    while (*p == ' ' || *p == '\t') p++;
    double kb = 0.0;
    if (text_read_number(p, &kb, &p) && kb >= 0.0 && std::isfinite(kb)) *out = kb / 1024.0;
  }
  std::fclose(f);
}

static double working_set(AutoplayHarness* h, double* peak) {
  double w = -1.0, p = -1.0;
  h->memory(&w, &p);
  if (peak) *peak = p;
  return w;
}

// ---- crash and abort handlers ----
//
// They run inside a signal handler: no allocation and no stdio. Lines are built in fixed
// buffers by the small appenders below and written to the log's descriptor with write(2).

namespace {

struct CrashLine {
  char text[1024];
  size_t n;
};

void put(CrashLine* l, const char* s) {
  while (s && *s && l->n < sizeof l->text - 1) l->text[l->n++] = *s++;
}

void put_unsigned(CrashLine* l, unsigned long long v, unsigned base, int min_digits) {
  char digits[32];
  int k = 0;
  do {
    unsigned d = (unsigned)(v % base);
    digits[k++] = (char)(d < 10 ? '0' + d : 'A' + d - 10);
    v /= base;
  } while (v && k < (int)sizeof digits);
  while (k < min_digits && k < (int)sizeof digits) digits[k++] = '0';
  while (k > 0 && l->n < sizeof l->text - 1) l->text[l->n++] = digits[--k];
}

void put_hex_lower(CrashLine* l, unsigned long long v) {
  char digits[32];
  int k = 0;
  do {
    unsigned d = (unsigned)(v & 15u);
    digits[k++] = (char)(d < 10 ? '0' + d : 'a' + d - 10);
    v >>= 4;
  } while (v && k < (int)sizeof digits);
  while (k > 0 && l->n < sizeof l->text - 1) l->text[l->n++] = digits[--k];
}

// The time with one decimal, as "%.1f" writes it for the harness's times.
void put_time(CrashLine* l, double t) {
  if (!(t >= 0.0) || t > 1e15) t = 0.0;
  unsigned long long tenths = whole_as<unsigned long long>(t * 10.0 + 0.5);
  put_unsigned(l, tenths / 10, 10, 1);
  put(l, ".");
  put_unsigned(l, tenths % 10, 10, 1);
}

void write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w <= 0) return;
    p += w;
    n -= (size_t)w;
  }
}

uintptr_t g_exe_base = 0;  // the program's load address, found when the handlers are installed
char g_alt_stack[1 << 16];

void crash_write_line(int fd, CrashLine* l) {
  if (l->n >= sizeof l->text - 1) l->n = sizeof l->text - 2;
  l->text[l->n++] = '\n';
  write_all(fd, l->text, l->n);
}

// "CRASH t=%.1f what=%s last=\"...\"" with the harness's time and status text.
void crash_write_head(int fd, const AutoplayHarness* h, const char* what) {
  CrashLine l = {};
  put(&l, "CRASH t=");
  put_time(&l, h->time);
  put(&l, " what=");
  put(&l, what);
  put(&l, " last=\"");
  put(&l, h->status_text);
  put(&l, "\"");
  crash_write_line(fd, &l);
}

// Up to 24 frames of the call stack, from the faulting instruction when it is among them:
// "CRASH_FRAME %d %s+0x%llx %s:%lu" with the function's name (without its C++ decoration) and
// the offset into it ("?" and 0 when no symbol is known) and the source file and line ("?" and 0
// when the program's tables do not know them).
void crash_write_frames(int fd, uintptr_t fault_pc) {
  void* frames[64];
  int n = backtrace(frames, 64);
  int first = 0;
  for (int i = 0; i < n && fault_pc; i++)
    if ((uintptr_t)frames[i] == fault_pc) {
      first = i;
      break;
    }
  int written = 0;
  for (int i = first; i < n && written < AUTOPLAY_CRASH_FRAMES; i++) {
    uintptr_t pc = (uintptr_t)frames[i];
    if (pc == 0) continue;
    // The program's tables name its own functions (and the libraries' loaded before the handlers
    // were set up); a library loaded later is asked for its exported symbols.
    // A template's, operator's or local name stays decorated: the demangler allocates, unsafe in a crash.
    char symbol[256];
    const char* name = "?";
    uintptr_t base = 0;
    Dl_info info = {};
    if (platform_backtrace_name(pc, symbol, sizeof symbol, &base) == 0 && base && base <= pc) {
      name = symbol;
    } else if (dladdr(frames[i], &info) && info.dli_sname && info.dli_saddr) {
      name = info.dli_sname;
      base = (uintptr_t)info.dli_saddr;
    } else {
      base = 0;
    }
    CrashLine l = {};
    put(&l, "CRASH_FRAME ");
    put_unsigned(&l, (unsigned long long)written, 10, 1);
    put(&l, " ");
    put(&l, name);
    put(&l, "+0x");
    put_hex_lower(&l, base ? pc - base : 0);
    // A return address lies after its call: the call's own line is one byte before it.
    char file[256];
    unsigned long line = 0;
    const uintptr_t at = pc == fault_pc ? pc : pc - 1;
    if (platform_backtrace_source(at, file, sizeof file, &line) == 0) {
      put(&l, " ");
      put(&l, file);
      put(&l, ":");
      put_unsigned(&l, line, 10, 1);
    } else {
      put(&l, " ?:0");
    }
    crash_write_line(fd, &l);
    written++;
  }
}

uintptr_t context_pc(void* context) {
  if (!context) return 0;
#if defined(__x86_64__)
  return (uintptr_t)((ucontext_t*)context)->uc_mcontext.gregs[REG_RIP];
#elif defined(__aarch64__)
  return (uintptr_t)((ucontext_t*)context)->uc_mcontext.pc;
#else
  return 0;
#endif
}

void reraise(int signal_number) {
  struct sigaction sa = {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(signal_number, &sa, nullptr);
  raise(signal_number);
}

void on_fault(int signal_number, siginfo_t* info, void* context) {
  autoplay_crash_filter(signal_number, info, context);
}

void on_abort(int signal_number) { autoplay_signal_handler(signal_number); }

// SIGTERM, SIGINT and SIGHUP (a closed terminal): the first one while a harness runs is noted
// for the main loop, which stops the run with its summary; another one, or one without a
// harness, ends the process. Ended at once, a run stopped from outside (a time limit, Ctrl-C)
// would lose the BLOCK line of a block just finished and its SUMMARY line.
void on_stop(int signal_number) {
  if (g_stop_signal != 0 || !g_autoplay_current) reraise(signal_number);
  g_stop_signal = signal_number;
}

void install_handlers() {
  // backtrace() loads its unwinder on first use, and the source and name lookups read the
  // program's tables on theirs: all now, outside any handler.
  void* warm[2];
  backtrace(warm, 2);
  if (platform_real_backtrace_ops()->init() == 0) {
    char file[8];
    unsigned long line = 0;
    platform_backtrace_source((uintptr_t)&install_handlers, file, sizeof file, &line);
    uintptr_t start = 0;
    platform_backtrace_name((uintptr_t)&install_handlers, file, sizeof file, &start);
  }
  Dl_info self = {};
  if (dladdr((void*)&install_handlers, &self)) g_exe_base = (uintptr_t)self.dli_fbase;

  stack_t ss = {};
  ss.ss_sp = g_alt_stack;
  ss.ss_size = sizeof g_alt_stack;
  sigaltstack(&ss, nullptr);
  struct sigaction sa = {};
  sa.sa_sigaction = on_fault;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  const int faults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
  for (int s : faults) sigaction(s, &sa, nullptr);
  struct sigaction ab = {};
  ab.sa_handler = on_abort;
  ab.sa_flags = SA_ONSTACK;
  sigemptyset(&ab.sa_mask);
  sigaction(SIGABRT, &ab, nullptr);
  struct sigaction stop = {};
  stop.sa_handler = on_stop;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTERM, &stop, nullptr);
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGHUP, &stop, nullptr);
}

}  // namespace

void autoplay_crash_filter(int signal_number, void* info, void* context) {
  const AutoplayHarness* h = g_autoplay_current;
  // The signal stands for the exception code; the address is the faulting instruction's.
  uintptr_t pc = context_pc(context);
  (void)info;
  if (h && h->log) {
    CrashLine what = {};
    put(&what, "exception_0x");
    put_unsigned(&what, (unsigned long long)(unsigned)signal_number, 16, 8);
    put(&what, "_at_0x");
    put_hex_lower(&what, pc);
    // The offset into the program itself; 0 when the instruction lies in another module.
    Dl_info where = {};
    const int in_exe = pc && g_exe_base && dladdr((void*)pc, &where) && (uintptr_t)where.dli_fbase == g_exe_base;
    put(&what, "_(exe+0x");
    put_hex_lower(&what, in_exe ? pc - g_exe_base : 0);
    put(&what, ")");
    what.text[what.n] = 0;
    const int fd = fileno(h->log);
    crash_write_head(fd, h, what.text);
    crash_write_frames(fd, pc);
  }
  reraise(signal_number);
}

void autoplay_signal_handler(int signal_number) {
  const AutoplayHarness* h = g_autoplay_current;
  if (h && h->log) {
    CrashLine what = {};
    put(&what, "signal_");
    put_unsigned(&what, (unsigned long long)(unsigned)signal_number, 10, 1);
    what.text[what.n] = 0;
    const int fd = fileno(h->log);
    crash_write_head(fd, h, what.text);
  }
  reraise(signal_number);
}

// ---- the log ----

// A log write's result: the first failure is told on standard error once, and the log takes
// nothing more (a log with a hole in it would read as a whole one).
// A log cut short does not stay under its name: the finish moves it to "<log>.partial".
static void log_checked(AutoplayHarness* h, int failed) {
  if (!failed || h->log_error) return;
  h->log_error = errno ? errno : EIO;
  struct stat st;
  h->log_partial = h->log && fstat(fileno(h->log), &st) == 0 && S_ISREG(st.st_mode);
  if (h->log_partial)
    std::fprintf(stderr, "cannot write %s: %s; what it holds is kept as %s.partial\n", h->log_path,
                 std::strerror(h->log_error), h->log_path);
  else
    std::fprintf(stderr, "cannot write %s: %s\n", h->log_path, std::strerror(h->log_error));
}

// The log while its writes succeed.
static FILE* log_of(const AutoplayHarness* h) { return h && !h->log_error ? h->log : nullptr; }

AutoplayHarness* autoplay_create(const char* log_path, const char* shot_folder, const AutoplayLimits* limits,
                                 const char* run_text) {
  AutoplayHarness* h = (AutoplayHarness*)std::calloc(1, sizeof(AutoplayHarness));
  if (!h) return nullptr;
  h->log = log_path ? std::fopen(log_path, "w") : nullptr;
  if (!h->log) {
    std::free(h);
    return nullptr;
  }
  copy_text(h->log_path, sizeof h->log_path, log_path);
  if (shot_folder) copy_text(h->shot_folder, sizeof h->shot_folder, shot_folder);
  if (limits) h->limits = *limits;
  AutoplayLimits* l = &h->limits;
  if (l->minutes <= 0.0) l->minutes = AUTOPLAY_DEFAULT_MINUTES;
  if (l->stuck_seconds <= 0.0) l->stuck_seconds = AUTOPLAY_DEFAULT_STUCK_SECONDS;
  if (l->block_seconds <= 0.0) l->block_seconds = AUTOPLAY_DEFAULT_BLOCK_SECONDS;
  if (l->state_seconds <= 0.0) l->state_seconds = 240.0;
  if (l->shell_seconds <= 0.0) l->shell_seconds = 300.0;
  if (l->shot_every <= 0) l->shot_every = 5;
  if (l->blocks < 0) l->blocks = 0;
  if (l->cities < 0) l->cities = 0;
  if (l->demos < 0) l->demos = 0;
  h->last_state = -1;
  h->first_block_mb = -1.0;
  h->peak_mb = -1.0;
  h->memory = autoplay_read_memory;
  h->crash_test = std::getenv("GORVATH_AP_CRASH") != nullptr;
  errno = 0;
  log_checked(h, std::fprintf(h->log, "RUN %s\n", run_text ? run_text : "") < 0 || std::fflush(h->log) != 0);
  g_stop_signal = 0;
  g_autoplay_current = h;
  install_handlers();
  return h;
}

static void write_line_v(AutoplayHarness* h, const char* kind, const char* format, va_list ap) {
  FILE* log = log_of(h);
  if (!log) return;
  errno = 0;
  int failed = std::fprintf(log, "%s t=%.1f ", kind, h->time) < 0;
  failed |= std::vfprintf(log, format, ap) < 0;
  failed |= std::fputc('\n', log) == EOF;
  log_checked(h, failed || std::fflush(log) != 0);
}

void autoplay_write_line(AutoplayHarness* h, const char* kind, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  write_line_v(h, kind, format, ap);
  va_end(ap);
}

void autoplay_event(AutoplayHarness* h, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  write_line_v(h, "EVENT", format, ap);
  va_end(ap);
}

// A name for a file: cut to `cap` - 1 characters, with spaces, "/", ":", "\" and "|" as "_".
static void file_word(char* out, size_t cap, const char* text) {
  copy_text(out, cap, text);
  for (char* p = out; *p; p++)
    if (*p == ' ' || *p == '/' || *p == ':' || *p == '\\' || *p == '|') *p = '_';
}

void autoplay_request_shot(AutoplayHarness* h, int kind, const char* name) {
  if (!h || h->shot_folder[0] == 0) return;
  if (h->pending_kind >= kind) return;
  if (kind == AUTOPLAY_SHOT_PROBLEM && h->shots >= AUTOPLAY_MAX_PROBLEM_SHOTS) return;
  // The city and block of the game, or "shell" and the screen in the front-end. Both are made
  // safe as file names: neither may reach outside the screenshot folder.
  char city[AUTOPLAY_CITY_CHARS + 1], place[AUTOPLAY_BLOCK_CHARS + 1];
  file_word(city, sizeof city, h->in_game ? or_dash(h->city) : "shell");
  file_word(place, sizeof place, h->in_game ? or_dash(h->block) : or_dash(h->last_screen));
  std::snprintf(h->pending_shot, sizeof h->pending_shot, "%s/%03d_%s_%s_%s.png", h->shot_folder, h->shots + 1, city,
                place, name ? name : "");
  h->pending_kind = kind;
}

void autoplay_problem_line(AutoplayHarness* h, const char* kind, const char* format, ...) {
  if (!h) return;
  h->problems++;
  autoplay_request_shot(h, AUTOPLAY_SHOT_PROBLEM, kind);
  FILE* log = log_of(h);
  if (!log) return;
  errno = 0;
  int failed = std::fprintf(log, "PROBLEM t=%.1f kind=%s city=%s block=%s state=%d focus=%s ", h->time, kind,
                            h->in_game ? or_dash(h->city) : "-", h->in_game ? or_dash(h->block) : "-", h->last_state,
                            h->in_game ? "-" : or_dash(h->last_screen)) < 0;
  va_list ap;
  va_start(ap, format);
  failed |= std::vfprintf(log, format, ap) < 0;
  va_end(ap);
  if (h->pending_kind == AUTOPLAY_SHOT_PROBLEM) failed |= std::fprintf(log, " shot=%s", h->pending_shot) < 0;
  failed |= std::fputc('\n', log) == EOF;
  log_checked(h, failed || std::fflush(log) != 0);
}

const char* autoplay_pending_shot(const AutoplayHarness* h) {
  return h && h->pending_kind != AUTOPLAY_SHOT_NONE ? h->pending_shot : nullptr;
}

void autoplay_shot_done(AutoplayHarness* h, int written) {
  if (!h) return;
  if (written) h->shots++;
  else h->output_failed = 1;
  h->pending_kind = AUTOPLAY_SHOT_NONE;
  h->pending_shot[0] = 0;
}

void autoplay_game_left(AutoplayHarness* h, int demo) {
  if (!h) return;
  h->games++;
  if (demo) h->demos++;
  autoplay_event(h, "what=game_left demo=%d games=%d", demo, h->games);
}

// "a,b,c" of up to four entries.
static void join_list(char* out, size_t cap, const char items[][AUTOPLAY_STATE_CHARS], int count) {
  size_t n = 0;
  out[0] = 0;
  for (int i = 0; i < count && n < cap; i++) {
    int w = std::snprintf(out + n, cap - n, "%s%s", i ? "," : "", items[i]);
    if (w < 0) break;
    n += (size_t)w;
  }
}

void autoplay_block_line(AutoplayHarness* h, const AutoplayStatus* s, const char* result) {
  if (!h || !s) return;
  const int win = std::strcmp(result, "won") == 0;
  h->blocks++;
  if (win) h->won++;
  else h->lost++;

  // Consecutive losses of the same block.
  char key[AUTOPLAY_LOST_KEY_CHARS];
  std::snprintf(key, sizeof key, "%s %s", h->city, h->block);
  if (win) {
    h->lost_key[0] = 0;
    h->lost_count = 0;
  } else {
    if (std::strcmp(key, h->lost_key) != 0) {
      copy_text(h->lost_key, sizeof h->lost_key, key);
      h->lost_count = 0;
    }
    h->lost_count++;
  }

  const AutoplayStatus* c = &h->saved;
  const int ns = s->monsters < 0 ? 0 : s->monsters > AUTOPLAY_MONSTERS ? AUTOPLAY_MONSTERS : s->monsters;
  const int nc = c->monsters < 0 ? 0 : c->monsters > AUTOPLAY_MONSTERS ? AUTOPLAY_MONSTERS : c->monsters;
  char items[AUTOPLAY_MONSTERS][AUTOPLAY_STATE_CHARS];
  char scores[64], lives[64], hp[64], states[4 * AUTOPLAY_STATE_CHARS + 4];
  for (int i = 0; i < ns; i++) std::snprintf(items[i], sizeof items[i], "%d", s->scores[i]);
  join_list(scores, sizeof scores, items, ns);
  for (int i = 0; i < ns; i++) std::snprintf(items[i], sizeof items[i], "%d", s->monster[i].continues);
  join_list(lives, sizeof lives, items, ns);
  for (int i = 0; i < nc; i++) std::snprintf(items[i], sizeof items[i], "%.0f", c->monster[i].hp);
  join_list(hp, sizeof hp, items, nc);
  for (int i = 0; i < nc; i++) copy_text(items[i], sizeof items[i], or_dash(c->monster[i].state));
  join_list(states, sizeof states, items, nc);

  const double mb = working_set(h, nullptr);
  autoplay_write_line(h, "BLOCK",
                      "n=%d city=%s block=%s index=%d type=%s dur=%.1f result=%s%s score=%s city_score=%d lives=%s "
                      "hp=%s states=%s boss=%s boss_hp=%.2f clock=%.0f standing=%d/%d people=%d vehicles=%d "
                      "army=%d particles=%d street=%d guard_falls=%d mem_mb=%.0f",
                      h->blocks, or_dash(h->city), or_dash(h->block), h->block_index, game_type_name(h->game_type),
                      s->time - h->block_start, result, h->forced ? "(forced)" : "", scores, s->city_score, lives,
                      hp, states, boss_name(c->boss), (double)c->boss_hp, (double)c->clock, c->standing,
                      c->buildings, h->largest[AUTOPLAY_PEOPLE], h->largest[AUTOPLAY_VEHICLES],
                      h->largest[AUTOPLAY_ARMY], h->largest[AUTOPLAY_PARTICLES], h->largest[AUTOPLAY_STREET],
                      s->guard_falls - h->guard_falls_start, mb);
  if (h->blocks == 1) h->first_block_mb = mb;
  h->last_block_mb = mb;

  if (h->blocks == 1 || h->blocks % h->limits.shot_every == 0) autoplay_request_shot(h, AUTOPLAY_SHOT_BLOCK, result);
  h->in_block = 0;
  if (h->lost_count == 3) {
    autoplay_problem_line(h, "block_lost_repeatedly", "times=3 last=%s: the next try is forced", result);
    h->force_next = 1;
  }
}

// ---- the checks ----

static void monster_details(char* out, size_t cap, int index, const AutoplayMonster* m) {
  std::snprintf(out, cap, "monster=%d at=%.1f,%.1f,%.1f ground=%.1f hp=%.0f state=%s mounted=%d", index + 1,
                (double)m->x, (double)m->y, (double)m->z, (double)m->ground, (double)m->hp, or_dash(m->state),
                m->mounted);
}

static void check_monsters(AutoplayHarness* h, const AutoplayStatus* s) {
  const double now = s->time;
  const int n = s->monsters < 0 ? 0 : s->monsters > AUTOPLAY_MONSTERS ? AUTOPLAY_MONSTERS : s->monsters;
  for (int i = 0; i < n; i++) {
    const AutoplayMonster* m = &s->monster[i];
    AutoplayWatch* w = &h->watch[i];
    int cond[AUTOPLAY_CONDITIONS] = {};
    const int finite = std::isfinite(m->x) && std::isfinite(m->y) && std::isfinite(m->z) && std::isfinite(m->hp);
    cond[0] = !finite;
    if (finite && !m->excluded && m->hp > 0.0f) {
      const float dx = m->x - w->last[0], dy = m->y - w->last[1], dz = m->z - w->last[2];
      if (!w->moved_valid || dx * dx + dy * dy + dz * dz > 0.25f) {
        w->last[0] = m->x;
        w->last[1] = m->y;
        w->last[2] = m->z;
        w->moved_time = now;
        w->moved_valid = 1;
      }
      cond[1] = now - w->moved_time > h->limits.stuck_seconds;
      cond[2] = std::fabs(m->x) > 80.0f || m->y < -32.0f || m->y > 80.0f || m->z > 150.0f;
      cond[3] = m->z < m->ground - 4.0f;
      if (!m->mounted) {
        const int nb = s->buildings < AUTOPLAY_BOXES ? s->buildings : AUTOPLAY_BOXES;
        for (int b = 0; b < nb && !cond[4]; b++) {
          const AutoplayBox* x = &s->boxes[b];
          cond[4] = x->standing && m->x > x->min_x + 1.0f && m->x < x->max_x - 1.0f && m->y > x->min_y + 1.0f &&
                    m->y < x->max_y - 1.0f && m->z < x->top - 1.5f;
        }
      }
    } else {
      w->moved_time = now;  // the position stays: a monster back in play measures from it
    }
    cond[5] = m->hp <= 0.0f;
    for (int c = 0; c < AUTOPLAY_CONDITIONS; c++) {
      if (!cond[c]) {
        w->condition_start[c] = -1.0;
        continue;
      }
      if (w->condition_start[c] < 0.0) w->condition_start[c] = now;
      if (now - w->condition_start[c] >= k_condition_delays[c] && !(w->reported & (1u << c))) {
        w->reported |= 1u << c;
        char details[256];
        monster_details(details, sizeof details, i, m);
        autoplay_problem_line(h, k_condition_kinds[c], "%s", details);
      }
    }
  }
}

static void begin_block(AutoplayHarness* h, const AutoplayStatus* s) {
  h->in_block = 1;
  h->block_start = s->time;
  copy_text(h->city, sizeof h->city, s->city[0] ? s->city : "?");
  copy_text(h->block, sizeof h->block, s->block[0] ? s->block : "?");
  h->block_index = s->block_index;
  h->guard_falls_start = s->guard_falls;
  h->game_type = s->game_type;
  h->forced = 0;
  h->never_ends_reported = 0;
  std::memset(h->largest, 0, sizeof h->largest);
  for (AutoplayWatch& w : h->watch) {
    w.reported = 0;
    w.moved_valid = 0;
    for (double& start : w.condition_start) start = -1.0;
  }
}

static int update_game(AutoplayHarness* h, const AutoplayStatus* s) {
  int flags = 0;
  const double now = s->time;
  h->last_screen[0] = 0;
  h->in_stretch = 0;  // a game ends the front-end's stretch
  if (s->game_state != h->last_state) {
    if (s->game_state != 6 && h->in_block) {
      const char* result = "left";
      if (s->game_state == 7)
        result = h->saved.clock <= 0.5f && h->saved.standing > 0 ? "timeup" : "won";
      else if (s->game_state == 8)
        result = "gameover";
      h->pending_result = result;
      h->in_block = 0;
    }
    if (s->game_state == 6) begin_block(h, s);
    if (s->game_state == 10 || s->game_state == 11)
      autoplay_event(h, "what=%s city=%s score=%d", s->game_state == 10 ? "city_done" : "world_done", or_dash(s->city),
                     s->city_score);
    h->last_state = s->game_state;
    h->state_start = now;
    h->state_warned = 0;
  }

  if (h->in_block) {
    copy_text(h->city, sizeof h->city, s->city[0] ? s->city : "?");
    for (int k = 0; k < AUTOPLAY_OBJECT_KINDS; k++) {
      if (s->objects[k] > h->largest[k]) h->largest[k] = s->objects[k];
      if (s->objects[k] > k_object_limits[k] && !(h->runaway_reported & (1u << k))) {
        h->runaway_reported |= 1u << k;
        autoplay_problem_line(h, "objects_runaway", "objects=%s count=%d limit=%d", k_object_names[k], s->objects[k],
                              k_object_limits[k]);
      }
    }
    check_monsters(h, s);
    const double dur = now - h->block_start;
    if (h->force_next && dur > AUTOPLAY_FORCED_RETRY_SECONDS) {
      h->force_next = 0;
      h->forced = 1;
      flags |= AUTOPLAY_FORCE_END;
    }
    if (dur > h->limits.block_seconds && !h->never_ends_reported) {
      h->never_ends_reported = 1;
      autoplay_problem_line(h, "block_never_ends", "dur=%.0f standing=%d/%d boss=%d boss_hp=%.2f clock=%.0f", dur,
                            s->standing, s->buildings, s->boss, (double)s->boss_hp, (double)s->clock);
      h->forced = 1;
      flags |= AUTOPLAY_FORCE_END;
    } else if (h->never_ends_reported && dur > h->limits.block_seconds + 300.0) {
      autoplay_problem_line(h, "block_never_ends", "forcing did not end it");
      h->end_reason = "block_hang";
      flags |= AUTOPLAY_STOP;
    }
  } else {
    const double d = now - h->state_start, limit = h->limits.state_seconds;
    if (d > limit && !h->state_warned) {
      autoplay_problem_line(h, s->results ? "results_never_answer" : "state_never_ends", "game_state=%d for=%.0f",
                            s->game_state, d);
      h->state_warned = 1;
      flags |= AUTOPLAY_STATE_PROBLEM;
    } else if (h->state_warned && d > 2.0 * limit) {
      autoplay_problem_line(h, "state_never_ends", "game_state=%d for=%.0f: stopped", s->game_state, d);
      h->end_reason = "state_hang";
      flags |= AUTOPLAY_STOP;
    }
  }
  return flags;
}

static int update_front_end(AutoplayHarness* h, const AutoplayStatus* s) {
  int flags = 0;
  const double now = s->time;
  if (h->in_block) autoplay_block_line(h, &h->saved, "left");
  h->last_state = -1;
  // The stretch of front-end frames since the last game (or the start): it ends only when a
  // game starts, so menus that go round without starting one are a hang however often the
  // screen changes. A movie seen on the way gives it the movie's longer limit.
  if (!h->in_stretch) {
    h->in_stretch = 1;
    h->stretch_start = now;
    h->stretch_movie = 0;
    h->stretch_warned = 0;
  }
  h->stretch_movie |= s->movie;
  if (std::strncmp(s->screen, h->last_screen, AUTOPLAY_SCREEN_CHARS - 1) != 0) {
    copy_text(h->last_screen, sizeof h->last_screen, s->screen);
    h->screen_start = now;
    h->screen_warned = 0;
    autoplay_event(h, "what=shell focus=%s state=%d", or_dash(h->last_screen), s->shell_phase);
  } else {
    const double d = now - h->screen_start;
    const double limit = h->limits.shell_seconds * (s->movie ? 3.0 : 1.0);
    if (d > limit && !h->screen_warned && !h->stretch_warned) {
      autoplay_problem_line(h, "shell_never_advances", "for=%.0f shell_state=%d movie=%d", d, s->shell_phase,
                            s->movie);
      h->screen_warned = h->stretch_warned = 1;
      flags |= AUTOPLAY_SCREEN_PROBLEM;
    } else if (h->screen_warned && d > 2.0 * limit) {
      autoplay_problem_line(h, "shell_never_advances", "for=%.0f: stopped", d);
      h->end_reason = "shell_hang";
      return flags | AUTOPLAY_STOP;
    }
  }
  // The same limits for the whole stretch, which warns once (a screen's warning counts).
  const double d = now - h->stretch_start;
  const double limit = h->limits.shell_seconds * (h->stretch_movie ? 3.0 : 1.0);
  if (d > limit && !h->stretch_warned) {
    autoplay_problem_line(h, "shell_never_advances", "for=%.0f shell_state=%d movie=%d", d, s->shell_phase, s->movie);
    h->stretch_warned = 1;
    flags |= AUTOPLAY_SCREEN_PROBLEM;
  } else if (h->stretch_warned && d > 2.0 * limit) {
    autoplay_problem_line(h, "shell_never_advances", "for=%.0f: stopped", d);
    h->end_reason = "shell_hang";
    flags |= AUTOPLAY_STOP;
  }
  return flags;
}

int autoplay_update(AutoplayHarness* h, const AutoplayStatus* s) {
  if (!h || !s) return 0;
  int flags = 0;
  h->time = s->time;
  if (h->time > 5.0 && h->crash_test) raise(SIGSEGV);  // the crash-log test
  h->in_game = s->in_game;

  if (h->pending_result) {
    const char* result = h->pending_result;
    h->pending_result = nullptr;
    autoplay_block_line(h, s->in_game ? s : &h->saved, result);
  }
  flags |= s->in_game ? update_game(h, s) : update_front_end(h, s);

  // Once a second: memory, and the status text the crash lines repeat.
  if (h->time - h->status_time >= 1.0) {
    h->status_time = h->time;
    double peak = -1.0;
    const double mb = working_set(h, &peak);
    if (peak > h->peak_mb) h->peak_mb = peak;
    if (mb > AUTOPLAY_MEMORY_LIMIT_MB && !h->memory_warned) {
      h->memory_warned = 1;
      autoplay_problem_line(h, "memory", "mb=%.0f", mb);
    }
    const AutoplayMonster* m = &s->monster[0];
    const int has_monster = s->in_game && s->monsters > 0;
    std::snprintf(h->status_text, sizeof h->status_text, "%s state=%d city=%s block=%s focus=%s mon1=%.1f,%.1f,%.1f %s",
                  s->in_game ? "game" : "shell", s->game_state, s->in_game ? or_dash(s->city) : "-",
                  s->in_game ? or_dash(s->block) : "-", s->in_game ? "-" : or_dash(s->screen),
                  has_monster ? (double)m->x : 0.0, has_monster ? (double)m->y : 0.0,
                  has_monster ? (double)m->z : 0.0, has_monster ? or_dash(m->state) : "-");
  }

  if (s->in_game && h->in_block) h->saved = *s;

  // End conditions; a later one's reason replaces an earlier one.
  const AutoplayLimits* l = &h->limits;
  if (h->time >= l->minutes * 60.0) {
    h->end_reason = "budget";
    flags |= AUTOPLAY_STOP;
  }
  if (l->blocks > 0 && h->blocks >= l->blocks) {
    h->end_reason = "blocks";
    flags |= AUTOPLAY_STOP;
  }
  if (l->cities > 0 && h->games >= l->cities) {
    h->end_reason = l->demos > 0 ? "demos" : "cities";
    flags |= AUTOPLAY_STOP;
  } else if (l->demos > 0 && h->demos >= l->demos) {
    h->end_reason = "demos";
    flags |= AUTOPLAY_STOP;
  }
  if (l->end_at_main_menu && h->games >= 1 && !s->in_game && std::strcmp(s->screen, "MainMenu") == 0) {
    h->end_reason = "main_menu";
    flags |= AUTOPLAY_STOP;
  }
  // A stop signal, or a log that takes no more lines, ends the run now. A stop signal's end
  // reason is "signal": none of the limits' reasons would be true of it.
  if (g_stop_signal != 0) {
    h->end_reason = "signal";
    flags |= AUTOPLAY_STOP;
  }
  if (h->log_error) flags |= AUTOPLAY_STOP;
  if (h->pending_kind != AUTOPLAY_SHOT_NONE) flags |= AUTOPLAY_SHOT_PENDING;
  return flags;
}

int autoplay_stop_signal() { return g_stop_signal; }

int autoplay_finish(AutoplayHarness* h, const char* end) {
  if (!h) return 0;
  double peak = -1.0;
  working_set(h, &peak);
  if (peak > h->peak_mb) h->peak_mb = peak;
  if (h->blocks > 9 && h->first_block_mb > 0.0 && h->last_block_mb - h->first_block_mb > AUTOPLAY_MEMORY_GROWTH_MB)
    autoplay_problem_line(h, "memory_growth", "first_block_mb=%.0f last_block_mb=%.0f", h->first_block_mb,
                          h->last_block_mb);
  if (FILE* log = log_of(h)) {
    errno = 0;
    log_checked(h, std::fprintf(log,
                                "SUMMARY t=%.1f end=%s blocks=%d won=%d lost=%d games=%d demos=%d problems=%d "
                                "peak_mb=%.0f first_block_mb=%.0f last_block_mb=%.0f\n",
                                h->time, end ? end : h->end_reason ? h->end_reason : "-", h->blocks, h->won, h->lost,
                                h->games, h->demos, h->problems, h->peak_mb, h->first_block_mb,
                                h->last_block_mb) < 0);
  }
  if (h->log) {
    errno = 0;
    log_checked(h, std::fclose(h->log) != 0);
    h->log = nullptr;
    if (h->log_error && h->log_partial) {
      char partial[AUTOPLAY_LOG_PATH_CHARS + 16];
      std::snprintf(partial, sizeof partial, "%s.partial", h->log_path);
      std::rename(h->log_path, partial);
    }
  }
  if (g_autoplay_current == h) g_autoplay_current = nullptr;
  const int code = h->log_error || h->output_failed ? AUTOPLAY_EXIT_OUTPUT_FAILED
                   : h->problems > 0                ? AUTOPLAY_EXIT_PROBLEMS
                                                    : 0;
  std::free(h);
  return code;
}

// ---- the observation of the running program ----

static void observe_front_end(const GameRecord* g, AutoplayStatus* s) {
  const Shell* shell = g->frontend_shell;
  copy_text(s->screen, sizeof s->screen, shell_screen_name(shell));
  s->shell_phase = shell_phase(shell);
  s->movie = shell_movie_clock(shell) >= 0.0f;
}

static void observe_monster(GameRecord* g, int k, AutoplayMonster* m) {
  World* w = &g->play.world;
  MonsterSlot* slot = &g->play.slots[k];
  m->x = slot->x;
  m->y = slot->y;
  m->z = slot->z;
  m->hp = slot->health;
  m->continues = flow_continues_left(w->flow, k);
  const MoveGraph* graph = &slot->graph;
  const int node = slot->player.node;
  if (slot->set_up && graph->nodes && node >= 0 && node < graph->node_count && graph->nodes[node].name)
    copy_text(m->state, sizeof m->state, graph->nodes[node].name);
  m->mounted = slot->attach.mounted;
  ModelInstance* body = nullptr;
  const int usable = w->exists && mslot_usable(&w->scene, k, &body) != nullptr && body;
  m->ground = usable ? monster_ground_under(slot, w, nullptr) : 0.0f;
  m->excluded = slot->dead || slot->human_form || slot->respawn_fall || !usable || body->hidden;
}

void autoplay_object_counts(GameRecord* g, int out[AUTOPLAY_OBJECT_KINDS]) {
  World* w = &g->play.world;
  for (int k = 0; k < AUTOPLAY_OBJECT_KINDS; k++) out[k] = 0;
  // People: the person records that are not gone.
  if (const People* people = w->scene.people)
    for (int i = 0; i < people_count(people); i++) out[AUTOPLAY_PEOPLE] += people_get_const(people, i)->mode != PERSON_GONE;
  out[AUTOPLAY_VEHICLES] = w->traffic ? traffic_count(w->traffic) : 0;
  out[AUTOPLAY_ARMY] = w->units ? units_count(w->units) : 0;
  out[AUTOPLAY_PARTICLES] = w->effect_manager ? fx_particle_count(w->effect_manager) : 0;
  out[AUTOPLAY_STREET] = streetobj_count(w->street_objects);
  out[AUTOPLAY_PARADE] = parade_count(w->parade);
  out[AUTOPLAY_RAIL] = rail_count(w->rail);
  out[AUTOPLAY_EDIBLES] = edibles_actor_count(w->edibles);
}

static void observe_game(GameRecord* g, AutoplayStatus* s) {
  World* w = &g->play.world;
  const FlowDirector* flow = w->flow;
  s->game_state = flow_state(flow);
  s->game_type = g->play.attract_demo ? 0 : g->play.game_type ? g->play.game_type : 2;
  copy_text(s->city, sizeof s->city, g->play.city_index >= 0 && g->play.city_index < 8 ? k_city_names[g->play.city_index] : "");
  const char* block = nullptr;
  if (flow) {
    s->block_index = flow_current_block(flow, &block);
  } else {
    s->block_index = w->current_block;
    if (w->current_block >= 0 && (uint32_t)w->current_block < w->block_count) block = w->block_names[w->current_block];
  }
  copy_text(s->block, sizeof s->block, block);
  s->results = results_is_open(w->main_hud);
  s->clock = flow_time_left(flow);
  s->monsters = w->player_count < 0 ? 0 : w->player_count > AUTOPLAY_MONSTERS ? AUTOPLAY_MONSTERS : w->player_count;
  for (int k = 0; k < s->monsters; k++) {
    observe_monster(g, k, &s->monster[k]);
    s->scores[k] = flow_player_score(flow, k, FLOW_SCORE_TOTAL);
  }
  s->city_score = flow_total_score(flow);
  s->guard_falls = 0;  // nothing counts guard falls
  // The block's boss: beaten only when the manager says so; else alive while it is on the
  // field, and not beaten when it is not (not yet come, or gone).
  const AiObject* boss = block_boss(w->ai);
  s->boss = !w->bosses_present ? 0 : ai_boss_defeated(w->ai) ? 2 : boss && boss->live ? 1 : 3;
  s->boss_hp = boss ? boss_hit_points(boss) : 0.0f;
  const WorldScene* scene = &w->scene;
  s->buildings = scene->buildings ? scene->building_count : 0;
  for (int i = 0; i < s->buildings; i++) {
    const DamageGrid* d = &scene->buildings[i].grid;
    const int standing = d->state == BUILDING_STANDING || d->state == BUILDING_LOSING_STOREY;
    s->standing += standing;
    if (i >= AUTOPLAY_BOXES) continue;
    AutoplayBox* b = &s->boxes[i];
    b->min_x = d->box_min.x;
    b->min_y = d->box_min.y;
    b->min_z = d->box_min.z;
    b->max_x = d->box_max.x;
    b->max_y = d->box_max.y;
    b->top = d->box_max.z;
    b->standing = standing;
  }
  autoplay_object_counts(g, s->objects);
}

// Every building still standing starts its collapse, and the focused boss takes one blow of
// the first player that no boss survives.
static void force_block_end(GameRecord* g) {
  World* w = &g->play.world;
  WorldScene* scene = &w->scene;
  for (int i = 0; scene->buildings && i < scene->building_count; i++)
    if (scene->buildings[i].grid.state == BUILDING_STANDING) bdmg_start_collapse(&scene->buildings[i].grid);
  const AiObject* boss = ai_get_object(w->ai, ai_focus_boss(w->ai));
  if (boss && boss->live) ai_attack_sweep(w->ai, 0, boss->position, 1.0f, AUTOPLAY_BOSS_BLOW, AUTOPLAY_BOSS_BLOW_ID);
}

int autoplay_observe(AutoplayHarness* h, GameRecord* g, double time) {
  static AutoplayStatus status;  // cleared every frame but for its time
  std::memset(&status, 0, sizeof status);
  status.time = time;
  status.in_game = g->frontend_shell == nullptr;
  if (!status.in_game) {
    observe_front_end(g, &status);
  } else {
    observe_game(g, &status);
    // A profile save over the game: its card dialog is answered now and then, as the front-end's
    // is (after a failed save the run goes on without saving).
    if (h && g->play.overlay_shell && shell_card_dialog_open(g->play.overlay_shell)) {
      h->card_timer -= AUTOPLAY_FRAME_SECONDS;
      if (h->card_timer <= 0.0f) {
        h->card_timer = AUTOPLAY_CARD_PRESS_SECONDS;
        ShellSnapshot snap;
        shell_snapshot(g->play.overlay_shell, &snap);
        autoplay_make_press(g->play.overlay_shell, autoplay_card_press(&snap));
      }
    }
  }
  const int flags = autoplay_update(h, &status);
  if (status.in_game && (flags & AUTOPLAY_FORCE_END)) force_block_end(g);
  if (status.in_game && (flags & AUTOPLAY_STATE_PROBLEM)) {
    if (g->play.world.main_hud) pause_input_simple(g->play.world.main_hud, 64, 0);
    flow_set_choice(g->play.world.flow, status.game_state == 8 ? 2 : 1);
  }
  if (!status.in_game && (flags & AUTOPLAY_SCREEN_PROBLEM)) shell_press_pad0(g->frontend_shell, 32, 0);
  return flags;
}
