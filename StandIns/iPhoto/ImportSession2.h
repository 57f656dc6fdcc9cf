#pragma once

// The host's import session: asked, for each file that duplicates a photo
// of the library (same original name, size and capture date), whether to
// import it all the same. The answer is no unless the method is replaced in
// the class's method table.

#include "Platform/Foundation/Class.h"

namespace iphotostandin {

class ImportSession2 : public platform::Object
{
    PLATFORM_OBJECT(ImportSession2, platform::Object)
public:
    // `candidate`: a dictionary of the file ("path", "name", "size", "date");
    // `existing`: the library's photo it duplicates.
    bool shouldImportDuplicateOfPhoto(const platform::Value& candidate, const platform::Value& existing);
};

} // namespace iphotostandin
