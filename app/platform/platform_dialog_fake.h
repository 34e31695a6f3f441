// The fake dialog backend for unit tests: each dialog takes the next answer from a queue the test
// fills, and every dialog asked for is recorded. An empty queue answers "could not be shown".
#pragma once
#include "app/platform/platform_dialog.h"

#define FAKE_DIALOG_MAX 16

enum FakeDialogKind { FAKE_DIALOG_QUESTION = 0, FAKE_DIALOG_OPEN_FILE = 1, FAKE_DIALOG_PICK_FOLDER = 2 };

struct FakeDialogAnswer {
  int result;       // what the dialog returns: 1, 0 or -1
  char path[1024];  // the chosen path for a result of 1 from a file or folder dialog
};

struct FakeDialogCall {
  int kind;          // FakeDialogKind
  int buttons;       // questions only
  char title[128];   // caption of a question, title of a file or folder dialog
  char text[2048];   // questions only
};

struct FakeDialogs {
  FakeDialogAnswer answers[FAKE_DIALOG_MAX];
  int answer_count;
  int answer_next;
  FakeDialogCall calls[FAKE_DIALOG_MAX];
  int call_count;
};

// Installs the fake dialogs with an empty queue and returns their state; uninstall restores the
// real backend.
FakeDialogs* platform_dialog_fake_install();
void platform_dialog_fake_uninstall();
// Queues the next answer (path may be null).
void platform_dialog_fake_push(int result, const char* path);
