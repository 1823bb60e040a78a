# The platform FFT back-end against FFTW's single-precision real plans. FFTW is linked into this
# benchmark only, never into the libraries.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(FFTW3F QUIET IMPORTED_TARGET fftw3f)
endif()
if(TARGET PkgConfig::FFTW3F)
  tervan_add_bench(bench_fft SOURCES ${CMAKE_CURRENT_LIST_DIR}/fft/bench_fft.cpp LIBS veclib PkgConfig::FFTW3F)
else()
  message(STATUS "fftw3f not found: bench_fft is not built")
endif()
