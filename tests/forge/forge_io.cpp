/*
 * Appends numbers and bytes to growing buffers in either byte order, moves buffers to and from
 * disk, and starts child programs. The put functions extend the caller's vector at its end, while
 * forge_set_u32 writes at a given offset, so a field can be filled in after the data behind it.
 * forge_run_program joins the pieces: it makes a temporary folder, sends the child's output to two
 * files there, waits for the child, reads the files back and removes the folder.
 */
#include "tests/forge/forge_io.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

void forge_put_u8(ForgeBytes* b, uint8_t v) { b->push_back(v); }

void forge_put_u16(ForgeBytes* b, uint16_t v, int big_endian) {
  if (big_endian) {
    b->push_back((uint8_t)(v >> 8));
    b->push_back((uint8_t)v);
  } else {
    b->push_back((uint8_t)v);
    b->push_back((uint8_t)(v >> 8));
  }
}

void forge_put_u32(ForgeBytes* b, uint32_t v, int big_endian) {
  for (int i = 0; i < 4; i++) {
    int shift = big_endian ? 24 - 8 * i : 8 * i;
    b->push_back((uint8_t)(v >> shift));
  }
}

void forge_put_f32(ForgeBytes* b, float v, int big_endian) {
  // Copying the bits keeps the float's exact pattern: 1.0f is 0x3F800000 and is appended as 00 00
  // 80 3F in little-endian order.
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  forge_put_u32(b, bits, big_endian);
}

void forge_put_bytes(ForgeBytes* b, const void* data, size_t size) {
  if (size == 0) return;
  const size_t at = b->size();
  b->resize(at + size);
  std::memcpy(b->data() + at, data, size);
}

void forge_put_cstr(ForgeBytes* b, const char* text) { forge_put_bytes(b, text, std::strlen(text) + 1); }

void forge_put_zeros(ForgeBytes* b, size_t count) { b->resize(b->size() + count); }

// Pads with zeros up to the next multiple: 13 bytes aligned to 8 gain three. The alignment is a
// divisor, so it must not be 0.
void forge_align(ForgeBytes* b, size_t alignment) {
  while (b->size() % alignment) b->push_back(0);
}

void forge_set_u32(ForgeBytes* b, size_t offset, uint32_t v, int big_endian) {
  // A write past the end first grows the buffer, with zeros filling the gap before the offset.
  if (offset + 4 > b->size()) b->resize(offset + 4);
  for (int i = 0; i < 4; i++) {
    int shift = big_endian ? 24 - 8 * i : 8 * i;
    (*b)[offset + i] = (uint8_t)(v >> shift);
  }
}

std::string forge_numbered(const char* prefix, unsigned long long n) {
  char text[96];
  std::snprintf(text, sizeof text, "%s%llu", prefix, n);
  return text;
}

std::string forge_temp_dir(const char* tag) {
  std::string base = std::filesystem::temp_directory_path().string();
  std::string tmpl = base + "/wreckhold-" + tag + "-XXXXXX";
  // mkdtemp replaces the six X characters in place, so it needs a writable copy ending in NUL.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) return base;
  return std::string(buf.data());
}

void forge_remove_tree(const std::string& path) {
  std::string base = std::filesystem::temp_directory_path().string();
  // The length test refuses the temporary folder itself, which is what forge_temp_dir returns when
  // mkdtemp fails.
  if (path.size() <= base.size() + 1 || path.compare(0, base.size(), base) != 0) return;
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

int forge_write_file(const std::string& path, const void* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return -1;
  size_t n = size ? std::fwrite(data, 1, size, f) : 0;
  // Buffered bytes may reach the disk only at fclose, so its result counts as much as the fwrite
  // total.
  int bad = std::fclose(f);
  return (n == size && bad == 0) ? 0 : -1;
}

int forge_write_text(const std::string& path, const std::string& text) {
  return forge_write_file(path, text.data(), text.size());
}

int forge_read_file(const std::string& path, ForgeBytes* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  // Cleared only once the file is open, so a failed open leaves the caller's old bytes in place.
  out->clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
  std::fclose(f);
  return 0;
}

std::string forge_read_text(const std::string& path) {
  ForgeBytes b;
  if (forge_read_file(path, &b) != 0) return std::string();
  return std::string(b.begin(), b.end());
}

int forge_run(const std::vector<std::string>& argv, const std::string& workdir) {
  if (argv.empty()) return -1;
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (!workdir.empty() && chdir(workdir.c_str()) != 0) _exit(127);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    FILE* null_out = std::freopen("/dev/null", "w", stdout);
    (void)null_out;
    execvp(args[0], args.data());
    // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers inherited
    // from the parent, which would otherwise run or be flushed twice.
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  // A child ended by a signal has no exit status and gives -1; a failed chdir or exec shows as
  // 127.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ForgeRunResult forge_run_program(const std::vector<std::string>& argv, const std::string& workdir,
                                 const std::vector<std::string>& env_changes) {
  ForgeRunResult r = {-1, std::string(), std::string()};
  if (argv.empty()) return r;
  std::string capture = forge_temp_dir("run");
  std::string out_path = capture + "/out", err_path = capture + "/err";
  pid_t pid = fork();
  if (pid < 0) return r;
  if (pid == 0) {
    if (!workdir.empty() && chdir(workdir.c_str()) != 0) _exit(127);
    for (const std::string& e : env_changes) {
      // Splits at the first '=', so "A=b=c" sets A to "b=c". The changes are made in the child and
      // leave the caller's environment alone.
      size_t eq = e.find('=');
      if (eq == std::string::npos) unsetenv(e.c_str());
      else setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    // Files, unlike pipes, cannot fill up and block the child while the parent sits in waitpid.
    if (!std::freopen(out_path.c_str(), "w", stdout) || !std::freopen(err_path.c_str(), "w", stderr)) _exit(127);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) >= 0) r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = forge_read_text(out_path);
  r.err = forge_read_text(err_path);
  forge_remove_tree(capture);
  return r;
}

int forge_have_tool(const char* name) {
  const char* path = std::getenv("PATH");
  if (!path) return 0;
  std::string p(path);
  size_t start = 0;
  // After the last entry, end is p.size() and start becomes one more, which ends the loop.
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    std::string candidate = p.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return 1;
    start = end + 1;
  }
  return 0;
}

std::string forge_self_path() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  // readlink adds no NUL, so the string is built from the returned length.
  return n > 0 ? std::string(self, (size_t)n) : std::string();
}
