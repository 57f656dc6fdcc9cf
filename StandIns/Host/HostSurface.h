#pragma once

// What the stand-in declares of iPhoto's own methods where a plug-in checks
// them: the return-type encoding of IPPhotoObjCProxy's photoInfo in each
// iPhoto version. With test controls on, the variable
// VARNEL_STANDIN_PHOTOINFO_ENCODING makes it declare that text instead.

#include <QtCore/QString>

namespace standinhost {

class HostSurface
{
public:
    // The encoding for that class and selector in the version given
    // ("9.4.3"); null when the stand-in has no such method.
    static QString methodReturnType(const QString& className, const QString& selector, const QString& version);
    // photoInfo's encoding in that version; null before iPhoto 8.
    static QString photoInfoEncoding(const QString& version);
};

} // namespace standinhost
