#pragma once

// Finder information of files and folders where there is no Finder: flags,
// comments and custom icons, kept where Macs keep them (FinderInfo.h for the
// Finder info and the resource fork, in extended attributes or an AppleDouble
// companion). Any thread.

#include "EventGlue/CUResourceFile.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>

// ---- Copying with delegate callbacks

// Told about a copy's stages on the copying thread. A callback that returns
// a value ends the copy with that value (cancelling it when it is not done);
// returning none means the delegate does not answer that callback.
class CUFileManagerCopyDelegate
{
public:
    virtual ~CUFileManagerCopyDelegate() = default;
    virtual void fileManagerDidBeginPreflight(const platform::Value& context) { (void)context; }
    virtual std::optional<platform::Value> fileManagerIsCopyingPath(const QString& path,
                                                                    const platform::ValueDictionary& status,
                                                                    const platform::Value& context)
    {
        (void)path, (void)status, (void)context;
        return std::nullopt;
    }
    virtual void fileManagerDidFinishCopying(const QString& path, const platform::ValueDictionary& status,
                                             const platform::Value& context)
    {
        (void)path, (void)status, (void)context;
    }
    virtual std::optional<platform::Value> fileManagerDidEncounterError(std::int32_t status, const QString& path,
                                                                        const platform::Value& context)
    {
        (void)status, (void)path, (void)context;
        return std::nullopt;
    }
};

// Copies with the option bits of CUFileCopyOperation and tells the delegate.
// The result is the value a callback returned, none when the copy went
// through, or an error (as a value) when it could not start, or when it
// failed and the delegate answered no callback that would have said so.
// With CUFileCopyOperation::DoNotWait it returns none at once and the copy,
// holding the delegate, goes on on a thread of its own.
platform::Value duplicatePath(const QString& source, const QString& destination, std::int32_t options,
                              const std::shared_ptr<CUFileManagerCopyDelegate>& delegate,
                              const platform::Value& context);

// The extended attribute that holds a Finder comment: a binary property list
// holding the string.
inline constexpr char FinderCommentAttributeName[] = "com.apple.metadata:kMDItemFinderComment";

// The resource of a custom icon.
inline constexpr std::int16_t CustomIconResourceID = -16455;

// The item's Finder flags; 0 when it has no Finder info or it cannot be read.
std::uint16_t finderInfoFlagsAtPath(const QString& path);
// Replaces the flags, keeping the rest of the Finder info. An OSStatus-domain
// error on failure, -43 when no item is at the path.
platform::ErrorPtr setFinderInfoFlags(std::uint16_t flags, const QString& path);
bool isStationeryFileAtPath(const QString& path);
// False for names beginning with "." and for items flagged invisible.
bool isVisibleFileAtPath(const QString& path);
bool fileHasResourceForkAtPath(const QString& path);

// The Finder comment, or a null string.
QString finderCommentAtPath(const QString& path);
// An empty or null comment removes it.
platform::ErrorPtr setFinderCommentAtPath(const QString& comment, const QString& path);

// The item's own custom icon ('icns' -16455 in its resource fork), or null.
std::shared_ptr<CUHandleData> iconFamilyDataAtPath(const QString& path);
// Writes the icon into the item's resource fork and sets the has-custom-icon
// flag; false when the fork cannot be opened or written.
bool setIconFamilyData(const QByteArray& iconFamily, const QString& path);
