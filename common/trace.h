// The GORVATH_* trace switches. Each is read from the environment once, at its first test,
// so that a trace point costs no environment lookup; any value, even an empty one, switches
// a trace on.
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

// 1 when the switch's variable is set, else 0.
int trace_on(TraceSwitch which);
// Forgets what was read, so the next test reads the environment again (for tests that set
// a switch while they run).
void trace_reread();
