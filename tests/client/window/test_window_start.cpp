// The main window's library start: a library that gives no API object, and
// API versions the program does not support, end in a clear message instead
// of a crash. This program puts its own versions of two exported functions in
// front of the library's (the executable's definitions win), forwarding to the
// library unless a case asks otherwise.
#include <QtTest>

#include <dlfcn.h>

#include "kxlib.h"
#include "window/KxLibClient.h"
#include "window/UserPrompt.h"

namespace {

bool s_noApi = false;
bool s_replaceVersion = false;
const char* s_version = nullptr;

template <typename F>
F Next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" void* kxlib_GetKxLibAPI(void)
{
    if (s_noApi)
        return nullptr;
    static auto next = Next<void* (*)(void)>("kxlib_GetKxLibAPI");
    return next();
}

extern "C" const char* kxlib_IKxLibAPI_GetAPIVersion(void* api)
{
    if (s_replaceVersion)
        return s_version;
    static auto next = Next<const char* (*)(void*)>("kxlib_IKxLibAPI_GetAPIVersion");
    return next(api);
}

using kxlib::CKxLibClient;
using kxlib::CUserPrompt;

class TestWindowStart : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void libraryVersion_data();
    void libraryVersion();
    void libraryGivesNoApi();
};

void TestWindowStart::init()
{
    CUserPrompt::Reset();
    CUserPrompt::SetScripted(true);
    s_noApi = false;
    s_replaceVersion = false;
}

void TestWindowStart::cleanup()
{
    s_noApi = false;
    s_replaceVersion = false;
    CUserPrompt::SetScripted(false);
}

void TestWindowStart::libraryVersion_data()
{
    QTest::addColumn<bool>("replace");
    QTest::addColumn<QByteArray>("version"); // empty with replace: a NULL text
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("shown");
    QTest::newRow("the library's own") << false << QByteArray() << true << "2.2.2.0";
    QTest::newRow("another 2.x") << true << QByteArray("2.9.1.0") << true << "2.9.1.0";
    QTest::newRow("newer major") << true << QByteArray("3.0.0.0") << false << "3.0.0.0";
    QTest::newRow("older major") << true << QByteArray("1.9.9.9") << false << "1.9.9.9";
    QTest::newRow("NULL text") << true << QByteArray() << false << "";
}

void TestWindowStart::libraryVersion()
{
    QFETCH(bool, replace);
    QFETCH(QByteArray, version);
    QFETCH(bool, ok);
    QFETCH(QString, shown);
    s_replaceVersion = replace;
    s_version = version.isEmpty() ? nullptr : version.constData();
    {
        CKxLibClient window;
        QCOMPARE(window.IsVerOk(), ok);
        QVERIFY(window.IsApiStarted());
        QCOMPARE(window.findChild<QLabel*>("m_versionSDK")->text(), shown);
        QCOMPARE(window.findChild<QLabel*>("m_versionClient")->text(), QString("2.3.0.0"));
        const QList<CUserPrompt::Shown> messages = CUserPrompt::TakeShown();
        if (ok) {
            QVERIFY(messages.isEmpty());
        } else {
            QCOMPARE(messages.size(), 1);
            QCOMPARE(messages[0].icon, QMessageBox::Critical);
            QCOMPARE(messages[0].title, QString("Error"));
            QCOMPARE(messages[0].text, QString("Provided KxLib version is not supported!"));
        }
    }
    // The window stopped the library when it was destroyed.
    s_replaceVersion = false;
    QVERIFY(!kxlib::GetKxLibAPI());
}

void TestWindowStart::libraryGivesNoApi()
{
    s_noApi = true;
    CKxLibClient window;
    QVERIFY(!window.IsVerOk());
    QVERIFY(!window.IsApiStarted());
    const QList<CUserPrompt::Shown> messages = CUserPrompt::TakeShown();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].icon, QMessageBox::Critical);
    QCOMPARE(messages[0].title, QString("Error"));
    QCOMPARE(messages[0].text, QString("KxLib could not be started!"));
    QVERIFY(window.findChild<QLabel*>("m_versionSDK")->text().isEmpty());
}

QTEST_MAIN(TestWindowStart)
#include "test_window_start.moc"
