#include "StandIns/Host/HostSurface.h"

#include <QtCore/QStringList>

namespace standinhost {

namespace {

struct HostSurfaceEncoding
{
    int major;
    int minor;
    int patch; // the first version, counting up, that declares it
    const char* encoding;
};

// iPhoto's photo-info record as each version declares it, oldest first.
const HostSurfaceEncoding hostSurfacePhotoInfo[] = {
    {8, 0, 0,
     "^{IPPhotoInfo=^^?@i^{SqPhotoInfo}II^{IPRoll}^{IPStack}@@@iB@C[6^{IPImage}]QccL@@i@@BcLLCI{CGSize=ff}{MessageReceiver=III{Array="
     "IIIiii^{MemHandleOpaque}^?CC}^?^v}}"},
    {9, 0, 0,
     "^{IPPhotoInfo=^^?@iI^{IPRoll}^{IPStack}iB@C[7^{IPImage}]QccL@@i@BcLLCI{CGSize=ff}@@@ci@ScdddB{CGSize=ff}{CGSize=ff}dfdd@BI@II@"
     "dcccc@@iciiQiddd@@d@dLL@@@@cf@@{IPFileInfo=@@@@IC}{IPFileInfo=@@@@IC}{IPFileInfo=@@@@IC}@i{MessageReceiver=III{Array=IIIiii^{"
     "MemHandleOpaque}^?CC}^?^v}}"},
    {9, 1, 2,
     "^{IPPhotoInfo=^^?@iI^{IPRoll}^{IPStack}iB@C[7^{IPImage}]QccL@@i@BcLLCI{CGSize=ff}@@@ci@ScdddB{CGSize=ff}{CGSize=ff}dfdd@BI@@II@"
     "dcccc@@iciiQiddd@@d@dLL@@@@cf@@{IPFileInfo=@@@@IC}{IPFileInfo=@@@@IC}{IPFileInfo=@@@@IC}@icccc{MessageReceiver=III{Array=IIIiii^"
     "{MemHandleOpaque}^?CC}^?^v}}"},
    {9, 2, 0,
     "^{IPPhotoInfo=^^?@iI^{IPRoll}^{IPStack}iB@C[7^{IPImage}]QccL@@i@BcLLCI{CGSize=ff}@@@ci@ScdddB{CGSize=ff}{CGSize=ff}dfdd@BI@@II@"
     "dcccc@@iciiQiddd@@d@dLL@@@@cf@@{IPFileInfo=@@@@IC}{IPFileInfo=@@@@IC}{IPFileInfo=@@@@IC}@i@@cccc{MessageReceiver=III{Array="
     "IIIiii^{MemHandleOpaque}^?CC}^?^v}}"},
    {9, 3, 0,
     "^{IPPhotoInfo=^^?@iI^{IPRoll}^{IPStack}iB@C[8^{IPImage}]QccL@@@i@BcLLCI{CGSize=ff}@@@ci@ScdddB{CGSize=ff}{CGSize=ff}dfdd@@BI@@"
     "III@dcccccc@@iciiQiddd@@d@dLL@@@@cf@@icc@@@Ic@@I@@Icc@@@Ic@i@@cccc@{MessageReceiver=III{Array=IIIiii^{MemHandleOpaque}^?CC}^?"
     "^v}@ii}"},
    {9, 3, 2,
     "^{IPPhotoInfo=^^?@iI^{IPRoll}^{IPStack}iB@C[8^{IPImage}]QccL@@@@i@BcLLCI{CGSize=ff}@@@ci@ScdddB{CGSize=ff}{CGSize=ff}dfdd@@BI@@"
     "III@dcccccc@@iciiQiddd@@d@dLL@@@@cf@@icc@@@Ic@@I@@Icc@@@Ic@i@@cccc@{MessageReceiver=III{Array=IIIiii^{MemHandleOpaque}^?CC}^?"
     "^v}@ii}"},
};

} // namespace

QString HostSurface::photoInfoEncoding(const QString& version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    const int major = parts.value(0).toInt();
    const int minor = parts.value(1).toInt();
    const int patch = parts.value(2).toInt();
    const char* found = nullptr;
    for (const HostSurfaceEncoding& entry : hostSurfacePhotoInfo) {
        const bool reached = major != entry.major ? major > entry.major
                             : minor != entry.minor ? minor > entry.minor
                                                    : patch >= entry.patch;
        if (reached)
            found = entry.encoding;
    }
    return found ? QString::fromLatin1(found) : QString();
}

QString HostSurface::methodReturnType(const QString& className, const QString& selector, const QString& version)
{
    if (className == QLatin1String("IPPhotoObjCProxy") && selector == QLatin1String("photoInfo")) {
        if (qEnvironmentVariableIsSet("VARNEL_STANDIN_TEST_CONTROLS") && qEnvironmentVariableIsSet("VARNEL_STANDIN_PHOTOINFO_ENCODING"))
            return qEnvironmentVariable("VARNEL_STANDIN_PHOTOINFO_ENCODING");
        return photoInfoEncoding(version);
    }
    return QString();
}

} // namespace standinhost
