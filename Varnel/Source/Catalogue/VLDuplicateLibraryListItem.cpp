#include "Varnel/Source/Catalogue/VLDuplicateLibraryListItem.h"

#include "Varnel/Source/Catalogue/VLDuplicateLibraryOperation.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"

#include "ZRFoundation/ZRLocalizedString.h"

#include "Platform/Foundation/Class.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Desktop/DesktopNotifier.h"


namespace vlduplicatelibrarylistitem {

QString text(const char* key, const QString& defaultValue, const QString& argument)
{
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLDuplicateLibraryListItem.") + QLatin1String(key),
                                             defaultValue, argument);
}

QString text(const char* key, const QString& defaultValue)
{
    return ZRLocalizedStringWithDefaultValue(QStringLiteral("VLDuplicateLibraryListItem.") + QLatin1String(key),
                                             defaultValue);
}

} // namespace vlduplicatelibrarylistitem

const platform::Class& VLDuplicateLibraryListItem::staticClass()
{
    static const platform::Class cls(
        platform::ClassBuilder<VLDuplicateLibraryListItem>(QStringLiteral("VLDuplicateLibraryListItem")));
    return cls;
}
PLATFORM_REGISTER_CLASS(VLDuplicateLibraryListItem);

VLDuplicateLibraryListItem::VLDuplicateLibraryListItem() = default;

VLDuplicateLibraryListItem::~VLDuplicateLibraryListItem() = default;

std::shared_ptr<VLDuplicateLibraryListItem> VLDuplicateLibraryListItem::create(const std::shared_ptr<VLLibrary>& library,
                                                                               const QString& path)
{
    using namespace vlduplicatelibrarylistitem;
    platform::requireArgument(library != nullptr, "inLibrary != nil");
    platform::requireArgument(!path.isNull(), "inPath != nil");
    auto item = std::make_shared<VLDuplicateLibraryListItem>();
    item->setIcon(bundleIcon(QStringLiteral("duplicate_library")));
    item->setGroupIdentifier(QStringLiteral("Operations"));
    item->m_sourceLibrary = library;
    item->m_destinationPath = path;
    // Needs the item held by its shared pointer: it observes iPhoto's launches.
    item->setLogIPhotoOpenQuit(true);
    item->setName(text("name", QStringLiteral("Duplicating “%@”"), library->name()));
    item->setLocalizedActionNoun(text("localizedActionNoun", QStringLiteral("library duplication")));
    item->setLocalizedActionVerb(text("localizedActionVerb", QStringLiteral("duplicate")));
    item->setLocalizedActionGerund(text("localizedActionGerund", QStringLiteral("duplicating library")));
    return item;
}

QString VLDuplicateLibraryListItem::localizedCompletionMessage() const
{
    using vlduplicatelibrarylistitem::text;
    QString message = text("localizedCompletionMessage", QStringLiteral("The library “%@” has been sucessfully duplicated"),
                           m_sourceLibrary ? m_sourceLibrary->name() : QString());
    // A copy that kept the name it was made under must be findable.
    if (m_duplicateLibraryOperation) {
        const QString where = m_duplicateLibraryOperation->finalLibraryPath();
        if (!where.isEmpty() && where != m_destinationPath)
            message += QLatin1Char(' ')
                + text("copyNotRenamed", QStringLiteral("(the copy could not be renamed and is at %@)"), where);
    }
    return message;
}

void VLDuplicateLibraryListItem::startDuplicatingLibrary()
{
    const auto self = std::static_pointer_cast<VLDuplicateLibraryListItem>(shared_from_this());
    m_sourceLibrary->startBeingUsedByListItem(self);
    const auto operation = std::make_shared<VLDuplicateLibraryOperation>(m_sourceLibrary, m_destinationPath);
    m_duplicateLibraryOperation = operation;
    (void)createLogFileWithName(vlduplicatelibrarylistitem::text(
        "logFileName", QStringLiteral("Duplicate library “%@”"), m_sourceLibrary->name()));
    operation->setLogger(logger());
    const std::weak_ptr<VLDuplicateLibraryListItem> weakItem = self;
    const std::weak_ptr<VLDuplicateLibraryOperation> weakOperation = operation;
    operation->setCompletionBlock([weakItem, weakOperation] {
        const auto item = weakItem.lock();
        const auto finished = weakOperation.lock();
        if (item && finished)
            item->operationDidFinish(finished);
    });
    setOperation(operation);
    operation->startInBackground();
}

void VLDuplicateLibraryListItem::operationDidFinish(const std::shared_ptr<VLDuplicateLibraryOperation>& operation)
{
    using vlduplicatelibrarylistitem::text;
    const platform::ErrorPtr failure = operation->operationError();
    const platform::ErrorPtr message = createCompletionErrorWithError(failure);
    if (!failure) {
        platform::DesktopNotifier::shared()->post(
            text("notification.title", QStringLiteral("Library duplication complete")),
            text("notification.description", QStringLiteral("The library “%@” has been successfully duplicated."),
                 m_sourceLibrary->name()),
            QStringLiteral("Duplicating Library Complete"), 0, false);
    }
    const std::shared_ptr<VLLibrary> made = operation->duplicatedLibrary();
    const auto self = std::static_pointer_cast<VLDuplicateLibraryListItem>(shared_from_this());
    platform::MainQueue::async([self, made, message] {
        self->setResultItem(made);
        self->m_sourceLibrary->stopBeingUsedByListItem(self, false);
        self->setListItemState(2);
        self->displayError(message, [](const platform::ErrorPtr&) {});
    });
}
