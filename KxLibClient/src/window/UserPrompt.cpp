#include "window/UserPrompt.h"

#include <QEventLoop>
#include <QFileDialog>
#include <QList>
#include <QTimer>

namespace kxlib {

namespace {

bool s_scripted = false;
QList<QMessageBox::StandardButton> s_answers;
QStringList s_fileNames;
QList<CUserPrompt::Shown> s_shown;
int s_openTimeMs = 0;

void Record(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    s_shown.append(CUserPrompt::Shown{icon, title, text});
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

} // namespace

QMessageBox::StandardButton CUserPrompt::Question(QWidget* parent, const QString& title,
                                                  const QString& text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton)
{
    if (s_scripted) {
        Record(QMessageBox::Question, title, text);
        return ScriptedAnswer(buttons.testFlag(QMessageBox::No) ? QMessageBox::No
                                                                : QMessageBox::Cancel);
    }
    return QMessageBox::question(parent, title, text, buttons, defaultButton);
}

void CUserPrompt::Critical(QWidget* parent, const QString& title, const QString& text)
{
    if (s_scripted) {
        Record(QMessageBox::Critical, title, text);
        return;
    }
    QMessageBox::critical(parent, title, text, QMessageBox::Ok);
}

void CUserPrompt::Warning(QWidget* parent, const QString& title, const QString& text)
{
    if (s_scripted) {
        Record(QMessageBox::Warning, title, text);
        return;
    }
    QMessageBox::warning(parent, title, text, QMessageBox::Ok);
}

void CUserPrompt::Information(QWidget* parent, const QString& title, const QString& text)
{
    if (s_scripted) {
        Record(QMessageBox::Information, title, text);
        return;
    }
    QMessageBox::information(parent, title, text, QMessageBox::Ok);
}

QString CUserPrompt::OpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                  const QString& filter)
{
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
    s_answers.clear();
    s_fileNames.clear();
    s_shown.clear();
    s_openTimeMs = 0;
}

} // namespace kxlib
