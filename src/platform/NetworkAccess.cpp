#include "NetworkAccess.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

QNetworkAccessManager &sharedNetworkAccess()
{
    static QNetworkAccessManager *manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}
