# nn_bench: the inference layer on the chroma and beat networks' structures; bench/nn/run.sh
# exports the models, runs it and the PyTorch comparison.
tervan_add_bench(nn_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/nn/nn_bench.cpp LIBS nn)
