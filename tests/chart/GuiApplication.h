// A Qt application for the chart tests, made once before the first test:
// text and windows need one. The offscreen platform serves unless another is
// asked for.
#pragma once

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace Vorn::test {

class CGuiApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QApplication> m_app;
};

inline const ::testing::Environment* const kGuiApplication =
    ::testing::AddGlobalTestEnvironment(new CGuiApplicationEnvironment);

} // namespace Vorn::test
