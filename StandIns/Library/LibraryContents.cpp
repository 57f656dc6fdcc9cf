#include "StandIns/Library/LibraryContents.h"

#include "StandIns/Library/StandInSql.h"

#include <QtCore/QStringList>

#include <algorithm>

namespace standin {

void mergeContentsPhotos(std::vector<ContentsPhoto>& photos, std::vector<ContentsPhoto> read, const std::set<Id>& asked)
{
    std::vector<ContentsPhoto> merged;
    merged.reserve(photos.size() + read.size());
    auto next = read.begin();
    for (ContentsPhoto& photo : photos) {
        while (next != read.end() && next->id < photo.id)
            merged.push_back(std::move(*next++));
        if (next != read.end() && next->id == photo.id) {
            merged.push_back(std::move(*next++));
            continue;
        }
        if (!asked.count(photo.id))
            merged.push_back(std::move(photo));
    }
    while (next != read.end())
        merged.push_back(std::move(*next++));
    photos = std::move(merged);
}

void mergeContentsKeywords(std::vector<ContentsKeyword>& keywords, const std::vector<ContentsKeyword>& read)
{
    for (const ContentsKeyword& keyword : read) {
        const auto at = std::lower_bound(keywords.begin(), keywords.end(), keyword.id,
                                         [](const ContentsKeyword& one, Id id) { return one.id < id; });
        if (at != keywords.end() && at->id == keyword.id)
            *at = keyword;
        else
            keywords.insert(at, keyword);
    }
}

QString contentsIdList(const std::set<Id>& ids)
{
    QStringList parts;
    for (Id id : ids)
        parts << QString::number(id);
    return parts.join(QLatin1Char(','));
}

bool readContentsKeywords(platform::SqliteDatabase& database, const QString& table, const QString& idColumn,
                          const QString& nameColumn, const ContentsChange& what, LibraryContents& contents,
                          platform::ErrorPtr* error)
{
    const QString select = QStringLiteral("SELECT %1, %2 FROM %3").arg(idColumn, nameColumn, table);
    const QString order = QStringLiteral(" ORDER BY %1").arg(idColumn);
    if (what.everything || what.keywords) {
        contents.keywords.clear();
        return forEachRow(database, select + order, error, [&](platform::SqliteResultSet& row) {
            contents.keywords.push_back({row.int64(0), row.string(1)});
        });
    }
    if (what.newKeywords.empty())
        return true;
    std::vector<ContentsKeyword> made;
    const QString onlyNew = QStringLiteral(" WHERE %1 IN (%2)").arg(idColumn, contentsIdList(what.newKeywords));
    if (!forEachRow(database, select + onlyNew + order, error,
                    [&](platform::SqliteResultSet& row) { made.push_back({row.int64(0), row.string(1)}); }))
        return false;
    mergeContentsKeywords(contents.keywords, made);
    return true;
}

} // namespace standin
