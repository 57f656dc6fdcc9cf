#pragma once

// The program's bundle laid out for a test, the main bundle while it lives:
// "<folder>/<folderName>/Varnel.app" with the loader
// (Contents/Resources/iPhoto/VarnLoader.so) and the plug-in
// (Contents/Resources/Varn.bundle) among its resources when asked. The
// loader is a placeholder file, or a copy of the built one; the plug-in an
// empty bundle folder, or a bundle whose executable is a copy of a built
// module. The program's own resource files are copied in.

#include "Platform/Foundation/Bundle.h"
#include "support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QFile>
#include <QtCore/QString>

#include <gtest/gtest.h>

namespace varneltestbundle {

struct Contents
{
    bool withLoader = false;
    bool withPlugin = false;
    QString loaderFrom;       // the built loader to copy; a placeholder file when empty
    QString pluginModuleFrom; // the built module to copy as Varn.bundle's executable; an empty bundle when empty
    QString pluginBundleFrom{}; // a built Varn.bundle to copy whole (before pluginModuleFrom)
};

class VarnelTestBundle
{
public:
    VarnelTestBundle(const QString& folderName, bool withLoader, bool withPlugin)
        : VarnelTestBundle(folderName, Contents{withLoader, withPlugin, {}, {}, {}})
    {
    }

    VarnelTestBundle(const QString& folderName, const Contents& contents)
    {
        const QString bundle = m_folder.filePath(folderName) + QStringLiteral("/Varnel.app");
        const QString resources = bundle + QStringLiteral("/Contents/Resources");
        QDir().mkpath(resources);
        testsupport::writeFile(bundle + QStringLiteral("/Contents/Info.plist"),
                               QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
                                                 "<dict><key>CFBundleIdentifier</key><string>com.quillfen.Varnel"
                                                 "</string></dict></plist>\n"));
        if (contents.withLoader) {
            QDir().mkpath(resources + QStringLiteral("/iPhoto"));
            loaderPath = resources + QStringLiteral("/iPhoto/VarnLoader.so");
            if (contents.loaderFrom.isEmpty())
                testsupport::writeFile(loaderPath, QByteArrayLiteral("the loader"));
            else
                EXPECT_TRUE(QFile::copy(contents.loaderFrom, loaderPath)) << contents.loaderFrom.toStdString();
        }
        if (contents.withPlugin) {
            pluginPath = resources + QStringLiteral("/Varn.bundle");
            QDir().mkpath(pluginPath + QStringLiteral("/Contents"));
            if (!contents.pluginBundleFrom.isEmpty())
                copyFolder(contents.pluginBundleFrom, pluginPath);
            else if (!contents.pluginModuleFrom.isEmpty()) {
                QDir().mkpath(pluginPath + QStringLiteral("/Contents/MacOS"));
                testsupport::writeFile(pluginPath + QStringLiteral("/Contents/Info.plist"),
                                       QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n"
                                                         "<dict>\n\t<key>CFBundleExecutable</key>\n\t<string>Varn</string>\n"
                                                         "\t<key>CFBundleIdentifier</key>\n\t<string>com.quillfen.varn</string>\n"
                                                         "\t<key>CFBundlePackageType</key>\n\t<string>BNDL</string>\n"
                                                         "</dict>\n</plist>\n"));
                EXPECT_TRUE(QFile::copy(contents.pluginModuleFrom, pluginPath + QStringLiteral("/Contents/MacOS/Varn")))
                    << contents.pluginModuleFrom.toStdString();
            }
        }
        copyProgramResources(resources);
        platform::Bundle::setMainBundlePath(bundle);
    }
    ~VarnelTestBundle() { platform::Bundle::setMainBundlePath(QString()); }
    VarnelTestBundle(const VarnelTestBundle&) = delete;
    VarnelTestBundle& operator=(const VarnelTestBundle&) = delete;

    QString loaderPath;
    QString pluginPath;

private:
    // The program's own resource files (version tables, strings, defaults,
    // the empty face databases, the empty libraries and album-data
    // template), as the real bundle carries them: the catalogue and the
    // commit read them from the main bundle.
    static void copyProgramResources(const QString& resources)
    {
        const auto own = platform::Bundle::main();
        if (!own)
            return;
        const QDir from(own->resourcePath());
        for (const QString& name : from.entryList({QStringLiteral("*.plist"), QStringLiteral("*.strings"), QStringLiteral("*.db"),
                                                   QStringLiteral("*.zip"), QStringLiteral("*.xml")},
                                                  QDir::Files)) {
            if (!QFileInfo::exists(resources + QLatin1Char('/') + name))
                QFile::copy(from.filePath(name), resources + QLatin1Char('/') + name);
        }
    }

    static void copyFolder(const QString& from, const QString& to)
    {
        QDirIterator files(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(file);
            QDir().mkpath(QFileInfo(target).path());
            EXPECT_TRUE(QFile::copy(file, target)) << file.toStdString();
        }
    }

    testsupport::TemporaryFolder m_folder;
};

} // namespace varneltestbundle
