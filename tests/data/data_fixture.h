#pragma once

#include "data/tdm.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/test_home.h"

#include <QVariantList>

#include <gtest/gtest.h>

#include <memory>

// A fresh program folder with an open data module.
class DataTest : public ::testing::Test {
protected:
    void SetUp() override {
        dm = std::make_unique<Tdm>();
        dm->openSystemDatabase();
    }
    void TearDown() override { dm.reset(); }

    // Adds an exam row; active when asked.
    void addExam(int id, const QString &name, bool active);
    void addGrade(const QString &code, const QString &name);
    QVariant sysScalar(const QString &sql, const QVariantList &values = {});

    TestHome home;
    ScriptedPrompt prompt;
    std::unique_ptr<Tdm> dm;
};
