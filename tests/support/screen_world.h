#pragma once

#include "app/main_window.h"
#include "data/tdm.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <memory>

class QWidget;

// What the checks of windows on small screens share: a world in which every window opens with
// something to show, and where on the screen the user reaches a control.

// A system database with the active exam "期中" and two earlier ones, the grade "高一" with a
// registration table of two examinees, the subjects 数学 and 语文 and a card type; in the grade's
// database two scored rows and the cut scores of 数学. dm is opened on the system database first.
void buildScreenWorld(Tdm &dm);

// The part of the window a control is reached through: the view of the innermost scroll area it
// lies in (the user scrolls to it), or the control itself.
const QWidget *reachedThrough(const QWidget *control);

// A test over one window case in the screen world: a home of its own, a prompt that accepts every
// question, the world built on dm; the main window the test opens goes before dm does.
template <class Case> class ScreenWorldTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        prompt.setAcceptAll(true);
        dm = std::make_unique<Tdm>();
        buildScreenWorld(*dm);
    }
    void TearDown() override {
        main.reset();
        dm.reset();
    }

    TestHome home;
    ScriptedPrompt prompt;
    std::unique_ptr<Tdm> dm;
    std::unique_ptr<Tmain> main;
};
