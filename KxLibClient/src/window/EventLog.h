#ifndef KXCLIENT_EVENTLOG_H
#define KXCLIENT_EVENTLOG_H

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

#include "binding/EventMessage.h"
#include "binding/KxLibInterfaces.h"

namespace kxlib {

// One controller's event log, oldest message first. A deque, so that dropping
// the oldest message does not move the others.
struct _CtrlEventMessages
{
    IKxController controller;
    std::deque<_EventMessage> messages;
};

// What a row of the log list carries: its own copy of the message, so a row
// never points into a log that grows, drops messages or is replaced.
typedef std::shared_ptr<const _EventMessage> LogRowMessage;

// The logs of the listed controllers and the rules by which they take
// messages. Kept apart from the window so that the rules can be checked
// without one.
namespace eventlog {

// The text of a message type: "INFO", "WARNING", "ERROR", "CRITICAL ERROR";
// a type the library does not define shows its number.
QString TypeText(uint32_t type);

// A message time (seconds since 1970) as local "yyyy.MM.dd_hh:mm:ss".
QString TimeText(uint32_t time);

// The four column texts of a message's row: time, type, source, message.
QStringList RowTexts(const _EventMessage& message);

// One line of the log file for the column texts of one row: each text
// followed by " | ", the first padded with blanks to 19 characters and the
// second to 14 (longer texts are not cut), then a line feed.
QString FileLine(const QStringList& columns);

// The minimum type named by the (English, any case) text of the minimum-type
// box; any other text is EM_TYPE_INFO.
EM_TYPE MinimumTypeFromText(const QString& text);

// Replaces all logs by one empty log per controller, in the given order.
void Restart(std::vector<_CtrlEventMessages>& logs, const std::vector<IKxController>& controllers);

// Stores a message: a null controller puts it into every log, otherwise it
// goes into that controller's log only (none when it has no log). A log over
// `maxMessages` drops its oldest message.
void Store(std::vector<_CtrlEventMessages>& logs, const IKxController& controller,
           const _EventMessage& message, unsigned maxMessages);

// The log of a controller, null for a null controller or one without a log.
const _CtrlEventMessages* Find(const std::vector<_CtrlEventMessages>& logs,
                               const IKxController& controller);

// Empties the log of a controller; false when it has none.
bool Clear(std::vector<_CtrlEventMessages>& logs, const IKxController& controller);

// The messages of a log that are not below `minimum`, newest first, each as
// the value a list row carries.
std::vector<LogRowMessage> Visible(const _CtrlEventMessages& log, EM_TYPE minimum);

} // namespace eventlog

} // namespace kxlib

#endif
