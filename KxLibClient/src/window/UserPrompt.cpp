/*
 * Shows modal boxes and file dialogs or, once s_scripted is set, answers them from queues filled
 * beforehand. Scripted message prompts go through Record, and a question takes its answer only
 * after Record has returned; file prompts skip Record and just take the next name. Real boxes
 * share ShowBox and leave the queues alone. The state is static, so it carries over from one test
 * to the next until Reset.
 */
#include "window/UserPrompt.h"

#include <QEventLoop>
#include <QFileDialog>
#include <QList>
#include <QTimer>

namespace kxlib {

namespace {

bool s_scripted = false;
// First in, first out: with Yes and then No preset, the first question gets Yes, the second No and
// a third its fallback.
QList<QMessageBox::StandardButton> s_answers;
QStringList s_fileNames;
QList<CUserPrompt::Shown> s_shown;
int s_openTimeMs = 0;

void Record(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    // Recorded before the wait, so that code run by the loop below can already take this message.
    s_shown.append(CUserPrompt::Shown{icon, title, text});
    // Taken and zeroed before the loop starts, so the wait holds for one box: a prompt raised from
    // inside the loop finds 0 and does not wait as well.
    const int openTime = s_openTimeMs;
    s_openTimeMs = 0;
    if (openTime > 0) {
        QEventLoop loop;
        QTimer::singleShot(openTime, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

QMessageBox::StandardButton ScriptedAnswer(QMessageBox::StandardButton fallback)
{
    return s_answers.isEmpty() ? fallback : s_answers.takeFirst();
}

QString ScriptedFileName()
{
    return s_fileNames.isEmpty() ? QString() : s_fileNames.takeFirst();
}

// Messages carry names and values that devices and files supplied: a box
// shows its text as it is and never renders it as markup (an <img> in it
// would make Qt read whatever file it names).
QMessageBox::StandardButton ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                    const QString& text, QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    // With NoButton, Qt picks the default button itself.
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    // Reported as Cancel even when the box offered no such button.
    if (box.exec() == -1)
        return QMessageBox::Cancel;
    return box.standardButton(box.clickedButton());
}

} // namespace

QMessageBox::StandardButton CUserPrompt::Question(QWidget* parent, const QString& title,
                                                  const QString& text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton)
{
    if (s_scripted) {
        Record(QMessageBox::Question, title, text);
        // The fallback follows from the buttons alone: Yes and No give No, Ok and Cancel give
        // Cancel. defaultButton counts only for a real box, and a preset answer is not checked
        // against the buttons.
        return ScriptedAnswer(buttons.testFlag(QMessageBox::No) ? QMessageBox::No
                                                                : QMessageBox::Cancel);
    }
    return ShowBox(parent, QMessageBox::Question, title, text, buttons, defaultButton);
}

void CUserPrompt::Critical(QWidget* parent, const QString& title, const QString& text)
{
    if (s_scripted) {
        Record(QMessageBox::Critical, title, text);
        return;
    }
    ShowBox(parent, QMessageBox::Critical, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

void CUserPrompt::Warning(QWidget* parent, const QString& title, const QString& text)
{
    if (s_scripted) {
        Record(QMessageBox::Warning, title, text);
        return;
    }
    ShowBox(parent, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

void CUserPrompt::Information(QWidget* parent, const QString& title, const QString& text)
{
    if (s_scripted) {
        Record(QMessageBox::Information, title, text);
        return;
    }
    ShowBox(parent, QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

QString CUserPrompt::OpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                  const QString& filter)
{
    // An empty name is also what a cancelled Qt dialog returns, so callers need one check for
    // both.
    if (s_scripted)
        return ScriptedFileName();
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString CUserPrompt::SaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                  const QString& filter)
{
    if (s_scripted)
        return ScriptedFileName();
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

void CUserPrompt::SetScripted(bool scripted)
{
    s_scripted = scripted;
}

bool CUserPrompt::IsScripted()
{
    return s_scripted;
}

void CUserPrompt::PresetAnswer(QMessageBox::StandardButton answer)
{
    s_answers.append(answer);
}

void CUserPrompt::PresetFileName(const QString& fileName)
{
    s_fileNames.append(fileName);
}

void CUserPrompt::PresetOpenTime(int milliseconds)
{
    // Replaces an earlier value instead of queueing: 50 and then 200 leaves 200. Zero or less
    // means no wait.
    s_openTimeMs = milliseconds;
}

QList<CUserPrompt::Shown> CUserPrompt::TakeShown()
{
    QList<Shown> shown = s_shown;
    s_shown.clear();
    return shown;
}

void CUserPrompt::Reset()
{
    // s_scripted keeps its value; only SetScripted changes it.
    s_answers.clear();
    s_fileNames.clear();
    s_shown.clear();
    s_openTimeMs = 0;
}

} // namespace kxlib
