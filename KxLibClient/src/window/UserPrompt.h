#ifndef KXCLIENT_USERPROMPT_H
#define KXCLIENT_USERPROMPT_H

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

namespace kxlib {

// Every modal question, message box and file dialog of the program goes
// through here, so that a test can answer in advance instead of a person.
// In scripted mode (tests) nothing is shown: a preset answer is taken, or the
// default one (No/Cancel for a question, no file for a file dialog), and every
// message is recorded for the test to read.
class CUserPrompt
{
public:
    struct Shown
    {
        QMessageBox::Icon icon;
        QString title;
        QString text;
    };

    static QMessageBox::StandardButton
    Question(QWidget* parent, const QString& title, const QString& text,
             QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
             QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static void Critical(QWidget* parent, const QString& title, const QString& text);
    static void Warning(QWidget* parent, const QString& title, const QString& text);
    static void Information(QWidget* parent, const QString& title, const QString& text);

    static QString OpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                const QString& filter);
    static QString SaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                const QString& filter);

    // Test side.
    static void SetScripted(bool scripted);
    static bool IsScripted();
    static void PresetAnswer(QMessageBox::StandardButton answer);
    static void PresetFileName(const QString& fileName);
    // The next scripted message box stays open this long, running the event
    // loop (timers tick as they would behind a real box), before it returns.
    static void PresetOpenTime(int milliseconds);
    static QList<Shown> TakeShown();
    static void Reset();
};

} // namespace kxlib

#endif
