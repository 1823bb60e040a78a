# lunvex_bench: the beat tracker's decoding on one minute of activations (6000 frames).
tervan_add_bench(lunvex_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/lunvex/LunvexDecodeBench.cpp LIBS lunvex)
target_include_directories(lunvex_bench PRIVATE ${PROJECT_SOURCE_DIR}/lunvex/src)
