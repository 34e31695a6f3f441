#include "app/app_main.h"

#include <cstdio>

int g_app_headless = 0;
int g_app_user_told = 0;
int g_app_log_redirected = 0;
int g_app_is_gui = 0;

void app_report_problem(const char* text) { std::fprintf(stderr, "%s\n", text); }

int app_gui_entry(int argc, char** argv) { return app_main(argc, argv); }

int app_main(int, char**) { return 1; }
