#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Bundle.h"

QString ZRLocalizedStringWithDefaultValueV(const QString& key, const QString& defaultValue,
                                           const std::vector<platform::FormatArgument>& arguments)
{
    if (defaultValue.isEmpty())
        return defaultValue;
    QString text;
    if (const auto bundle = platform::Bundle::main())
        text = bundle->localizedStringForKey(key, defaultValue);
    if (text.isEmpty())
        text = defaultValue;
    return platform::formatArguments(text, arguments);
}

QString ZRLocalizedStringFromTableInBundleV(const QString& key, const QString& table, const platform::Bundle* bundle,
                                            const std::vector<platform::FormatArgument>& arguments)
{
    std::shared_ptr<platform::Bundle> mainBundle;
    if (!bundle) {
        mainBundle = platform::Bundle::main();
        bundle = mainBundle.get();
    }
    QString text;
    if (bundle)
        text = bundle->localizedStringForKey(key, QString(), table);
    if (text.isNull())
        text = key;
    return platform::formatArguments(text, arguments);
}
