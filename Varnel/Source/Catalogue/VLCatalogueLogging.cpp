#include "Varnel/Source/Catalogue/VLCatalogueLogging.h"

Q_LOGGING_CATEGORY(lcVLLibraryActivation, "varnel.catalogue.activation")
Q_LOGGING_CATEGORY(lcVLAdding, "varnel.catalogue.adding")
Q_LOGGING_CATEGORY(lcVLLibrarySearcher, "varnel.catalogue.librarysearcher")
Q_LOGGING_CATEGORY(lcVLListItem, "varnel.catalogue.listitem")
Q_LOGGING_CATEGORY(lcVLOperation, "varnel.catalogue.operation")
Q_LOGGING_CATEGORY(lcVLPluginWatcher, "varnel.catalogue.pluginwatcher")
Q_LOGGING_CATEGORY(lcVLLibraryRow, "varnel.catalogue.row")
Q_LOGGING_CATEGORY(lcVLVersionHelper, "varnel.catalogue.versions")
