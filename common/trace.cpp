/*
 * Answers on/off questions from environment variables and keeps each answer as 0 unread, 1 off or
 * 2 on. trace_on calls trace_read only while a state is 0, and env_switch_on does the same within
 * itself; trace_reread zeroes both tables.
 */
#include "common/trace.h"

#include "app/platform/platform.h"

// Indexed by TraceSwitch, so the names must stay in the enum's order.
static const char* const k_trace_names[TRACE_SWITCH_COUNT] = {"GORVATH_TRACE", "GORVATH_NODES", "GORVATH_ROOT",
                                                              "GORVATH_HANDS", "GORVATH_STREET", "GORVATH_CLOTH",
                                                              "GORVATH_NOTAIL", "GORVATH_NOIK"};
int g_trace_state[TRACE_SWITCH_COUNT];

enum EnvRule { ANY_VALUE, NOT_EMPTY, NOT_EMPTY_OR_ZERO };
// Indexed by EnvSwitch in the same way.
static const struct {
  const char* name;
  EnvRule rule;
} k_env_switches[ENV_SWITCH_COUNT] = {
    {"GORVATH_MAGENTA", ANY_VALUE},   {"GORVATH_NOVBO", NOT_EMPTY_OR_ZERO},  {"GORVATH_NOIK", ANY_VALUE},
    {"GORVATH_DEBUGTITLE", ANY_VALUE}, {"GORVATH_PADXINPUT", NOT_EMPTY}, {"GORVATH_PADNOLIGHT", NOT_EMPTY},
};
static int g_env_state[ENV_SWITCH_COUNT];  // 0 not read yet, 1 off, 2 on

int trace_read(TraceSwitch which) {
  g_trace_state[which] = platform_getenv(k_trace_names[which]) ? 2 : 1;
  return g_trace_state[which] == 2;
}

int env_switch_on(EnvSwitch which) {
  if (which < 0 || which >= ENV_SWITCH_COUNT) return 0;
  if (!g_env_state[which]) {
    const char* v = platform_getenv(k_env_switches[which].name);
    int on = v != nullptr;
    // Each stricter rule adds a test, and v is read only when set. Under NOT_EMPTY_OR_ZERO, "0"
    // and "01" are off while "1" is on.
    if (on && k_env_switches[which].rule != ANY_VALUE) on = v[0] != 0;
    if (on && k_env_switches[which].rule == NOT_EMPTY_OR_ZERO) on = v[0] != '0';
    g_env_state[which] = on ? 2 : 1;
  }
  return g_env_state[which] == 2;
}

void trace_reread() {
  for (int& s : g_trace_state) s = 0;
  for (int& s : g_env_state) s = 0;
}
