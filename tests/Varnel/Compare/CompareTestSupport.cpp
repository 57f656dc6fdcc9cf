#include "Varnel/Compare/CompareTestSupport.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Compare/VLCompareLibrariesOperation.h"
#include "Varnel/Source/Duplicates/VLDuplicateClasses.h"
#include "Varnel/Source/Model/VLArchive.h"

#include "ZRFoundation/ZRLogLevelFilter.h"
#include "ZRFoundation/ZRLogger.h"

#include "Platform/Foundation/UserDefaults.h"

#include "tests/fixtures/ExampleLibraries.h"
#include "tests/fixtures/KeyedArchiveWriter.h"
#include "tests/fixtures/SmartConditionsWriter.h"

#include <QtCore/QDir>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

namespace comparetest {

namespace {

class CompareEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { registerDuplicateClasses(); }
};
[[maybe_unused]] ::testing::Environment* const compareEnvironment =
    ::testing::AddGlobalTestEnvironment(new CompareEnvironment);

// Every wording of a finding, as a pattern: %@ stands for any text (several
// lines for photo descriptions), %ld and %d for a number.
const QStringList& findingFormats()
{
    static const QStringList formats = {
        QStringLiteral("%@ map (%@ -> %@)"),
        QStringLiteral("No match found for first archive named face '%@'"),
        QStringLiteral("No match found for second archive named face '%@'"),
        QStringLiteral("Second archive contains user place with nil name %@"),
        QStringLiteral("First archive contains user place with nil name %@"),
        QStringLiteral("No match found for first archive place %d"),
        QStringLiteral("No match found for second archive place %@"),
        QStringLiteral("Could not map photos for duplicate group %@"),
        QStringLiteral("The following %ld photos from %@ were not mapped: %@"),
        QStringLiteral("No match found for first archive event '%@' (%@)"),
        QStringLiteral("Multiple matches for event '%@' with date %@"),
        QStringLiteral("No match found for second archive event '%@' (%@)"),
        QStringLiteral("Could not find album in second library with path %@"),
        QStringLiteral("Class mismatch for album with path %@ (%@ -> %@)"),
        QStringLiteral("%@ attribute %@ mismatch: (%@ -> %@, %@ -> %@)"),
        QStringLiteral("%@ (%ld): Place mismatch: %ld -> %ld (expected %@)"),
        QStringLiteral("Place mismatch: %@ -> %@ (expected %@)"),
        QStringLiteral("Photo %@ has missing keywords %@"),
        QStringLiteral("Photo %@ has extra keywords %@"),
        QStringLiteral("Place count mismatch %@ -> %@, %ld vs. %ld"),
        QStringLiteral("Detected face count mismatch %@ -> %@, %ld vs. %ld"),
        QStringLiteral("Could not verify photo at index %ld in event %@ (maps to nil)"),
        QStringLiteral("Photo mismatch at index %ld in event %@: firstPhoto %@, secondPhoto %@ (secondPhoto should be %@)"),
        QStringLiteral("Photo count mismatch for event %@: %ld vs. %ld"),
        QStringLiteral("Could not verify photo at index %ld in album %@ (maps to nil)"),
        QStringLiteral("Photo mismatch at index %ld in album %@: firstPhoto %@, secondPhoto %@ (secondPhoto should be %@)"),
        QStringLiteral("Photo count mismatch for album %@: %ld vs. %ld"),
        QStringLiteral("Filter count mismatch for album %@: %ld vs. %ld"),
    };
    return formats;
}

const std::vector<QRegularExpression>& findingPatterns()
{
    static const std::vector<QRegularExpression> patterns = [] {
        std::vector<QRegularExpression> made;
        for (const QString& format : findingFormats()) {
            // The literal parts escaped, each specifier made a group.
            static const QRegularExpression specifier(QStringLiteral("%@|%ld|%d"));
            QString pattern;
            qsizetype at = 0;
            for (auto it = specifier.globalMatch(format); it.hasNext();) {
                const QRegularExpressionMatch match = it.next();
                pattern += QRegularExpression::escape(format.mid(at, match.capturedStart() - at));
                pattern += match.captured() == QLatin1String("%@") ? QStringLiteral("(.*)") : QStringLiteral("(-?\\d+)");
                at = match.capturedEnd();
            }
            pattern += QRegularExpression::escape(format.mid(at));
            made.emplace_back(QStringLiteral("\\A") + pattern + QStringLiteral("\\z"),
                              QRegularExpression::DotMatchesEverythingOption);
        }
        return made;
    }();
    return patterns;
}

} // namespace

void LevelRecorder::writeLine(const QString& line, ZRLogLevel level)
{
    std::function<void(const QString&)> observer;
    {
        std::lock_guard lock(m_mutex);
        m_entries.emplace_back(line, level);
        observer = m_observer;
    }
    if (observer)
        observer(line);
}

std::vector<std::pair<QString, ZRLogLevel>> LevelRecorder::entries() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

QStringList LevelRecorder::lines() const
{
    QStringList lines;
    for (const auto& entry : entries())
        lines << entry.first;
    return lines;
}

void LevelRecorder::setObserver(std::function<void(const QString& line)> observer)
{
    std::lock_guard lock(m_mutex);
    m_observer = std::move(observer);
}

QStringList findings(const QStringList& lines)
{
    QStringList found;
    for (const QString& line : lines) {
        for (const QRegularExpression& pattern : findingPatterns()) {
            if (pattern.match(line).hasMatch()) {
                found << line;
                break;
            }
        }
    }
    return found;
}

QStringList Comparison::findings() const
{
    QStringList infoLines;
    for (const auto& [line, level] : log->entries()) {
        if (level == ZRLogLevel::Info)
            infoLines << line;
    }
    return comparetest::findings(infoLines);
}

std::vector<fixtures::ImageFile> photoFiles(fixtures::LibraryKind kind, const QString& name, int seed)
{
    using fixtures::ImageFile;
    std::vector<ImageFile> files;
    if (kind == fixtures::LibraryKind::IPhoto8) {
        files = {ImageFile::original(QStringLiteral("Originals/2011/Roll/%1.JPG").arg(name)),
                 ImageFile::thumbnail(QStringLiteral("Data/2011/Roll/%1.jpg").arg(name))};
    } else {
        files = {ImageFile::original(QStringLiteral("Masters/2011/07/01/20110701-100000/%1.JPG").arg(name)),
                 ImageFile::thumbnail(QStringLiteral("Thumbnails/2011/07/01/20110701-100000/%1.jpg").arg(name))};
    }
    for (ImageFile& file : files)
        file.content.seed = seed;
    return files;
}

fixtures::Photo makePhoto(fixtures::LibraryKind kind, fixtures::Id id, const QString& name, platform::Date date,
                          fixtures::Id event)
{
    fixtures::Photo photo{.id = id, .name = name, .date = date, .event = event};
    photo.files = photoFiles(kind, QStringLiteral("IMG_%1").arg(id, 4, 10, QLatin1Char('0')), int(id));
    return photo;
}

void rateAtLeast(fixtures::LibraryKind kind, fixtures::Album& album, std::vector<int> ratings)
{
    album.className = QStringLiteral("FilterAlbum");
    if (kind == fixtures::LibraryKind::IPhoto8) {
        std::vector<platform::ValueDictionary> conditions;
        for (int rating : ratings) {
            conditions.push_back({{QStringLiteral("Type"), platform::Value(6)},
                                  {QStringLiteral("Operation"), platform::Value(5)},
                                  {QStringLiteral("IntArg1"), platform::Value(rating)}});
        }
        album.conditions = fixtures::SmartConditions{.filterArrayData = fixtures::archivedSmartConditions(conditions)};
        return;
    }
    std::vector<fixtures::ArchivedValue> subqueries;
    for (int rating : ratings) {
        subqueries.push_back(fixtures::ArchivedValue::dictionary(
            {{QStringLiteral("queryIsEnabled"), fixtures::ArchivedValue::fromBool(true)},
             {QStringLiteral("queryClassName"), fixtures::ArchivedValue::fromString(QStringLiteral("RKSingleItemQuery"))},
             {QStringLiteral("queryType"), fixtures::ArchivedValue::fromInteger(6)},
             {QStringLiteral("queryQualifier"), fixtures::ArchivedValue::fromInteger(10)},
             {QStringLiteral("queryFirstValue"), fixtures::ArchivedValue::fromInteger(rating)}}));
    }
    album.version9.queryData = fixtures::keyedArchive(fixtures::smartAlbumQuery(true, 1, subqueries));
}

fixtures::LibraryDescription baseLibrary(fixtures::LibraryKind kind)
{
    using namespace fixtures;
    LibraryDescription library =
        kind == LibraryKind::IPhoto8 ? sampleIPhoto8Library() : sampleVersion9Library(LibraryKind::IPhoto9);
    library.checksums.reset();
    library.iPhoto8.albumData2Albums.clear();
    library.keywords = {{.id = 1, .title = QStringLiteral("Beach")}};
    library.namedFaces = {{.faceKey = 7, .name = QStringLiteral("Dee"), .keyImage = 1}};
    library.places = {
        {.id = 100, .defaultName = 1, .recordLocator = QStringLiteral("1000"), .type = 1, .latitude = 46,
         .longitude = 2, .names = {{.id = 1, .string = QStringLiteral("France")}}},
        {.id = 101, .defaultName = 2, .recordLocator = QStringLiteral("1001"), .type = 16, .latitude = 48.8,
         .longitude = 2.3, .parent = 100, .names = {{.id = 2, .string = QStringLiteral("Paris")}}},
    };
    library.userPlaces.clear();
    library.events = {{.id = 1, .name = QStringLiteral("Summer"), .date = utcDate(2011, 7, 1), .keyPhoto = 1}};
    library.photos.clear();
    for (Id id = 1; id <= 3; ++id)
        library.photos.push_back(makePhoto(kind, id, QStringLiteral("P%1").arg(id), utcDate(2011, 7, 1, 10, int(id)), 1));
    library.photos[0].keywords = {1};
    library.photos[0].faces = {{.faceKey = 7, .x = 0.25, .y = 0.5, .width = 0.25, .height = 0.125}};
    if (kind == LibraryKind::IPhoto8)
        library.photos[1].places = {.country = 100, .city = 101};
    else
        library.photos[1].version9.places = {100, 101};
    library.albums = {
        {.id = SpecialAlbum::Library, .className = QStringLiteral("ArchiveAlbum"), .name = QStringLiteral("Photos"),
         .photos = {1, 2, 3}},
        {.id = 20, .name = QStringLiteral("Best"), .siblingOrder = 1, .photos = {1, 2}},
    };
    return library;
}

void CompareTest::SetUp()
{
    ReaderTest::SetUp();
    // Digests come from the files, never from a database a test left behind.
    auto defaults = platform::UserDefaults::standardUserDefaults();
    defaults->setBool(false, QStringLiteral("findDuplicatesAlwaysUseExistingChecksum"));
}

void CompareTest::TearDown()
{
    platform::UserDefaults::standardUserDefaults()->removeObjectForKey(
        QStringLiteral("findDuplicatesAlwaysUseExistingChecksum"));
    m_built.clear();
    ReaderTest::TearDown();
}

std::shared_ptr<VLLibrary> CompareTest::libraryNamed(const QString& name) const
{
    for (const auto& library : m_built) {
        if (library->name() == name)
            return library;
    }
    return nullptr;
}

Comparison CompareTest::compare(fixtures::LibraryDescription first, fixtures::LibraryDescription second,
                                bool logMappingInfo,
                                const std::function<void(VLCompareLibrariesOperation&, LevelRecorder&)>& prepare)
{
    first.name = QStringLiteral("First");
    second.name = QStringLiteral("Second");
    // Each pair in a folder of its own, so that a test may compare several.
    const QString folder = m_folder.filePath(QStringLiteral("pairs/%1").arg(++m_pairs));
    QDir().mkpath(folder);
    const fixtures::BuiltLibrary builtFirst = fixtures::LibraryBuilder::build(first, folder);
    const fixtures::BuiltLibrary builtSecond = fixtures::LibraryBuilder::build(second, folder);
    const auto firstLibrary = makeLibrary(builtFirst.path, first.name);
    const auto secondLibrary = makeLibrary(builtSecond.path, second.name);
    m_built.push_back(firstLibrary);
    m_built.push_back(secondLibrary);
    const auto firstArchive = makeArchive(firstLibrary, VLArchiveTypeTransfer);
    const auto secondArchive = makeArchive(secondLibrary, VLArchiveTypeTransfer);
    return compare(firstArchive, secondArchive, logMappingInfo, prepare);
}

Comparison CompareTest::compare(const std::shared_ptr<VLArchive>& first, const std::shared_ptr<VLArchive>& second,
                                bool logMappingInfo,
                                const std::function<void(VLCompareLibrariesOperation&, LevelRecorder&)>& prepare)
{
    Comparison comparison;
    comparison.first = first;
    comparison.second = second;
    comparison.log = std::make_shared<LevelRecorder>();
    auto filter = std::make_shared<ZRLogLevelFilter>();
    filter->setDebugLoggingEnabled(true);
    comparison.task = std::make_shared<VLCompareLibrariesOperation>(first, second);
    comparison.task->setLogMappingInfo(logMappingInfo);
    comparison.task->setLogger(std::make_shared<ZRLogger>(comparison.log, nullptr, filter));
    if (prepare)
        prepare(*comparison.task, *comparison.log);
    comparison.task->start();
    pump();
    return comparison;
}

} // namespace comparetest
