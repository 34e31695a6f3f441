// Reading a decimal number out of untrusted text: an optional sign, digits with an optional
// fraction and exponent, and nothing else (no hexadecimal, infinity or NaN spellings).
#pragma once

// 1 with *out and *end (just past the number) set when a number starts at p; else 0 and
// nothing is changed. A number too large for a double reads as infinity: callers that
// use it as a count or a step check it.
int text_read_number(const char* p, double* out, const char** end);
