#pragma once

#include <cstdint>

// What the iPhoto stand-in's tests share: Apple events and specifiers built
// as Varnel's proxies build them, replies read back, and a fixture with a
// small library of either format opened by the stand-in's scripting.

#include "tests/StandIns/Library/StandInLibraryTestSupport.h"

#include "StandIns/iPhoto/IPhotoScripting.h"
#include "StandIns/iPhoto/PhotoApplication.h"
#include "StandIns/iPhoto/PhotoLibraryDatabase.h"
#include "StandIns/iPhoto/ScriptEngine.h"

#include "Platform/AppleEvents/AEDescriptor.h"
#include "Platform/AppleEvents/AEScriptCommand.h"

#include <gtest/gtest.h>

namespace iphototest {

// What iPhoto 8 and 9's scripting report as a photo's unique ID: its
// database key plus 2^32.
inline constexpr std::int64_t IPhotoUniqueIDOffset = std::int64_t(1) << 32;

using platform::AEDescriptor;
using platform::FourCharCode;
using platform::fourCC;

AEDescriptor appleEvent(FourCharCode eventClass, FourCharCode eventID);
AEDescriptor typeCode(FourCharCode code);
AEDescriptor ordinal(FourCharCode code);
AEDescriptor text(const QString& value);
AEDescriptor integer(std::int64_t value);
AEDescriptor property(FourCharCode code, const AEDescriptor& container = AEDescriptor());
AEDescriptor element(FourCharCode cls, FourCharCode form, const AEDescriptor& data, const AEDescriptor& container = AEDescriptor());
AEDescriptor list(const std::vector<AEDescriptor>& items);

struct Reply
{
    std::int64_t errorNumber = 0;
    QString errorText;
    AEDescriptor result;
    QString resultText() const;
    std::int64_t resultInteger() const;
    QStringList resultTexts() const;  // a list of texts (or one)
};
Reply readReply(const AEDescriptor& reply);

// Event classes and the codes of iPhoto's suite.
namespace code {
inline constexpr FourCharCode Album = fourCC("ipal");
inline constexpr FourCharCode Photo = fourCC("ipmr");
inline constexpr FourCharCode Event = fourCC("ievt");
inline constexpr FourCharCode Keyword = fourCC("ikwd");
inline constexpr FourCharCode Name = fourCC("pnam");
inline constexpr FourCharCode UniqueID = fourCC("ID  ");
inline constexpr FourCharCode Comment = fourCC("pcmt");
inline constexpr FourCharCode Rating = fourCC("prat");
inline constexpr FourCharCode Path = fourCC("ppth");
inline constexpr FourCharCode Importing = fourCC("impo");
} // namespace code

class IPhotoStandInProcess;

// The library version, and whether the events go to the stand-in program
// over the bus or to the scripting in this process.
struct ScriptingSetup
{
    standin::LibraryVersion version;
    bool overTheBus = false;
};

// A library of the version, with photos beach (2012-07-01), dunes
// (2012-07-01) and harbour (2012-07-03) in one event "Trip", an album
// "Best" of harbour and beach, and a keyword "Sea", opened by the
// stand-in's scripting in this process, or by the stand-in program.
class IPhotoScriptingTest : public standintest::StandInLibraryTest,
                            public ::testing::WithParamInterface<ScriptingSetup>
{
public:
    IPhotoScriptingTest();
    ~IPhotoScriptingTest() override;

protected:
    void SetUp() override;
    void TearDown() override;

    Reply send(const AEDescriptor& event);
    Reply get(const AEDescriptor& specifier);
    Reply set(const AEDescriptor& specifier, const AEDescriptor& value);
    Reply count(const AEDescriptor& container, FourCharCode elementClass);
    // The photo named so, by unique ID.
    AEDescriptor photoNamed(const QString& name);
    standin::Id photoKey(const QString& name);
    // Closes the library (writing what waits; quits the program) and reads it with Varnel's reader.
    standintest::ReadBack closeAndReadBack();
    bool waitForImportToEnd();

    QStringList m_dropped;  // beach, dunes, harbour
    QString m_libraryPath;
    standin::Id m_album = 0;
    standin::Id m_event = 0;
    std::shared_ptr<iphotostandin::PhotoLibraryDatabase> m_database;
    std::unique_ptr<iphotostandin::IPhotoScripting> m_scripting;
    platform::ValueDictionary m_defaults;
    std::unique_ptr<IPhotoStandInProcess> m_process;  // over the bus
};

std::string setupName(const ::testing::TestParamInfo<ScriptingSetup>& info);
// Both formats, in this process; with `overTheBus` also through the program.
::testing::internal::ParamGenerator<ScriptingSetup> scriptingSetups(bool overTheBus);

} // namespace iphototest
