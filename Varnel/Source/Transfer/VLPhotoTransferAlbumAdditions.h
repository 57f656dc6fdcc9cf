#pragma once

// Filling one destination album from its source album during a transfer (the
// album step of VLPhotoTransferOperation calls it for every copied or combined
// album). Free functions over the album classes, one per kind:
//   - a regular album ('albm') receives, in the source's order, the
//     destination photo of every visible photo of the source album (every
//     photo of the trash) that the operation mapped, each id once; from the
//     library album ('aral') only photos this run copied itself. Folders and
//     other kinds are left as they are;
//   - a smart album holds every photo of its snapshot that matches its
//     conditions, the operation answering for single conditions
//     (customPredicateForFilter()).
// The VLAlbum form hands smart albums to the VLSmartAlbum form.
//
// Threads: the operation's worker thread.

class VLAlbum;
class VLPhotoTransferOperation;
class VLSmartAlbum;

void transferPhotosFromSourceAlbum(VLAlbum& album, VLAlbum& sourceAlbum, VLPhotoTransferOperation& operation);
void transferPhotosFromSourceAlbum(VLSmartAlbum& album, VLAlbum& sourceAlbum, VLPhotoTransferOperation& operation);
