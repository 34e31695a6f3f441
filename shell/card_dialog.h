// The memory-card dialog of the shell: its document, profile list, on-screen keyboard, message
// boxes and the steps of a load or save. The dialog never touches the disk: it queues a card
// request and waits for shell_card_done.
#pragma once

struct Shell;

// Loads "MemoryCard.ifc", takes its colours and box height and hides it.
void card_dialog_setup(Shell* shell);
// A press while the dialog is open (the pad already checked by the machinery).
void card_dialog_press(Shell* shell, int button, int argument, int pad);
// The dialog's part of the tick: its panels, answers and steps.
void card_dialog_tick(Shell* shell, float dt);
// The idle timeout while the dialog is open: 1 when the dialog closed and the timeout follows.
int card_dialog_idle_timeout(Shell* shell);

void card_dialog_open(Shell* shell, int purpose, int player);
void card_keyboard_open(Shell* shell);
// Profile-list rows shown at once; the down arrow shows when more lie below the scroll position.
enum { CARD_LIST_ROWS = 6 };
// Moves the highlight bar to the selected profile and shows the scroll arrows; the list's scroll
// position.
int card_list_refresh(Shell* shell);
// A character typed on the real keyboard while the name entry is up: 1 used, 0 not.
int shell_type_char(Shell* shell, int character);
void card_name_put_char(Shell* shell, int character);
void card_name_confirm(Shell* shell);
// 1 when a stored profile has exactly this name.
int card_name_exists(const Shell* shell, const char* name);
// Advances the pending operation.
void card_dialog_step(Shell* shell);
void card_show_error(Shell* shell, int code);
void card_message_box(Shell* shell, int kind, const char* title, const char* text, float value, int dim,
                      const char* select, const char* cancel, const char* extra);
void card_dialog_retry(Shell* shell);
void card_dialog_finish(Shell* shell, int answer);
void card_dialog_leave(Shell* shell);
void card_autosave_begin(Shell* shell);
// Starts the autosave flow: a save of the profile on file, or the list when there is none.
void shell_start_autosave(Shell* shell);
