#pragma once

// The host's application object, the root of scripting: the open document
// with its library, the selection, the importing flag, and the elements
// (albums, events, keywords, photos) that scripting reaches it through.
//
// Threads: the main thread.

#include "StandIns/iPhoto/PhotoImporter.h"

#include "Platform/Foundation/Class.h"

#include <functional>
#include <memory>

namespace iphotostandin {

class PhotoDocument;
class PhotoLibraryDatabase;

class PhotoApplication : public platform::Object
{
    PLATFORM_OBJECT(PhotoApplication, platform::Object)
public:
    PhotoApplication();
    PhotoApplication(std::shared_ptr<PhotoLibraryDatabase> database, QString version);
    ~PhotoApplication() override;

    QString name() const { return QStringLiteral("iPhoto"); }
    QString version() const { return m_version; }
    bool importing() const;
    platform::ValueArray selection() const { return m_selection; }
    void setSelection(const platform::ValueArray& selection) { m_selection = selection; }
    // The photos of the selection (a selected album or event stands for its photos).
    std::vector<std::int64_t> selectedPhotoKeys() const;

    platform::Value document() const;
    // The open documents (the one library), first first.
    platform::ValueArray documents() const;
    // Opens another window on the document; it takes its title at once.
    void openWindow();
    // The application's delegate (finishedLaunching); none until set.
    platform::Value delegate() const { return m_delegate; }
    void setDelegate(const platform::Value& delegate) { m_delegate = delegate; }
    platform::ValueArray albums() const;
    platform::ValueArray events() const;
    platform::ValueArray keywords() const;
    platform::ValueArray photos() const;

    // Scripting look-ups by unique ID and name (trashed photos included).
    platform::Value valueInPhotosWithUniqueID(std::int64_t uniqueID) const;
    platform::Value valueInAlbumsWithUniqueID(std::int64_t uniqueID) const;
    platform::Value valueInEventsWithUniqueID(std::int64_t uniqueID) const;
    platform::Value valueInKeywordsWithUniqueID(std::int64_t uniqueID) const;
    platform::Value valueInKeywordsWithName(const QString& name) const;

    const std::shared_ptr<PhotoLibraryDatabase>& database() const { return m_database; }

    // Importing: settings for each import, the import itself, and work to do
    // once no import runs (at once when none does).
    void setImportSettingsProvider(std::function<ImportSettings()> provider) { m_importSettings = std::move(provider); }
    bool startImport(const QStringList& paths);
    void whenNotImporting(std::function<void()> work);
    const ImportOutcome& lastImport() const { return m_lastImport; }

private:
    std::shared_ptr<PhotoLibraryDatabase> m_database;
    std::shared_ptr<PhotoDocument> m_document;
    QString m_version;
    platform::ValueArray m_selection;
    platform::Value m_delegate;
    std::unique_ptr<PhotoImporter> m_importer;
    std::function<ImportSettings()> m_importSettings;
    std::vector<std::function<void()>> m_afterImport;
    ImportOutcome m_lastImport;
};

} // namespace iphotostandin
