// Varn.bundle's executable: the plug-in that runs inside iPhoto. Its load
// hook checks that the host is a supported iPhoto, patches a few of its
// methods, loads the suite Varn8 once iPhoto has finished launching and tells
// Varnel, through the load report, whether it is installed. It reaches the host only through
// the host interface table (VarnHostInterface.h) and links nothing of
// Varnel's.

#include "plugin/HostInterface/VarnHostInterface.h"
#include "plugin/Varn/VarnAdditions.h"
#include "plugin/Varn/VarnCommands.h"
#include "plugin/Varn/VarnHost.h"
#include "plugin/Varn/VarnRecords.h"
#include "plugin/Varn/VarnRollProxy.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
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
__attribute__((visibility("default"))) void VARNSetSkipDupeCheck(int skip);
}

namespace {

using varn::HostValue;
using varn::host;

bool varnDidReport = false;            // main thread
std::string varnRefusal;               // the message of a refusal still to post

// The host's implementations the patches took the place of; written once,
// in the load hook, before any replacement can run.
const VarnHostImplementation* varnSavedShouldImportDuplicate = nullptr;
const VarnHostImplementation* varnSavedWindowTitle = nullptr;
const VarnHostImplementation* varnSavedClassDescriptionInit = nullptr;
const VarnHostImplementation* varnSavedIsLogEnabled = nullptr;

// The window title once made; dropped when the library's name changes.
std::mutex varnWindowTitleMutex;
std::optional<std::string> varnCachedWindowTitle;

HostValue varnApplication();
std::string varnBundlePath();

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
    varn::log(message);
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
    const char* text = host->stringValue(value);
    std::string result = text ? text : "";
    host->release(value);
    return result;
}

bool varnHostHasString(VarnHostValue* value, std::string* text)
{
    const bool isString = host->kind(value) == VarnHostValueString;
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
        userInfo = host->makeDictionary();
        VarnHostValue* text = host->makeString(errorString->c_str());
        host->dictionarySet(userInfo, VARNPluginLoadUserInfoErrorString, text);
        host->release(text);
    }
    if (!host->postDistributedNotification(VARNPluginLoadNotificationName, object, userInfo))
        varnLog("the load report could not be posted");
    host->release(userInfo);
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
    host->scheduleOnMainThread(0, &varnPostRefusal, nullptr);
}

void varnPostDidLaunchNotification(void*)
{
    try {
        if (varnDidReport)
            return;
        const HostValue delegate = varn::send(varnApplication().get(), "delegate");
        if (delegate && host->respondsToSelector(delegate.get(), "finishedLaunching")) {
            const HostValue finished = varn::send(delegate.get(), "finishedLaunching");
            if (finished.kind() == VarnHostValueBoolean && !host->booleanValue(finished.get())) {
                host->scheduleOnMainThread(0.5, &varnPostDidLaunchNotification, nullptr);
                return;
            }
        }
        varnPostReport(VARNPluginLoadObjectSuccess, nullptr);
    } catch (...) {
        varnLog("posting the load report failed");
    }
}

void varnApplicationDidFinishLaunching(void*)
{
    try {
        varn::finishedLaunching = true;
        varnScriptSuiteName = "Varn8";
        const std::string bundle = varnBundlePath();
        const HostValue suite(host->readPropertyList((bundle + "/Contents/Resources/Varn8.ss").c_str()));
        if (suite.kind() == VarnHostValueDictionary) {
            varn::registerCommands();
            if (!host->registerScriptSuite(suite.get(), bundle.c_str()))
                varnLog("the host refused the suite Varn8");
        } else {
            varnLog("the suite Varn8 could not be read");
        }
        host->scheduleOnMainThread(0, &varnPostDidLaunchNotification, nullptr);
    } catch (...) {
        varnLog("finishing the launch failed");
    }
}

// ---- the install phase

// A method body as installed on the host: nothing the body throws crosses
// into the host.
template <VarnHostValue* (*Body)(void*, const VarnHostValue*, const VarnHostValue* const*, size_t)>
VarnHostValue* varnMethod(void* context, const VarnHostValue* receiver, const VarnHostValue* const* arguments, size_t count)
{
    try {
        return Body(context, receiver, arguments, count);
    } catch (const std::exception& exception) {
        varnLog(std::string("a replaced method failed: ") + exception.what());
    } catch (...) {
        varnLog("a replaced method failed");
    }
    return nullptr;
}

VarnHostValue* varnAlwaysImportDuplicate(void*, const VarnHostValue*, const VarnHostValue* const*, size_t)
{
    return host->makeBoolean(1);
}

// The host's own duplicate check, put back.
VarnHostValue* varnSavedDuplicateCheck(void*, const VarnHostValue* receiver, const VarnHostValue* const* arguments, size_t count)
{
    return host->callImplementation(varnSavedShouldImportDuplicate, receiver, arguments, count);
}

// The title of a library window: the display name and the library's name
// from Varnel, made once and kept until the library's name changes.
VarnHostValue* varnWindowTitleForDocumentDisplayName(void*, const VarnHostValue*, const VarnHostValue* const* arguments, size_t count)
{
    std::lock_guard lock(varnWindowTitleMutex);
    if (!varnCachedWindowTitle) {
        const char* displayName = count > 0 ? host->stringValue(arguments[0]) : nullptr;
        std::string title = displayName ? displayName : "";
        if (const char* libraryName = std::getenv("LIBRARY_NAME"))
            title += std::string(" - ") + libraryName;
        varnCachedWindowTitle = title;
    }
    return host->makeString(varnCachedWindowTitle->c_str());
}

// iPhoto 9's suite calls its keyword class "Keyword" where iPhoto's class is
// IPKeyword: scripting of keywords only works once the suite's name is the class's.
VarnHostValue* varnInitClassDescription(void*, const VarnHostValue* receiver, const VarnHostValue* const* arguments, size_t count)
{
    if (count < 3)
        return nullptr;
    const bool renames = !host->classExists("Keyword") && host->classExists("IPKeyword");
    HostValue className(host->retain(const_cast<VarnHostValue*>(arguments[1])));
    HostValue dictionary(host->retain(const_cast<VarnHostValue*>(arguments[2])));
    if (renames) {
        if (className.isString("Keyword")) {
            className = HostValue::string("IPKeyword");
        } else if (dictionary.item("ToManyRelationships").item("aeKeywords").item("Type").isString("Keyword")) {
            HostValue copy(host->copyValue(dictionary.get()));
            HostValue relationships = copy.item("ToManyRelationships");
            HostValue keywords = relationships.item("aeKeywords");
            const HostValue type = HostValue::string("IPKeyword");
            if (host->dictionarySet(keywords.get(), "Type", type.get()) && host->dictionarySet(relationships.get(), "aeKeywords", keywords.get())
                && host->dictionarySet(copy.get(), "ToManyRelationships", relationships.get()))
                dictionary = std::move(copy);
        }
    }
    const VarnHostValue* passed[] = {arguments[0], className.get(), dictionary.get()};
    HostValue description(host->callImplementation(varnSavedClassDescriptionInit, receiver, passed, 3));
    if (renames && description && varn::send(description.get(), "className").isString("IPKeyword")) {
        // A failing setting is logged by the host and the rest go on.
        const struct
        {
            const char* keyPath;
            const char* text;
        } texts[] = {
            {"_moreVars.presentableNameOrNames", "keyword"},
            {"_moreVars.presentableDescription", "A keyword to associate with a photo."},
            {"_propertyDescriptionsByKey.name._presentableNameOrNames", "name"},
            {"_propertyDescriptionsByKey.name._presentableDescription", "The string value of the keyword."},
        };
        for (const auto& entry : texts) {
            const HostValue text = HostValue::string(entry.text);
            const HostValue keyPath = HostValue::string(entry.keyPath);
            varn::send(description.get(), "setValue:forKeyPath:", {text.get(), keyPath.get()});
        }
    }
    return description.release();
}

VarnHostValue* varnIsLogEnabled(void*, const VarnHostValue* receiver, const VarnHostValue* const* arguments, size_t count)
{
    return host->callImplementation(varnSavedIsLogEnabled, receiver, arguments, count);
}

VarnHostValue* varnSetGpsLatitude(void*, const VarnHostValue* receiver, const VarnHostValue* const* arguments, size_t count)
{
    if (count < 1)
        return nullptr;
    const HostValue longitude = varn::send(receiver, "gpsLongitude");
    varn::send(receiver, "setGpsLatitude:longitude:", {arguments[0], longitude.get()});
    return nullptr;
}

VarnHostValue* varnSetGpsLongitude(void*, const VarnHostValue* receiver, const VarnHostValue* const* arguments, size_t count)
{
    if (count < 1)
        return nullptr;
    const HostValue latitude = varn::send(receiver, "gpsLatitude");
    varn::send(receiver, "setGpsLatitude:longitude:", {latitude.get(), arguments[0]});
    return nullptr;
}

// iPhoto 9 lost the photo's single-coordinate setters that scripting uses.
void varnFixBrokenGeocodingAccessorsIfNecessary()
{
    if (varnMajorVersionNumber != 9 || !host->classExists("IPPhotoObjCProxy"))
        return;
    if (!host->classRespondsToSelector("IPPhotoObjCProxy", VarnHostInstanceMethod, "setGpsLatitude:")
        && !host->addMethod("IPPhotoObjCProxy", VarnHostInstanceMethod, "setGpsLatitude:", &varnMethod<&varnSetGpsLatitude>, nullptr))
        return;
    if (!host->classRespondsToSelector("IPPhotoObjCProxy", VarnHostInstanceMethod, "setGpsLongitude:"))
        host->addMethod("IPPhotoObjCProxy", VarnHostInstanceMethod, "setGpsLongitude:", &varnMethod<&varnSetGpsLongitude>, nullptr);
}

HostValue varnApplication()
{
    const HostValue application = HostValue::string("NSApplication");
    return varn::send(application.get(), "sharedApplication");
}

// Varnel renamed the library: every window of iPhoto's first document takes its title again.
void varnLibraryNameChanged(void*, const char*, const char*, const VarnHostValue*)
{
    try {
        {
            std::lock_guard lock(varnWindowTitleMutex);
            varnCachedWindowTitle.reset();
        }
        const HostValue documents = varn::send(varnApplication().get(), "documents");
        if (host->count(documents.get()) == 0)
            return;
        const HostValue document(host->arrayItem(documents.get(), 0));
        const HostValue controllers = varn::send(document.get(), "windowControllers");
        for (size_t i = 0; i < host->count(controllers.get()); ++i) {
            const HostValue controller(host->arrayItem(controllers.get(), i));
            varn::send(controller.get(), "synchronizeWindowTitleWithDocumentName");
        }
    } catch (...) {
        varnLog("taking the library's new name failed");
    }
}

// The plug-in bundle's folder, from where this code was loaded.
std::string varnBundlePath()
{
    Dl_info where{};
    if (!dladdr(reinterpret_cast<void*>(&varnBundlePath), &where) || !where.dli_fname)
        return {};
    std::string path = where.dli_fname; // <bundle>/Contents/MacOS/Varn
    for (int i = 0; i < 3; ++i) {
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos)
            return {};
        path.erase(slash);
    }
    return path;
}

bool varnFileExists(const std::string& path)
{
    struct stat status{};
    return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

void varnInstall()
{
    // The host's localized suites stay on disk: its registry reads only the
    // non-localized one for this process.
    const std::string hostBundle = HostValue(host->mainBundlePath()).text();
    if (varnFileExists(hostBundle + "/Contents/Resources/iPhoto.scriptSuite"))
        host->useOnlyNonLocalizedScriptSuites();
    // Only presence counts: "NO" switches the check off too.
    if (HostValue(host->defaultsValue("varnSkipDupeCheck")))
        VARNSetSkipDupeCheck(1);
    varnSavedWindowTitle = host->replaceMethod("ArchiveWinController", VarnHostInstanceMethod, "windowTitleForDocumentDisplayName:",
                                               &varnMethod<&varnWindowTitleForDocumentDisplayName>, nullptr);
    if (varnMajorVersionNumber == 9)
        varnSavedClassDescriptionInit = host->replaceMethod("NSScriptClassDescription", VarnHostInstanceMethod,
                                                            "initWithSuiteName:className:dictionary:", &varnMethod<&varnInitClassDescription>, nullptr);
    varnFixBrokenGeocodingAccessorsIfNecessary();
    varnSavedIsLogEnabled = host->replaceMethod("NSObject", VarnHostClassMethod, "isLogEnabled", &varnMethod<&varnIsLogEnabled>, nullptr);

    varn::registerScriptingAdditions();
    varn::registerRollProxies();

    host->addDistributedNotificationObserver("com.mac.kpellam.Varnel.libraryNameChange", &varnLibraryNameChanged, nullptr);
    host->addDidFinishLaunchingObserver(&varnApplicationDidFinishLaunching, nullptr);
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
    host = varnFindHost();
    if (!host)
        return; // not a host of ours
    std::string identifier;
    if (!varnHostHasString(host->mainBundleInfoValue("CFBundleIdentifier"), &identifier) || identifier != "com.apple.iPhoto")
        return;
    const std::string version = varnHostString(host->mainBundleInfoValue("CFBundleShortVersionString"));
    varnParseVersion(version);

    if (varnMajorVersionNumber <= 7) {
        varnRefuse("Unsupported version number " + version);
        return;
    }
    std::string signature;
    if (!varnHostHasString(host->methodReturnType("IPPhotoObjCProxy", "photoInfo"), &signature) || signature.empty())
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
    varnInstall();
}

} // namespace

// Switches iPhoto's duplicate check on import off (non-zero) or back on.
VARN_EXPORT void VARNSetSkipDupeCheck(int skip)
{
    static std::mutex mutex;
    static bool saved = false;
    static bool skipping = false;
    std::lock_guard lock(mutex);
    try {
        if (!host || !host->classExists("ImportSession2"))
            return;
        const char* const selector = "shouldImportDuplicateOfPhoto:existingPhoto:";
        if (skip && !skipping) {
            const VarnHostImplementation* previous =
                host->replaceMethod("ImportSession2", VarnHostInstanceMethod, selector, &varnMethod<&varnAlwaysImportDuplicate>, nullptr);
            if (!saved) {
                varnSavedShouldImportDuplicate = previous;
                saved = true;
            }
            skipping = previous != nullptr;
        } else if (!skip && skipping && varnSavedShouldImportDuplicate) {
            host->replaceMethod("ImportSession2", VarnHostInstanceMethod, selector, &varnMethod<&varnSavedDuplicateCheck>, nullptr);
            skipping = false;
        }
    } catch (...) {
        varnLog("switching the duplicate check failed");
    }
}

// The version object of a photo-info record of the running iPhoto: the
// pointer at the record's version offset; null for a null record or before
// iPhoto 9.
VARN_EXPORT void* VARNVersionForPhotoInfo(const void* record)
{
    std::uint64_t version = 0;
    if (!varn::readRecordField(record, "IPhoto9PhotoInfo", "version", &version))
        return nullptr;
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(version));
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
