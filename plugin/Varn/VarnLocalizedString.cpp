// The plug-in's own copies of the foundation library's localized-string
// functions. Texts come from the strings tables of the process's main bundle
// (iPhoto's); a key without an entry is its own (English) text. The answers
// stay valid for the life of the process.

#include "plugin/Varn/VarnHost.h"

#include <mutex>
#include <set>
#include <string>

#define VARN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const char* varnKeepText(const std::string& text)
{
    static std::mutex mutex;
    static std::set<std::string> texts;
    std::lock_guard lock(mutex);
    return texts.insert(text).first->c_str();
}

std::string varnLookUpText(const char* key, const char* table, const char* bundlePath)
{
    using varn::host;
    using varn::HostValue;
    if (!host)
        return key;
    std::string bundle = bundlePath ? bundlePath : HostValue(host->mainBundlePath()).text();
    if (bundle.empty())
        return key;
    const std::string name = std::string(table && *table ? table : "Localizable") + ".strings";
    for (const char* localization : {"English.lproj", "en.lproj"}) {
        const HostValue strings(host->readPropertyList((bundle + "/Contents/Resources/" + localization + "/" + name).c_str()));
        const HostValue text = strings.item(key);
        if (text.kind() == VarnHostValueString)
            return text.text();
    }
    return key;
}

} // namespace

VARN_EXPORT const char* ZRLocalizedStringFromTableInBundle(const char* key, const char* table, const char* bundlePath)
{
    if (!key)
        return varnKeepText(std::string());
    try {
        return varnKeepText(varnLookUpText(key, table, bundlePath));
    } catch (...) {
        varn::log("a localized text could not be read");
        return varnKeepText(key);
    }
}

VARN_EXPORT const char* ZRLocalizedString(const char* key)
{
    return ZRLocalizedStringFromTableInBundle(key, "Localizable", nullptr);
}
