// Reading a decimal number out of untrusted text: an optional sign, digits with an optional
// fraction and exponent, and nothing else (no hexadecimal, infinity or NaN spellings); and
// writing a float with a fixed number of decimals as printf writes it.
#pragma once
#include <cstddef>
#include <cstdint>

// 1 with *out and *end (just past the number) set when a number starts at p; else 0 and
// nothing is changed. A number too large for a double reads as infinity: callers that
// use it as a count or a step check it.
int text_read_number(const char* p, double* out, const char** end);

// The same number read as a float, as strtof reads its whole spelling however long: one too
// large for a float reads as the infinity of its sign (a reader's range then holds it).
int text_read_float(const char* p, float* out, const char** end);

// A decimal whole number at p after blanks (spaces, tabs, line ends): an optional sign and
// digits, reading stops at the first other character, as strtol reads base 10. 1 with it held
// within [lo, hi] in *out (a value beyond the range, however many digits it has, takes the nearer
// end) and *end (when given) just past the digits; 0 and nothing changed when no digit starts it.
int text_read_whole(const char* p, int32_t lo, int32_t hi, int32_t* out, const char** end = nullptr);

// Writes `value` as snprintf(out, size, "%.*f", decimals, value) does, with the same result
// (the length it needed), to the byte. Floats whose scaled value lies below 2^53 take a short
// integer path: a float times 10^decimals (decimals up to 9) is exact in a double, and rounding
// it to the nearest integer, ties to even, is what printf does with the exact decimal value;
// other values, infinities and NaN go to snprintf.
int text_write_fixed(char* out, size_t size, float value, int decimals);
