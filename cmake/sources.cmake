# The sources of the game library: every .cpp of the subsystem folders (the entry files stay
# out). The main build compiles them into the library "wreckhold", the fuzz project into the
# library of its targets.
set(WRECKHOLD_DIRS common app app/platform data model render render/fx world game monster building
    street military audio audio/movie gui hud shell)
set(WRECKHOLD_SOURCES)
foreach(dir ${WRECKHOLD_DIRS})
  file(GLOB dir_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../${dir}/*.cpp)
  list(APPEND WRECKHOLD_SOURCES ${dir_sources})
endforeach()
