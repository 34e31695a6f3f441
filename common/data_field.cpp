/*
 * Passes each number to the one installed listener as the data holds it, then returns it brought
 * into its range.
 */
#include "common/data_field.h"

#include "common/whole_number.h"

DataFieldListener g_data_field_listener = nullptr;
static void* g_data_field_user = nullptr;

void data_field_listen(DataFieldListener listener, void* user) {
  g_data_field_listener = listener;
  // Removing the listener drops its user pointer too.
  g_data_field_user = listener ? user : nullptr;
}

void data_field_tell_listener(const DataFieldRead* read) {
  if (g_data_field_listener) g_data_field_listener(g_data_field_user, read);
}

float data_float(const char* kind, const char* key, float value, float lo, float hi, float def, uint8_t mode) {
  data_field_note(kind, key, value, lo, hi, def, mode, DATA_FIELD_FOUND);
  return mode == DATA_FIELD_IN_USE ? float_in_use(value, lo, hi, def) : float_within(value, lo, hi, def);
}

int32_t data_whole(const char* kind, const char* key, int64_t value, int32_t lo, int32_t hi, int32_t def,
                   uint8_t mode) {
  data_field_note(kind, key, (double)value, lo, hi, def, mode, DATA_FIELD_WHOLE | DATA_FIELD_FOUND);
  // Compared in 64 bits, so the cast below loses nothing. With a range of 0 to 10, 12 reads as 10,
  // or as def under DATA_FIELD_IN_USE.
  if (value < lo || value > hi) return mode == DATA_FIELD_IN_USE ? def : value < lo ? lo : hi;
  return (int32_t)value;
}
