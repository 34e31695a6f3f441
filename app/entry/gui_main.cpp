/*
 * Hands the command line to app_gui_entry and returns its result.
 */
#include "app/app_main.h"

int main(int argc, char** argv) { return app_gui_entry(argc, argv); }
