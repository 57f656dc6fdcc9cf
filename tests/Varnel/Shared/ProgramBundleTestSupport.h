#pragma once

// The program's bundle made for a stand-in suite carries no interface
// resources: the files beside the tests that match the patterns (pictures,
// toolbar and menu lists, string tables) are put into it, as the
// application's bundle holds them.

#include "Platform/Foundation/Bundle.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

namespace programbundletest {

inline void bringResourcesIntoTheProgramBundle(const QStringList& patterns)
{
    const auto bundle = platform::Bundle::main();
    ASSERT_TRUE(bundle);
    const QString resources = bundle->resourcePath();
    const QDir beside(QCoreApplication::applicationDirPath());
    if (QDir(resources) == beside)
        return;
    QDir().mkpath(resources);
    for (const QString& name : beside.entryList(patterns, QDir::Files)) {
        const QString to = resources + QLatin1Char('/') + name;
        if (!QFileInfo::exists(to)) {
            ASSERT_TRUE(QFile::copy(beside.filePath(name), to)) << name.toStdString();
        }
    }
}

} // namespace programbundletest
