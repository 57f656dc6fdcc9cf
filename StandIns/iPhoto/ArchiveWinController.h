#pragma once

// The host's window controller of a library window: its title follows the
// document's display name through windowTitleForDocumentDisplayName:, which
// is asked through the host runtime so that a plug-in's replacement decides.

#include "Platform/Foundation/Class.h"

namespace iphotostandin {

class PhotoDocument;

class ArchiveWinController : public platform::Object
{
    PLATFORM_OBJECT(ArchiveWinController, platform::Object)
public:
    ArchiveWinController() = default;
    explicit ArchiveWinController(std::weak_ptr<PhotoDocument> document) : m_document(std::move(document)) {}

    QString windowTitleForDocumentDisplayName(const QString& displayName) const { return displayName; }
    // Asks for the title of the document's display name and shows it.
    void synchronizeWindowTitleWithDocumentName();
    QString windowTitle() const { return m_title; }

private:
    std::weak_ptr<PhotoDocument> m_document;
    QString m_title;
};

} // namespace iphotostandin
