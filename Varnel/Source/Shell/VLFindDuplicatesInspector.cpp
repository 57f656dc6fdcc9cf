#include "Varnel/Source/Shell/VLFindDuplicatesInspector.h"

#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/NumberFormatter.h"

#include <QtCore/QHash>

namespace vlfindduplicatesinspector {

const QString NameKey = QStringLiteral("name");

// Key path -> label, built once.
const QHash<QString, QString>& labels()
{
    static const QHash<QString, QString> table{
        {NameKey, ZRLocalizedStringWithDefaultValue(QStringLiteral("VLFindDuplicatesInspector.localizedName.name"),
                                                    QStringLiteral("Name"))},
        {QStringLiteral("numTrashedPhotos"),
         ZRLocalizedStringWithDefaultValue(QStringLiteral("VLFindDuplicatesInspector.localizedName.numTrashedPhotos"),
                                           QStringLiteral("Moved to trash"))},
        {QStringLiteral("numKeywordPhotos"),
         ZRLocalizedStringWithDefaultValue(QStringLiteral("VLFindDuplicatesInspector.localizedName.numKeywordPhotos"),
                                           QStringLiteral("Assigned keywords"))},
        {QStringLiteral("numFlaggedPhotos"),
         ZRLocalizedStringWithDefaultValue(QStringLiteral("VLFindDuplicatesInspector.localizedName.numFlaggedPhotos"),
                                           QStringLiteral("Flagged"))},
        {QStringLiteral("numHiddenPhotos"),
         ZRLocalizedStringWithDefaultValue(QStringLiteral("VLFindDuplicatesInspector.localizedName.hidden"),
                                           QStringLiteral("Hidden"))},
        {QStringLiteral("numAddToAlbumPhotos"),
         ZRLocalizedStringWithDefaultValue(
             QStringLiteral("VLFindDuplicatesInspector.localizedName.numAddToAlbumPhotos"),
             QStringLiteral("Added to “Duplicates” album"))},
    };
    return table;
}

std::shared_ptr<platform::Formatter> numberFormatter()
{
    static const std::shared_ptr<platform::Formatter> shared = [] {
        auto formatter = std::make_shared<platform::NumberFormatter>();
        formatter->setFormat(ZRLocalizedStringWithDefaultValue(
            QStringLiteral("VLFindDuplicatesInspector.numberFormatString"), QStringLiteral("#,### photos")));
        return formatter;
    }();
    return shared;
}

} // namespace vlfindduplicatesinspector

const VLInspectorClass& VLFindDuplicatesInspector::staticClass()
{
    static const VLInspectorClassOf<VLFindDuplicatesInspector> cls(
        platform::ClassBuilder<VLFindDuplicatesInspector>(QStringLiteral("VLFindDuplicatesInspector")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLFindDuplicatesInspector);

void VLFindDuplicatesInspector::load()
{
    registerInspectorClass(staticClass().name(), QStringLiteral("VLFindDuplicatesListItem"));
}

QString VLFindDuplicatesInspector::localizedDataTypeName() const
{
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLFindDuplicatesInspector.inspectorTitle"),
                                             QStringLiteral("Find Duplicates"));
}

double VLFindDuplicatesInspector::keyColumnWidth() const
{
    return 200;
}

QStringList VLFindDuplicatesInspector::displayKeys() const
{
    return {vlfindduplicatesinspector::NameKey,      QStringLiteral("numTrashedPhotos"),
            QStringLiteral("numKeywordPhotos"),       QStringLiteral("numFlaggedPhotos"),
            QStringLiteral("numHiddenPhotos"),        QStringLiteral("numAddToAlbumPhotos")};
}

QString VLFindDuplicatesInspector::localizedNameForKey(const QString& keyPath) const
{
    return vlfindduplicatesinspector::labels().value(keyPath);
}

std::shared_ptr<platform::Formatter> VLFindDuplicatesInspector::formatterForKey(const QString& keyPath) const
{
    if (keyPath == vlfindduplicatesinspector::NameKey)
        return nullptr;
    return vlfindduplicatesinspector::numberFormatter();
}

bool VLFindDuplicatesInspector::shouldDisplayNilValueForKey(const QString&) const
{
    return false;
}
