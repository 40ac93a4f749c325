#ifndef KXTEST_QTENVIRONMENT_H
#define KXTEST_QTENVIRONMENT_H

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

namespace kxtest {

// A Qt application object for the whole test program, for tests that use Qt
// sockets or event processing on the test thread. A program registers it once:
//   testing::AddGlobalTestEnvironment(new kxtest::CQtEnvironment);
class CQtEnvironment : public testing::Environment
{
public:
    void SetUp() override;
    void TearDown() override;

private:
    int m_argc = 1;
    char m_arg0[8] = "kxtest";
    char* m_argv[2] = {m_arg0, nullptr};
    std::unique_ptr<QCoreApplication> m_app;
};

} // namespace kxtest

#endif
