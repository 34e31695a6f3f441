// The GORVATH_* switches of the environment: the trace switches and the other on/off values
// that frames and events test. Each is read from the environment once, at its first test, so
// that testing it costs no environment lookup on per-frame and per-event paths.
#pragma once

enum TraceSwitch {
  TRACE_ALL = 0,   // GORVATH_TRACE: the trace lines of every subsystem
  TRACE_NODES,     // GORVATH_NODES: node lookups
  TRACE_ROOT,      // GORVATH_ROOT: root sampling
  TRACE_HANDS,     // GORVATH_HANDS: hand weights
  TRACE_STREET,    // GORVATH_STREET: street objects
  TRACE_CLOTH,     // GORVATH_CLOTH: cloth read back onto monster meshes
  TRACE_NOTAIL,    // GORVATH_NOTAIL: switches the tail simulation off
  TRACE_NOIK,      // GORVATH_NOIK: switches hand and foot IK off
  TRACE_SWITCH_COUNT,
};

// The other switches, each with its own rule for the value that switches it on.
enum EnvSwitch {
  ENV_MAGENTA = 0,  // GORVATH_MAGENTA, any value even empty: frames clear to magenta
  ENV_NOVBO,        // GORVATH_NOVBO, not empty and not beginning with 0: no vertex buffer objects
  ENV_NOIK,         // GORVATH_NOIK, any value: hand and foot IK solving off
  ENV_DEBUGTITLE,   // GORVATH_DEBUGTITLE, any value: frame figures in the window title
  ENV_PADXINPUT,    // GORVATH_PADXINPUT, not empty: XInput pads read beside Sony pads
  ENV_PADNOLIGHT,   // GORVATH_PADNOLIGHT, not empty: no light bar colours sent
  ENV_SWITCH_COUNT,
};

// What each trace switch was read as: 0 not read yet, 1 off, 2 on.
extern int g_trace_state[TRACE_SWITCH_COUNT];
// Reads the switch's variable and keeps what it found; `which` must be a switch.
int trace_read(TraceSwitch which);
// 1 when the trace switch's variable is set (any value, even an empty one), else 0. Inline, as
// per-step paths test it many times a step.
inline int trace_on(TraceSwitch which) {
  if (which < 0 || which >= TRACE_SWITCH_COUNT) return 0;
  const int state = g_trace_state[which];
  return state ? state == 2 : trace_read(which);
}
// 1 when the switch's variable holds a value that switches it on, else 0.
int env_switch_on(EnvSwitch which);
// Forgets what was read, so the next test reads the environment again (for tests, and the
// fake platform when its environment changes).
void trace_reread();
