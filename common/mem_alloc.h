// The allocator the block and building loaders use: malloc and realloc, with a count of the
// allocations it could not make, so that a load can tell that something it made is missing,
// and a switch with which a test makes a chosen allocation fail.
#pragma once
#include <cstddef>
#include <cstdint>

// A block of `size` bytes (at least one), or null when it cannot be had.
void* mem_alloc(size_t size);
// The block resized to `size` bytes (at least one; a null block is a new one), or null when it
// cannot be had: the old block is then kept unchanged and still belongs to the caller.
void* mem_resize(void* block, size_t size);
// Allocations that failed since the program started (forced ones included). A loader compares
// it before and after its work.
uint32_t mem_failed();
// For tests: the n-th allocation or resize from now (n = 1 is the next one) fails as if memory
// had run out; n <= 0 switches the forced failure off. It fires once.
void mem_fail_nth(int32_t n);
// For tests: while on (not 0), every allocation and resize fails as if memory had run out.
void mem_fail_all(int32_t on);
