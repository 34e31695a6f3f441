#include "common/mem_alloc.h"

#include <cstdlib>

namespace {

uint32_t g_failed = 0;
int32_t g_fail_in = 0;  // allocations left until the forced failure, 0 none
int32_t g_fail_all = 0;  // every allocation fails while set

// 1 when this allocation is the one a test asked to fail.
int forced_failure() {
  if (g_fail_all) return 1;
  if (g_fail_in <= 0) return 0;
  return --g_fail_in == 0;
}

}  // namespace

void* mem_alloc(size_t size) {
  void* p = forced_failure() ? nullptr : std::malloc(size ? size : 1);
  if (!p) g_failed++;
  return p;
}

void* mem_resize(void* block, size_t size) {
  void* p = forced_failure() ? nullptr : std::realloc(block, size ? size : 1);
  if (!p) g_failed++;
  return p;
}

uint32_t mem_failed() { return g_failed; }

void mem_fail_nth(int32_t n) { g_fail_in = n > 0 ? n : 0; }

void mem_fail_all(int32_t on) { g_fail_all = on != 0; }
