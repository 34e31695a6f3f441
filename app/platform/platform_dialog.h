// The platform's first-start dialogs: question boxes, the open-file dialog and the folder
// picker. The real backend runs zenity with a fixed argument list (no shell) and only when a
// display exists; anything else counts as "could not be shown". Tests install the fake backend
// (platform_dialog_fake.h), which answers from a queue.
#pragma once
#include <cstddef>

#define PLATFORM_DIALOG_PATH_MAX 4096   // longest path a file or folder dialog hands back

enum PlatformQuestionButtons { PLATFORM_QUESTION_OK_CANCEL = 0, PLATFORM_QUESTION_YES_NO = 1 };

// One filter of the open-file dialog: its label and its patterns separated by ";".
struct PlatformFileFilter {
  const char* label;
  const char* patterns;
};

struct PlatformDialogOps {
  // A question box with the given buttons: 1 for OK or Yes, 0 for any other answer,
  // -1 when it could not be shown.
  int (*question)(int buttons, const char* caption, const char* text);
  // An open-file dialog for an existing file: 1 with the chosen path in `out`, 0 when the user
  // cancelled, -1 when it could not be shown or failed.
  int (*open_file)(const char* title, const PlatformFileFilter* filters, int filter_count, char* out, size_t cap);
  // A folder picker for an existing folder: results as open_file.
  int (*pick_folder)(const char* title, char* out, size_t cap);
};

void platform_set_dialog_ops(const PlatformDialogOps* ops);  // null restores the real backend
const PlatformDialogOps* platform_dialog_ops();
const PlatformDialogOps* platform_real_dialog_ops();

int platform_question(int buttons, const char* caption, const char* text);
int platform_open_file_dialog(const char* title, const PlatformFileFilter* filters, int filter_count, char* out,
                              size_t cap);
int platform_pick_folder(const char* title, char* out, size_t cap);
