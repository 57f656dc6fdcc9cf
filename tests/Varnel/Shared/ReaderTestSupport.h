#pragma once

// What every reader test shares:
//   - ReaderTest: the snapshot model ready, a private caches folder and a
//     test folder for fixture libraries, catalogued library records over them;
//   - LineRecorder / recordingLogger(): a task log kept in memory;
//   - LibraryFingerprint: every path below a library folder with its size
//     and modification time, plus the bytes of its database and
//     property-list files; taken before and after a read, it shows that the
//     read wrote nothing into the library;
//   - LibraryMutator: seeded damage for fuzz tests (byte flips and
//     truncations; on SQLite files, statements on the copy: dropped tables
//     and columns, values of the wrong type, NULL keys, negative and huge
//     ids, a page in the middle of a table overwritten), what each mutation
//     touched, the bounds of one input (InputBudget), and fuzzInputCount(),
//     the number of inputs a fuzz test runs,
//     from VARNEL_FUZZ_INPUTS when set (a local run of 100000), else the
//     suite's own count.
// The readers' registration function runs once before the first test.

#include "support/TestSupport.h"
#include "tests/fixtures/LibraryBuilder.h"
#include "tests/fixtures/LibraryDescription.h"

#include "ZRFoundation/ZRLogWriter.h"
#include "ZRFoundation/ZRLogger.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>

class VLArchive;
class VLLibrary;

namespace readertest {

// ---- task log in memory

class LineRecorder : public ZRLogWriter
{
public:
    void writeLine(const QString& line, ZRLogLevel level) override;
    QStringList lines() const;
    // The lines that contain `text`.
    QStringList linesContaining(const QString& text) const;
    void clear();

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

// A logger over `recorder` that keeps every level (debug included) when
// `debug`, else info and above.
std::shared_ptr<ZRLogger> recordingLogger(const std::shared_ptr<LineRecorder>& recorder, bool debug = true);

// ---- library fingerprint

class LibraryFingerprint
{
public:
    static LibraryFingerprint of(const QString& libraryPath);

    bool operator==(const LibraryFingerprint& other) const { return m_entries == other.m_entries; }
    // What differs from an earlier fingerprint, one line per path ("changed:",
    // "only before:", "only after:"); empty when nothing does.
    QString differencesFrom(const LibraryFingerprint& earlier) const;
    std::size_t entryCount() const { return m_entries.size(); }

private:
    // Relative path -> "size mtime" (and the bytes of data files).
    std::map<QString, QByteArray> m_entries;
};

// ---- fuzzing

// VARNEL_FUZZ_INPUTS when set to a positive number, else `suiteDefault`.
int fuzzInputCount(int suiteDefault);

// Copies the library folder at `source`, hidden entries included, to a new
// folder `target`, which a fuzz test may then damage. False when the target
// cannot be made.
bool copyLibraryFolder(const QString& source, const QString& target);

// Overwrites the middle leaf page of the table's b-tree in the SQLite file
// (the only page of a small table) with bytes no page starts with, as a disk
// or a copy gone wrong leaves it. Answers what was done; empty when the table
// has no page to damage.
QString overwriteMiddlePageOfTable(const QString& databasePath, const QString& table);

// The bounds every fuzz input is held to, from getrusage: the CPU time the
// process spent on the input, and how far the process's peak resident size
// rose above what it was when the suite's first input began.
class InputBudget
{
public:
    InputBudget(double cpuSeconds = 5.0, std::int64_t peakGrowthBytes = 256ll * 1024 * 1024);
    // Before each input.
    void start();
    // After it: empty when within the bounds, else what was exceeded.
    QString exceeded() const;

private:
    double m_cpuSeconds;
    std::int64_t m_peakGrowthBytes;
    std::int64_t m_initialPeakBytes = 0;
    double m_cpuAtStart = 0.0;
};

// The ids of the snapshot's photos, events, keywords and albums by entity
// name ("VLPhoto", "VLEvent", "VLKeyword", "VLAlbum"), each ascending.
std::map<QString, std::vector<std::int64_t>> entityIDs(VLArchive& archive);

// A read a fuzz input ends in: an exception caught by the task (1003) is a
// fault of the reader, never an answer to damage.
bool isCaughtException(const platform::ErrorPtr& error);

class LibraryMutator
{
public:
    explicit LibraryMutator(std::uint64_t seed);

    // What the last mutation touched: the file, and the tables whose rows it
    // changed (none when it damaged the whole file's bytes, see below).
    const QString& lastFile() const { return m_lastFile; }
    // Whether the last mutation may have changed the rows of `table` in the
    // database file named `databaseName` (byte flips and truncations of
    // that file may have changed any table).
    bool mayHaveTouched(const QString& databaseName, const QString& table) const;

    // Damages one file of the library folder (a copy the test owns): an
    // SQLite database gets a statement or, now and then, byte damage; any
    // other file byte flips or a truncation. Answers what was done.
    QString mutateLibrary(const QString& libraryPath);
    // The single mutations.
    QString flipBytes(const QString& path);
    QString truncate(const QString& path);
    QString mutateDatabase(const QString& path);
    // A page of the table overwritten (overwriteMiddlePageOfTable).
    QString damagePage(const QString& path, const QString& table);

    std::mt19937_64& random() { return m_random; }

private:
    std::uint64_t below(std::uint64_t bound);

    std::mt19937_64 m_random;
    QString m_lastFile;
    QStringList m_lastTables;
    bool m_lastWholeFile = false;
};

// ---- files that are no regular files

// Makes, in `folder`, entries named like images that are no regular files:
// "pipe.jpg" (a FIFO), "socket.jpg" (a socket node), "device.jpg" (a link to
// /dev/null) and, where the process may make one, "node.jpg" (a character
// device). Answers the names made.
QStringList makeSpecialFiles(const QString& folder);

// ---- fixture

class ReaderTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the description below the test folder.
    fixtures::BuiltLibrary buildLibrary(const fixtures::LibraryDescription& description);
    // A library record for the folder at `path`.
    std::shared_ptr<VLLibrary> makeLibrary(const QString& path, const QString& name = QStringLiteral("Test"));
    // A snapshot of the library, of the kind given (0 display, 1 transfer), keeping its data in a store file.
    std::shared_ptr<VLArchive> makeArchive(const std::shared_ptr<VLLibrary>& library, std::int32_t archiveType = 1);
    // Runs the main loop for the blocks queued so far.
    static void pump();

    testsupport::TemporaryFolder m_folder;

private:
    QByteArray m_savedCacheHome;
    std::vector<std::shared_ptr<VLLibrary>> m_libraries;
};

} // namespace readertest
