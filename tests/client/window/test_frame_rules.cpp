// The main window's rules that need no window: its size on a screen, the
// version comparison, the folders where pages are looked for, and which
// device-supplied names may become part of a page's path.
#include <QtTest>

#include <QDir>
#include <QTemporaryDir>

#include "window/FrameRules.h"
#include "window/VersionInfo.h"

using namespace kxlib;

// Checks plain functions against tables of inputs and expected results. QtTest runs a test
// function once for each row that the _data function of the same name adds, and the row's title
// names the rule it pins down. The page lookup is the part that touches the disk; it builds its
// folders below a temporary one that is removed afterwards. As no widget is involved, the program
// runs on QCoreApplication and needs no display.
class TestFrameRules : public QObject
{
    Q_OBJECT
private slots:
    void windowSize_data();
    void windowSize();
    void compareVersions_data();
    void compareVersions();
    void pageLookup_data();
    void pageLookup();
    void pagePath();
    void deviceNames_data();
    void deviceNames();
    void relativeNames_data();
    void relativeNames();
};

// Each side is 90 % of the screen's, cut to whole pixels, up to a cap. The rows fit caps of 1123 x
// 895 on a screen both wider than 1221 and taller than 1010, and of 1130 x 940 on any other.
void TestFrameRules::windowSize_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QSize>("window");
    QTest::newRow("1920 x 1080: both caps") << QSize(1920, 1080) << QSize(1123, 895);
    QTest::newRow("1280 x 1024: both caps") << QSize(1280, 1024) << QSize(1123, 895);
    QTest::newRow("1280 x 800: wide only") << QSize(1280, 800) << QSize(1130, 720);
    QTest::newRow("1024 x 768: 90 %, truncated") << QSize(1024, 768) << QSize(921, 691);
    QTest::newRow("1200 x 1200: tall only") << QSize(1200, 1200) << QSize(1080, 940);
    QTest::newRow("1221 x 1010: limits are not large") << QSize(1221, 1010) << QSize(1098, 909);
    // 90 % of 1222 is 1099.8, cut to 1099 and below its cap; 90 % of 1011 is 909, which the cap
    // lowers to 895. One pixel less each way, in the row above, keeps 909.
    QTest::newRow("1222 x 1011: just large") << QSize(1222, 1011) << QSize(1099, 895);
    QTest::newRow("3840 x 700: wide cap") << QSize(3840, 700) << QSize(1130, 630);
    QTest::newRow("800 x 2000: tall cap") << QSize(800, 2000) << QSize(720, 940);
}

void TestFrameRules::windowSize()
{
    QFETCH(QSize, screen);
    QFETCH(QSize, window);
    QCOMPARE(MainWindowSize(screen), window);
}

// Parts are compared as numbers from the left and the first difference decides. Only as many parts
// count as the shorter version has, so "1.2" equals "1.2.5".
void TestFrameRules::compareVersions_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("result");
    QTest::newRow("newer last part") << "2.3.0.1"
                                     << "2.3.0.0" << 1;
    QTest::newRow("older last part") << "2.3.0.0"
                                     << "2.3.0.1" << -1;
    QTest::newRow("shorter is equal") << "1.2"
                                      << "1.2.5" << 0;
    QTest::newRow("longer is equal") << "1.2.5"
                                     << "1.2" << 0;
    // An empty text acts as a single part of 0, which is less than 1.
    QTest::newRow("empty against 1") << ""
                                     << "1" << -1;
    QTest::newRow("not a number counts 0") << "1.a"
                                           << "1.0" << 0;
    QTest::newRow("numbers, not texts") << "1.10"
                                        << "1.9" << 1;
    QTest::newRow("first part decides") << "3.0"
                                        << "2.9.9" << 1;
    // "1..2" reads as 1, 0, 2 and "1.0.1" as 1, 0, 1, so the third part decides.
    QTest::newRow("empty part counts 0") << "1..2"
                                         << "1.0.1" << 1;
    QTest::newRow("equal") << "2.2.2.0"
                           << "2.2.2.0" << 0;
}

void TestFrameRules::compareVersions()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, result);
    QCOMPARE(CVersionInfo::CompareVersions(a, b), result);
}

void TestFrameRules::pageLookup_data()
{
    // A tree below a temporary folder: "dirs" are created, the program runs
    // in `program`; "" as expected means nothing is found.
    QTest::addColumn<QStringList>("dirs");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("kxlibPath");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("expected");
    // The kind travels through an int column, so PageKind needs no registration with Qt's type
    // system; pageLookup casts it back.
    const int desc = int(PageKind::Description);
    const int light = int(PageKind::Lighthead);
    const int help = int(PageKind::Help);
    QTest::newRow("description beside the program")
        << QStringList{"a/bin/defs/controllers"} << "a/bin"
        << "" << desc << "a/bin/defs/controllers";
    QTest::newRow("description found on the second try")
        << QStringList{"a/bin", "a/defs/controllers"} << "a/bin"
        << "" << desc << "a/defs/controllers";
    // Without a controllers folder the defs folder itself is the answer, even though it holds only
    // lights.
    QTest::newRow("defs without controllers: defs itself")
        << QStringList{"a/bin", "a/defs/lights"} << "a/bin"
        << "" << desc << "a/defs";
    // The search climbs from a/b/bin over a/b to a, the third folder and the last one tried for
    // pages.
    QTest::newRow("lighthead pages in lights")
        << QStringList{"a/b/bin", "a/defs/lights"} << "a/b/bin"
        << "" << light << "a/defs/lights";
    // The three folders tried are x/a/b/bin, x/a/b and x/a. The pages lie one step higher, in x,
    // and are not reached.
    QTest::newRow("third level is the last for pages")
        << QStringList{"x/a/b/bin", "x/defs/controllers"} << "x/a/b/bin"
        << "" << desc << "";
    QTest::newRow("nothing found") << QStringList{"a/b/c/bin"} << "a/b/c/bin"
                                   << "" << desc << "";
    // Help climbs further than pages do: a/b/c/bin, a/b/c, a/b, a and then the root of the tree,
    // five folders in all.
    QTest::newRow("help in doc, fifth level") << QStringList{"doc", "a/b/c/bin"} << "a/b/c/bin"
                                              << "" << help << "doc";
    QTest::newRow("help beyond the fifth level")
        << QStringList{"doc", "a/b/c/d/bin"} << "a/b/c/d/bin"
        << "" << help << "";
    QTest::newRow("help ignores defs") << QStringList{"bin/defs/controllers"} << "bin"
                                       << "" << help << "";
    // Both folders exist, and the one below KXLIB_PATH wins over the one beside the program.
    QTest::newRow("KXLIB_PATH relative to the program")
        << QStringList{"bin/data/defs/controllers", "bin/defs/controllers"} << "bin"
        << "data" << desc << "bin/data/defs/controllers";
    QTest::newRow("KXLIB_PATH relative, one level up")
        << QStringList{"bin", "data/defs/lights"} << "bin"
        << "data" << light << "data/defs/lights";
    // A KXLIB_PATH that is set replaces the normal search: the defs folder beside the program
    // exists but is not used as a fallback.
    QTest::newRow("KXLIB_PATH that does not exist finds nothing")
        << QStringList{"bin/defs/controllers"} << "bin"
        << "missing" << desc << "";
}

void TestFrameRules::pageLookup()
{
    QFETCH(QStringList, dirs);
    QFETCH(QString, program);
    QFETCH(QString, kxlibPath);
    QFETCH(int, kind);
    QFETCH(QString, expected);
    // A new tree for each row, so folders of one row cannot satisfy the lookup of another.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // mkpath also makes the parents, which is how the program's folder comes to exist in rows that
    // do not list it by itself.
    for (const QString& dir : dirs)
        QVERIFY(QDir(root.path()).mkpath(dir));
    const QString found = LookupPageFolder(root.filePath(program), kxlibPath, PageKind(kind));
    // An empty expectation is kept apart because filePath("") would name the root of the tree and
    // not "nothing found".
    QCOMPARE(found, expected.isEmpty() ? QString() : QDir(root.filePath(expected)).absolutePath());
}

void TestFrameRules::pagePath()
{
    // An absolute KXLIB_PATH is entered from wherever the program runs.
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath("pages/defs/controllers"));
    QVERIFY(QDir(root.path()).mkpath("far/away/bin"));
    const QString folder = LookupPageFolder(root.filePath("far/away/bin"), root.filePath("pages"),
                                            PageKind::Description);
    QCOMPARE(folder, QDir(root.filePath("pages/defs/controllers")).absolutePath());
    QCOMPARE(PagePath(folder, "tolvane/PELKX.htm"), folder + "/tolvane/PELKX.htm");
    // Nothing found: the path begins with "/".
    QCOMPARE(PagePath(QString(), "tolvane/PELKX.htm"), QString("/tolvane/PELKX.htm"));
}

// A slash, a backslash or two dots in a row fail wherever they stand, even in "x..y", which is no
// step to a parent. Single dots and blanks pass, and so does an empty name.
void TestFrameRules::deviceNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("plain");
    QTest::newRow("plain") << "Vendor A" << true;
    QTest::newRow("dots inside a name") << "Head 1.5" << true;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("parent") << ".." << false;
    QTest::newRow("parent inside") << "x..y" << false;
    QTest::newRow("absolute") << "/etc" << false;
}

void TestFrameRules::deviceNames()
{
    QFETCH(QString, name);
    QFETCH(bool, plain);
    QCOMPARE(IsPlainDeviceName(name.toStdString()), plain);
}

// Unlike a device name, a relative name may have forward slashes between its parts, but neither
// the whole name nor a part may be empty.
void TestFrameRules::relativeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("vendor folder and page") << "tolvane/PELKX.htm" << true;
    QTest::newRow("page only") << "KX1.htm" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("climbs out") << "tolvane/../../x.htm" << false;
    QTest::newRow("backslash") << "tolvane\\x.htm" << false;
    QTest::newRow("empty part") << "tolvane//x.htm" << false;
}

void TestFrameRules::relativeNames()
{
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(IsSafeRelativeName(name), safe);
}

QTEST_GUILESS_MAIN(TestFrameRules)
#include "test_frame_rules.moc"
