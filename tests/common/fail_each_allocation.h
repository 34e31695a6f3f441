// Runs an attempt over and over, failing one more of its allocations each time: the first run
// fails its first allocation, the next its second, and so on, until a run makes all of them.
// `check(n, result)` sees each run whose n-th allocation failed, `undo()` follows every run.
// The number of allocations a whole run makes (-1 when it never completes within `limit`).
#pragma once
#include "common/mem_alloc.h"

template <typename Attempt, typename Check, typename Undo>
int fail_each_allocation(Attempt attempt, Check check, Undo undo, int limit = 10000) {
  for (int n = 1; n <= limit; n++) {
    const uint32_t failed = mem_failed();
    mem_fail_nth(n);
    const auto result = attempt();
    mem_fail_nth(0);
    const bool fired = mem_failed() != failed;
    if (fired) check(n, result);
    undo();
    if (!fired) return n - 1;
  }
  return -1;
}
