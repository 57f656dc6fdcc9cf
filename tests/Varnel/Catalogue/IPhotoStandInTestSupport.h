#pragma once

// What the tests that run the real iPhoto stand-in with the real loader and
// plug-in share: an environment variable of this process set for a scope
// (the launched iPhoto gets this process's environment), and the questions
// put to the running stand-in's test interface.

#include "Platform/AppleEvents/AEBusNames.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>

#include <gtest/gtest.h>

#include "Platform/Foundation/ScopedEnvironment.h"

#include <optional>

namespace iphotostandintest {

using ::ScopedVariable;

// Calls a method of the running iPhoto stand-in's test interface; its first
// answer (invalid, and the test fails, when there is none).
inline QVariant iPhotoTestCall(const QString& method, const QVariantList& arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(platform::aebus::busNameForBundleIdentifier(QStringLiteral("com.apple.iPhoto")),
                                                       QStringLiteral("/org/varnel/StandInTest"),
                                                       QStringLiteral("org.varnel.StandInTest"), method);
    call.setArguments(arguments);
    const QDBusMessage answer = QDBusConnection::sessionBus().call(call, QDBus::Block, 20000);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) {
        ADD_FAILURE() << method.toStdString() << ": " << answer.errorMessage().toStdString();
        return QVariant();
    }
    QVariant value = answer.arguments().front();
    if (value.canConvert<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

// A state of the running iPhoto stand-in's test interface.
inline QVariant iPhotoTestState(const QString& name)
{
    return iPhotoTestCall(QStringLiteral("TestState"), {name});
}

} // namespace iphotostandintest
