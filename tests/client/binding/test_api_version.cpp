// The version gate and the handle value type of the client binding.
#include <QtTest>

#include "binding/KxLibInterfaces.h"

// Qt Test pairs versionGate_data() with versionGate() by name and runs the second once for each
// row, so a failure names its row. No test here starts the library: the gate compares two texts,
// and the handles are only copied and compared.
class TestApiVersion : public QObject
{
    Q_OBJECT
private slots:
    void versionGate_data();
    void versionGate();
    void handleValues();
};

void TestApiVersion::versionGate_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("supported");
    QTest::newRow("library version") << "2.2.2.0"
                                     << "2.x.x.x" << true;
    // The version ends before the pattern: once the 2 matches, only x components are left, and
    // those must accept a missing component too.
    QTest::newRow("shorter version") << "2.2"
                                     << "2.x.x.x" << true;
    QTest::newRow("two components") << "2.0"
                                    << "2.x.x.x" << true;
    QTest::newRow("older major") << "1.9.9.9"
                                 << "2.x.x.x" << false;
    QTest::newRow("newer major") << "3.0.0.0"
                                 << "2.x.x.x" << false;
    QTest::newRow("exact pattern") << "2.2.2.0"
                                   << "2.2.2.0" << true;
    QTest::newRow("last component differs") << "2.2.2.1"
                                            << "2.2.2.0" << false;
    QTest::newRow("second component differs") << "2.3.0.0"
                                              << "2.2.x.x" << false;
    // Here the pattern ends first. Its two components decide, 2 against 2 and x against 2; the
    // remaining "2.0" of the version must not matter.
    QTest::newRow("longer version than pattern") << "2.2.2.0"
                                                 << "2.x" << true;
    // Malformed texts never come from the library; they must only not fail.
    QTest::newRow("empty version") << ""
                                   << "2.x.x.x" << false;
    QTest::newRow("trailing dot") << "2."
                                  << "2.x.x.x" << true;
}

void TestApiVersion::versionGate()
{
    QFETCH(QString, version);
    QFETCH(QString, pattern);
    QFETCH(bool, supported);
    QCOMPARE(IsAPIVersionSupported(version.toStdString(), pattern.toStdString()), supported);
}

void TestApiVersion::handleValues()
{
    kxlib::IKxController none;
    QVERIFY(static_cast<void*>(none) == nullptr);
    int object = 0;
    // The address of a plain int serves as the handle, so it may be stored and compared but never
    // passed to a library function.
    kxlib::IKxController one(&object);
    kxlib::IKxController copy;
    copy = one;
    QVERIFY(static_cast<void*>(copy) == &object);
    QVERIFY(copy == one);
    QVERIFY(copy != none);
    QVERIFY(copy->GetHandle() == &object);
}

QTEST_GUILESS_MAIN(TestApiVersion)
#include "test_api_version.moc"
