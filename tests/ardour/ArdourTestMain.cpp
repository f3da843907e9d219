// The Ardour test program: one private Ardour set-up (see Ardour.h) for every
// test, made before the first and removed after the last.

#include "Ardour.h"

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new dravlin::ardour::Ardour());
    return RUN_ALL_TESTS();
}
