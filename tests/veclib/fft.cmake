# Spectra and FFTs: ComplexVector, the FFT objects and back-ends, the fast real FFT, the 4-wide set.
tervan_add_test(veclib_fft_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fft/test_fft.cpp
          ${CMAKE_CURRENT_LIST_DIR}/fft/test_complexvector.cpp
          ${CMAKE_CURRENT_LIST_DIR}/fft/test_simdset.cpp
  LIBS veclib)
# The back-end classes, the fast FFT's setup and the function sets are internal to veclib.
target_include_directories(veclib_fft_tests PRIVATE ${PROJECT_SOURCE_DIR}/veclib/src)
