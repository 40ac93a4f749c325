// The network address dialog's checks without its window: the seven texts
// as the library's conversion normalises them, the refusal of addresses that
// would be made up or mean something else than typed, and the network
// settings a serial-line controller reported as status items.
#include <QtTest>

#include "binding/KxLibInterfaces.h"
#include "tools/address/AddressFields.h"

using namespace kxlib;
using namespace kxlib::address;

// Checks three groups of functions by value, with no window open: the range check on typed octets,
// the building and refusal of connection parameters, and the reading of an address out of status
// items. Each test is a pair of slots, where the one ending in _data fills a table and its
// namesake runs once per row. Only the parameter test needs the library, because it passes in a
// conversion that goes through m_api. So initTestCase must have obtained the interface before the
// rows run, and cleanupTestCase releases the library after the last of them.
class TestAddressFields : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void octetsInRange_data();
    void octetsInRange();
    void paramsAndRefusals_data();
    void paramsAndRefusals();
    void addressFromStatusItems_data();
    void addressFromStatusItems();

private:
    IKxLibAPI m_api;
};

// Initialises the library before asking it for its interface. Qt Test runs no test slot when a
// check here fails, so paramsAndRefusals can use m_api without testing it.
void TestAddressFields::initTestCase()
{
    InitKxLibAPI();
    m_api = GetKxLibAPI();
    QVERIFY(m_api);
}

void TestAddressFields::cleanupTestCase()
{
    ExitKxLibAPI();
}

// The upper limit is tried from both sides, with 255 accepted and 256 refused. The other rows vary
// the form of the text: blank parts, a fifth part, a letter.
void TestAddressFields::octetsInRange_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("inRange");
    QTest::newRow("address") << "192.168.10.5" << true;
    // Zeros in front are accepted as long as a part has no more than three digits.
    QTest::newRow("leading zeros") << "010.000.000.255" << true;
    QTest::newRow("empty masked field") << "..." << true;
    QTest::newRow("partial") << "10.1.." << true;
    QTest::newRow("256") << "192.168.256.1" << false;
    QTest::newRow("999") << "999.0.0.1" << false;
    // The value of 0000 would be in range, so it is the number of digits that refuses this row.
    QTest::newRow("four digits") << "1.0000.0.1" << false;
    QTest::newRow("five parts") << "1.2.3.4.5" << false;
    QTest::newRow("not a number") << "1.a.3.4" << false;
}

void TestAddressFields::octetsInRange()
{
    QFETCH(QString, text);
    QFETCH(bool, inRange);
    QCOMPARE(OctetsInRange(text), inRange);
}

// A row expects either the full parameter list or a refusal. In a refused row the list stays empty
// and is not compared.
void TestAddressFields::paramsAndRefusals_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<bool>("dhcp");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("refusal"); // a part of the message, empty: sent

    const QString zero = "0.0.0.0";
    const QString permanentZero = "can not be 0.0.0.0";
    QTest::newRow("permanent address, zeros dropped")
        << "192.168.010.005"
        << "255.255.255.000" << false << "192.168.10.1" << QStringList{"192.168.10.5",
                                                                       "255.255.255.0",
                                                                       "PERSISTENT",
                                                                       "Line 1",
                                                                       "192.168.10.1",
                                                                       zero,
                                                                       zero}
        << QString();
    // Zeros are accepted here because DHCP is on; the same blank address is refused further down
    // for a permanent one.
    QTest::newRow("DHCP without address")
        << "..."
        << "..." << true << "..." << QStringList{zero, zero, "DHCP", "Line 1", zero, zero, zero}
        << QString();
    QTest::newRow("partial address as the library reads it")
        << "10.1.."
        << "255.255.." << false << ""
        << QStringList{"10.1.0.0", "255.255.0.0", "PERSISTENT", "Line 1", zero, zero, zero}
        << QString();
    QTest::newRow("permanent without address")
        << "..."
        << "255.255.255.0" << false << "" << QStringList() << permanentZero;
    QTest::newRow("permanent without mask")
        << "192.168.1.2"
        << "..." << false << "" << QStringList() << permanentZero;
    // The message quotes the text as typed, so the user can tell which field is meant.
    QTest::newRow("address part above 255") << "192.168.1.256"
                                            << "255.255.255.0" << false << "" << QStringList()
                                            << "\"192.168.1.256\" is not a valid address";
    // DHCP excuses a missing address and mask but not a bad gateway: 300 is refused here too.
    QTest::newRow("gateway part above 255, DHCP too")
        << "..."
        << "..." << true << "300.1.1.1" << QStringList() << "\"300.1.1.1\" is not a valid address";
}

// Fills an AddressInput from the row, builds the parameter list and then asks for the reason to
// refuse it. The name and the first DNS text are the same for all rows.
void TestAddressFields::paramsAndRefusals()
{
    QFETCH(QString, ip);
    QFETCH(QString, mask);
    QFETCH(bool, dhcp);
    QFETCH(QString, gateway);
    QFETCH(QStringList, params);
    QFETCH(QString, refusal);

    AddressInput input;
    input.ip = ip;
    input.mask = mask;
    input.dhcp = dhcp;
    input.name = "Line 1";
    input.gateway = gateway;
    input.dns1 = "...";
    const std::vector<std::string> built = BuildConnectionParams(input, [this](
                                                                            const QString& text) {
        return m_api->IPAddressToString(m_api->StringToIPAddress(text.toLocal8Bit().toStdString()));
    });
    // The reason is formed from the typed input and the built list together, so the list has to be
    // built first, even for input that ends up refused.
    const QString reason = RefusalReason(input, built);
    if (refusal.isEmpty()) {
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
        QStringList texts;
        for (const std::string& p : built)
            texts << QString::fromStdString(p);
        QCOMPARE(texts, params);
    } else {
        // Only a part of the message is compared, so its remaining wording can change without
        // breaking the row.
        QVERIFY2(reason.contains(refusal), qPrintable(reason));
    }
}

// Names and values are paired by position. The dhcp column has three states: 1 for Yes, 0 for No
// and -1 when no such item was reported.
void TestAddressFields::addressFromStatusItems_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<int>("dhcp");
    QTest::newRow("fixed address")
        << QStringList{"ID Check Mode", "IP Address", "IP Mask", "DHCP"}
        << QStringList{"2", "198.18.7.4", "255.255.255.0", "No"} << true << "198.18.7.4"
        << "255.255.255.0" << 0;
    // The items come in another order than in the row above, so they have to be found by name and
    // not by place.
    QTest::newRow("DHCP") << QStringList{"DHCP", "IP Mask", "IP Address"}
                          << QStringList{"Yes", "255.0.0.0", "10.0.0.9"} << true << "10.0.0.9"
                          << "255.0.0.0" << 1;
    // A missing DHCP item leaves the address known; only the DHCP state stays at -1.
    QTest::newRow("no DHCP item") << QStringList{"IP Address", "IP Mask"}
                                  << QStringList{"10.0.0.9", "255.0.0.0"} << true << "10.0.0.9"
                                  << "255.0.0.0" << -1;
    QTest::newRow("serial family: no items") << QStringList() << QStringList() << false << ""
                                             << "" << -1;
    // An address alone is not enough to be known, yet its text is still handed over.
    QTest::newRow("address without mask")
        << QStringList{"IP Address"} << QStringList{"10.0.0.9"} << false << "10.0.0.9"
        << "" << -1;
    // The second name has no value at its position. The mask must come out empty, as if the item
    // were missing, without a read past the end of the values.
    QTest::newRow("fewer values than names")
        << QStringList{"IP Address", "IP Mask"} << QStringList{"10.0.0.9"} << false << "10.0.0.9"
        << "" << -1;
}

void TestAddressFields::addressFromStatusItems()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, values);
    QFETCH(bool, known);
    QFETCH(QString, ip);
    QFETCH(QString, mask);
    QFETCH(int, dhcp);
    const StatusAddress status = AddressFromStatusItems(names, values);
    QCOMPARE(status.known, known);
    QCOMPARE(status.ip, ip);
    QCOMPARE(status.mask, mask);
    QCOMPARE(status.dhcp, dhcp);
}

// None of these checks needs a widget, so the program runs with a plain core application and no
// display.
QTEST_GUILESS_MAIN(TestAddressFields)
#include "test_address_fields.moc"
