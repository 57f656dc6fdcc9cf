#include "ZRAppKit/ZRCellInfoDictionaryAdditions.h"

#include "ZRFoundation/ZRDateFormatterInfoDictionaryAdditions.h"
#include "ZRFoundation/ZRObjectInfoDictionaryAdditions.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Formatter.h"
#include "Platform/UI/Cell.h"
#include "Platform/UI/ImageCell.h"
#include "Platform/UI/TableHeaderCell.h"
#include "Platform/UI/TextFieldCell.h"

#include <QtGui/QFontDatabase>

namespace zrcellinfo {

const QString PropertiesKey = QStringLiteral("properties");
const QString FontNameKey = QStringLiteral("fontName");
const QString ControlSizeKey = QStringLiteral("controlSize");
const QString FormatterKey = QStringLiteral("formatter");

const platform::Class& cellClassFor(const platform::Class& defaultClass, const platform::Value& info)
{
    // Referenced so that the cell classes are linked and found by name.
    (void)platform::TextFieldCell::staticClass();
    (void)platform::TableHeaderCell::staticClass();
    (void)platform::ImageCell::staticClass();
    // Any cell class, not only those below the default: a header may be an image.
    const platform::Class& named = classForInfoDictionary(defaultClass, info, platform::Cell::staticClass());
    return named.canCreateInstance() ? named : defaultClass;
}

// Cells read their info dictionaries through the general reader too
// (objectFromInfoDictionary<Cell>), which lives below the interface layer
// and so learns of cells here: when this file is linked, and again at the
// interface's start-up (ZRAppKitStartUp), since the linker may leave out a
// file that nothing else references.
[[maybe_unused]] const bool registeredWithTheGeneralReader = (zr_registerCellInfoDictionaryReader(), true);

} // namespace zrcellinfo

void zr_registerCellInfoDictionaryReader()
{
    registerInfoDictionaryReader(platform::Cell::staticClass(),
                                 [](platform::Object& object, const platform::ValueDictionary& info) {
                                     return zr_initCellWithInfoDictionary(static_cast<platform::Cell&>(object), info);
                                 });
}

std::shared_ptr<platform::Cell> zr_cellFromInfoDictionary(const platform::Class& defaultClass,
                                                          const platform::Value& info)
{
    if (!info.isDictionary())
        return nullptr;
    const platform::Class& cls = zrcellinfo::cellClassFor(defaultClass, info);
    auto cell = std::dynamic_pointer_cast<platform::Cell>(cls.canCreateInstance() ? cls.createInstance() : nullptr);
    if (!cell || !zr_initCellWithInfoDictionary(*cell, info.dictionary()))
        return nullptr;
    return cell;
}

bool zr_initCellWithInfoDictionary(platform::Cell& cell, const platform::ValueDictionary& info)
{
    using namespace zrcellinfo;
    const platform::Value dictionary(info);
    // A new cell has no image and empty text; the properties come on top.
    applyInfoDictionaryProperties(cell, info, {});

    const platform::Value fontName = dictionary.value(FontNameKey);
    if (fontName.isString() && QFontDatabase::hasFamily(fontName.string())) {
        QFont font = cell.font();
        font.setFamily(fontName.string());
        cell.setFont(font);
    }
    if (dictionary.value(PropertiesKey).value(ControlSizeKey).hasValue()) {
        QFont font = cell.font();
        font.setPointSizeF(platform::Cell::systemFontSizeForControlSize(cell.controlSize()));
        cell.setFont(font);
    }
    if (auto* image = dynamic_cast<platform::ImageCell*>(&cell))
        image->setImageScaling(platform::ImageCell::ImageScaleProportionallyDown);
    if (auto* text = dynamic_cast<platform::TextFieldCell*>(&cell))
        text->setDrawsBackground(false);

    const platform::Value formatter = dictionary.value(FormatterKey);
    if (formatter.isDictionary())
        cell.setFormatter(ZRFormatterFromInfoDictionary(formatter.dictionary()));
    return true;
}
