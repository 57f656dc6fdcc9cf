#include "StandIns/Library/StandInLibrary.h"

namespace standin {

const QString LibraryErrorDomain = QStringLiteral("org.varnel.StandIn.Library");

platform::ErrorPtr libraryError(LibraryErrorCode code, const QString& description, const platform::ErrorPtr& underlying)
{
    platform::ValueDictionary info{{platform::LocalizedDescriptionKey, platform::Value(description)}};
    if (underlying)
        info[platform::UnderlyingErrorKey] = platform::Error::valueFromError(underlying);
    return platform::Error::create(LibraryErrorDomain, static_cast<std::int64_t>(code), std::move(info));
}

StandInLibrary::~StandInLibrary() = default;

bool StandInLibrary::beginChanges(platform::ErrorPtr*)
{
    return true;
}

bool StandInLibrary::endChanges(platform::ErrorPtr*)
{
    return true;
}

bool StandInLibrary::refreshContents(LibraryContents& contents, platform::ErrorPtr* error)
{
    auto read = readContents(error);
    if (!read)
        return false;
    contents = std::move(*read);
    return true;
}

} // namespace standin
