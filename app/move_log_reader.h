// Reading a move log back: the bounded line reader, the F-line fields a replay takes
// (dt, btn, lx, ly, frm, np), and the pre-scan for the seeds and the step time that a replay
// needs before the first block is built. The file is untrusted text: lines are read into
// fixed buffers, the tail of an over-long line is dropped (never read as a line of its own), and values that could stall or poison the
// world (a step outside the step limits, numbers that are not finite) make a line count as bad.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#define REPLAY_LINE_SIZE 1024     // a replayed line holds at most 1023 characters
#define PRESCAN_LINE_SIZE 256     // the pre-scan reads lines of at most 255 characters
#define REPLAY_NAME_SIZE 512      // a replay file name holds at most 511 characters
#define REPLAY_MAX_STEP 0.1f      // the world is never stepped by more (the main loop's clamp)
#define REPLAY_MIN_STEP 0.0001f   // a positive step below this is refused (fixed ticks per step stay bounded)

// What a replay takes from one counted F line.
struct ReplayFrame {
  float dt;
  uint32_t btn;
  float lx, ly;
  int32_t has_frm;
  float frm[4];       // camera right x, y, forward x, y
  int32_t has_np;
  int32_t np;
};

enum ReplayLineKind {
  REPLAY_LINE_SKIPPED = 0,  // not an F line with its fields (R and B lines among them)
  REPLAY_LINE_FRAME = 1,    // counted: *out is filled
  REPLAY_LINE_BAD = -1,     // an F line whose step or numbers are out of bounds: skipped
};

// Reads the next line into buf (cap bytes, at least 2), without its line break. Of a line longer
// than cap - 1 characters the first cap - 1 are kept, the rest is read past and *too_long set.
// 0 at the end of the file, else 1.
int mlog_read_line(FILE* f, char* buf, size_t cap, int* too_long);

// The float a logged step was when its six-decimal text matches a whole-number rate (1/60 is
// logged as 0.016667): that float, so a replay steps exactly as the recording did; else the
// value as read.
float mlog_exact_step(double value);

// Classifies one line (NUL-terminated) and fills *out for a counted F line.
int replay_parse_frame(const char* line, ReplayFrame* out);

// The pre-scan's result.
struct ReplayPrescan {
  int32_t has_seeds;
  uint32_t seeds[2];  // game seeds A and B
  int32_t has_step;
  float step;
};

// The replay file of a script that begins with "replay " (case-insensitive): the text after
// those seven characters up to the first ',' or ';', trailing blanks removed, cut to 511
// characters. 0 when the script is no replay or names no file.
int replay_prescan_name(const char* script, char* out, size_t cap);
// Scans the open file for the first seed line and the first usable step.
void replay_prescan_file(FILE* f, ReplayPrescan* out);
