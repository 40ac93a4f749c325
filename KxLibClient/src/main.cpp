#include <QApplication>

#include "window/KxLibClient.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    int result = 0;
    {
        kxlib::CKxLibClient window;
        if (window.IsVerOk()) {
            window.show();
            result = app.exec();
        }
    }
    return result;
}
