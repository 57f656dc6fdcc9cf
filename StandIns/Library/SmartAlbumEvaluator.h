#pragma once

// The stand-in's own reading of smart-album conditions, to write the photo
// lists the photo application kept in AlbumData.xml and AlbumData2.xml:
// iPhoto 8's archived "Filter" conditions (a typed stream) and iPhoto 9's
// archived query dictionaries (a keyed archive), both decoded in strict
// mode (no class of the archive is made but the one condition class). It
// knows the condition kinds keyword, text in name or comment (or in any
// text), rating, date range, flagged and hidden, with the comparisons
// = ≠ < ≤ > ≥, contains, does not contain, begins and ends with (text
// compared without regard to case or accents). Conditions it does not know,
// or archives that do not decode, give no query: the album's list is empty,
// and the reason is logged.
//
//     QString problem;
//     if (const auto query = SmartQuery::fromIPhoto8Conditions(data, &problem))
//         ids = query->matchingPhotos(photos);

#include "StandIns/Library/StandInLibraryTypes.h"

#include <optional>
#include <vector>

namespace standin {

// What a condition may test of a photo.
struct SmartPhoto
{
    Id id = 0;
    QString name{};
    QString comment{};
    QString filename{};
    int rating = 0;
    double date = 0;  // seconds since 2001-01-01 GMT
    bool flagged = false;
    bool hidden = false;
    QStringList keywords{};
};

class SmartQuery
{
public:
    enum class Field { Name, Comment, Filename, AnyText, Keyword, Rating, Date, Flagged, Hidden };

    struct Condition
    {
        Field field = Field::Name;
        int operation = 1;  // 0 ≠, 1 =, 2 <, 3 ≤, 4 >, 5 ≥, 6 contains (or between with a second value), 7 does not contain, 8 ends with, 9 begins with
        QString text{};
        double first = 0;
        std::optional<double> second{};
    };

    static std::optional<SmartQuery> fromIPhoto8Conditions(const QByteArray& filterArrayData, bool matchAll, QString* problem);
    static std::optional<SmartQuery> fromIPhoto9Query(const QByteArray& queryData, QString* problem);
    // The last-months list: photos dated from one calendar year before `now` to `now`.
    static SmartQuery lastMonths(double now);
    static SmartQuery flagged();

    // The ids of the photos that match, in the order given.
    std::vector<Id> matchingPhotos(const std::vector<SmartPhoto>& photos) const;
    bool matches(const SmartPhoto& photo) const;

    bool matchAll = true;
    bool enabled = true;
    std::vector<Condition> conditions;
};

} // namespace standin
