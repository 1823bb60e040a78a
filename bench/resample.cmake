# Converter throughput and quality against libsamplerate's SINC_FASTEST (linked here only).
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(SAMPLERATE QUIET IMPORTED_TARGET samplerate)
endif()
if(TARGET PkgConfig::SAMPLERATE)
  tervan_add_bench(resample_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/resample/ResampleBench.cpp
    LIBS resample PkgConfig::SAMPLERATE)
  target_include_directories(resample_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/resample)
else()
  message(STATUS "libsamplerate not found: resample_bench skipped")
endif()
