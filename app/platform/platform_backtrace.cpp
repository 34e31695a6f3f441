/*
 * Turns code addresses into function names, files and lines through libbacktrace, and captures the
 * current call stack. The lookups share one library state, created on first need by the swappable
 * operations, while the source and name functions only use a state that already exists. Each
 * lookup passes a small record to a callback, which fills it, and then judges from that record
 * whether anything was found. Names are shortened in two ways: by cutting the C++ runtime's
 * demangled text, or by a small decoder here that writes straight into the caller's buffer.
 */
#include "app/platform/platform_backtrace.h"

#include <backtrace.h>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>

static const PlatformBacktraceOps* g_backtrace_ops = nullptr;

void platform_set_backtrace_ops(const PlatformBacktraceOps* ops) { g_backtrace_ops = ops; }

const PlatformBacktraceOps* platform_backtrace_ops() {
  return g_backtrace_ops ? g_backtrace_ops : platform_real_backtrace_ops();
}

// Copies up to the first parenthesis outside angle brackets, so "f<int (*)(char)>(int)" becomes
// "f<int (*)(char)>": the inner parentheses are met at depth 1 and kept, the last one at depth 0
// ends the name.
void platform_backtrace_plain_name(const char* demangled, char* out, size_t cap) {
  if (!out || cap == 0) return;
  static const char k_anon[] = "(anonymous namespace)";
  size_t n = 0;
  int angle = 0;
  for (size_t i = 0; demangled && demangled[i]; i++) {
    // Copied as a unit, because its opening parenthesis would otherwise be taken for the parameter
    // list.
    if (std::strncmp(demangled + i, k_anon, sizeof k_anon - 1) == 0) {
      for (size_t k = 0; k < sizeof k_anon - 1 && n + 1 < cap; k++) out[n++] = k_anon[k];
      // The text has 21 characters: 20 are skipped here and the loop's own i++ skips the last.
      i += sizeof k_anon - 2;
      continue;
    }
    char c = demangled[i];
    if (c == '<') angle++;
    if (c == '>' && angle > 0) angle--;
    if (c == '(' && angle == 0) break;  // the parameter list
    if (n + 1 < cap) out[n++] = c;
  }
  out[n] = 0;
}

namespace {

// Appends to a fixed buffer, cutting at cap - 1 characters.
struct NameOut {
  char* out;
  size_t cap;
  size_t n;
  void put(const char* text, size_t len) {
    for (size_t i = 0; i < len && n + 1 < cap; i++) out[n++] = text[i];
    out[n] = 0;
  }
  void put(const char* text) { put(text, std::strlen(text)); }
};

// A <source-name> (a decimal length and that many characters) at p: its text and length, and p
// moved past it; false when p holds none.
bool source_name(const char** p, const char** text, size_t* len) {
  const char* at = *p;
  if (*at < '0' || *at > '9') return false;
  size_t n = 0;
  while (*at >= '0' && *at <= '9') {
    n = n * 10 + (size_t)(*at - '0');
    // The limit also keeps a long run of digits from overflowing n.
    if (n > 4096) return false;
    at++;
  }
  // Checked one character at a time, so a length larger than the remaining text stops at the
  // terminator. On failure p is left where it was.
  for (size_t i = 0; i < n; i++)
    if (!at[i]) return false;
  *text = at;
  *len = n;
  *p = at + n;
  return true;
}

// One unqualified name: a source name (an anonymous namespace's reads as such) with its ABI tags.
bool unqualified(const char** p, NameOut* o, const char** last, size_t* last_len) {
  if (**p == 'L') (*p)++;  // internal linkage
  const char* text;
  size_t len;
  if (!source_name(p, &text, &len)) return false;
  if (len >= 10 && std::strncmp(text, "_GLOBAL__N", 10) == 0) o->put("(anonymous namespace)");
  else o->put(text, len);
  *last = text;
  *last_len = len;
  while (**p == 'B') {  // an ABI tag: "[abi:cxx11]"
    (*p)++;
    if (!source_name(p, &text, &len)) return false;
    o->put("[abi:");
    o->put(text, len);
    o->put("]");
  }
  return true;
}

// Decodes the part after "_Z" for plain and nested names: "N3foo3BarC1Ev" gives "foo::Bar::Bar",
// the constructor code repeating the last name read. Parameter codes after the name are ignored.
// Template arguments, operators and substitutions within the name give false, possibly with part
// of the name already written.
bool undecorate(const char* p, NameOut* o) {
  const char* last = nullptr;
  size_t last_len = 0;
  if (*p == 'N') {
    p++;
    while (*p == 'r' || *p == 'V' || *p == 'K') p++;  // the function's own qualifiers
    if (*p == 'R' || *p == 'O') p++;
    for (int k = 0; *p != 'E'; k++) {
      if (k > 0) o->put("::");
      if (k == 0 && p[0] == 'S' && p[1] == 't') {
        o->put("std");
        p += 2;
      } else if (p[0] == 'C' && p[1] >= '1' && p[1] <= '5' && last) {  // a constructor
        o->put(last, last_len);
        p += 2;
      } else if (p[0] == 'D' && (p[1] == '0' || p[1] == '1' || p[1] == '2') && last) {  // a destructor
        o->put("~");
        o->put(last, last_len);
        p += 2;
      } else if (!unqualified(&p, o, &last, &last_len)) {
        return false;
      }
    }
    return true;
  }
  if (p[0] == 'S' && p[1] == 't') {
    o->put("std::");
    p += 2;
  }
  return unqualified(&p, o, &last, &last_len) && *p != 'I';  // no function template
}

}  // namespace

int platform_backtrace_undecorate(const char* symbol, char* out, size_t cap) {
  if (!out || cap == 0) return -1;
  NameOut o = {out, cap, 0};
  out[0] = 0;
  if (!symbol) return -1;
  if (symbol[0] == '_' && symbol[1] == 'Z') {
    if (undecorate(symbol + 2, &o)) return 0;
    // Drops whatever was decoded before the failure, so the caller gets the whole raw symbol along
    // with -1.
    o.n = 0;
    o.put(symbol);
    return -1;
  }
  o.put(symbol);
  return 0;
}

// ---- libbacktrace backend ----

static backtrace_state* g_state = nullptr;

static void bt_error(void*, const char*, int) {}  // a missing table means "not known"

static int real_init() {
  // Kept for the rest of the run, since libbacktrace has no call to free a state. The 0 promises
  // the library that threads will not use it at the same time. A failed creation is tried again on
  // the next call.
  if (!g_state) g_state = backtrace_create_state(nullptr, 0, bt_error, nullptr);
  return g_state ? 0 : -1;
}

struct CaptureData {
  uintptr_t* out;
  int cap;
  int count;
};

// A non-zero return ends the stack walk. With cap 2 the second frame already returns 1, so no
// further frame is visited.
static int capture_one(void* data, uintptr_t pc) {
  CaptureData* d = (CaptureData*)data;
  if (d->count >= d->cap) return 1;
  d->out[d->count++] = pc;
  return d->count >= d->cap;
}

// Must not be inlined: the skip count below relies on this function having a frame of its own.
__attribute__((noinline)) static int real_capture(uintptr_t* out, int cap, int skip) {
  if (!out || cap <= 0 || real_init() != 0) return 0;
  CaptureData d = {out, cap, 0};
  // 0 would be this function; 1 its caller, which is left out as well.
  backtrace_simple(g_state, 2 + (skip > 0 ? skip : 0), capture_one, bt_error, &d);
  return d.count;
}

struct SymbolData {
  char* out;
  size_t cap;
  int found;
};

static void symbol_found(void* data, uintptr_t, const char* name, uintptr_t, uintptr_t) {
  SymbolData* d = (SymbolData*)data;
  if (!name || !*name) return;
  int status = -1;
  char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  platform_backtrace_plain_name(status == 0 && demangled ? demangled : name, d->out, d->cap);
  // The demangler allocates its result with malloc; after a failure this is null, which free
  // accepts.
  std::free(demangled);
  d->found = d->out[0] != 0;
}

static int real_symbol(uintptr_t address, char* out, size_t cap) {
  if (!out || cap == 0 || real_init() != 0) return -1;
  out[0] = 0;
  SymbolData d = {out, cap, 0};
  backtrace_syminfo(g_state, address, symbol_found, bt_error, &d);
  return d.found ? 0 : -1;
}

struct LineData {
  unsigned long line;
};

static int line_found(void* data, uintptr_t, const char*, int lineno, const char*) {
  LineData* d = (LineData*)data;
  if (lineno <= 0) return 0;
  d->line = (unsigned long)lineno;
  return 1;  // the innermost known line is enough
}

static int real_line(uintptr_t address, unsigned long* out_line) {
  if (!out_line || real_init() != 0) return -1;
  LineData d = {0};
  backtrace_pcinfo(g_state, address, line_found, bt_error, &d);
  // Only positive numbers are stored by the callback, so 0 still means not found, and the caller's
  // value stays untouched.
  if (d.line == 0) return -1;
  *out_line = d.line;
  return 0;
}

struct SourceData {
  char* file;
  size_t cap;
  unsigned long line;
};

static int source_found(void* data, uintptr_t, const char* filename, int lineno, const char*) {
  SourceData* d = (SourceData*)data;
  // Returning 0 lets the library go on to the next enclosing inlined call, which may have a known
  // position.
  if (lineno <= 0 || !filename) return 0;
  size_t n = 0;
  for (; filename[n] && n + 1 < d->cap; n++) d->file[n] = filename[n];
  d->file[n] = 0;
  d->line = (unsigned long)lineno;
  return 1;  // the innermost known line is enough
}

int platform_backtrace_source(uintptr_t address, char* file, size_t cap, unsigned long* out_line) {
  if (!file || cap == 0 || !out_line || !g_state) return -1;  // the state is made by init, never here
  file[0] = 0;
  SourceData d = {file, cap, 0};
  backtrace_pcinfo(g_state, address, source_found, bt_error, &d);
  if (d.line == 0) return -1;
  *out_line = d.line;
  return 0;
}

struct NameData {
  char* name;
  size_t cap;
  uintptr_t start;
  int found;
};

static void name_found(void* data, uintptr_t, const char* symbol, uintptr_t value, uintptr_t) {
  NameData* d = (NameData*)data;
  if (!symbol || !*symbol) return;
  // The result can be ignored, because a symbol that does not decode is still copied raw and
  // serves as the name.
  platform_backtrace_undecorate(symbol, d->name, d->cap);
  d->start = value;
  d->found = d->name[0] != 0;
}

int platform_backtrace_name(uintptr_t address, char* name, size_t cap, uintptr_t* start) {
  if (!name || cap == 0 || !g_state) return -1;  // the state is made by init, never here
  name[0] = 0;
  NameData d = {name, cap, 0, 0};
  backtrace_syminfo(g_state, address, name_found, bt_error, &d);
  if (!d.found) return -1;
  // With the start the caller can give an offset: address 0x1234 in a function starting at 0x1200
  // is 0x34 bytes in.
  if (start) *start = d.start;
  return 0;
}

static const PlatformBacktraceOps k_real_backtrace_ops = {real_init, real_capture, real_symbol, real_line};

const PlatformBacktraceOps* platform_real_backtrace_ops() { return &k_real_backtrace_ops; }
