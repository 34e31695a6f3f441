// Run-time options of the sanitizers, compiled into every program of the project that is built
// with them: the sanitizer tree's programs, tests, tools and benchmarks (CMakeLists.txt) and the
// fuzz targets (fuzz/CMakeLists.txt). Options given when a program starts (ASAN_OPTIONS,
// LSAN_OPTIONS) are read after these and override them one by one, so a test or a script that
// sets its own options keeps these unless it names them.
//
// intercept_tls_get_addr=0: the runtimes of GCC up to 13 and LLVM up to 16 intercept
// __tls_get_addr and, for a dynamically allocated thread-local block whose start happens to lie
// at one offset within a page, take the block for one with an old C-library header: they read the
// two words before it as an address and a length, and at exit the leak check's stop-the-world
// tracer dies on them ("Tracer caught signal 11", "LeakSanitizer has encountered a fatal error")
// after every test has passed. Libraries loaded at run time with thread-local storage (the GL
// driver of the offscreen tests) make such blocks, so the crash comes and goes with the heap's
// layout. With the interception off the leak check still runs at exit and still scans the stacks
// and the static thread-local storage. The option can go once every sanitizer build uses a
// runtime of GCC 14 or LLVM 17 on, which ask the allocator for the block instead.
//
// clear_shadow_mmap_threshold=1073741824: the runtime marks a newly allocated block addressable
// by clearing its shadow, and for a block of 64 KiB or more it does so by mapping fresh zero pages
// over the shadow, which fault in again one by one when the block is freed and its shadow is
// poisoned. A program that makes and frees many large blocks (a front-end document's node array
// runs to megabytes) spends much of its time in those page faults. With the threshold above any
// block the shadow is cleared in place; every check is the same.
#if defined(__SANITIZE_ADDRESS__)
#define WRECKHOLD_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WRECKHOLD_ASAN 1
#endif
#endif

#if defined(WRECKHOLD_ASAN)
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "intercept_tls_get_addr=0:clear_shadow_mmap_threshold=1073741824";
}
#endif
