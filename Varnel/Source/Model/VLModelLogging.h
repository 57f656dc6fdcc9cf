#pragma once

// The logging categories of the snapshot model
// (QT_LOGGING_RULES="varnel.model.*.debug=true").

#include <QtCore/QLoggingCategory>

// Loading a library into its snapshot, and what a load changed.
Q_DECLARE_LOGGING_CATEGORY(lcVLArchive)
// Fetching the photos of albums and events.
Q_DECLARE_LOGGING_CATEGORY(lcVLContainer)
// Smart-album conditions and the filters built from them.
Q_DECLARE_LOGGING_CATEGORY(lcVLFilters)
// References to snapshot objects on the pasteboard.
Q_DECLARE_LOGGING_CATEGORY(lcVLPasteboardReference)
// The photos of smart albums.
Q_DECLARE_LOGGING_CATEGORY(lcVLSmartAlbum)
// Values the store keeps through a value transformer.
Q_DECLARE_LOGGING_CATEGORY(lcVLTransformers)
