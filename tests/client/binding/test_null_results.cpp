// What the wrappers make of NULL results: a NULL text becomes an empty text
// and a NULL array an empty list, whatever count comes with it. This program
// puts its own versions of some exported functions in front of the library's
// (the executable's definitions win), answering NULL.
#include <QtTest>

#include "binding/KxLibInterfaces.h"

extern "C" {

const char* kxlib_IKxController_GetControllerModel(void*)
{
    return nullptr;
}

const char* kxlib_IKxController_GetStatusInfoName(void*, int)
{
    return nullptr;
}

const char* kxlib_IKxLibAPI_GetAPIVersion(void*)
{
    return nullptr;
}

const char* kxlib_IKxLighthead_GetVendor(void*)
{
    return nullptr;
}

void kxlib_IKxLibAPI_GetAllControllers(void*, void*** controllers, int* count)
{
    *controllers = nullptr;
    *count = 3;
}

void kxlib_IKxLibAPI_GetControllers(void*, int, const char*, void*** controllers, int* count)
{
    static void* handles[2] = {nullptr, nullptr};
    *controllers = handles;
    *count = -2;
}

void kxlib_IKxSignature_GetId(void*, unsigned char** bytes, int* count)
{
    *bytes = nullptr;
    *count = 8;
}

void kxlib_IKxSignature_GetPage(void*, int, unsigned char** bytes, int* count)
{
    static unsigned char page[32] = {};
    *bytes = page;
    *count = -1;
}

void kxlib_IKxLightheadCircuit_GetJoinedChannels(void*, int** channels, int* count)
{
    *channels = nullptr;
    *count = 2;
}

} // extern "C"

using namespace kxlib;

class TestNullResults : public QObject
{
    Q_OBJECT
private slots:
    void nullTextsBecomeEmpty();
    void nullOrNegativeArraysBecomeEmpty();
};

void TestNullResults::nullTextsBecomeEmpty()
{
    // The handles are never dereferenced by the functions above.
    int object = 0;
    IKxController ctrl(&object);
    IKxLibAPI api(&object);
    IKxLighthead lighthead(&object);
    QCOMPARE(ctrl->GetControllerModel(), std::string());
    QCOMPARE(ctrl->GetStatusInfoName(0), std::string());
    QCOMPARE(api->GetAPIVersion(), std::string());
    QCOMPARE(lighthead->GetVendor(), std::string());
    // And the version gate treats the empty text as unsupported.
    QVERIFY(!IsAPIVersionSupported(api->GetAPIVersion(), "2.x.x.x"));
}

void TestNullResults::nullOrNegativeArraysBecomeEmpty()
{
    int object = 0;
    IKxLibAPI api(&object);
    IKxSignature signature(&object);
    IKxLightheadCircuit circuit(&object);
    QVERIFY(api->GetAllControllers().empty());
    QVERIFY(api->GetControllers(CT_NETWORK_MASK, "x").empty());
    QVERIFY(signature->GetId().empty());
    QVERIFY(signature->GetPage(0).empty());
    QVERIFY(circuit->GetJoinedChannels().empty());
}

QTEST_GUILESS_MAIN(TestNullResults)
#include "test_null_results.moc"
