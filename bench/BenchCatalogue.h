#pragma once

// A large catalogue for the benchmarks: one library of each kind asked for,
// made by the fixture builder under `templates`, then copied in turn to make
// up `count` libraries named "Library <n>" in `libraries`.

#include "tests/fixtures/LibraryBuilder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QString>

#include <filesystem>
#include <initializer_list>
#include <vector>

namespace benchcatalogue {

struct Kind
{
    fixtures::LibraryKind kind;
    const char* version;
};

inline std::vector<QString> copiedLibraries(const QString& templates, const QString& libraries, int count,
                                            std::initializer_list<Kind> kinds)
{
    QDir().mkpath(templates);
    QDir().mkpath(libraries);
    std::vector<QString> skeletons;
    for (const Kind& kind : kinds) {
        fixtures::LibraryDescription description;
        description.kind = kind.kind;
        description.version = QString::fromLatin1(kind.version);
        description.name = QStringLiteral("Template %1").arg(skeletons.size());
        description.markers.library6IPhoto = kind.kind == fixtures::LibraryKind::AlbumData;
        skeletons.push_back(fixtures::LibraryBuilder::build(description, templates).path);
    }
    std::vector<QString> paths;
    for (int index = 0; index < count; ++index) {
        const QString& skeleton = skeletons[static_cast<std::size_t>(index) % skeletons.size()];
        const QString extension = QFileInfo(skeleton).suffix();
        const QString path = libraries + QStringLiteral("/Library %1").arg(index)
            + (extension.isEmpty() ? QString() : QLatin1Char('.') + extension);
        std::filesystem::copy(QFile::encodeName(skeleton).constData(), QFile::encodeName(path).constData(),
                              std::filesystem::copy_options::recursive);
        paths.push_back(path);
    }
    return paths;
}

} // namespace benchcatalogue
