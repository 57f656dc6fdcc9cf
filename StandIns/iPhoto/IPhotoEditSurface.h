#pragma once

// What each iPhoto version offers a plug-in for giving a photo a new edited
// image, beyond scripting.
//
// iPhoto 9: the photo's version (the stand-in's photo stands for it) with
// its master ("RKMaster": image path relative to Masters, the database with
// its previews folder, the externally-editable mark) and its image proxy
// state ("RKImageProxyState": the full-size preview relative to Previews),
// its edit state and edit list. Each setter is one change of the library,
// inside the command's transaction.
//
// Both: the window controller's recordExternallyEditedImage:time: (the
// photo's file counts as edited outside from that time on) and
// updateExternallyEditedImages (every photo so noted whose file changed
// since is taken again: thumbnail rebuilt, edit state 2, iPhoto 8's file
// size and current image row).
//
// iPhoto 8: editImageInExternalEditor: makes the selected photo's edited
// version under Modified from its current image (the file there is used as
// it is when the photo is edited already), makes it the photo's current
// image, notes it as above and opens it with the application at
// "ExternalEditorPath" (the defaults as the program reads them, the
// volatile domain included): an 'aevt'/'odoc' event when the application
// runs, else a launch with the file as argument; never through a shell and
// without waiting.
//
// Each method passes the named point "edit.<selector>" first (test controls).
//
// Threads: the main thread.

#include <QtCore/QStringList>

#include <functional>

namespace iphotostandin {

class IPhotoEditSurface
{
public:
    // `version`: the running iPhoto's ("9.4.3"); `withdrawn`: "Class selector" entries left out.
    static void declare(const QString& version, const QStringList& withdrawn = {});

    // How an edited file is opened with the external editor: the editor's
    // bundle path and the file. Tests record instead of launching; empty
    // restores the real opening.
    using EditorOpener = std::function<void(const QString& editor, const QString& file)>;
    static void setEditorOpenerForTesting(EditorOpener opener);
    // Opens the file with the application at that bundle path (see above);
    // false, logged, when it cannot.
    static bool openWithEditor(const QString& editor, const QString& file);
};

} // namespace iphotostandin
