// Program entry and start-up of both programs.
#pragma once

// Process-wide start-up flags.
extern int g_app_headless;        // a --shot run: no message box is shown
extern int g_app_user_told;       // a warning box has been shown
extern int g_app_log_redirected;  // standard output and error go into "gorvath.log"
extern int g_app_is_gui;          // the windowed program (set by app_gui_entry)

int app_gui_entry(int argc, char** argv);
int app_main(int argc, char** argv);
void app_report_problem(const char* text);
