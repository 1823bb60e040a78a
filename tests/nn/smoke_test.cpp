/*
 * Checks only that the model library links and reports a non-null instruction set.
 */
#include <gtest/gtest.h>
#include "tervan/nn/Model.h"
TEST(Smoke, Builds) { EXPECT_NE(tervan::nn::activeInstructionSet(), nullptr); }
