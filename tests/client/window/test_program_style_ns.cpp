// The program itself, started as a user starts it, on a machine whose Qt has
// the "plastique" style plugin and on one without it. In this test's own
// mount namespace an empty folder is laid over Qt's style plugin folder, so
// the program finds no style plugin at all: it must start all the same, with
// Qt's own default style, show its window and run its event loop. Qt's
// plugin log (QT_DEBUG_PLUGINS) tells which style libraries the program
// looked at and loaded.
#include <QtTest>

#include <QDir>
#include <QElapsedTimer>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

#include "support/PrivateDev.h"

namespace {

const char kPlastiqueLibrary[] = "libqplastiquestyle.so";

QString ProgramPath()
{
    return QDir::cleanPath(QStringLiteral(KXTEST_BINARY_DIR) + "/../../KxLibClient/KxLibClient");
}

QString StyleFolder()
{
    return QLibraryInfo::location(QLibraryInfo::PluginsPath) + "/styles";
}

// What one start of the program showed: whether it still ran a while after
// its platform plugin was loaded (its event loop runs only when its window
// is up), and Qt's plugin log.
struct ProgramRun
{
    bool started = false;
    bool platformLoaded = false;
    bool stillRunning = false;
    int exitCode = -1;
    QString log;
};

ProgramRun RunProgram()
{
    ProgramRun run;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QT_DEBUG_PLUGINS", "1");
    env.remove("QT_STYLE_OVERRIDE");
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setWorkingDirectory(QDir::tempPath());
    program.start(ProgramPath(), QStringList());
    run.started = program.waitForStarted(5000);
    if (!run.started)
        return run;
    // The style is chosen before the application object exists, the
    // platform plugin is loaded with it: once that is in the log, the style
    // choice is over.
    QElapsedTimer timer;
    timer.start();
    while (!run.platformLoaded && program.state() == QProcess::Running && timer.elapsed() < 20000) {
        program.waitForReadyRead(200);
        run.log += QString::fromLocal8Bit(program.readAll());
        run.platformLoaded =
            run.log.contains(QRegularExpression("loaded library \"[^\"]*/platforms/"));
    }
    run.stillRunning = !program.waitForFinished(1500);
    if (run.stillRunning) {
        program.terminate();
        if (!program.waitForFinished(5000)) {
            program.kill();
            program.waitForFinished(5000);
        }
    } else {
        run.exitCode = program.exitCode();
    }
    run.log += QString::fromLocal8Bit(program.readAll());
    return run;
}

bool LoadedLibrary(const QString& log, const QString& library)
{
    for (const QString& line : log.split('\n'))
        if (line.startsWith("loaded library") && line.contains(library))
            return true;
    return false;
}

} // namespace

class TestProgramStyleNs : public QObject
{
    Q_OBJECT
    QTemporaryDir m_empty;
    bool m_hidden = false;

private slots:
    void initTestCase()
    {
        QVERIFY2(kxtest::CPrivateDev::InPrivateMountNamespace(),
                 "run through tests/tools/run_in_namespace.sh");
        QVERIFY2(QFileInfo(ProgramPath()).isExecutable(), qPrintable(ProgramPath()));
        QVERIFY(m_empty.isValid());
    }

    void cleanupTestCase()
    {
        if (m_hidden)
            umount2(qPrintable(StyleFolder()), MNT_DETACH);
    }

    // With the plugin in place the program loads it: the log shows it, so
    // its absence below means something.
    void withThePluginTheProgramLoadsIt()
    {
        if (!QFileInfo::exists(StyleFolder() + "/" + kPlastiqueLibrary))
            QSKIP("this machine's Qt has no plastique style plugin");
        const ProgramRun run = RunProgram();
        QVERIFY(run.started);
        QVERIFY2(run.platformLoaded, qPrintable(run.log));
        QVERIFY2(run.stillRunning,
                 qPrintable(QString("exit %1\n%2").arg(run.exitCode).arg(run.log)));
        QVERIFY2(LoadedLibrary(run.log, kPlastiqueLibrary), qPrintable(run.log));
    }

    void withoutThePluginTheProgramStartsWithQtsDefaultStyle()
    {
        const QString folder = StyleFolder();
        QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));
        QVERIFY2(mount(qPrintable(m_empty.path()), qPrintable(folder), nullptr, MS_BIND, nullptr)
                     == 0,
                 strerror(errno));
        m_hidden = true;
        QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());

        const ProgramRun run = RunProgram();
        QVERIFY(run.started);
        QVERIFY2(run.platformLoaded, qPrintable(run.log));
        // Still running: the style it asked for was missing, yet the window
        // came up and the event loop runs.
        QVERIFY2(run.stillRunning,
                 qPrintable(QString("exit %1\n%2").arg(run.exitCode).arg(run.log)));
        // It did look for style plugins, found none, and loaded no style
        // library: the style is one of Qt's own.
        QVERIFY2(run.log.contains(QString("checking directory path \"%1\"").arg(folder)),
                 qPrintable(run.log));
        QVERIFY2(!run.log.contains(kPlastiqueLibrary), qPrintable(run.log));
        QVERIFY2(!LoadedLibrary(run.log, "/styles/"), qPrintable(run.log));
    }
};

QTEST_GUILESS_MAIN(TestProgramStyleNs)
#include "test_program_style_ns.moc"
