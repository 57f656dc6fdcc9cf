#include "StandIns/Common/StandInTestInterface.h"

#include "Platform/Foundation/MainQueue.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>
#include <QtDBus/QDBusVirtualObject>

#include <optional>

namespace standin {

namespace {

// A value the bus can carry: the plain kinds as they are, anything else as its text.
QVariant standInBusValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QStringList:
    case QMetaType::QByteArray:
        return value;
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant& item : value.toList())
            list << QVariant::fromValue(QDBusVariant(standInBusValue(item)));
        return list;
    }
    default:
        return value.toString();
    }
}

class StandInTestObject final : public QDBusVirtualObject
{
public:
    explicit StandInTestObject(StandInTestSources sources) : m_sources(std::move(sources)) {}

    QString introspect(const QString&) const override
    {
        return QStringLiteral(
                   "<interface name=\"%1\">"
                   "<method name=\"DefaultValue\"><arg name=\"key\" type=\"s\" direction=\"in\"/>"
                   "<arg name=\"value\" type=\"s\" direction=\"out\"/></method>"
                   "<method name=\"LaunchArguments\"><arg type=\"as\" direction=\"out\"/></method>"
                   "<method name=\"Environment\"><arg type=\"as\" direction=\"out\"/></method>"
                   "<method name=\"ArgumentDomain\"><arg type=\"as\" direction=\"out\"/></method>"
                   "<method name=\"TestStateNames\"><arg type=\"as\" direction=\"out\"/></method>"
                   "<method name=\"TestState\"><arg name=\"name\" type=\"s\" direction=\"in\"/>"
                   "<arg name=\"value\" type=\"v\" direction=\"out\"/></method>"
                   "</interface>")
            .arg(QLatin1String(TestInterfaceName));
    }

    // On the bus's thread: the answer is worked out on the main thread.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != QLatin1String(TestInterfaceName))
            return false;
        message.setDelayedReply(true);
        platform::MainQueue::async([this, message, connection] { answer(message, connection); });
        return true;
    }

private:
    void answer(const QDBusMessage& message, QDBusConnection connection) const
    {
        const QString member = message.member();
        const QVariantList arguments = message.arguments();
        const auto textArgument = [&]() -> std::optional<QString> {
            if (arguments.size() != 1 || arguments.constFirst().typeId() != QMetaType::QString)
                return std::nullopt;
            return arguments.constFirst().toString();
        };
        QDBusMessage reply;
        if (member == QLatin1String("DefaultValue")) {
            if (const auto key = textArgument())
                reply = message.createReply(m_sources.defaultValue(*key));
        } else if (member == QLatin1String("TestState")) {
            if (const auto name = textArgument()) {
                const QVariant value = m_sources.state(*name);
                reply = value.isValid()
                    ? message.createReply(QVariant::fromValue(QDBusVariant(standInBusValue(value))))
                    : message.createErrorReply(QStringLiteral("org.varnel.StandInTest.UnknownState"),
                                               QStringLiteral("No test state \"%1\".").arg(*name));
            }
        } else if (arguments.isEmpty()) {
            if (member == QLatin1String("LaunchArguments"))
                reply = message.createReply(m_sources.launchArguments());
            else if (member == QLatin1String("Environment"))
                reply = message.createReply(m_sources.environment());
            else if (member == QLatin1String("ArgumentDomain"))
                reply = message.createReply(m_sources.argumentDomain());
            else if (member == QLatin1String("TestStateNames"))
                reply = message.createReply(m_sources.stateNames());
        }
        if (reply.type() == QDBusMessage::InvalidMessage)
            reply = message.createErrorReply(QDBusError::UnknownMethod,
                                             QStringLiteral("No method %1 with these arguments.").arg(member));
        connection.send(reply);
    }

    StandInTestSources m_sources;
};

} // namespace

bool registerTestInterface(StandInTestSources sources)
{
    static StandInTestObject* object = nullptr;
    if (object)
        return true;
    object = new StandInTestObject(std::move(sources));  // lives as long as the process
    return QDBusConnection::sessionBus().registerVirtualObject(QLatin1String(TestInterfacePath), object,
                                                               QDBusConnection::SingleNode);
}

} // namespace standin
