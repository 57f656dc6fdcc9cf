// Varn.bundle's executable: the plug-in that runs inside iPhoto. Its load
// hook checks that the host is a supported iPhoto and tells Varnel, through
// the load report, whether it is installed. It reaches the host only through
// the host interface table (VarnHostInterface.h) and links nothing of
// Varnel's.

#include "plugin/HostInterface/VarnHostInterface.h"

#include <dlfcn.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#define VARN_EXPORT extern "C" __attribute__((visibility("default")))

extern "C" {
__attribute__((visibility("default"))) int varnMajorVersionNumber = 0;
__attribute__((visibility("default"))) int varnSecondVersionNumber = 0;
__attribute__((visibility("default"))) int varnThirdVersionNumber = 0;
__attribute__((visibility("default"))) const char* varnScriptSuiteName = nullptr;
extern __attribute__((visibility("default"))) const char* const VARNPluginLoadNotificationName = "com.quillfen.varn.load";
extern __attribute__((visibility("default"))) const char* const VARNPluginLoadObjectSuccess = "success";
extern __attribute__((visibility("default"))) const char* const VARNPluginLoadObjectError = "error";
extern __attribute__((visibility("default"))) const char* const VARNPluginLoadUserInfoErrorString = "errorString";
}

namespace {

const VarnHostInterface* varnHost = nullptr;
bool varnDidReport = false;         // main thread
bool varnHasFinishedLaunching = false; // main thread
std::string varnRefusal;            // the message of a refusal still to post

// Expected return-type encodings of IPPhotoObjCProxy's photoInfo.
const char* const varnSignature8 =
    "^{IPPhotoInfo=^^?@i^{SqPhotoInfo}II^{IPRoll}^{IPStack}@@@iB@C[6^{IPImage}]QccL@@i@@BcLLCI{CGSize=ff}{MessageReceiver=III{Array="
    "IIIiii^{MemHandleOpaque}^?CC}^?^v}}";
const char* const varnSignature90 =
    "^{IPPhotoInfo=^^?@iI^{IPRoll}^{IPStack}iB@C[7^{IPImage}]QccL@@i@BcLLCI{CGSize=ff}@@@ci@ScdddB{CGSize=ff}{CGSize=ff}dfdd@BI@II@"
    "dcccc@@iciiQiddd@@d@dLL@@@@cf@@{IPFileInfo=@@@@IC}{IPFileInfo=@@@@IC}{IPFileInfo=@@@@IC}@i{MessageReceiver=III{Array=IIIiii^{"
    "MemHandleOpaque}^?CC}^?^v}}";
const char* const varnSignature912 =
    "^{IPPhotoInfo=^^?@iI^{IPRoll}^{IPStack}iB@C[7^{IPImage}]QccL@@i@BcLLCI{CGSize=ff}@@@ci@ScdddB{CGSize=ff}{CGSize=ff}dfdd@BI@@II@"
    "dcccc@@iciiQiddd@@d@dLL@@@@cf@@{IPFileInfo=@@@@IC}{IPFileInfo=@@@@IC}{IPFileInfo=@@@@IC}@icccc{MessageReceiver=III{Array=IIIiii^"
    "{MemHandleOpaque}^?CC}^?^v}}";
const char* const varnSignature92 =
    "^{IPPhotoInfo=^^?@iI^{IPRoll}^{IPStack}iB@C[7^{IPImage}]QccL@@i@BcLLCI{CGSize=ff}@@@ci@ScdddB{CGSize=ff}{CGSize=ff}dfdd@BI@@II@"
    "dcccc@@iciiQiddd@@d@dLL@@@@cf@@{IPFileInfo=@@@@IC}{IPFileInfo=@@@@IC}{IPFileInfo=@@@@IC}@i@@cccc{MessageReceiver=III{Array="
    "IIIiii^{MemHandleOpaque}^?CC}^?^v}}";
const char* const varnSignature930 =
    "^{IPPhotoInfo=^^?@iI^{IPRoll}^{IPStack}iB@C[8^{IPImage}]QccL@@@i@BcLLCI{CGSize=ff}@@@ci@ScdddB{CGSize=ff}{CGSize=ff}dfdd@@BI@@"
    "III@dcccccc@@iciiQiddd@@d@dLL@@@@cf@@icc@@@Ic@@I@@Icc@@@Ic@i@@cccc@{MessageReceiver=III{Array=IIIiii^{MemHandleOpaque}^?CC}^?"
    "^v}@ii}";
const char* const varnSignature932 =
    "^{IPPhotoInfo=^^?@iI^{IPRoll}^{IPStack}iB@C[8^{IPImage}]QccL@@@@i@BcLLCI{CGSize=ff}@@@ci@ScdddB{CGSize=ff}{CGSize=ff}dfdd@@BI@@"
    "III@dcccccc@@iciiQiddd@@d@dLL@@@@cf@@icc@@@Ic@@I@@Icc@@@Ic@i@@cccc@{MessageReceiver=III{Array=IIIiii^{MemHandleOpaque}^?CC}^?"
    "^v}@ii}";

// For iPhoto 9 and later, by minor and patch version.
const char* varnExpectedSignature9(int minor, int patch)
{
    if (minor < 1 || (minor == 1 && patch < 2))
        return varnSignature90;
    if (minor == 1)
        return varnSignature912;
    if (minor == 2)
        return varnSignature92;
    if (minor == 3 && patch < 2)
        return varnSignature930;
    return varnSignature932;
}

void varnLog(const std::string& message)
{
    if (varnHost)
        varnHost->log(("Varn: " + message).c_str());
}

// Reads a decimal integer at `at` (blanks before it skipped); false when none is there.
bool varnScanInteger(const std::string& text, std::size_t& at, int& value)
{
    std::size_t i = at;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    std::size_t start = i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    const std::size_t digits = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i;
    if (i == digits)
        return false;
    value = std::atoi(text.substr(start, i - start).c_str());
    at = i;
    return true;
}

// "9.4.3" into the three globals; the third stays 0 without a third part.
void varnParseVersion(const std::string& version)
{
    std::size_t at = 0;
    if (!varnScanInteger(version, at, varnMajorVersionNumber))
        return;
    if (at >= version.size() || version[at] != '.')
        return;
    ++at;
    if (!varnScanInteger(version, at, varnSecondVersionNumber))
        return;
    if (at < version.size() && version[at] == '.') {
        ++at;
        varnScanInteger(version, at, varnThirdVersionNumber);
    }
}

std::string varnHostString(VarnHostValue* value)
{
    const char* text = varnHost->stringValue(value);
    std::string result = text ? text : "";
    varnHost->release(value);
    return result;
}

bool varnHostHasString(VarnHostValue* value, std::string* text)
{
    const bool isString = varnHost->kind(value) == VarnHostValueString;
    *text = varnHostString(value);
    return isString;
}

void varnPostReport(const char* object, const std::string* errorString)
{
    if (varnDidReport)
        return;
    varnDidReport = true;
    VarnHostValue* userInfo = nullptr;
    if (errorString) {
        userInfo = varnHost->makeDictionary();
        VarnHostValue* text = varnHost->makeString(errorString->c_str());
        varnHost->dictionarySet(userInfo, VARNPluginLoadUserInfoErrorString, text);
        varnHost->release(text);
    }
    if (!varnHost->postDistributedNotification(VARNPluginLoadNotificationName, object, userInfo))
        varnLog("the load report could not be posted");
    varnHost->release(userInfo);
}

void varnPostRefusal(void*)
{
    try {
        varnPostReport(VARNPluginLoadObjectError, &varnRefusal);
    } catch (...) {
        varnLog("posting the refusal failed");
    }
}

void varnRefuse(const std::string& message)
{
    varnRefusal = message;
    // Posted from the main loop: the load hook runs before the program has one.
    varnHost->scheduleOnMainThread(0, &varnPostRefusal, nullptr);
}

void varnPostDidLaunchNotification(void*)
{
    try {
        varnPostReport(VARNPluginLoadObjectSuccess, nullptr);
    } catch (...) {
        varnLog("posting the load report failed");
    }
}

void varnApplicationDidFinishLaunching(void*)
{
    try {
        varnHasFinishedLaunching = true;
        varnScriptSuiteName = "Varn8";
        varnHost->scheduleOnMainThread(0, &varnPostDidLaunchNotification, nullptr);
    } catch (...) {
        varnLog("finishing the launch failed");
    }
}

const VarnHostInterface* varnFindHost()
{
    void* symbol = dlsym(RTLD_DEFAULT, VARN_HOST_INTERFACE_SYMBOL);
    if (!symbol)
        return nullptr;
    const VarnHostInterface* host = reinterpret_cast<VarnHostInterfaceFunction>(symbol)();
    if (!host || host->version != VARN_HOST_INTERFACE_VERSION || host->size < sizeof(VarnHostInterface))
        return nullptr;
    return host;
}

void varnLoad()
{
    varnHost = varnFindHost();
    if (!varnHost)
        return; // not a host of ours
    std::string identifier;
    if (!varnHostHasString(varnHost->mainBundleInfoValue("CFBundleIdentifier"), &identifier) || identifier != "com.apple.iPhoto")
        return;
    const std::string version = varnHostString(varnHost->mainBundleInfoValue("CFBundleShortVersionString"));
    varnParseVersion(version);

    if (varnMajorVersionNumber <= 7) {
        varnRefuse("Unsupported version number " + version);
        return;
    }
    std::string signature;
    if (!varnHostHasString(varnHost->methodReturnType("IPPhotoObjCProxy", "photoInfo"), &signature) || signature.empty())
        return; // no photo info to check: nothing installed, nothing reported
    if (varnMajorVersionNumber == 8) {
        if (signature != varnSignature8) {
            varnRefuse("Method signature mismatch for photo info");
            return;
        }
    } else if (signature != varnExpectedSignature9(varnSecondVersionNumber, varnThirdVersionNumber)) {
        char message[128];
        std::snprintf(message, sizeof message, "Copying photos with iPhoto %d.%d.%d is not supported", varnMajorVersionNumber,
                      varnSecondVersionNumber, varnThirdVersionNumber);
        varnRefuse(message);
        return;
    }
    varnHost->addDidFinishLaunchingObserver(&varnApplicationDidFinishLaunching, nullptr);
}

// Where iPhoto 9's photo-info record keeps its version pointer, by the first
// version (counting up) that lays it there; -1: no such field.
struct VarnRecordOffset
{
    int major;
    int minor;
    int patch;
    int offset;
};
const VarnRecordOffset varnPhotoInfoVersionOffsets[] = {
    {0, 0, 0, -1},
    {9, 0, 0, 128},
    {9, 3, 0, 136},
    {9, 3, 2, 140},
};

int varnPhotoInfoVersionOffset(int major, int minor, int patch)
{
    int offset = -1;
    for (const VarnRecordOffset& entry : varnPhotoInfoVersionOffsets) {
        const bool reached = major != entry.major ? major > entry.major
                             : minor != entry.minor ? minor > entry.minor
                                                    : patch >= entry.patch;
        if (reached)
            offset = entry.offset;
    }
    return offset;
}

} // namespace

// The version object of a photo-info record of the running iPhoto: the
// pointer at the record's version offset; null for a null record or before
// iPhoto 9.
VARN_EXPORT void* VARNVersionForPhotoInfo(const void* record)
{
    if (!record)
        return nullptr;
    const int offset = varnPhotoInfoVersionOffset(varnMajorVersionNumber, varnSecondVersionNumber, varnThirdVersionNumber);
    if (offset < 0)
        return nullptr;
    void* version = nullptr;
    std::memcpy(&version, static_cast<const unsigned char*>(record) + offset, sizeof version);
    return version;
}

// The class load hook: run once by the loader when the bundle is loaded.
VARN_EXPORT void VarnLoad()
{
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    try {
        varnLoad();
    } catch (const std::exception& exception) {
        varnLog(std::string("the load hook failed: ") + exception.what());
    } catch (...) {
        varnLog("the load hook failed");
    }
}
