#include "app/app_main.h"

// The console program enters the program main directly: no folder change, no log file,
// no final box.
int main(int argc, char** argv) { return app_main(argc, argv); }
