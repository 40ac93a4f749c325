/*
 * Creates a QCoreApplication unless one exists, and deletes only its own.
 */
#include "support/QtEnvironment.h"

namespace kxtest {

void CQtEnvironment::SetUp()
{
    if (!QCoreApplication::instance())
        m_app = std::make_unique<QCoreApplication>(m_argc, m_argv);
}

void CQtEnvironment::TearDown()
{
    m_app.reset();
}

} // namespace kxtest
