#include "app/app_main.h"

// The console program enters the program main directly: no folder change, no log file,
// no final box.
int main(int argc, char** argv) { return app_main(argc, argv); }

#if defined(__SANITIZE_ADDRESS__)
// In sanitizer builds the leak check's tracking of dynamic thread-local blocks is left off: it
// takes a block that happens to start 16 bytes past a page boundary for an old C-library header,
// reads a wild range from it and dies at exit. Stacks and static thread-local storage are still
// scanned. ASAN_OPTIONS given at run time still come after this.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif
