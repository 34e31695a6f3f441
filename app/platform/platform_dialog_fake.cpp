/*
 * Stands in for the dialog backend in tests: each dialog is first recorded and then answered from
 * a queue, without showing anything. Both lists live in one static state that install clears and
 * hands to the test. Install comes first, then the answers are pushed, since installing again
 * drops them.
 */
#include "app/platform/platform_dialog_fake.h"

#include <cstdio>
#include <cstring>

static FakeDialogs g_fake_dialogs;

// Calls past FAKE_DIALOG_MAX are not recorded, but they still take an answer.
static void record(int kind, int buttons, const char* title, const char* text) {
  if (g_fake_dialogs.call_count >= FAKE_DIALOG_MAX) return;
  FakeDialogCall* c = &g_fake_dialogs.calls[g_fake_dialogs.call_count++];
  c->kind = kind;
  c->buttons = buttons;
  std::snprintf(c->title, sizeof c->title, "%s", title ? title : "");
  std::snprintf(c->text, sizeof c->text, "%s", text ? text : "");
}

static const FakeDialogAnswer* next_answer() {
  if (g_fake_dialogs.answer_next >= g_fake_dialogs.answer_count) return nullptr;
  return &g_fake_dialogs.answers[g_fake_dialogs.answer_next++];
}

// The answer is used up even when its path does not fit and -1 is returned; `out` is written only
// for a result of 1.
static int answer_path(char* out, size_t cap) {
  const FakeDialogAnswer* a = next_answer();
  if (!a) return -1;
  if (a->result == 1) {
    size_t n = std::strlen(a->path);
    if (n + 1 > cap) return -1;
    std::memcpy(out, a->path, n + 1);
  }
  return a->result;
}

static int fake_question(int buttons, const char* caption, const char* text) {
  record(FAKE_DIALOG_QUESTION, buttons, caption, text);
  const FakeDialogAnswer* a = next_answer();
  return a ? a->result : -1;
}

static int fake_open_file(const char* title, const PlatformFileFilter*, int, char* out, size_t cap) {
  record(FAKE_DIALOG_OPEN_FILE, 0, title, nullptr);
  return answer_path(out, cap);
}

static int fake_pick_folder(const char* title, char* out, size_t cap) {
  record(FAKE_DIALOG_PICK_FOLDER, 0, title, nullptr);
  return answer_path(out, cap);
}

static const PlatformDialogOps k_fake_dialog_ops = {fake_question, fake_open_file, fake_pick_folder};

FakeDialogs* platform_dialog_fake_install() {
  std::memset(&g_fake_dialogs, 0, sizeof g_fake_dialogs);
  platform_set_dialog_ops(&k_fake_dialog_ops);
  return &g_fake_dialogs;
}

void platform_dialog_fake_uninstall() { platform_set_dialog_ops(nullptr); }

void platform_dialog_fake_push(int result, const char* path) {
  // Used answers do not free their slots, so FAKE_DIALOG_MAX counts all pushes since the install,
  // and further ones are dropped.
  if (g_fake_dialogs.answer_count >= FAKE_DIALOG_MAX) return;
  FakeDialogAnswer* a = &g_fake_dialogs.answers[g_fake_dialogs.answer_count++];
  a->result = result;
  std::snprintf(a->path, sizeof a->path, "%s", path ? path : "");
}
