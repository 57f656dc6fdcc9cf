#include "Varnel/Source/Browser/VLBrowserLogging.h"

Q_LOGGING_CATEGORY(lcVLGrid, "varnel.browser.grid")
Q_LOGGING_CATEGORY(lcVLList, "varnel.browser.list")
Q_LOGGING_CATEGORY(lcVLThumbnails, "varnel.browser.thumbnails")
Q_LOGGING_CATEGORY(lcVLAlbumList, "varnel.browser.albumlist")
