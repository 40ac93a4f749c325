/*
 * Keeps one bounded message log per controller and turns messages into list rows and log file
 * lines. Restart creates the logs, Store appends to logs that already exist, and Visible copies
 * the wanted messages out for display. For the file, RowTexts yields the columns that FileLine
 * pads and joins. The functions hold no state of their own; they work on the vector the caller
 * passes in.
 */
#include "window/EventLog.h"

#include <QDateTime>
#include <QLocale>

namespace kxlib {
namespace eventlog {

QString TypeText(uint32_t type)
{
    switch (type) {
    case EM_TYPE_INFO:
        return QStringLiteral("INFO");
    case EM_TYPE_WARNING:
        return QStringLiteral("WARNING");
    case EM_TYPE_ERROR:
        return QStringLiteral("ERROR");
    case EM_TYPE_CRITICAL_ERROR:
        return QStringLiteral("CRITICAL ERROR");
    default:
        return QString::number(type);
    }
}

QString TimeText(uint32_t time)
{
    // The C locale keeps the digits plain whatever the user's locale.
    const QDateTime local = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(time), Qt::LocalTime);
    return QLocale::c().toString(local, QStringLiteral("yyyy.MM.dd_hh:mm:ss"));
}

QStringList RowTexts(const _EventMessage& message)
{
    return {TimeText(message.time), TypeText(message.type), QString::fromStdString(message.source),
            QString::fromStdString(message.message)};
}

QString FileLine(const QStringList& columns)
{
    QString line;
    for (int i = 0; i < columns.size(); ++i) {
        // The widths fit the widest regular texts: a time such as 2024.01.31_08:05:09 has 19
        // characters and CRITICAL ERROR has 14, so INFO gets ten blanks. Width 0 leaves the
        // remaining columns as they are.
        const int width = i == 0 ? 19 : i == 1 ? 14 : 0;
        line += columns[i].leftJustified(width, QLatin1Char(' '), false);
        line += QStringLiteral(" | ");
    }
    line += QLatin1Char('\n');
    return line;
}

EM_TYPE MinimumTypeFromText(const QString& text)
{
    const QString lower = text.toLower();
    if (lower == QLatin1String("warning"))
        return EM_TYPE_WARNING;
    if (lower == QLatin1String("error"))
        return EM_TYPE_ERROR;
    if (lower == QLatin1String("critical error"))
        return EM_TYPE_CRITICAL_ERROR;
    return EM_TYPE_INFO;
}

void Restart(std::vector<_CtrlEventMessages>& logs, const std::vector<IKxController>& controllers)
{
    // Pointers returned by Find refer to elements of this vector and are invalid from here on.
    logs.clear();
    logs.reserve(controllers.size());
    for (const IKxController& controller : controllers)
        logs.push_back(_CtrlEventMessages{controller, {}});
}

void Store(std::vector<_CtrlEventMessages>& logs, const IKxController& controller,
           const _EventMessage& message, unsigned maxMessages)
{
    for (_CtrlEventMessages& log : logs) {
        // A null controller is never "own", so the loop neither skips a log nor returns early and
        // the message reaches every log.
        const bool own = static_cast<bool>(controller) && log.controller == controller;
        if (controller && !own)
            continue;
        log.messages.push_back(message);
        // A loop, so that a lowered limit trims the whole excess at once. With a limit of 500 the
        // 501st message drops the oldest; with 0 the new message itself goes too.
        while (log.messages.size() > maxMessages)
            log.messages.pop_front();
        if (own)
            return; // each controller has one log
    }
}

const _CtrlEventMessages* Find(const std::vector<_CtrlEventMessages>& logs,
                               const IKxController& controller)
{
    if (!controller)
        return nullptr;
    for (const _CtrlEventMessages& log : logs)
        if (log.controller == controller)
            return &log;
    return nullptr;
}

bool Clear(std::vector<_CtrlEventMessages>& logs, const IKxController& controller)
{
    if (!controller)
        return false;
    for (_CtrlEventMessages& log : logs) {
        if (log.controller == controller) {
            log.messages.clear();
            return true;
        }
    }
    return false;
}

std::vector<LogRowMessage> Visible(const _CtrlEventMessages& log, EM_TYPE minimum)
{
    std::vector<LogRowMessage> rows;
    rows.reserve(log.messages.size());
    // The log is stored oldest first, so walking it backwards gives the newest first. Types
    // compare as plain numbers, so an undefined type at or above the minimum is kept.
    for (auto it = log.messages.rbegin(); it != log.messages.rend(); ++it)
        if (it->type >= static_cast<uint32_t>(minimum))
            rows.push_back(std::make_shared<const _EventMessage>(*it));
    return rows;
}

} // namespace eventlog
} // namespace kxlib
