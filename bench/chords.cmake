# chord_bench: the chord analysis on the committed example recording, looped (bench/chords/).
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(SNDFILE_BENCH QUIET IMPORTED_TARGET sndfile)
endif()
if(TARGET PkgConfig::SNDFILE_BENCH)
  tervan_add_bench(chord_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/chords/chord_bench.cpp LIBS chords PkgConfig::SNDFILE_BENCH)
  target_compile_definitions(chord_bench PRIVATE
    TERVAN_EXAMPLE_WAV="${PROJECT_SOURCE_DIR}/resources/examples/example.wav"
    TERVAN_EXAMPLE_BEATS="${PROJECT_SOURCE_DIR}/resources/examples/example.beats")
else()
  message(STATUS "libsndfile not found: chord_bench is not built")
endif()
