#include "ZRAppKit/Update/ZRUpdateStrings.h"

#include "Platform/Foundation/Bundle.h"

#include <QtCore/QCoreApplication>

QString ZRUpdateHostName(const platform::Bundle& host)
{
    for (const char* key : {"CFBundleName", "CFBundleExecutable"}) {
        const QString name = host.objectForInfoDictionaryKey(QString::fromLatin1(key)).toString();
        if (!name.isEmpty())
            return name;
    }
    return QCoreApplication::applicationName();
}
