/*
 * Turns move-log text into replay frames, and finds the seeds and first positive step ahead of
 * time. The pre-scan pulls lines through the bounded reader and stops once it has both; the frame
 * parser takes one line at a time and finds most fields by searching for their blank-delimited
 * names, so their order after dt is free. Both paths share the number readers, the step check and
 * the rate snapping, so the same logged dt gives the same float in each.
 */
#include "app/move_log_reader.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "common/text_number.h"
#include "common/whole_number.h"

int mlog_read_line(FILE* f, char* buf, size_t cap, int* too_long) {
  *too_long = 0;
  size_t n = 0;
  int c = 0;
  int any = 0;
  while ((c = std::fgetc(f)) != EOF) {
    any = 1;
    if (c == '\n') break;
    if (n + 1 < cap) buf[n++] = (char)c;
    else *too_long = 1;
  }
  // In a cut line the last kept character is not the line's end, so a '\r' there stays.
  if (n > 0 && buf[n - 1] == '\r' && !*too_long) n--;
  buf[n] = 0;
  // An empty line still returns 1, as does a last line without a line break.
  return any;
}

float mlog_exact_step(double value) {
  // Written negated so that NaN also leaves here, before the division.
  if (!(value > 0.0) || value > 1.0) return (float)value;
  const long rate = std::lround(1.0 / value);
  if (rate >= 1 && rate <= 1000) {
    const float exact = (float)(1.0 / (double)rate);
    // 0.016667 gives rate 60, and 1/60 lies about 3.3e-7 away, so it snaps; 0.0165 gives 61, about
    // 1e-4 away, and stays as read.
    if (std::fabs((double)exact - value) < 5e-7) return exact;
  }
  return (float)value;
}

namespace {

// Blanks, then a number.
int next_number(const char* p, double* out, const char** end) {
  while (*p == ' ' || *p == '\t') p++;
  return text_read_number(p, out, end);
}

// A hexadecimal number of up to eight digits after blanks.
int next_hex(const char* p, uint32_t* out, const char** end) {
  while (*p == ' ' || *p == '\t') p++;
  uint32_t v = 0;
  int n = 0;
  for (; n < 8; n++, p++) {
    int d = (*p >= '0' && *p <= '9') ? *p - '0' : (*p >= 'a' && *p <= 'f') ? *p - 'a' + 10
                                               : (*p >= 'A' && *p <= 'F') ? *p - 'A' + 10 : -1;
    if (d < 0) break;
    v = v << 4 | (uint32_t)d;
  }
  // Without a digit, *out and *end keep their old values.
  if (n == 0) return 0;
  *out = v;
  *end = p;
  return 1;
}

// The step is one the world can take: 0, a negative one down to -0.1 (stepped as recorded),
// or a positive one between the limits.
bool step_ok(double dt) {
  if (!std::isfinite(dt)) return false;
  if (dt > 0.0) return dt >= REPLAY_MIN_STEP && dt <= REPLAY_MAX_STEP;
  return dt >= -REPLAY_MAX_STEP;
}

// NaN would pass through both comparisons, so callers check for finite values first.
float clamp_stick(double v) { return v < -1.0 ? -1.0f : v > 1.0 ? 1.0f : (float)v; }

}  // namespace

int replay_parse_frame(const char* line, ReplayFrame* out) {
  // This also guarantees that the later searches for these three names cannot return null.
  if (!std::strstr(line, " btn ") || !std::strstr(line, " lx ") || !std::strstr(line, " ly ")) return REPLAY_LINE_SKIPPED;
  if (line[0] != 'F' || line[1] != ' ') return REPLAY_LINE_SKIPPED;
  const char* p = line + 2;
  if (*p < '0' || *p > '9') return REPLAY_LINE_SKIPPED;
  while (*p >= '0' && *p <= '9') p++;
  if (std::strncmp(p, " dt ", 4) != 0) return REPLAY_LINE_SKIPPED;
  double dt = 0.0;
  if (!next_number(p + 4, &dt, &p)) return REPLAY_LINE_SKIPPED;

  ReplayFrame f = {};
  const char* q = std::strstr(line, " btn ") + 5;
  // A name without a readable value counts as 0 and does not reject the line; the sticks do the
  // same.
  if (!next_hex(q, &f.btn, &q)) f.btn = 0;
  double lx = 0.0, ly = 0.0;
  if (!next_number(std::strstr(line, " lx ") + 4, &lx, &q)) lx = 0.0;
  if (!next_number(std::strstr(line, " ly ") + 4, &ly, &q)) ly = 0.0;
  if (!step_ok(dt) || !std::isfinite(lx) || !std::isfinite(ly)) return REPLAY_LINE_BAD;
  f.dt = mlog_exact_step(dt);
  f.lx = clamp_stick(lx);
  f.ly = clamp_stick(ly);

  if (const char* frm = std::strstr(line, " frm ")) {
    const char* r = frm + 5;
    double v[4];
    int k = 0;
    while (k < 4 && next_number(r, &v[k], &r) && std::isfinite(v[k])) k++;
    // The camera is all or nothing: with three good values has_frm stays 0, yet the line still
    // counts.
    if (k == 4) {
      f.has_frm = 1;
      for (int i = 0; i < 4; i++) f.frm[i] = clamp_stick(v[i]);
    }
  }
  if (const char* np = std::strstr(line, " np ")) {
    double v = 0.0;
    const char* r = np + 4;
    // The range test also stops NaN before the conversion to a whole number.
    if (next_number(r, &v, &r) && v >= 0.0 && v <= 1000.0) {
      f.has_np = 1;
      f.np = whole_number(v);
    }
  }
  *out = f;
  return REPLAY_LINE_FRAME;
}

int replay_prescan_name(const char* script, char* out, size_t cap) {
  if (!script || cap == 0 || strncasecmp(script, "replay ", 7) != 0) return 0;
  const char* s = script + 7;
  size_t n = std::strcspn(s, ",;");  // the comma too: the replay command's own name ends there
  if (n > REPLAY_NAME_SIZE - 1) n = REPLAY_NAME_SIZE - 1;
  if (n > cap - 1) n = cap - 1;
  std::memcpy(out, s, n);
  while (n > 0 && (out[n - 1] == ' ' || out[n - 1] == '\t')) n--;
  out[n] = 0;
  return n > 0;
}

void replay_prescan_file(FILE* f, ReplayPrescan* out) {
  std::memset(out, 0, sizeof *out);
  char line[PRESCAN_LINE_SIZE];
  int too_long = 0;
  while ((!out->has_seeds || !out->has_step) && mlog_read_line(f, line, sizeof line, &too_long)) {
    if (line[0] == 'R' && !out->has_seeds) {
      const char* s = std::strstr(line, " seed ");
      const char* p = nullptr;
      uint32_t a = 0, b = 0;
      // Both seeds must parse; after half a pair the scan goes on to later R lines.
      if (s && next_hex(s + 6, &a, &p) && next_hex(p, &b, &p)) {
        out->has_seeds = 1;
        out->seeds[0] = a;
        out->seeds[1] = b;
      }
    } else if (line[0] == 'F' && !out->has_step) {
      const char* s = std::strstr(line, " dt ");
      const char* p = nullptr;
      double dt = 0.0;
      // step_ok accepts zero and negative steps, so the extra test passes over those frames.
      if (s && next_number(s + 4, &dt, &p) && dt > 0.0 && step_ok(dt)) {
        out->has_step = 1;
        out->step = mlog_exact_step(dt);
      }
    }
  }
}
