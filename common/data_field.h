// The numbers the game reads from its data, told as they are read.
//
// Every reader of a number from game data names the number as it reads it: the kind of data,
// the property set it looked the number up in (for property data), its key (a property name, or
// a record and its field, "node.turn_rate"), the range its use takes, the value it reads as when
// the data lacks it (its default), and what a value outside the range reads as: the range's end
// (DATA_FIELD_HELD), or the default (DATA_FIELD_IN_USE) for a number whose use takes one side
// only or less than the family's range. Nothing listens in the programs, and telling costs a
// test of one pointer; the sweep of hostile data listens, to list every number the game reads
// and to find a read that its list lacks.
#pragma once
#include <cstdint>

enum DataFieldMode : uint8_t {
  DATA_FIELD_HELD = 0,    // a value beyond the range is held at its end
  DATA_FIELD_IN_USE = 1,  // a value outside the range, as NaN, reads as the default
  DATA_FIELD_RAW = 2,     // read with no range (lo and hi mean nothing): a number the family
                          // does not hold, which the sweep's listener reports
};

enum : uint8_t {
  DATA_FIELD_WHOLE = 1,  // a whole number (stored as an integer word or property)
  DATA_FIELD_FOUND = 2,  // the data holds it (property data: the lookup found a number)
};

struct DataFieldRead {
  const void* source;  // the PropertyData read from (its bundle tells the file); null for other data
  const char* kind;    // the reader's kind of data ("move_nodes", "effects"); null for property data
  const char* set;     // the property set looked up first; "" for other data
  const char* key;     // the property name, or the record and its field
  double lo, hi;       // the range its use takes
  double def;          // the default
  double raw;          // the number as the data holds it (the default when it holds none)
  uint8_t mode;        // DataFieldMode
  uint8_t flags;       // DATA_FIELD_WHOLE, DATA_FIELD_FOUND
};

typedef void (*DataFieldListener)(void* user, const DataFieldRead* read);

// Installs the listener (null: none) and its user data, replacing the previous pair.
void data_field_listen(DataFieldListener listener, void* user);

// The installed listener, read inline by the readers so that telling costs one test when none
// listens. Set only through data_field_listen.
extern DataFieldListener g_data_field_listener;
void data_field_tell_listener(const DataFieldRead* read);

inline void data_field_tell(const DataFieldRead& read) {
  if (g_data_field_listener) data_field_tell_listener(&read);
}

// A binary or text reader's number: kind and key as above, no property set.
inline void data_field_note(const char* kind, const char* key, double raw, double lo, double hi, double def,
                            uint8_t mode, uint8_t flags) {
  if (g_data_field_listener) {
    const DataFieldRead r = {nullptr, kind, "", key, lo, hi, def, raw, mode, flags};
    data_field_tell_listener(&r);
  }
}

// A number read by a binary or text reader, told and held: within [lo, hi] as it is; NaN reads as
// def; beyond the range it is held at the end (DATA_FIELD_HELD) or reads as def (DATA_FIELD_IN_USE).
float data_float(const char* kind, const char* key, float value, float lo, float hi, float def, uint8_t mode);
// A whole number read by a binary or text reader (an integer word), told and held the same way.
int32_t data_whole(const char* kind, const char* key, int64_t value, int32_t lo, int32_t hi, int32_t def,
                   uint8_t mode);
