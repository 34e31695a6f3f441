// Small GoogleTest helpers shared by the test programs: a temporary folder removed on scope
// exit, files written with their parent folders, and a forge bundle opened for a test.
#pragma once
#include "common/trace.h"
#include "data/bundle.h"
#include "tests/forge/forge_bundle.h"
#include "tests/forge/forge_io.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <time.h>

struct ForgeTempDir {
  std::string path;
  explicit ForgeTempDir(const char* tag) : path(forge_temp_dir(tag)) {}
  ~ForgeTempDir() { forge_remove_tree(path); }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// A full disk for the files this process writes: while it lives, a write that would take a file
// past `bytes` fails with EFBIG (the size-limit signal is ignored), as writes fail with ENOSPC
// on a full disk. Put back by release() or on scope exit.
struct ForgeFileSizeLimit {
  rlimit saved{};
  void (*was)(int) = nullptr;
  bool on = false;
  explicit ForgeFileSizeLimit(rlim_t bytes) {
    if (getrlimit(RLIMIT_FSIZE, &saved) != 0) return;
    rlimit limit = saved;
    limit.rlim_cur = bytes;
    was = signal(SIGXFSZ, SIG_IGN);
    on = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  void release() {
    if (!on) return;
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, was);
    on = false;
  }
  ~ForgeFileSizeLimit() { release(); }
  ForgeFileSizeLimit(const ForgeFileSizeLimit&) = delete;
  ForgeFileSizeLimit& operator=(const ForgeFileSizeLimit&) = delete;
};

// The two ways a streamed log fails in the tests, with the line that must tell it: on a full disk
// (/dev/full, which stays where it is) and as the file `file` past a ForgeFileSizeLimit (cut
// short, it leaves its name for "<file>.partial").
struct ForgeLogFailure {
  const char* name;
  std::string path;
  std::string line;
};
inline std::vector<ForgeLogFailure> forge_log_failures(const std::string& file) {
  return {{"full disk", "/dev/full", "cannot write /dev/full: No space left on device\n"},
          {"file size limit", file,
           "cannot write " + file + ": File too large; what it holds is kept as " + file + ".partial\n"}};
}

// A FIFO made at `path` with a reader on it from the start, so that a writer that opens it finds
// one: a thread drains it into `data` until finish(), which waits for what the writers left
// (call it once they have closed it) and gives it. Without a reader a writer's open fails with
// ENXIO; this one is never in the way of the test ending.
struct ForgeFifoReader {
  int fd = -1;
  std::atomic<bool> done{false};
  std::string data;
  std::thread drainer;
  explicit ForgeFifoReader(const std::string& path) {
    if (mkfifo(path.c_str(), 0644) == 0) fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd >= 0) drainer = std::thread([this] { drain(); });
  }
  void drain() {
    char buffer[65536];
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) data.append(buffer, (size_t)n);
      else if (n == 0 && done) return;  // no writer and nothing left
      else std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  const std::string& finish() {
    done = true;
    if (drainer.joinable()) drainer.join();
    return data;
  }
  ~ForgeFifoReader() {
    finish();
    if (fd >= 0) close(fd);
  }
  ForgeFifoReader(const ForgeFifoReader&) = delete;
  ForgeFifoReader& operator=(const ForgeFifoReader&) = delete;
};

// Processor seconds that `fn` takes on this thread (so other work on a busy machine does not
// count). The big-input tests use it to keep a reader's work in proportion to its input: a
// generous bound that quadratic work overshoots by far, not a speed figure (those are
// benchmarks).
template <typename Fn>
double forge_seconds(Fn fn) {
  timespec start, end;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
  fn();
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
  return (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) * 1e-9;
}

// What a reader may take for `bytes` of input under the sanitizers on a slow machine.
inline double forge_time_bound(size_t bytes) { return 1.0 + 2.0 * (double)bytes / 1e6; }

// The GORVATH_TRACE switch on for the scope.
struct ForgeTracing {
  ForgeTracing() {
    setenv("GORVATH_TRACE", "1", 1);
    trace_reread();
  }
  ~ForgeTracing() {
    unsetenv("GORVATH_TRACE");
    trace_reread();
  }
  ForgeTracing(const ForgeTracing&) = delete;
  ForgeTracing& operator=(const ForgeTracing&) = delete;
};

inline void forge_put(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  ASSERT_EQ(forge_write_text(path, text), 0);
}

inline void forge_put_bytes(const std::string& path, const ForgeBytes& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  ASSERT_EQ(forge_write_file(path, bytes.data(), bytes.size()), 0);
}

// A bundle built from a forge description and opened; closed on scope exit.
struct ForgeOpenBundle {
  Bundle b{};
  explicit ForgeOpenBundle(const ForgeBundle& fb) {
    ForgeBytes file = forge_bundle_build(&fb);
    uint8_t* buf = forge_bundle_malloc(file);
    if (bundle_open(&b, buf, (uint32_t)file.size()) != 0) {
      std::free(buf);
      ADD_FAILURE() << "bundle did not open";
    }
  }
  ~ForgeOpenBundle() { bundle_close(&b); }
  uint32_t name(const char* text) { return (uint32_t)bundle_find_name(&b, text); }
  const BundleItem* item(const char* text) {
    int32_t n = bundle_find_name(&b, text);
    return n < 0 ? nullptr : bundle_item_by_name(&b, (uint32_t)n);
  }
};
