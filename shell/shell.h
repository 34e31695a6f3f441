// The front-end shell.
#pragma once

struct GameRecord;
struct ShellReturnRecord;
struct ShellProfileView;
struct Shell;

// Creates the front-end from the game data; null when a required shell bundle is missing.
Shell* shell_create(GameRecord* g, const ShellReturnRecord* ret, const ShellProfileView* view);
void shell_destroy(Shell* shell);
