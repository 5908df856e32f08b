#pragma once

#include "tests/support/query_rows.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

// A fresh program folder with an open data module and a scripted prompt.
class DataTest : public ::testing::Test, protected TestWorld {
protected:
    ScriptedPrompt prompt;
};
