#pragma once

// What the proxies' tests share: the scripting model registered for iPhoto
// as the program's start-up registers it, operations run to their end, and
// the real iPhoto stand-in of a version launched as Varnel launches it (as
// "com.apple.iPhoto", with the real loader and plug-in) on a small library:
// photos beach, dunes and harbour in one event "Trip", an album "Best" of
// harbour and beach, and a keyword "Sea".

#include "tests/StandIns/Library/StandInLibraryTestSupport.h"

#include "support/StandIns/StandInHarness.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QVariant>

#include <gtest/gtest.h>

#include <map>
#include <memory>

class ZROperation;

namespace scriptobjecttest {

// VLRegisterScriptModel(), which must succeed.
void registerScriptModel();

// Runs the operation on this thread; its error (null on success).
platform::ErrorPtr run(const std::shared_ptr<ZROperation>& operation, platform::Value* result = nullptr);
// Runs it on a thread of its own while this (main) thread serves events,
// for peers that live in this process; its error.
platform::ErrorPtr runServingEvents(const std::shared_ptr<ZROperation>& operation, platform::Value* result = nullptr);

// The iPhoto stand-in of a version with the plug-in, on a library of its format.
class IPhotoStandInTest : public standintest::StandInLibraryTest, public ::testing::WithParamInterface<QString>
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Launches iPhoto on the library with these test controls (empty: only
    // the test interface) and waits until the plug-in answers. Empty on
    // success, else the problem.
    QString launch(const QString& testControls = QStringLiteral("on"));
    // A state of the stand-in's test interface ("selection").
    QVariant testState(const QString& name) const;
    // The library's photo key of the file name without extension.
    std::int64_t photoKey(const QString& name) const { return m_photos.at(name); }
    bool isIPhoto8() const { return GetParam().startsWith(QLatin1String("8.")); }

    QString m_libraryPath;
    std::map<QString, std::int64_t> m_photos;  // beach, dunes, harbour
    std::int64_t m_event = 0;
    std::int64_t m_album = 0;
    std::unique_ptr<standinharness::ApplicationFolder> m_applications;
    standinharness::StandInRun m_iPhoto;
};

std::string versionName(const ::testing::TestParamInfo<QString>& info);

} // namespace scriptobjecttest
