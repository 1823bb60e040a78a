# lunvex_bench: the beat tracker's decoding on one minute of activations (6000 frames).
tervan_add_bench(lunvex_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/lunvex/LunvexDecodeBench.cpp LIBS lunvex)
target_include_directories(lunvex_bench PRIVATE ${PROJECT_SOURCE_DIR}/lunvex/src)
# lunvex_analysis_bench: features, converter, network and decoding per minute of stereo audio;
# --peak-hour: one hour's peak memory.
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
tervan_add_bench(lunvex_analysis_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/lunvex/LunvexAnalysisBench.cpp
  LIBS lunvex resources Eigen3::Eigen)
target_include_directories(lunvex_analysis_bench PRIVATE ${PROJECT_SOURCE_DIR}/lunvex/src)
