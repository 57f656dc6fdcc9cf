#pragma once

// What the tests that kill a copy into a library's databases share: the
// child that runs the same test and is killed, a marker it writes whole, the
// library's SQLite files, and the integrity check the next program to open
// each file would see.

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/SqliteDatabase.h"
#include "Platform/Foundation/SqliteResultSet.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace killtest {

// Starts this test program again for the test that is running, with
// `environment` (whose variables tell the child its part) and the session
// bus kept, so the child takes the child's part of the same test.
inline void startCurrentTestInChild(QProcess& child, QProcessEnvironment environment,
                                    QProcess::ProcessChannelMode channels = QProcess::MergedChannels)
{
    environment.insert(QStringLiteral("VARNEL_KEEP_SESSION_BUS"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(channels);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2")
                     .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))});
}

// Writes the marker whole or not at all: the parent may look at any moment.
inline void writeMarker(const QString& marker, const QByteArray& content)
{
    const QString part = marker + QStringLiteral(".part");
    testsupport::writeFile(part, content);
    QFile::rename(part, marker);
}

// Every SQLite file of the library.
inline QStringList databaseFiles(const QString& libraryPath)
{
    QStringList files;
    QDirIterator it(libraryPath, {QStringLiteral("*.db"), QStringLiteral("*.apdb")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// PRAGMA integrity_check on a connection that may write, as the next program
// to open the file has: it rolls back what a killed writer left.
inline QString integrityOf(const QString& databasePath)
{
    platform::SqliteDatabase database(databasePath);
    platform::ErrorPtr error;
    if (!database.open(platform::SqliteDatabase::OpenMode::ReadWrite, &error))
        return error->localizedDescription();
    auto results = database.executeQuery(QStringLiteral("PRAGMA integrity_check"), {}, &error);
    if (!results)
        return error->localizedDescription();
    QStringList answers;
    while (results->next(&error))
        answers << results->string(0);
    return error ? error->localizedDescription() : answers.join(u'\n');
}

} // namespace killtest
