// The front-end shell.
#pragma once

struct GameRecord;
struct ShellReturnRecord;
struct ShellProfileView;
struct Shell;

// Creates the front-end from the game data; null when a required shell bundle is missing.
Shell* shell_create(GameRecord* g, const ShellReturnRecord* ret, const ShellProfileView* view);
void shell_destroy(Shell* shell);

// One menu button press (a ShellButtons code; 256 with its argument 0..5) from pad 0..3.
void shell_press(Shell* shell, int button, int argument, int pad);
void shell_press_pad0(Shell* shell, int button, int argument);
// 1 while the shell's memory-card dialog is open; 0 for a null shell.
int shell_card_dialog_open(const Shell* shell);
// The menu direction bits of a pad this frame, auto-repeats included.
int pad_stick_directions(int pad, float step);
