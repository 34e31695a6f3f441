# Writes OUT: the names the game asks its property data for, as a C++ list of string literals,
# for the fuzz target that plays (fuzz/fuzz_play.h), whose edits may add any of them. They are
# taken from the game's sources that read property sets: every string literal there that is a
# name (letters, digits, '_' and the '|' of a typed name). A few are texts of another kind
# (clip and sound names); an edit that adds one is as harmless as any unread key.
#   cmake -DOUT=file -P cmake/play_keys.cmake
include(${CMAKE_CURRENT_LIST_DIR}/sources.cmake)
set(keys)
foreach(src ${WRECKHOLD_SOURCES})
  file(READ ${src} text)
  if(NOT text MATCHES "props_(find|list|value|get|count)")
    continue()
  endif()
  string(REGEX MATCHALL "\"[A-Za-z][A-Za-z0-9_|]*\"" found "${text}")
  list(APPEND keys ${found})
endforeach()
list(REMOVE_DUPLICATES keys)
list(SORT keys)
string(JOIN ",\n" body ${keys})
file(WRITE ${OUT}.new "// Written by cmake/play_keys.cmake from the game's sources.\n${body}\n")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
