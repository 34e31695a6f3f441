# The sources of the game library: every .cpp of the subsystem folders (the entry files stay
# out). The main build compiles them into the library "wreckhold", the fuzz project into the
# library of its targets.
set(WRECKHOLD_DIRS common app app/platform data model render render/fx world game monster building
    street military audio audio/movie gui hud shell)
set(WRECKHOLD_SOURCES)
# A script (cmake -P) reads the list too: it globs once, with nothing to watch.
set(sources_watch CONFIGURE_DEPENDS)
if(CMAKE_SCRIPT_MODE_FILE)
  set(sources_watch)
endif()
foreach(dir ${WRECKHOLD_DIRS})
  file(GLOB dir_sources ${sources_watch} ${CMAKE_CURRENT_LIST_DIR}/../${dir}/*.cpp)
  list(APPEND WRECKHOLD_SOURCES ${dir_sources})
endforeach()
