#pragma once

// The logging categories of the photo browser
// (QT_LOGGING_RULES="varnel.browser.*.debug=true").

#include <QtCore/QLoggingCategory>

// The photo grid.
Q_DECLARE_LOGGING_CATEGORY(lcVLGrid)
// The photo list and its arrangement.
Q_DECLARE_LOGGING_CATEGORY(lcVLList)
// Thumbnails and the pictures the views draw.
Q_DECLARE_LOGGING_CATEGORY(lcVLThumbnails)
// The album outline.
Q_DECLARE_LOGGING_CATEGORY(lcVLAlbumList)
