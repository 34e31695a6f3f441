// The memory-card dialog of the shell: its document, profile list, on-screen keyboard, message
// boxes and card operations. The shell machinery hands it the presses and the frame while it is
// open.
#pragma once

struct Shell;

// Sets up the dialog's state when a shell is made.
void card_dialog_setup(Shell* shell);
// A press while the dialog is open (the pad already checked by the machinery).
void card_dialog_press(Shell* shell, int button, int argument, int pad);
// The dialog's part of the tick: its panels, answers and steps.
void card_dialog_tick(Shell* shell, float dt);
// The idle timeout while the dialog is open: 1 when the dialog closed and the timeout follows.
int card_dialog_idle_timeout(Shell* shell);
// A character typed on the real keyboard while the name entry is up: 1 used, 0 not.
int shell_type_char(Shell* shell, int character);
