// What the built Varnel.app carries for the world outside it. What is checked:
//  - the help book that Info.plist names ("CFBundleHelpBookName") is in the
//    bundle with its start page; every page is well-formed; every help
//    anchor the program's sources link to ("help?anchor=", error help
//    anchors) is declared by a page, as the URL handler looks for it (id= or
//    name=); every link between pages reaches a page and an anchor it has;
//  - the desktop entry claims the "varn4" links and the shortcut file type
//    that the shared-mime-info description declares for "*.vlshortcut",
//    starts this bundle's executable with the URLs, and is valid
//    (desktop-file-validate, when installed); the description is well-formed
//    and, when update-mime-database is installed, compiles to that glob.
//
// Everything is in this file's namespace: the suite is built in batches.

#include "support/BuildPaths.h"
#include "support/TestSupport.h"

#include "Platform/Processes/ApplicationRegistry.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace varnelbundlefilestest {

const QString ShortcutType = QStringLiteral("application/x-vlshortcut");

QString bundlePath()
{
    return buildpaths::string("VARNEL_BINARY_DIR") + QStringLiteral("/Applications/Varnel.app");
}

QString resources()
{
    return bundlePath() + QStringLiteral("/Contents/Resources");
}

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A page of the help book: whether it parsed, the anchors it declares and
// the links it makes (href values).
struct HelpPage
{
    QString error;
    std::set<QString> anchors;
    QStringList links;
};

HelpPage readPage(const QString& path)
{
    HelpPage page;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        page.error = file.errorString();
        return page;
    }
    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = reader.attributes();
        for (const char* name : {"id", "name"}) {
            if (attributes.hasAttribute(QLatin1String(name)))
                page.anchors.insert(attributes.value(QLatin1String(name)).toString());
        }
        if (reader.name() == u"a" && attributes.hasAttribute(QLatin1String("href")))
            page.links += attributes.value(QLatin1String("href")).toString();
    }
    if (reader.hasError())
        page.error = QStringLiteral("line %1: %2").arg(reader.lineNumber()).arg(reader.errorString());
    return page;
}

// The help anchors the program's sources link to, each with the first file
// that names it: "varn4://help?anchor=..." links and anchors given to errors.
std::map<QString, QString> anchorsInSources()
{
    const QString source = buildpaths::string("VARNEL_SOURCE_DIR");
    const QList<QRegularExpression> patterns{
        QRegularExpression(QStringLiteral(R"(help\?anchor=([A-Za-z0-9_.-]+))")),
        QRegularExpression(QStringLiteral(R"(setHelpAnchor\(\s*(?:QStringLiteral\(\s*)?"([^"]+)\")")),
        QRegularExpression(QStringLiteral(R"(NSHelpAnchor"?\s*(?:</key>\s*<string>|=\s*"?)([A-Za-z0-9_.-]+))")),
    };
    std::map<QString, QString> anchors;
    for (const char* folder : {"Varnel/Source", "Varnel/Resources", "ZRFoundation", "ZRAppKit", "SharedParts", "EventGlue",
                               "Platform", "plugin"}) {
        QDirIterator it(source + QLatin1Char('/') + QLatin1String(folder), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString text = readText(path);
            for (const QRegularExpression& pattern : patterns) {
                for (auto match = pattern.globalMatch(text); match.hasNext();)
                    anchors.emplace(match.next().captured(1), QDir(source).relativeFilePath(path));
            }
        }
    }
    return anchors;
}

TEST(VarnelBundleFiles, theHelpBookDeclaresEveryAnchorTheProgramLinksTo)
{
    const auto application = platform::ApplicationRegistry::applicationAtPath(bundlePath());
    ASSERT_TRUE(application) << "no Varnel.app at " << bundlePath().toStdString();
    const platform::ValueDictionary& info = application->infoDictionary.dictionary();
    const auto bookKey = info.find(QStringLiteral("CFBundleHelpBookName"));
    const QString bookName = bookKey == info.end() ? QString() : bookKey->second.string();
    ASSERT_FALSE(bookName.isEmpty());
    const QDir book(resources() + QLatin1Char('/') + bookName);
    ASSERT_TRUE(QFileInfo(book.filePath(QStringLiteral("index.html"))).isFile())
        << "no start page in " << book.path().toStdString();

    std::map<QString, HelpPage> pages;
    QDirIterator it(book.path(), {QStringLiteral("*.html"), QStringLiteral("*.htm")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        pages.emplace(book.relativeFilePath(path), readPage(path));
    }
    for (const auto& [name, page] : pages)
        EXPECT_TRUE(page.error.isEmpty()) << name.toStdString() << " is not well-formed: " << page.error.toStdString();

    const auto declares = [&](const QString& anchor) {
        return std::any_of(pages.begin(), pages.end(), [&](const auto& entry) { return entry.second.anchors.count(anchor); });
    };
    const std::map<QString, QString> linked = anchorsInSources();
    EXPECT_FALSE(linked.empty()) << "no help link found in the sources: the search no longer matches how they link";
    for (const auto& [anchor, file] : linked)
        EXPECT_TRUE(declares(anchor)) << "no help page declares \"" << anchor.toStdString() << "\", linked from "
                                      << file.toStdString();

    // Links between pages reach a page of the book and an anchor it declares.
    for (const auto& [name, page] : pages) {
        for (const QString& link : page.links) {
            if (link.contains(QLatin1Char(':')))
                continue;  // an address outside the book
            SCOPED_TRACE(name.toStdString() + " links to " + link.toStdString());
            const qsizetype hash = link.indexOf(QLatin1Char('#'));
            const QString target = QDir::cleanPath(QFileInfo(name).path() + QLatin1Char('/') + link.left(hash < 0 ? link.size() : hash));
            const auto found = pages.find(target);
            ASSERT_NE(found, pages.end());
            if (hash >= 0) {
                EXPECT_TRUE(found->second.anchors.count(link.mid(hash + 1)));
            }
        }
    }
}

// The keys of the [Desktop Entry] group.
std::map<QString, QString> desktopEntry(const QString& path, QString* problem)
{
    std::map<QString, QString> keys;
    bool inGroup = false;
    const QStringList lines = readText(path).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == u"[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0) {
            *problem = QStringLiteral("not a key: ") + line;
            continue;
        }
        if (inGroup && !keys.emplace(line.left(equals), line.mid(equals + 1)).second)
            *problem = QStringLiteral("a key given twice: ") + line;
    }
    return keys;
}

TEST(VarnelBundleFiles, theDesktopEntryClaimsTheLinksAndShortcutsItsMimeDescriptionDeclares)
{
    // The description: one type, for "*.vlshortcut".
    const QString mimePath = resources() + QStringLiteral("/com.quillfen.Varnel.xml");
    QFile mimeFile(mimePath);
    ASSERT_TRUE(mimeFile.open(QIODevice::ReadOnly)) << mimePath.toStdString();
    QXmlStreamReader mime(&mimeFile);
    QStringList types;
    std::map<QString, QStringList> globs;
    bool commented = false;
    while (!mime.atEnd()) {
        if (mime.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (mime.name() == u"mime-info")
            EXPECT_EQ(mime.namespaceUri(), QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info"));
        else if (mime.name() == u"mime-type")
            types += mime.attributes().value(QLatin1String("type")).toString();
        else if (mime.name() == u"glob" && !types.isEmpty())
            globs[types.last()] += mime.attributes().value(QLatin1String("pattern")).toString();
        else if (mime.name() == u"comment")
            commented = !mime.readElementText().isEmpty();
    }
    ASSERT_FALSE(mime.hasError()) << mime.errorString().toStdString();
    EXPECT_EQ(types, QStringList{ShortcutType});
    EXPECT_EQ(globs[ShortcutType], QStringList{QStringLiteral("*.vlshortcut")});
    EXPECT_TRUE(commented) << "the type has no description for file managers";

    // The entry: an application started with the URLs it is given, claiming
    // the scheme and the type.
    const QString entryPath = resources() + QStringLiteral("/com.quillfen.Varnel.desktop");
    QString problem;
    const std::map<QString, QString> entry = desktopEntry(entryPath, &problem);
    EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    const auto value = [&](const char* key) {
        const auto found = entry.find(QLatin1String(key));
        return found == entry.end() ? QString() : found->second;
    };
    EXPECT_EQ(value("Type"), QStringLiteral("Application"));
    EXPECT_FALSE(value("Name").isEmpty());
    const QStringList claimed = value("MimeType").split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& type : {QStringLiteral("x-scheme-handler/varn4"), ShortcutType})
        EXPECT_TRUE(claimed.contains(type)) << "MimeType does not claim " << type.toStdString();
    // The bundle declares the same scheme.
    const auto application = platform::ApplicationRegistry::applicationAtPath(bundlePath());
    ASSERT_TRUE(application);
    QStringList schemes;
    const platform::ValueDictionary& info = application->infoDictionary.dictionary();
    if (const auto types = info.find(QStringLiteral("CFBundleURLTypes")); types != info.end() && types->second.isArray())
        for (const platform::Value& type : types->second.array())
            if (type.isDictionary())
                if (const auto found = type.dictionary().find(QStringLiteral("CFBundleURLSchemes"));
                    found != type.dictionary().end() && found->second.isArray())
                    for (const platform::Value& scheme : found->second.array())
                        schemes << scheme.string();
    EXPECT_EQ(schemes, QStringList{QStringLiteral("varn4")});
    const QString executable = bundlePath() + QStringLiteral("/Contents/MacOS/Varnel");
    EXPECT_EQ(value("Exec"), QLatin1Char('"') + executable + QStringLiteral("\" %U"));
    EXPECT_TRUE(QFileInfo(executable).isExecutable());
    EXPECT_TRUE(QFileInfo(value("Icon")).isFile()) << value("Icon").toStdString();

    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (!validator.isEmpty()) {
        QProcess validate;
        validate.start(validator, {entryPath});
        ASSERT_TRUE(validate.waitForFinished(30000));
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    }
    const QString updater = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    if (!updater.isEmpty()) {
        QTemporaryDir database;
        ASSERT_TRUE(QDir(database.path()).mkpath(QStringLiteral("packages")));
        ASSERT_TRUE(QFile::copy(mimePath, database.filePath(QStringLiteral("packages/com.quillfen.Varnel.xml"))));
        QProcess update;
        update.start(updater, {database.path()});
        ASSERT_TRUE(update.waitForFinished(30000));
        const QString errors = QString::fromLocal8Bit(update.readAllStandardError());
        EXPECT_FALSE(errors.contains(QStringLiteral("Failed"))) << errors.toStdString();
        EXPECT_TRUE(readText(database.filePath(QStringLiteral("globs2")))
                        .contains(QStringLiteral(":application/x-vlshortcut:*.vlshortcut")));
    }
    if (validator.isEmpty() || updater.isEmpty())
        std::printf("[   NOTE   ] desktop-file-validate or update-mime-database is not installed: "
                    "only the structure was checked\n");
}

} // namespace varnelbundlefilestest
