# The subsystem folders whose sources make the game library (the entry files stay out). The main
# build compiles them into the library "wreckhold", the fuzz project into the library of the
# fuzz target that plays a block.
set(WRECKHOLD_DIRS common app app/platform data model render render/fx world game monster building
    street military audio audio/movie gui hud shell)
