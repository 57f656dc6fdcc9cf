#include "Varnel/Source/Shell/VLLibraryInspector.h"

#include "Varnel/Source/Catalogue/VLLibrary.h"

#include "ZRFoundation/ZRLocalizedString.h"
#include "ZRFoundation/ZRObservationManager.h"
#include "ZRFoundation/ZRStorageSizeFormatter.h"

#include "Platform/Foundation/DateFormatter.h"

#include <QtGui/QPalette>
#include <QtWidgets/QApplication>

namespace vllibraryinspector {

const QString NameKey = QStringLiteral("name");
const QString PathKey = QStringLiteral("path");
const QString VersionKey = QStringLiteral("displayArchive.versionNumber.versionString");
const QString DateModifiedKey = QStringLiteral("displayArchive.archiveModificationDate");
const QString SizeKey = QStringLiteral("size");

std::shared_ptr<platform::Formatter> dateFormatter()
{
    static const std::shared_ptr<platform::Formatter> shared = [] {
        auto formatter = std::make_shared<platform::DateFormatter>();
        formatter->setDateStyle(platform::DateFormatter::Style::Short);
        formatter->setTimeStyle(platform::DateFormatter::Style::Short);
        return formatter;
    }();
    return shared;
}

std::shared_ptr<platform::Formatter> sizeFormatter()
{
    static const std::shared_ptr<platform::Formatter> shared = [] {
        auto formatter = std::make_shared<ZRStorageSizeFormatter>();
        formatter->setFormat(QStringLiteral("#,##0.00;0;#,##0.00"));
        return formatter;
    }();
    return shared;
}

} // namespace vllibraryinspector

const VLInspectorClass& VLLibraryInspector::staticClass()
{
    static const VLInspectorClassOf<VLLibraryInspector> cls(
        platform::ClassBuilder<VLLibraryInspector>(QStringLiteral("VLLibraryInspector"))
            .dependentKey(QStringLiteral("localizedDataTypeName"), {QStringLiteral("selectedItems")}));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLLibraryInspector);

void VLLibraryInspector::load()
{
    registerInspectorClass(staticClass(), VLLibrary::staticClass());
}

std::shared_ptr<VLLibrary> VLLibraryInspector::library() const
{
    const platform::Value item = selectedItem();
    return item.isObject() ? std::dynamic_pointer_cast<VLLibrary>(item.object()) : nullptr;
}

double VLLibraryInspector::keyColumnWidth() const
{
    return 140;
}

void VLLibraryInspector::setSelectedItems(const platform::ValueArray& items)
{
    using namespace vllibraryinspector;
    if (const std::shared_ptr<VLLibrary> old = library())
        observationManager().removeObserverOfObject(old.get(), DateModifiedKey, QString());
    VLKeyValueInspector::setSelectedItems(items);
    const std::shared_ptr<VLLibrary> shown = library();
    if (!shown)
        return;
    const std::weak_ptr<VLLibrary> weakLibrary = shown;
    const std::weak_ptr<VLLibraryInspector> weakSelf =
        std::static_pointer_cast<VLLibraryInspector>(shared_from_this());
    observationManager().addObserverOfObject(
        shown.get(), DateModifiedKey, [weakSelf, weakLibrary](platform::Object&, const platform::KeyValueChange&) {
            const auto self = weakSelf.lock();
            if (!self)
                return;
            // A new snapshot or a new read: the folder may have changed.
            self->onMainThread([weakLibrary](VLKeyValueInspector&) {
                if (const auto changed = weakLibrary.lock()) {
                    changed->resetSize();
                    changed->calculateSizeIfNecessary();
                }
            });
        });
    // A failed measurement is not repeated until the snapshot changes.
    if (!shown->sizeError())
        shown->calculateSizeIfNecessary();
}

QStringList VLLibraryInspector::observationKeys() const
{
    using namespace vllibraryinspector;
    return {QStringLiteral("displayArchive"), NameKey, PathKey, SizeKey};
}

std::shared_ptr<platform::Formatter> VLLibraryInspector::formatterForKey(const QString& keyPath) const
{
    using namespace vllibraryinspector;
    if (keyPath == DateModifiedKey)
        return dateFormatter();
    if (keyPath == SizeKey)
        return sizeFormatter();
    return nullptr;
}

VLInspectorText VLLibraryInspector::attributedValueStringForKey(const QString& keyPath) const
{
    const std::shared_ptr<VLLibrary> shown = library();
    if (keyPath != vllibraryinspector::SizeKey || !shown)
        return VLKeyValueInspector::attributedValueStringForKey(keyPath);
    VLInspectorText cell;
    cell.format.setFont(valueFont());
    const QColor disabled = QApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
    // A failed measurement leaves no size: its error decides first.
    if (shown->sizeError()) {
        cell.text = ZRLocalizedStringWithDefaultValue(QStringLiteral("VLLibraryInspector.couldNotCalculateSize"),
                                                      QStringLiteral("Could not calculate size\n"));
        cell.format.setForeground(disabled);
    } else if (!shown->size()) {
        cell.text = ZRLocalizedStringWithDefaultValue(QStringLiteral("VLLibraryInspector.calculatingSize"),
                                                      QStringLiteral("Calculating size…"))
            + QLatin1Char('\n');
        cell.format.setForeground(disabled);
    } else {
        return VLKeyValueInspector::attributedValueStringForKey(keyPath);
    }
    return cell;
}

QString VLLibraryInspector::localizedNameForKey(const QString& keyPath) const
{
    using namespace vllibraryinspector;
    if (keyPath == PathKey)
        return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLLibraryInspector.localizedName.path"),
                                                 QStringLiteral("Location"));
    if (keyPath == VersionKey)
        return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLLibraryInspector.localizedName.version"),
                                                 QStringLiteral("Version"));
    if (keyPath == DateModifiedKey)
        return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLLibraryInspector.localizedName.dateModified"),
                                                 QStringLiteral("Date Modified"));
    return VLKeyValueInspector::localizedNameForKey(keyPath);
}

QStringList VLLibraryInspector::displayKeys() const
{
    using namespace vllibraryinspector;
    return {NameKey, PathKey, VersionKey, DateModifiedKey, SizeKey};
}

QString VLLibraryInspector::localizedDataTypeName() const
{
    const std::shared_ptr<VLLibrary> shown = library();
    if (!shown || shown->libraryType() == VLLibraryTypeIPhoto)
        return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLLibraryInspector.localizedDataTypeName.iPhoto"),
                                                 QStringLiteral("iPhoto Library"));
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLLibraryInspector.localizedDataTypeName.aperture"),
                                             QStringLiteral("Aperture Library"));
}
