#pragma once

// Installs the stand-in skeleton as an application bundle of a test's own
// (executable "Contents/MacOS/<executable>", Info.plist with the identifier,
// name and signature given), and points VARNEL_APPLICATION_PATH at test
// folders while a scope lives, so the application registry finds it there.
// A running skeleton tells what it was launched with (skeletonLaunchReport).

#include "support/StandIns/StandInHarness.h"
#include "support/TestSupport.h"

#include "Platform/AppleEvents/AESend.h"
#include "tests/support/BuildPaths.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>

namespace standintest {

inline void installSkeletonBundle(const QString& bundle, const QString& identifier, const QString& name,
                                  const QString& signature = QStringLiteral("????"), const QString& moreEntries = {})
{
    standinharness::BundleContents contents;
    contents.executableFrom = buildpaths::string("VARNEL_SKELETON_EXECUTABLE");
    contents.executableName = QStringLiteral("Skel");
    contents.identifier = identifier;
    contents.name = name;
    contents.signature = signature;
    contents.moreInfoEntries = moreEntries;
    const QString problem = standinharness::installBundle(bundle, contents);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
}

using standinharness::ApplicationPathScope;

// What a running skeleton says it received at launch.
struct SkeletonLaunchReport
{
    QStringList arguments; // argv, the program's own path first
    std::map<QString, QString> environment;
    std::uint32_t flags = 0;

    // A variable's value; a null string when it was not set.
    QString variable(const QString& name) const
    {
        const auto found = environment.find(name);
        return found == environment.end() ? QString() : found->second;
    }
};

// Asks the skeleton with that process id ('Test'/'lnch'); nullopt when it does not answer.
inline std::optional<SkeletonLaunchReport> skeletonLaunchReport(pid_t pid)
{
    using platform::AEDescriptor;
    namespace aetype = platform::aetype;
    const std::int32_t target = pid;
    const AEDescriptor event = AEDescriptor::createAppleEvent(
        platform::fourCC("Test"), platform::fourCC("lnch"),
        AEDescriptor::create(aetype::ProcessID, &target, sizeof target), 1, 0);
    AEDescriptor reply;
    AEDescriptor record;
    if (platform::AESendMessage(event, &reply, platform::kAEWaitReply, 10 * 60) != platform::aestatus::NoError
        || reply.keyedItem(aetype::KeyDirectObject, aetype::Record, record) != platform::aestatus::NoError)
        return std::nullopt;
    const auto texts = [&](const char (&key)[5]) {
        QStringList result;
        AEDescriptor list;
        std::int32_t count = 0;
        if (record.keyedItem(platform::fourCC(key), aetype::List, list) != platform::aestatus::NoError
            || list.count(count) != platform::aestatus::NoError)
            return result;
        for (std::int32_t index = 1; index <= count; ++index) {
            AEDescriptor item;
            list.nthItem(index, aetype::UnicodeText, item);
            const QByteArray bytes = item.data();
            result << QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
        }
        return result;
    };
    SkeletonLaunchReport report;
    report.arguments = texts("argv");
    for (const QString& entry : texts("envr")) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        if (equals > 0)
            report.environment[entry.left(equals)] = entry.mid(equals + 1);
    }
    AEDescriptor flags;
    if (record.keyedItem(platform::fourCC("flgs"), aetype::SInt32, flags) == platform::aestatus::NoError)
        flags.getData(&report.flags, sizeof report.flags);
    return report;
}

} // namespace standintest
