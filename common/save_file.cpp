/*
 * Carries a save through the order open, write through s->file, close, commit. save_open asks
 * save_target for the real file behind the path, then opens it where it stands or makes a
 * temporary file. From then on an empty s->temp tells the later steps that there is nothing to
 * sync, rename or remove. Failures travel in errno, so clean-up calls that could overwrite it run
 * between a save and a restore of its value.
 */
#include "common/save_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static constexpr int SAVE_LINK_HOPS = 40;

// Fails before writing a byte when the joined text does not fit, so a path is never cut to name
// some other file. The 1 counts the ending zero: 4095 characters fit a 4096-byte buffer, 4096 do
// not.
static int put_text(char* out, int size, const char* a, size_t a_length, const char* b) {
  const size_t b_length = std::strlen(b);
  if (a_length + b_length + 1 > (size_t)size) {
    errno = ENAMETOOLONG;
    return -1;
  }
  // save_target passes its own buffer as both out and a, so the two may overlap; b must lie
  // elsewhere.
  std::memmove(out, a, a_length);
  std::memcpy(out + a_length, b, b_length + 1);
  return 0;
}

int save_target(const char* path, char* target, int target_size, int* in_place) {
  *in_place = 0;
  if (!path || !*path) {
    errno = ENOENT;
    return -1;
  }
  char at[SAVE_PATH_SIZE];
  if (put_text(at, sizeof at, path, std::strlen(path), "") != 0) return -1;
  for (int hops = 0;; hops++) {
    struct stat st;
    if (lstat(at, &st) != 0) {
      // Nothing there yet (or no folder): the save makes it, and says why when it cannot.
      if (errno != ENOENT && errno != ENOTDIR) return -1;
      return put_text(target, target_size, at, std::strlen(at), "");
    }
    if (!S_ISLNK(st.st_mode)) {
      *in_place = !S_ISREG(st.st_mode);
      return put_text(target, target_size, at, std::strlen(at), "");
    }
    // Tested only when one more link turns up: 40 links ending at a file succeed, the 41st gives
    // ELOOP, and so does a cycle.
    if (hops == SAVE_LINK_HOPS) {
      errno = ELOOP;
      return -1;
    }
    char link[SAVE_PATH_SIZE];
    const ssize_t n = readlink(at, link, sizeof link - 1);
    if (n < 0) return -1;
    // readlink cuts a long link without an error, so a full buffer is taken as a cut one.
    if (n == (ssize_t)sizeof link - 1) {
      errno = ENAMETOOLONG;
      return -1;
    }
    link[n] = 0;
    // A relative link names a file in the link's own folder.
    const char* slash = std::strrchr(at, '/');
    // With at "/a/b/link" and link "c", the first 5 characters are kept, giving "/a/b/c".
    const size_t folder = link[0] == '/' || !slash ? 0 : (size_t)(slash - at) + 1;
    if (put_text(at, sizeof at, at, folder, link) != 0) return -1;
  }
}

// A file that exists and is no regular file, opened for writing where it stands.
static FILE* open_in_place(const char* target) {
  const int fd = open(target, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // Non-blocking mode serves the open alone; it is cleared so that later writes wait for a slow
  // reader.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return nullptr;
  }
  FILE* f = fdopen(fd, "wb");
  if (!f) {
    const int error = errno;
    close(fd);
    errno = error;
  }
  return f;
}

int save_open(SaveFile* s, const char* path, const char* temp_tail, int sync) {
  // Cleared before anything can fail, so that save_discard after a failed open finds nothing to
  // close or remove.
  s->file = nullptr;
  s->temp[0] = 0;
  s->sync = sync;
  int in_place = 0;
  if (save_target(path, s->target, sizeof s->target, &in_place) != 0) return -1;
  if (in_place) {
    s->file = open_in_place(s->target);
    return s->file ? 0 : -1;
  }
  if (put_text(s->temp, sizeof s->temp, s->target, std::strlen(s->target), temp_tail) != 0) {
    s->temp[0] = 0;
    return -1;
  }
  const int fd = mkstemp(s->temp);
  if (fd < 0) {
    s->temp[0] = 0;
    return -1;
  }
  struct stat st;
  // mkstemp creates the file for its owner alone, and the rename would carry that mode over to the
  // target.
  fchmod(fd, stat(s->target, &st) == 0 ? (st.st_mode & 07777) : 0644);
  s->file = fdopen(fd, "wb");
  if (!s->file) {
    const int error = errno;
    close(fd);
    unlink(s->temp);
    s->temp[0] = 0;
    errno = error;
    return -1;
  }
  return 0;
}

int save_close(SaveFile* s) {
  if (!s->file) return 0;
  // Zeroed so that a failure that sets no errno is reported as EIO and not as a stale value.
  errno = 0;
  int error = std::fflush(s->file) != 0 ? (errno ? errno : EIO) : 0;
  if (!error && s->sync && s->temp[0] && fsync(fileno(s->file)) != 0) error = errno ? errno : EIO;
  errno = 0;
  // Closed even after an earlier error, which stays the one reported; the stream cannot be used
  // again either way.
  if (std::fclose(s->file) != 0 && !error) error = errno ? errno : EIO;
  s->file = nullptr;
  errno = error;
  return error ? -1 : 0;
}

int save_commit(SaveFile* s) {
  if (!s->temp[0]) return 0;
  if (std::rename(s->temp, s->target) != 0) return -1;
  s->temp[0] = 0;
  return 0;
}

void save_discard(SaveFile* s) {
  const int error = errno;
  if (s->file) std::fclose(s->file);
  s->file = nullptr;
  if (s->temp[0]) unlink(s->temp);
  s->temp[0] = 0;
  errno = error;
}

int save_finish(SaveFile* s) {
  if (save_close(s) == 0 && save_commit(s) == 0) return 0;
  save_discard(s);
  return -1;
}
