// Platform area: the call stack of the running program and the names and source lines
// of code addresses. The real backend uses gcc's libbacktrace on the program's own
// debug and symbol tables; tests may install a record of their own.
#pragma once
#include <cstddef>
#include <cstdint>

struct PlatformBacktraceOps {
  // Prepares the lookups; 0 ready, -1 not available (no tables, out of memory).
  int (*init)(void);
  // Writes up to cap return addresses of the calling code, innermost first, leaving out
  // the caller's own frame and `skip` further frames; returns how many were written.
  int (*capture)(uintptr_t* out, int cap, int skip);
  // Name of the function that holds the address, without parameter list or
  // decoration, cut to cap - 1 characters: 0, or -1 when the address has no symbol.
  int (*symbol)(uintptr_t address, char* out, size_t cap);
  // Source line of the address: 0, or -1 when no line is known. May be null.
  int (*line)(uintptr_t address, unsigned long* out_line);
};

void platform_set_backtrace_ops(const PlatformBacktraceOps* ops);  // null restores the real backend
const PlatformBacktraceOps* platform_backtrace_ops();
const PlatformBacktraceOps* platform_real_backtrace_ops();

// Source file (cut to cap - 1 characters) and line of a code address with the real backend:
// 0, or -1 when none is known or its init has not run. It uses neither malloc nor stdio, so a
// crash handler may call it once init and a first lookup have run outside the handler.
int platform_backtrace_source(uintptr_t address, char* file, size_t cap, unsigned long* out_line);

// Name of the function that holds a code address with the real backend, and the address where
// that function starts: 0, or -1 when no symbol is known or its init has not run. The name is
// the symbol's read by platform_backtrace_undecorate. Like platform_backtrace_source it uses
// neither malloc nor stdio, for a crash handler.
int platform_backtrace_name(uintptr_t address, char* name, size_t cap, uintptr_t* start);

// The plain name of a symbol without malloc: an Itanium-mangled C++ name gives its scopes and
// function joined by "::" without the parameter list ("_ZN2ns1fEi" gives "ns::f"), as
// platform_backtrace_plain_name gives it from the demangled text; another symbol is copied as
// it stands. 0, or -1 when the name holds what this reading does not take (template arguments,
// operators, local names): the symbol is then copied as it stands. At most cap - 1 characters.
int platform_backtrace_undecorate(const char* symbol, char* out, size_t cap);

// Cuts a demangled C++ name at its parameter list ("ns::f(int)" gives "ns::f"), keeping
// "(anonymous namespace)" and template arguments; writes at most cap - 1 characters.
void platform_backtrace_plain_name(const char* demangled, char* out, size_t cap);
