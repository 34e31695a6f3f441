// Files saved whole (screenshots, the profile, the settings, capture files, texture dumps): a
// save is written into a temporary file beside the file it replaces and renamed into place, so
// one cut short leaves the old file as it was. A symbolic link is followed: the file it names is
// the one replaced (made when missing), and the link stays. A path that stands for something
// other than a regular file (a device, a FIFO) is written in place and never replaced; a FIFO
// that no one reads is refused (ENXIO) rather than waited on.
#pragma once
#include <cstdio>

constexpr int SAVE_PATH_SIZE = 4096;

struct SaveFile {
  FILE* file;                   // open for writing while the save runs
  char target[SAVE_PATH_SIZE];  // the file the save replaces: the path with its links followed
  char temp[SAVE_PATH_SIZE];    // the temporary file beside it; empty when written in place
  int sync;                     // the temporary file reaches the disk before it is renamed
};

// The file a save to `path` replaces, its symbolic links followed (a relative link from its own
// folder; at most 40 links), into `target`; *in_place is 1 when that file exists and is no regular
// file. 0, or -1 with errno.
int save_target(const char* path, char* target, int target_size, int* in_place);

// Opens a save of `path`; the temporary file's name is the target's followed by `temp_tail`, a
// mkstemp pattern ending in "XXXXXX". `sync`: the data reaches the disk before the rename. A new
// file gets the old one's permissions, else 0644. 0, or -1 with errno (nothing left behind).
int save_open(SaveFile* s, const char* path, const char* temp_tail, int sync);
// Flushes and closes the file. 0, or -1 with errno (the temporary file is still there).
int save_close(SaveFile* s);
// Renames the closed temporary file onto the target (nothing for a save in place). 0, or -1 with
// errno.
int save_commit(SaveFile* s);
// Closes the file when open and removes the temporary file; the target stays as it was. errno
// is kept.
void save_discard(SaveFile* s);
// save_close and save_commit, and save_discard when either failed. 0, or -1 with errno.
int save_finish(SaveFile* s);
