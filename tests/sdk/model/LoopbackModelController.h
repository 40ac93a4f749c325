#ifndef KXTEST_LOOPBACKMODELCONTROLLER_H
#define KXTEST_LOOPBACKMODELCONTROLLER_H

#include <QHostAddress>

#include "ModelTestController.h"
#include "api/KxLibAPI.h"
#include "api/TcpSocket.h"
#include "support/TestController.h"

namespace kxtest {

// Creates a model test controller on the worker, on a TCP connection to
// 127.0.0.1:port (not connected yet), and appends it to the API object's
// controller list, where the worker owns it with its socket.
inline CModelTestController* AddLoopbackModelController(kxlib::CKxLibAPI* api, unsigned short port)
{
    CModelTestController* controller = nullptr;
    RunOnWorker(api, [&]() {
        auto* socket = new kxlib::CTcpSocket(QHostAddress(QHostAddress::LocalHost), port);
        controller = new CModelTestController(socket, api);
        controller->SetSocketAddress(QHostAddress(QStringLiteral("127.0.0.1")));
        controller->SetConnectionParams(CT_ETHERNET, {"127.0.0.1", "255.0.0.0"});
        api->Controllers().push_back(controller);
    });
    return controller;
}

} // namespace kxtest

#endif
