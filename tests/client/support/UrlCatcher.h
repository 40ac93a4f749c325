// What the program hands to the desktop's URL handler, caught instead of
// opened: no test starts a browser or a help viewer.
#ifndef KXCLIENT_TEST_URLCATCHER_H
#define KXCLIENT_TEST_URLCATCHER_H

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

namespace kxtest {

// Catches the "file" URLs from its construction to its destruction.
class CUrlCatcher : public QObject
{
    Q_OBJECT
public:
    CUrlCatcher() { QDesktopServices::setUrlHandler("file", this, "Open"); }
    ~CUrlCatcher() override { QDesktopServices::unsetUrlHandler("file"); }

    QList<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls.append(url); }
};

} // namespace kxtest

#endif
