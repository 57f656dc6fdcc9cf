#pragma once

// Where the benchmarks keep what they generate: VARNEL_BENCH_FOLDER when set,
// so that large generated libraries are built once and kept between runs,
// otherwise a temporary folder removed when the benchmark ends.

#include "Platform/Foundation/PropertyList.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

namespace benchfolders {

inline QString benchFolder()
{
    static QTemporaryDir temporary;
    const QString folder = qEnvironmentVariable("VARNEL_BENCH_FOLDER");
    return folder.isEmpty() ? temporary.path() : folder;
}

// Copies every file below `from` to the same place below `to`, so that each
// run works on a fresh copy of a kept library.
inline bool copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(file, target))
            return false;
    }
    return true;
}

// This program laid out as Varnel's bundle in `folder`: its Info.plist, the
// resource files and object models the build copied beside it, and the built
// loader and plug-in, so that launching iPhoto injects them as the
// application does.
inline QString makeProgramBundle(const QString& folder, const QString& loaderLibrary, const QString& varnBundle)
{
    const QString bundle = folder + QStringLiteral("/Varnel.app");
    const QString resources = bundle + QStringLiteral("/Contents/Resources");
    QDir().mkpath(resources + QStringLiteral("/iPhoto"));
    QFile info(bundle + QStringLiteral("/Contents/Info.plist"));
    if (info.open(QIODevice::WriteOnly))
        info.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
                   "<string>com.quillfen.Varnel</string></dict></plist>\n");
    info.close();
    const QDir own(QCoreApplication::applicationDirPath());
    for (const QString& name : own.entryList({QStringLiteral("*.plist"), QStringLiteral("*.strings"), QStringLiteral("*.mom")}, QDir::Files))
        QFile::copy(own.filePath(name), resources + QLatin1Char('/') + name);
    QFile::copy(loaderLibrary, resources + QStringLiteral("/iPhoto/VarnLoader.so"));
    (void)copyTree(varnBundle, resources + QStringLiteral("/Varn.bundle"));
    return bundle;
}

// The iPhoto stand-in built at `built` (its iPhoto.app), installed in
// `folder` as iPhoto of that version.
inline bool installIPhoto(const QString& built, const QString& folder, const QString& version)
{
    const QString bundle = folder + QStringLiteral("/iPhoto.app");
    if (!copyTree(built, bundle))
        return false;
    const QString infoPath = bundle + QStringLiteral("/Contents/Info.plist");
    platform::ValueDictionary info = platform::readPropertyListFile(infoPath, nullptr, nullptr).dictionary();
    info[QStringLiteral("CFBundleShortVersionString")] = platform::Value(version);
    info[QStringLiteral("CFBundleVersion")] = platform::Value(version);
    return platform::writePropertyListFile(platform::Value(info), infoPath, platform::PropertyListFormat::Xml, nullptr);
}

} // namespace benchfolders
