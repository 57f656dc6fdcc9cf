#include "Platform/AppleEvents/AEBusNames.h"

#include <QtCore/QStringList>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>

namespace platform::aebus {

namespace {

bool aeBusNamesPlainCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

QString aeBusNamesEscapeElement(const QString& element)
{
    if (element.isEmpty())
        return QStringLiteral("_");
    const QByteArray utf8 = element.toUtf8();
    QString escaped;
    escaped.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        const bool leadingDigit = i == 0 && c >= '0' && c <= '9';
        if (aeBusNamesPlainCharacter(c) && !leadingDigit)
            escaped += QLatin1Char(c);
        else
            escaped += QStringLiteral("_%1").arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0')).toUpper();
    }
    return escaped;
}

} // namespace

QString busNameForBundleIdentifier(const QString& bundleIdentifier)
{
    const QStringList elements = bundleIdentifier.split(QLatin1Char('.'));
    QStringList escaped;
    escaped.reserve(elements.size() + 1);
    for (const QString& element : elements)
        escaped += aeBusNamesEscapeElement(element);
    if (escaped.size() == 1)
        escaped += QStringLiteral("__");
    return escaped.join(QLatin1Char('.'));
}

QString busNameForProcessID(std::int32_t pid)
{
    return QStringLiteral("org.varnel.AppleEvents.Process.p%1").arg(pid);
}

QString busNameForSignature(FourCharCode signature)
{
    return QStringLiteral("org.varnel.AppleEvents.Signature.s%1")
        .arg(static_cast<std::uint32_t>(signature), 8, 16, QLatin1Char('0'));
}

bool isNameOwned(const QString& busName)
{
    const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(busName).value();
}

} // namespace platform::aebus
