#pragma once

// The host's import session: asked, for each file that duplicates a photo
// of the library (same original name, size and capture date), whether to
// import it all the same. The answer is no unless a plug-in replaced the
// method (the question goes through the host runtime).

#include "Platform/Foundation/Class.h"

namespace iphotostandin {

class ImportSession2 : public platform::Object
{
    PLATFORM_OBJECT(ImportSession2, platform::Object)
public:
    // `candidate`: a dictionary of the file ("path", "name", "size", "date");
    // `existing`: the library's photo it duplicates.
    bool shouldImportDuplicateOfPhoto(const platform::Value& candidate, const platform::Value& existing);

    // What a new session of that class (ImportSession2 or a subclass)
    // answers; no when the class is missing or the answer fails. Main thread.
    static bool importsDuplicate(const QString& sessionClass, const platform::Value& candidate, const platform::Value& existing);
};

} // namespace iphotostandin
