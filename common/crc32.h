// The common reflected CRC-32 (polynomial 0xEDB88320, as zlib computes it).
#pragma once
#include <cstddef>
#include <cstdint>

// Continues `previous` over the bytes: crc32_update(0, data, n) is the CRC-32 of the data.
// Returns `previous` for a length of 0 and 0 for no data.
uint32_t crc32_update(uint32_t previous, const void* data, size_t length);
