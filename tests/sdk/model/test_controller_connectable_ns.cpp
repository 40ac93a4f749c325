/*
 * Checks which network controllers count as reachable, given the local addresses recorded for
 * them. Each test puts one or more addresses into a model controller and then sets its connection
 * parameters, which is the moment the answer is worked out and stored. SetUp has to build the
 * interfaces first, since the answer is drawn from them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ModelTestController.h"
#include "support/NetNamespace.h"

using kxtest::CModelTestController;
using kxtest::CNetNamespace;

// Whether a network controller can be reached depends on the host's own
// interfaces, so this runs in a private namespace with two subnets:
// kxt0 192.168.1.5/24 and kxt1 10.0.0.5/8.
class ControllerConnectableNs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string reason = CNetNamespace::CheckPrivate();
        // CheckPrivate gives an empty string on success. A fatal failure in SetUp makes gtest skip
        // the test body, so no case runs against the host's own interfaces.
        ASSERT_TRUE(reason.empty()) << reason;
        ASSERT_TRUE(m_ns.AddLink("kxt0", "192.168.1.5/24")) << m_ns.Error();
        ASSERT_TRUE(m_ns.AddLink("kxt1", "10.0.0.5/8")) << m_ns.Error();
    }

    CNetNamespace m_ns;
};

TEST_F(ControllerConnectableNs, OnlyControllersInTheSubnetOfTheAnsweringInterface)
{
    struct Case
    {
        const char* name;
        const char* controller;
        std::vector<const char*> localAddresses;
        bool connectable;
    };
    const Case cases[] = {
        {"same /24", "192.168.1.20", {"192.168.1.5"}, true},
        {"answered through the other subnet", "192.168.1.20", {"10.0.0.5"}, false},
        {"same /8", "10.20.30.40", {"10.0.0.5"}, true},
        {"neighbouring /24", "192.168.2.20", {"192.168.1.5"}, false},
        {"second recorded address matches", "192.168.1.20", {"10.0.0.5", "192.168.1.5"}, true},
        {"recorded address on no interface", "192.168.1.20", {"192.168.1.6"}, false},
        {"wildcard", "172.16.0.1", {"0.0.0.0"}, true},
        {"address 0", "0.0.0.0", {"192.168.1.5"}, false},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        CModelTestController c;
        // The addresses add up, and they must be in place before SetConnectionParams takes the
        // answer.
        for (const char* local : tc.localAddresses)
            c.SetSocketAddress(QHostAddress(QString::fromLatin1(local)));
        c.SetConnectionParams(CT_ETHERNET, {tc.controller, "255.255.255.0"});
        EXPECT_EQ(c.IsConnectable(), tc.connectable);
    }
}

TEST_F(ControllerConnectableNs, ResultIsTakenWhenTheParametersAreSet)
{
    CModelTestController c;
    c.SetSocketAddress(QHostAddress(QStringLiteral("192.168.1.5")));
    c.SetConnectionParams(CT_ETHERNET, {"192.168.1.20"});
    ASSERT_TRUE(c.IsConnectable());
    // The interface goes away; the stored answer does not change, a fresh
    // test does.
    ASSERT_TRUE(m_ns.Remove("kxt0")) << m_ns.Error();
    EXPECT_TRUE(c.IsConnectable());
    EXPECT_FALSE(c.ComIsConnectable());
}
