#include "Varnel/Source/Readers/VLLibraryTimeZone.h"

#include "Platform/Foundation/RegularFile.h"

#include <QtCore/QFile>

#include <charconv>
#include <cmath>
#include <set>
#include <utility>

#include <unistd.h>

namespace vllibrarytimezone {

constexpr QByteArrayView LocalKey("<key>DateAsTimerInterval</key>");
constexpr QByteArrayView GMTKey("<key>DateAsTimerIntervalGMT</key>");

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

qsizetype skipBlanks(QByteArrayView xml, qsizetype at)
{
    while (at < xml.size() && isBlank(xml[at]))
        ++at;
    return at;
}

// The number of a "<real>…</real>" or "<integer>…</integer>" element that
// starts at `at` (after blanks); `at` moves past it.
std::optional<double> numberElement(QByteArrayView xml, qsizetype& at)
{
    at = skipBlanks(xml, at);
    for (const auto& [open, close] : {std::pair{QByteArrayView("<real>"), QByteArrayView("</real>")},
                                      std::pair{QByteArrayView("<integer>"), QByteArrayView("</integer>")}}) {
        if (!xml.sliced(at).startsWith(open))
            continue;
        const qsizetype start = at + open.size();
        // A number is short: a long run without the closing tag is no number.
        const qsizetype end = xml.sliced(start, std::min<qsizetype>(64, xml.size() - start)).indexOf(close);
        if (end < 0)
            return std::nullopt;
        const QByteArrayView text = xml.sliced(start, end).trimmed();
        double value = 0;
        const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || stop != text.data() + text.size() || !std::isfinite(value))
            return std::nullopt;
        at = start + end + close.size();
        return value;
    }
    return std::nullopt;
}

} // namespace vllibrarytimezone

std::vector<VLDateOffsetSample> VLDateOffsetSamplesFromAlbumData(QByteArrayView xml, std::size_t limit)
{
    using namespace vllibrarytimezone;
    std::vector<VLDateOffsetSample> samples;
    std::set<std::pair<long long, int>> seen;  // (day, offset)
    qsizetype from = 0;
    while (samples.size() < limit) {
        const qsizetype keyAt = xml.indexOf(LocalKey, from);
        if (keyAt < 0)
            break;
        qsizetype at = keyAt + LocalKey.size();
        from = at;
        const std::optional<double> local = numberElement(xml, at);
        if (!local)
            continue;
        at = skipBlanks(xml, at);
        if (!xml.sliced(at).startsWith(GMTKey))
            continue;
        at += GMTKey.size();
        const std::optional<double> instant = numberElement(xml, at);
        if (!instant)
            continue;
        from = at;
        const double offset = std::round(*instant - *local);
        // Offsets of the tz database lie within a day.
        if (std::fabs(offset) > 86400)
            continue;
        const VLDateOffsetSample sample{*instant, static_cast<int>(offset)};
        if (seen.emplace(static_cast<long long>(std::floor(*instant / 86400)), sample.offset).second)
            samples.push_back(sample);
    }
    return samples;
}

std::optional<platform::TimeZone> VLTimeZoneMatchingSamples(const std::vector<VLDateOffsetSample>& samples)
{
    if (samples.empty())
        return std::nullopt;
    const auto agrees = [](const platform::TimeZone& zone, const VLDateOffsetSample& sample) {
        return zone.secondsFromGMT(platform::Date(sample.instant)) == sample.offset;
    };
    // Zones that differ from the first sample are left out at once, so only
    // the few that share its offset are checked against every sample. When no
    // zone has a sample's offset (a damaged entry), the next sample chooses.
    std::vector<platform::TimeZone> zones;
    for (const QString& name : platform::TimeZone::knownNames()) {
        if (std::optional<platform::TimeZone> zone = platform::TimeZone::named(name))
            zones.push_back(std::move(*zone));
    }
    std::vector<platform::TimeZone> candidates;
    for (std::size_t i = 0; i < samples.size() && i < 8 && candidates.empty(); ++i) {
        for (const platform::TimeZone& zone : zones) {
            if (agrees(zone, samples[i]))
                candidates.push_back(zone);
        }
    }

    std::optional<platform::TimeZone> best;
    std::size_t bestCount = 0;
    for (const platform::TimeZone& zone : candidates) {
        std::size_t count = 0;
        for (const VLDateOffsetSample& sample : samples)
            count += agrees(zone, sample) ? 1 : 0;
        if (count > bestCount) {
            best = zone;
            bestCount = count;
        }
    }
    if (2 * bestCount <= samples.size())
        return std::nullopt;
    return best;
}

std::optional<platform::TimeZone> VLLibraryWritingTimeZone(const QString& albumDataPath)
{
    // Only a regular file: a pipe named AlbumData.xml would block the open.
    const int fd = platform::openRegularFileForReading(albumDataPath);
    if (fd < 0)
        return std::nullopt;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    if (file.size() <= 0)
        return std::nullopt;
    const uchar* bytes = file.map(0, file.size());
    QByteArray read;
    QByteArrayView xml;
    if (bytes) {
        xml = QByteArrayView(reinterpret_cast<const char*>(bytes), file.size());
    } else {
        read = file.readAll();  // a file system that cannot map
        xml = read;
    }
    return VLTimeZoneMatchingSamples(VLDateOffsetSamplesFromAlbumData(xml));
}
