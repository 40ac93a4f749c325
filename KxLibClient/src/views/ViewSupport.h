#ifndef KXCLIENT_VIEWSUPPORT_H
#define KXCLIENT_VIEWSUPPORT_H

#include <string>

#include <QCoreApplication>
#include <QLabel>
#include <QString>
#include <QtGlobal>

namespace kxlib {

// What the parameter views share: the rich-text frame of their tooltips, the
// look of their measured values and the guard of their preconditions.

// Opens a bold Arial body and a plain paragraph; the tooltip text follows.
inline std::string ViewToolTipStyle()
{
    return "<body style=\" font-family:'Arial'; font-size:10pt; font-weight:600; "
           "font-style:normal;\">\n"
           "<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px;"
           " -qt-block-indent:0; text-indent:0px; font-weight:400;\">";
}

// A view's tooltip: the style above + text, through the translation function
// with an empty context.
inline QString ViewToolTip(const char* text)
{
    return QCoreApplication::translate("", (ViewToolTipStyle() + text).c_str());
}

// A measured value: a sunken panel whose text can be selected, aligned as
// given (the label's own alignment where none is given).
inline void SetUpValueLabel(QLabel* label, Qt::Alignment alignment = Qt::Alignment())
{
    if (alignment)
        label->setAlignment(alignment);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

// The main window's calling order guarantees the views' preconditions. Should
// one fail all the same, the operation does nothing: it names the failed
// condition in a warning instead of stopping the program.
inline bool ViewPrecondition(bool holds, const char* where, const char* expression)
{
    if (!holds)
        qWarning("%s: precondition failed: %s", where, expression);
    return holds;
}

} // namespace kxlib

#endif
