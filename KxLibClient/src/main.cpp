#include <QApplication>
#include <QFont>

#include "window/KxLibClient.h"

int main(int argc, char* argv[])
{
    // Style and font before the application exists, so every widget gets
    // them; without the style plugin Qt keeps its default style.
    QApplication::setStyle(QStringLiteral("plastique"));
    QApplication::setFont(QFont(QStringLiteral("Arial"), 10, QFont::Normal, false));
    QApplication app(argc, argv);
    int result = 0;
    {
        kxlib::CKxLibClient window;
        if (window.IsVerOk()) {
            window.show();
            result = app.exec();
        } else if (!window.IsApiStarted()) {
            // The message has been shown; a library that did not start is a failure.
            result = 1;
        }
    }
    return result;
}
