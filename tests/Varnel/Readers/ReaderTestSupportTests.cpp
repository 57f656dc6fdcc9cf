// The helpers every reader test leans on: the fingerprint must see what a
// read could change in a library, and the mutator must be reproducible from
// its seed so that a failing fuzz input can be made again.

#include "Varnel/Shared/ReaderTestSupport.h"

#include "tests/fixtures/ExampleLibraries.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

using namespace readertest;

namespace {

class ReaderTestSupportTest : public ReaderTest
{
protected:
    // The sample library built in a folder of its own.
    QString sampleIn(const QString& name)
    {
        const QString folder = m_folder.filePath(name);
        QDir().mkpath(folder);
        return fixtures::LibraryBuilder::build(fixtures::sampleIPhoto8Library(), folder).path;
    }

    // Relative path -> bytes of every file below `root`.
    static std::map<QString, QByteArray> contents(const QString& root)
    {
        std::map<QString, QByteArray> files;
        for (const QString& relative : fixtures::listTree(root)) {
            if (!relative.endsWith(QLatin1Char('/')))
                files.emplace(relative, testsupport::readFile(root + QLatin1Char('/') + relative));
        }
        return files;
    }
};

TEST_F(ReaderTestSupportTest, TheFingerprintSeesEveryKindOfChange)
{
    const fixtures::BuiltLibrary built = buildLibrary(fixtures::sampleIPhoto8Library());
    const QString database = built.filePath(QStringLiteral("iPhotoMain.db"));
    const LibraryFingerprint original = LibraryFingerprint::of(built.path);
    ASSERT_GT(original.entryCount(), 5u);
    EXPECT_TRUE(LibraryFingerprint::of(built.path) == original);

    // A byte of a database changed, size and time put back.
    const QDateTime time = QFileInfo(database).lastModified();
    QByteArray bytes = testsupport::readFile(database);
    bytes[100] = static_cast<char>(bytes[100] ^ 0x5a);
    testsupport::writeFile(database, bytes);
    {
        QFile file(database);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    }
    const LibraryFingerprint changed = LibraryFingerprint::of(built.path);
    EXPECT_FALSE(changed == original);
    EXPECT_EQ(changed.differencesFrom(original), QStringLiteral("changed: iPhotoMain.db"));

    // A new file somewhere below the library.
    testsupport::writeFile(built.path + QStringLiteral("/new.varndb"), "x");
    EXPECT_EQ(LibraryFingerprint::of(built.path).differencesFrom(changed), QStringLiteral("only after: new.varndb"));
}

TEST_F(ReaderTestSupportTest, TheMutatorRepeatsItselfForOneSeed)
{
    int changedLibraries = 0;
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        // Names of one length: the library files hold their own paths.
        const QString first = sampleIn(QStringLiteral("a-%1").arg(seed));
        const QString second = sampleIn(QStringLiteral("b-%1").arg(seed));
        const QString done = LibraryMutator(seed).mutateLibrary(first);
        EXPECT_EQ(LibraryMutator(seed).mutateLibrary(second), QString(done).replace(first, second));
        auto damaged = contents(first);
        for (auto& [path, bytes] : damaged)
            bytes.replace(first.toUtf8(), second.toUtf8());
        EXPECT_TRUE(damaged == contents(second)) << "the same damage for the same seed: " << done.toStdString();
        const QString third = sampleIn(QStringLiteral("c-%1").arg(seed));
        auto undamaged = contents(third);
        for (auto& [path, bytes] : undamaged)
            bytes.replace(third.toUtf8(), second.toUtf8());
        if (damaged != undamaged)
            ++changedLibraries;
    }
    EXPECT_GT(changedLibraries, 6) << "most inputs damage the library";
}

TEST(ReaderFuzzInputs, TheCountComesFromTheEnvironmentWhenSet)
{
    const QByteArray saved = qgetenv("VARNEL_FUZZ_INPUTS");
    qunsetenv("VARNEL_FUZZ_INPUTS");
    EXPECT_EQ(fuzzInputCount(300), 300);
    qputenv("VARNEL_FUZZ_INPUTS", "100000");
    EXPECT_EQ(fuzzInputCount(300), 100000);
    qputenv("VARNEL_FUZZ_INPUTS", "none");
    EXPECT_EQ(fuzzInputCount(300), 300);
    if (saved.isNull())
        qunsetenv("VARNEL_FUZZ_INPUTS");
    else
        qputenv("VARNEL_FUZZ_INPUTS", saved);
}

} // namespace
