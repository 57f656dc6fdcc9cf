#pragma once

// Installs the stand-in skeleton as an application bundle of a test's own
// (executable "Contents/MacOS/<executable>", Info.plist with the identifier,
// name and signature given), and points VARNEL_APPLICATION_PATH at test
// folders while a scope lives, so the application registry finds it there.

#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

namespace standintest {

inline void installSkeletonBundle(const QString& bundle, const QString& identifier, const QString& name,
                                  const QString& signature = QStringLiteral("????"), const QString& moreEntries = {})
{
    const QString executable = bundle + QStringLiteral("/Contents/MacOS/Skel");
    QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VARNEL_SKELETON_EXECUTABLE), executable));
    QFile::setPermissions(executable, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    testsupport::writeFile(bundle + QStringLiteral("/Contents/Info.plist"),
                           QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                          "<key>CFBundleExecutable</key><string>Skel</string>"
                                          "<key>CFBundleIdentifier</key><string>%1</string>"
                                          "<key>CFBundleName</key><string>%2</string>"
                                          "<key>CFBundleSignature</key><string>%3</string>%4"
                                          "</dict></plist>\n")
                               .arg(identifier, name, signature, moreEntries)
                               .toUtf8());
}

class ApplicationPathScope
{
public:
    explicit ApplicationPathScope(const QStringList& folders)
        : m_old(qgetenv("VARNEL_APPLICATION_PATH")), m_had(qEnvironmentVariableIsSet("VARNEL_APPLICATION_PATH"))
    {
        qputenv("VARNEL_APPLICATION_PATH", folders.join(QLatin1Char(':')).toLocal8Bit());
    }
    ~ApplicationPathScope()
    {
        if (m_had)
            qputenv("VARNEL_APPLICATION_PATH", m_old);
        else
            qunsetenv("VARNEL_APPLICATION_PATH");
    }
    ApplicationPathScope(const ApplicationPathScope&) = delete;
    ApplicationPathScope& operator=(const ApplicationPathScope&) = delete;

private:
    QByteArray m_old;
    bool m_had;
};

} // namespace standintest
