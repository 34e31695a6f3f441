#include "common/trace.h"

#include "app/platform/platform.h"

static const char* const k_trace_names[TRACE_SWITCH_COUNT] = {"GORVATH_TRACE", "GORVATH_NODES", "GORVATH_ROOT",
                                                              "GORVATH_HANDS", "GORVATH_STREET", "GORVATH_CLOTH",
                                                              "GORVATH_NOTAIL", "GORVATH_NOIK"};
static int g_trace_state[TRACE_SWITCH_COUNT];  // 0 not read yet, 1 off, 2 on

int trace_on(TraceSwitch which) {
  if (which < 0 || which >= TRACE_SWITCH_COUNT) return 0;
  if (!g_trace_state[which]) g_trace_state[which] = platform_getenv(k_trace_names[which]) ? 2 : 1;
  return g_trace_state[which] == 2;
}

void trace_reread() {
  for (int& s : g_trace_state) s = 0;
}
