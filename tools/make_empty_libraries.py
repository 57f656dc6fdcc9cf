#!/usr/bin/env python3
"""Makes the empty-library archives that new iPhoto libraries are unpacked from.

Usage: make_empty_libraries.py ALBUM_DATA_8 ALBUM_DATA_9 OUTPUT_DIR NAME...
       make_empty_libraries.py --face-databases OUTPUT_DIR

Each NAME is an archive that the version table ("libraryArchive") names:
iPhoto8Library, iPhoto9Library, iPhoto915Library, iPhoto93Library,
iPhoto95Library. OUTPUT_DIR/NAME.zip receives an empty library of that
format as the application creates one: its databases with every table, the
built-in rows (albums, folders, id counters) and no photos; for iPhoto 9 its
Info.plist, ProjectDBVersion.plist, Database/DataModelVersion.plist and
Database/tmSync.plist; and AlbumData.xml from the template of its format
(ALBUM_DATA_8 for iPhoto 8, whose library album is 999000; ALBUM_DATA_9 for
iPhoto 9, whose library album is the album row 4, with the lists iPhoto keeps
itself from 9.4 on). The files name the format's first version; the
catalogue puts the installed version and an identity of the library's own in
place when it unpacks the archive. The members are relative names inside the library
folder, regular files only, with fixed dates and uids, so the same input
gives the same archive.

The second form writes the empty face databases a commit puts in place of
a library's missing ones: face.db and face_blob.db (iPhoto 8) and Faces.db
(iPhoto 9), with the tables of the empty libraries below.

The table layouts are those the photo applications use, as the test fixtures
lay them down; a test compares the two, and another the databases and rows
with those of a library the iPhoto stand-in creates itself.
"""

import datetime
import os
import plistlib
import sqlite3
import sys
import tempfile
import uuid
import zipfile

INTEGER = "INTEGER"
KEY = "INTEGER PRIMARY KEY"
REAL = "REAL"
TEXT = "VARCHAR"
BLOB = "BLOB"
TIMESTAMP = "TIMESTAMP"

PLACE_COLUMNS = [(name, INTEGER) for name in
                 ("ocean", "country", "province", "county", "city", "neighborhood", "aoi", "poi")]

# ---- iPhoto 8: iPhotoMain.db, iPhotoAux.db, face.db, face_blob.db

IPHOTO8_MAIN = [
    ("SqPhotoInfo", [
        ("primaryKey", KEY), ("caption", TEXT), ("photoDate", REAL), ("isVisible", INTEGER),
        ("showInLibrary", INTEGER), ("isUserHidden", INTEGER), ("comments", TEXT), ("archiveFilename", TEXT),
        ("uid", TEXT), ("ranking", INTEGER), ("editState", INTEGER), ("metaModDate", REAL),
        ("modificationDate", REAL), ("needsLocationLookup", INTEGER), ("gpsLatitude", REAL),
        ("gpsLongitude", REAL), ("manualLocation", INTEGER), ("aperture", REAL), ("focalLength", REAL),
        ("flash", INTEGER), ("shutterSpeed", REAL), ("isoSpeedRating", INTEGER), ("cameraModel", TEXT)]
        + PLACE_COLUMNS + [("namedPlace", INTEGER), ("event", INTEGER)]),
    ("SqEvent", [
        ("primaryKey", KEY), ("keyPhotoKey", INTEGER), ("name", TEXT), ("comment", TEXT), ("rollDate", REAL),
        ("displayOrder", INTEGER), ("uid", TEXT), ("locationLatitude", REAL), ("locationLongitude", REAL),
        ("locationRadius", REAL)] + PLACE_COLUMNS + [("namedPlace", INTEGER)]),
    ("SqFileImage", [("photoKey", INTEGER), ("imageType", INTEGER), ("fileSize", INTEGER),
                     ("sqFileInfo", INTEGER)]),
    ("SqFileInfo", [("primaryKey", KEY), ("relativePath", TEXT), ("aliasPath", TEXT), ("format", INTEGER)]),
    ("SqGlobals", [("eventSortHonorRolls", INTEGER)]),
    ("SqKeyword", [("primaryKey", KEY), ("title", TEXT), ("shortcut", TEXT)]),
    ("KeywordsPhotosJoin", [("sqKeyword", INTEGER), ("sqPhotoInfo", INTEGER)]),
    ("SqPlace", [("primaryKey", KEY), ("defaultName", INTEGER), ("recordLocator", TEXT), ("type", INTEGER),
                 ("subtype", INTEGER), ("latitude", REAL), ("longitude", REAL), ("version", INTEGER),
                 ("parent", INTEGER)]),
    ("SqPlaceName", [("primaryKey", KEY), ("string", TEXT), ("language", TEXT), ("place", INTEGER)]),
    ("SqUserPlace", [("primaryKey", KEY), ("name", TEXT), ("description", TEXT), ("longitude", REAL),
                     ("latitude", REAL), ("radius", REAL)] + PLACE_COLUMNS),
    ("SqAlbum", [("primaryKey", KEY), ("className", TEXT), ("name", TEXT), ("uid", TEXT), ("photocastURL", TEXT),
                 ("siblingOrder", INTEGER), ("parent", INTEGER), ("attributes", BLOB), ("visible", INTEGER)]),
    ("AlbumsPhotosJoin", [("sqAlbum", INTEGER), ("sqPhotoInfo", INTEGER), ("photosOrder", INTEGER)]),
    ("SqFilterAlbum", [("primaryKey", KEY), ("matchAllFilters", INTEGER), ("activeFilterBar", INTEGER),
                       ("keepRollsTogether", INTEGER), ("filterArrayData", BLOB)]),
]
IPHOTO8_AUX = [
    ("SqPhotoInfoEdit", [("primaryKey", KEY), ("editListDictionary", BLOB), ("rawMethodVersion", INTEGER)]),
]
IPHOTO8_FACE = [
    ("face_name", [
        ("face_key", KEY), ("name", TEXT), ("key_image_key", INTEGER), ("key_image_face_index", INTEGER),
        ("email", TEXT), ("full_name", TEXT), ("manual_order", INTEGER)]),
    ("detected_face", [
        ("face_key", INTEGER), ("image_key", INTEGER), ("face_index", INTEGER), ("topLeftX", REAL),
        ("topLeftY", REAL), ("topRightX", REAL), ("topRightY", REAL), ("bottomLeftX", REAL),
        ("bottomLeftY", REAL), ("bottomRightX", REAL), ("bottomRightY", REAL), ("confidence", REAL),
        ("rejected", INTEGER), ("ignore", INTEGER)]),
    # Feature points, under the photo and index of their face.
    ("detected_face_feature", [
        ("image_key", INTEGER), ("face_index", INTEGER), ("feature_index", INTEGER), ("x", REAL), ("y", REAL),
        ("confidence", REAL)]),
]
# Recognition data, under the photo and index of its face.
IPHOTO8_FACE_BLOB = [
    ("face_blob", [("image_key", INTEGER), ("face_index", INTEGER), ("recog_buffer", BLOB),
                   ("histogram64_buffer", BLOB)]),
]

# ---- iPhoto 9: Library.apdb, Properties.apdb, ImageProxies.apdb, History.apdb, Faces.db

RK_IMAGE_ADJUSTMENT = ("RKImageAdjustment", [
    ("modelId", KEY), ("uuid", TEXT), ("versionUuid", TEXT), ("name", TEXT), ("maskUuid", TEXT),
    ("adjIndex", INTEGER), ("isEnabled", INTEGER), ("data", BLOB)])

LIBRARY_APDB = [
    ("RKMaster", [
        ("modelId", KEY), ("uuid", TEXT), ("name", TEXT), ("projectUuid", TEXT), ("importGroupUuid", TEXT),
        ("fileVolumeUuid", TEXT), ("originalVersionUuid", TEXT), ("originalFileName", TEXT), ("fileName", TEXT), ("type", TEXT),
        ("fileIsReference", INTEGER), ("isExternallyEditable", INTEGER), ("isTrulyRaw", INTEGER),
        ("isMissing", INTEGER), ("hasAttachments", INTEGER), ("imagePath", TEXT), ("fileSize", INTEGER),
        ("duration", REAL), ("imageDate", TIMESTAMP), ("fileCreationDate", TIMESTAMP),
        ("fileModificationDate", TIMESTAMP), ("originalFileSize", INTEGER), ("originalFileHeight", INTEGER),
        ("originalFileWidth", INTEGER), ("isInTrash", INTEGER), ("createDate", TIMESTAMP),
        ("faceDetectionState", INTEGER), ("imageFormat", INTEGER)]),
    ("RKVersion", [
        ("modelId", KEY), ("uuid", TEXT), ("name", TEXT), ("fileName", TEXT), ("versionNumber", INTEGER),
        ("stackUuid", TEXT), ("masterId", INTEGER), ("masterUuid", TEXT), ("rawMasterUuid", TEXT),
        ("nonRawMasterUuid", TEXT), ("projectUuid", TEXT), ("imageTimeZoneName", TEXT),
        ("imageDate", TIMESTAMP), ("mainRating", INTEGER), ("isHidden", INTEGER), ("isFlagged", INTEGER),
        ("isOriginal", INTEGER), ("isEditable", INTEGER), ("colorLabelIndex", INTEGER),
        ("masterHeight", INTEGER), ("masterWidth", INTEGER), ("processedHeight", INTEGER),
        ("processedWidth", INTEGER), ("rotation", INTEGER), ("hasAdjustments", INTEGER),
        ("hasEnabledAdjustments", INTEGER), ("hasNonLibraryAdjustments", INTEGER), ("createDate", TIMESTAMP),
        ("exportImageChangeDate", TIMESTAMP), ("exportMetadataChangeDate", TIMESTAMP), ("isInTrash", INTEGER),
        ("thumbnailGroup", TEXT), ("overridePlaceId", INTEGER), ("exifLatitude", REAL),
        ("exifLongitude", REAL), ("renderVersion", INTEGER), ("adjSeqNum", INTEGER),
        ("supportedStatus", INTEGER), ("videoInPoint", TEXT), ("videoOutPoint", TEXT),
        ("videoPosterFramePoint", TEXT), ("showInLibrary", INTEGER), ("editState", INTEGER),
        ("contentVersion", INTEGER), ("propertiesVersion", INTEGER), ("rawVersion", TEXT),
        ("faceDetectionIsFromPreview", INTEGER), ("faceDetectionRotationFromMaster", INTEGER),
        ("editListData", BLOB), ("hasKeywords", INTEGER)]),
    ("RKVolume", [("uuid", TEXT), ("name", TEXT)]),
    ("RKFolder", [
        ("modelId", KEY), ("uuid", TEXT), ("folderType", INTEGER), ("name", TEXT), ("parentFolderUuid", TEXT),
        ("implicitAlbumUuid", TEXT), ("posterVersionUuid", TEXT),
        ("automaticallyGenerateFullSizePreviews", INTEGER), ("versionCount", INTEGER),
        ("minImageTimeZoneName", TEXT), ("maxImageTimeZoneName", TEXT), ("minImageDate", TIMESTAMP),
        ("maxImageDate", TIMESTAMP), ("folderPath", TEXT), ("createDate", TIMESTAMP), ("isExpanded", INTEGER),
        ("isFavorite", INTEGER), ("isInTrash", INTEGER), ("isMagic", INTEGER), ("colorLabelIndex", INTEGER),
        ("sortAscending", INTEGER), ("sortKeyPath", TEXT), ("isHidden", INTEGER)]),
    ("RKAlbum", [("modelId", KEY), ("uuid", TEXT), ("name", TEXT), ("albumType", INTEGER),
                 ("albumSubclass", INTEGER), ("serviceName", TEXT), ("queryData", BLOB), ("viewData", BLOB),
                 ("folderUuid", TEXT), ("isHidden", INTEGER), ("isInTrash", INTEGER), ("sortKeyPath", TEXT),
                 ("sortAscending", INTEGER)]),
    ("RKAlbumVersion", [("albumId", INTEGER), ("versionId", INTEGER)]),
    ("RKCustomSortOrder", [("objectUuid", TEXT), ("containerUuid", TEXT), ("orderNumber", INTEGER),
                           ("purpose", TEXT)]),
    ("RKKeyword", [("modelId", KEY), ("name", TEXT), ("shortcut", TEXT)]),
    ("RKKeywordForVersion", [("keywordId", INTEGER), ("versionId", INTEGER)]),
    ("RKVersionFaceContent", [
        ("modelId", KEY), ("versionId", INTEGER), ("masterId", INTEGER), ("isNamed", INTEGER),
        ("faceKey", INTEGER), ("faceIndex", INTEGER), ("faceRectLeft", REAL), ("faceRectTop", REAL),
        ("faceRectWidth", REAL), ("faceRectHeight", REAL)]),
    ("RKImportGroup", [("uuid", TEXT), ("importYear", TEXT), ("importMonth", TEXT), ("importDay", TEXT),
                       ("importTime", TEXT)]),
    ("RKAdminData", [("propertyArea", TEXT), ("propertyName", TEXT), ("propertyValue", INTEGER),
                     ("modelId", KEY)]),
    # Notes on other rows (an event's comment: propertyKey "comment" on its project).
    ("RKNote", [("modelId", KEY), ("uuid", TEXT), ("attachedToUuid", TEXT), ("propertyKey", TEXT), ("note", TEXT),
                ("data", BLOB)]),
]
PROPERTIES_APDB = [
    ("RKPlace", [("modelId", KEY), ("uuid", TEXT), ("defaultName", TEXT), ("recordLocator", TEXT),
                 ("type", INTEGER), ("userDefined", INTEGER), ("geoVersion", INTEGER), ("minLongitude", REAL),
                 ("minLatitude", REAL), ("maxLongitude", REAL), ("maxLatitude", REAL), ("centroid", TEXT),
                 ("createDate", REAL), ("modDate", REAL), ("boundaryData", BLOB), ("isLowest", INTEGER)]),
    ("RKPlaceName", [("modelId", KEY), ("placeId", INTEGER), ("description", TEXT), ("language", TEXT)]),
    ("RKPlaceForVersion", [("placeId", INTEGER), ("versionId", INTEGER)]),
    ("RKIptcProperty", [("versionId", INTEGER), ("propertyKey", TEXT), ("stringId", INTEGER)]),
    ("RKExifStringProperty", [("versionId", INTEGER), ("propertyKey", TEXT), ("stringId", INTEGER)]),
    ("RKOtherProperty", [("versionId", INTEGER), ("propertyKey", TEXT), ("stringId", INTEGER)]),
    ("RKExifNumberProperty", [("versionId", INTEGER), ("propertyKey", TEXT), ("numberProperty", REAL)]),
    ("RKUniqueString", [("modelId", KEY), ("stringProperty", TEXT)]),
]
# The bounds index of places, an R*Tree.
PLACE_RTREE = ("RKPlace_RTree", ["modelId", "minLongitude", "maxLongitude", "minLatitude", "maxLatitude"])
RK_IMAGE_PROXY_STATE = ("RKImageProxyState", [
    ("versionId", INTEGER), ("versionUuid", TEXT), ("fullSizePreviewPath", TEXT), ("previewJpegHeight", INTEGER),
    ("previewJpegWidth", INTEGER), ("previewFilesize", INTEGER), ("thumbnailPath", TEXT),
    ("thumbnailHeight", INTEGER), ("thumbnailWidth", INTEGER), ("previewJpegRotation", INTEGER),
    ("thumbnailRotation", INTEGER), ("miniThumbnailRotation", INTEGER), ("tinyThumbnailRotation", INTEGER),
    ("microThumbnailRotation", INTEGER)])
IP_IMAGE_PROXY_STATE = ("IPImageProxyState", [
    ("versionId", INTEGER), ("thumbnailPath", TEXT), ("thumbnailHeight", INTEGER), ("thumbnailWidth", INTEGER)])
HISTORY_APDB = [
    ("RKImageAdjustmentChange", [("changeUuid", TEXT), ("changeType", INTEGER), ("changeMask", INTEGER),
                                 ("changeDate", REAL)]),
    ("RKDetectedFaceChange", [("modelId", KEY), ("changeUuid", TEXT), ("changeType", INTEGER),
                              ("changeMask", INTEGER), ("changeDate", REAL), ("changeDbUuid", TEXT)]),
]
FACES_DB = [
    ("RKFaceName", [
        ("modelId", KEY), ("uuid", TEXT), ("faceKey", INTEGER), ("keyVersionUuid", TEXT), ("name", TEXT),
        ("fullName", TEXT), ("email", TEXT), ("similarFacesCached", INTEGER), ("similarFacesOpen", INTEGER),
        ("manualOrder", INTEGER), ("lastUsedDate", TIMESTAMP), ("attrs", BLOB)]),
    ("RKDetectedFace", [
        ("modelId", KEY), ("uuid", TEXT), ("masterUuid", TEXT), ("faceKey", INTEGER), ("topLeftX", REAL),
        ("topLeftY", REAL), ("topRightX", REAL), ("topRightY", REAL), ("bottomLeftX", REAL),
        ("bottomLeftY", REAL), ("bottomRightX", REAL), ("bottomRightY", REAL), ("width", INTEGER),
        ("height", INTEGER), ("faceDirectionAngle", REAL), ("faceAngle", REAL), ("confidence", REAL),
        ("rejected", INTEGER), ("ignore", INTEGER), ("dateCreated", TIMESTAMP), ("userX", REAL),
        ("userY", REAL), ("userW", REAL), ("userH", REAL), ("faceIndex", INTEGER), ("faceCount", INTEGER),
        ("faceFlags", INTEGER), ("sharpness", REAL), ("exposureValue", REAL), ("faceSkinScore", REAL),
        ("skippedInUnnamedFaces", INTEGER), ("tileFacePosition", INTEGER)]),
    # Feature points and recognition data, under the modelId of their face.
    ("RKFaceFeature", [("modelId", KEY), ("detectedFaceId", INTEGER), ("featureIndex", INTEGER), ("x", REAL),
                       ("y", REAL), ("confidence", REAL)]),
    ("RKFaceBlob", [("modelId", KEY), ("detectedFaceId", INTEGER), ("recogBuffer", BLOB),
                    ("histogram64Buffer", BLOB)]),
]

# Lookup and link columns that the applications index.
INDEXED_COLUMNS = {
    "RKMaster": ["uuid"], "RKVersion": ["uuid", "masterUuid", "projectUuid"], "RKFolder": ["uuid"],
    "RKAlbum": ["uuid"], "RKAlbumVersion": ["albumId", "versionId"],
    "RKCustomSortOrder": ["containerUuid", "objectUuid"], "RKKeywordForVersion": ["versionId"],
    "RKVersionFaceContent": ["versionId"], "RKNote": ["attachedToUuid"], "RKImageAdjustment": ["versionUuid"], "RKPlaceName": ["placeId"],
    "RKPlaceForVersion": ["versionId"], "RKIptcProperty": ["versionId"], "RKExifStringProperty": ["versionId"],
    "RKOtherProperty": ["versionId"], "RKExifNumberProperty": ["versionId"], "RKImageProxyState": ["versionId"],
    "IPImageProxyState": ["versionId"], "RKImageAdjustmentChange": ["changeUuid"],
    "RKDetectedFace": ["masterUuid"], "RKFaceFeature": ["detectedFaceId"], "RKFaceBlob": ["detectedFaceId"],
}

# The rows a new library starts with, as the application writes them when it
# creates one. Dates are the archive's fixed date (the reference date, 0) and
# uids are derived from the archive and row, so that the same input gives the
# same archive.
LIBRARY_CREATE_DATE = 0.0
LIBRARY_CREATE_DATETIME = datetime.datetime(2001, 1, 1)

# iPhoto 8: the albums every library has, visible in its source list, in this
# order, and the events sorted by date.
IPHOTO8_BUILT_IN_ALBUMS = [
    (999000, "ArchiveAlbum", "Photos"),
    (999001, "Album", "Last Import"),
    (999002, "Album", "Last 12 Months"),
    (999035, "Album", "Flagged"),
    (999004, "Album", "Trash"),
]


def iphoto8_uid(album_id):
    return str(uuid.uuid5(uuid.NAMESPACE_OID, f"iPhoto8Library.SqAlbum.{album_id}")).upper()


IPHOTO8_MAIN_ROWS = [
    ("INSERT INTO SqAlbum (primaryKey, className, name, uid, siblingOrder, parent, visible) "
     "VALUES (?, ?, ?, ?, ?, 0, 1)", (album_id, class_name, name, iphoto8_uid(album_id), order))
    for order, (album_id, class_name, name) in enumerate(IPHOTO8_BUILT_IN_ALBUMS)
] + [("INSERT INTO SqGlobals (eventSortHonorRolls) VALUES (1)", ())]

# iPhoto 9: the top of the folder tree, the projects folder with the list of
# all projects (whose sort orders the events), the trash, and their albums:
# the projects list, the trash album and the library album, with the lists the
# application keeps itself (the last 12 months, the last import and the
# flagged photos), under the ids and uuids iPhoto gives them.
BUILT_IN_FOLDERS = [
    (1, "LibraryFolder", "Library", None, None, "1/"),
    (2, "AllProjectsItem", "Projects", "LibraryFolder", "allProjectsAlbum", "1/2/"),
    (3, "TrashFolder", "Trash", "LibraryFolder", None, "1/3/"),
]
# (modelId, uuid, name, albumType, folder, sortKeyPath)
BUILT_IN_ALBUMS = [
    (1, "allProjectsAlbum", "Projects", 1, "AllProjectsItem", "basicProperties.projectDate&exifProperties.ImageDate"),
    (2, "trashAlbum", "Trash", 1, "TrashFolder", None),
    (4, "allPhotosAlbum", "Photos", 1, "LibraryFolder", None),
    (7, "lastNMonthsAlbum", "Last 12 Months", 2, "LibraryFolder", None),
    (8, "lastImportAlbum", "Last Import", 2, "LibraryFolder", None),
    (10, "flaggedAlbum", "Flagged", 2, "LibraryFolder", None),
]
# The lists among them that AlbumData.xml (from 9.4 on) or AlbumData2.xml
# (before) carries: (id, uuid, name, "Album Type").
BUILT_IN_LISTS = [
    (7, "lastNMonthsAlbum", "Last 12 Months", "Special Month"),
    (8, "lastImportAlbum", "Last Import", "Regular"),
    (10, "flaggedAlbum", "Flagged", "Flagged"),
]
# The id counters new rows are numbered from.
NEXT_MODEL_IDS = [
    ("RKAlbum", 11), ("RKDetectedFace", 1), ("RKDetectedFaceChange", 1), ("RKFaceFeature", 1),
    ("RKFaceName", 1), ("RKFolder", 4), ("RKMaster", 1), ("RKVersion", 1),
]
LIBRARY_APDB_ROWS = [
    ("INSERT INTO RKFolder (modelId, uuid, folderType, name, parentFolderUuid, implicitAlbumUuid, "
     "automaticallyGenerateFullSizePreviews, versionCount, folderPath, createDate, isExpanded, isFavorite, "
     "isInTrash, isMagic, colorLabelIndex, sortAscending, isHidden) VALUES (?, ?, 1, ?, ?, ?, 0, 0, ?, ?, 0, 0, 0, "
     "0, 0, 1, 0)", row + (LIBRARY_CREATE_DATE,)) for row in BUILT_IN_FOLDERS
] + [
    ("INSERT INTO RKAlbum (modelId, uuid, name, albumType, albumSubclass, folderUuid, isHidden, isInTrash, "
     "sortKeyPath, sortAscending) VALUES (?, ?, ?, ?, 1, ?, 0, 0, ?, 1)", row) for row in BUILT_IN_ALBUMS
] + [
    ("INSERT INTO RKAdminData (propertyArea, propertyName, propertyValue, modelId) VALUES (?, 'nextModelId', ?, ?)",
     (area, value, number)) for number, (area, value) in enumerate(NEXT_MODEL_IDS, start=1)
]


UUID_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+%"


def library_uuid(name):
    """A uuid in the applications' form, 22 characters of [A-Za-z0-9+%], derived from the name."""
    number = int.from_bytes(uuid.uuid5(uuid.NAMESPACE_OID, name).bytes, "big")
    text = ""
    for _ in range(22):
        number, digit = divmod(number, 64)
        text += UUID_ALPHABET[digit]
    return text


def database_uuid(version):
    """The archive's library identity; the catalogue gives each new library its own."""
    return library_uuid(f"iPhoto{version}Library.databaseUuid")


def data_model_numbers(version):
    """DataModelVersion.plist's DatabaseMinorVersion and DatabaseCompatibleBackToMinorVersion and
    ProjectDBVersion.plist's MinorVersion: a 9.6.1 library says 226, 220 and 28; those of the other
    versions are assumptions that rise with the version."""
    for parts, numbers in (((9, 6), (226, 220, 28)), ((9, 5), (224, 220, 27)), ((9, 4), (220, 220, 26)),
                           ((9, 3), (210, 210, 25)), ((9, 2), (200, 200, 24)), ((9, 1), (190, 190, 22))):
        if version_at_least(version, parts):
            return numbers
    return (180, 180, 20)


def album_data_version(version):
    """iPhoto 9.5 and later still write "9.4" into AlbumData.xml and AlbumData2.xml."""
    return "9.4" if version_at_least(version, (9, 5)) else version


def version_at_least(version, parts):
    numbers = [int(p) for p in version.split(".")]
    numbers += [0] * (len(parts) - len(numbers))
    return numbers >= list(parts)


def write_database(path, tables, rtree=None, pragmas=(), rows=()):
    connection = sqlite3.connect(path)
    try:
        connection.execute("PRAGMA page_size = 4096")
        connection.execute("PRAGMA journal_mode = DELETE")
        for pragma in pragmas:
            connection.execute(pragma)
        with connection:
            for name, columns in tables:
                definition = ", ".join(f"{column} {kind}" for column, kind in columns)
                connection.execute(f"CREATE TABLE {name} ({definition})")
            if rtree:
                connection.execute(f"CREATE VIRTUAL TABLE {rtree[0]} USING rtree({', '.join(rtree[1])})")
            for name, _ in tables:
                for column in INDEXED_COLUMNS.get(name, []):
                    connection.execute(f"CREATE INDEX {name}_{column}_index ON {name} ({column})")
            for statement, values in rows:
                connection.execute(statement, values)
    finally:
        connection.close()


def album_data(template, version, built_in_lists=False):
    with open(template, "rb") as stream:
        data = plistlib.load(stream)
    if not isinstance(data, dict):
        raise SystemExit(f"{template}: not a dictionary")
    data["Application Version"] = version
    if built_in_lists:
        # iPhoto 9.4 and later: the lists it keeps itself among the albums,
        # no keywords, and the named faces (none yet).
        data["List of Albums"] = list(data.get("List of Albums", [])) + [
            built_in_list(entry) for entry in BUILT_IN_LISTS]
        data.pop("List of Keywords", None)
        data["List of Faces"] = {}
    return plistlib.dumps(data, fmt=plistlib.FMT_XML, sort_keys=True)


def built_in_list(entry):
    album_id, guid, name, album_type = entry
    return {"AlbumId": album_id, "AlbumName": name, "Album Type": album_type, "GUID": guid, "KeyList": [],
            "PhotoCount": 0, "Sort Order": "1"}


def iphoto8_files(folder, version, template):
    write_database(os.path.join(folder, "iPhotoMain.db"), IPHOTO8_MAIN, rows=IPHOTO8_MAIN_ROWS)
    write_database(os.path.join(folder, "iPhotoAux.db"), IPHOTO8_AUX)
    write_database(os.path.join(folder, "face.db"), IPHOTO8_FACE)
    write_database(os.path.join(folder, "face_blob.db"), IPHOTO8_FACE_BLOB)
    return {"AlbumData.xml": album_data(template, version)}


def iphoto9_files(folder, version, template):
    database = "Database/apdb" if version_at_least(version, (9, 1, 5)) else "Database"
    from93 = version_at_least(version, (9, 3))
    os.makedirs(os.path.join(folder, database), exist_ok=True)
    library_tables = LIBRARY_APDB + ([RK_IMAGE_ADJUSTMENT] if from93 else [])
    write_database(os.path.join(folder, database, "Library.apdb"), library_tables, rows=LIBRARY_APDB_ROWS)
    write_database(os.path.join(folder, database, "Properties.apdb"), PROPERTIES_APDB, rtree=PLACE_RTREE)
    proxies = [RK_IMAGE_PROXY_STATE] + ([] if from93 else [IP_IMAGE_PROXY_STATE])
    write_database(os.path.join(folder, database, "ImageProxies.apdb"), proxies)
    if from93:
        write_database(os.path.join(folder, database, "History.apdb"), HISTORY_APDB)
    write_database(os.path.join(folder, database, "Faces.db"), FACES_DB)
    if version_at_least(version, (9, 5)):
        # iPhoto 9.5 and later add BigBlobs.apdb and keep a copy of every
        # database in Database as well.
        write_database(os.path.join(folder, database, "BigBlobs.apdb"), [], pragmas=["PRAGMA user_version = 1"])
        for name in sorted(os.listdir(os.path.join(folder, database))):
            with open(os.path.join(folder, database, name), "rb") as source:
                data = source.read()
            with open(os.path.join(folder, "Database", name), "wb") as copy:
                copy.write(data)
    minor, compatible_back, project_minor = data_model_numbers(version)
    extra = {
        "AlbumData.xml": album_data(template, album_data_version(version), version_at_least(version, (9, 4))),
        "Info.plist": plistlib.dumps({
            "CFBundleInfoDictionaryVersion": "6.0", "CFBundleShortVersionString": version,
            "CFBundleGetInfoString": "iPhoto Library " + version}, fmt=plistlib.FMT_XML, sort_keys=True),
        "ProjectDBVersion.plist": plistlib.dumps({
            "MajorVersion": 1, "MinorVersion": project_minor, "createDate": LIBRARY_CREATE_DATETIME},
            fmt=plistlib.FMT_XML, sort_keys=True),
        "Database/DataModelVersion.plist": plistlib.dumps({
            "DatabaseVersion": 110, "DatabaseMinorVersion": minor,
            "DatabaseCompatibleBackToMinorVersion": compatible_back, "adminProperties": {},
            "createDate": LIBRARY_CREATE_DATETIME, "databaseUuid": database_uuid(version),
            "isIPhotoLibrary": True, "masterCount": 0, "versionCount": 0, "projectVersion": 8},
            fmt=plistlib.FMT_XML, sort_keys=True),
        "Database/tmSync.plist": plistlib.dumps({
            "tmSyncCounter": 1,
            "tmSyncUuid": str(uuid.uuid5(uuid.NAMESPACE_OID, f"iPhoto{version}Library.tmSyncUuid")).upper()},
            fmt=plistlib.FMT_XML, sort_keys=True),
    }
    if not version_at_least(version, (9, 1, 5)) or version_at_least(version, (9, 5)):
        lists = [] if version_at_least(version, (9, 4)) else [
            {"AlbumId": album_id, "Album Type": album_type, "AlbumName": name, "Comments": "", "KeyListString": ""}
            for album_id, _, name, album_type in BUILT_IN_LISTS]
        extra["iLifeShared/AlbumData2.xml"] = plistlib.dumps(
            {"Application Version": album_data_version(version), "List of Albums": lists}, fmt=plistlib.FMT_XML)
    return extra


# Archive name -> (first version it serves, maker of its files, index of
# its album-data template on the command line).
ARCHIVES = {
    "iPhoto8Library": ("8.0", iphoto8_files, 0),
    "iPhoto9Library": ("9.0", iphoto9_files, 1),
    "iPhoto915Library": ("9.1.5", iphoto9_files, 1),
    "iPhoto93Library": ("9.3", iphoto9_files, 1),
    "iPhoto95Library": ("9.5", iphoto9_files, 1),
}

FIXED_DATE = (2001, 1, 1, 0, 0, 0)


def add_member(archive, name, data):
    info = zipfile.ZipInfo(name, date_time=FIXED_DATE)
    info.create_system = 3
    info.external_attr = 0o100644 << 16
    info.compress_type = zipfile.ZIP_DEFLATED
    archive.writestr(info, data)


def make_archive(name, templates, output_dir):
    version, make_files, template_index = ARCHIVES[name]
    template = templates[template_index]
    with tempfile.TemporaryDirectory() as folder:
        extra = make_files(folder, version, template)
        members = dict(extra)
        for root, _, files in os.walk(folder):
            for file in files:
                path = os.path.join(root, file)
                with open(path, "rb") as stream:
                    members[os.path.relpath(path, folder).replace(os.sep, "/")] = stream.read()
        target = os.path.join(output_dir, name + ".zip")
        partial = target + ".part"
        with zipfile.ZipFile(partial, "w") as archive:
            for member in sorted(members):
                add_member(archive, member, members[member])
        os.replace(partial, target)


# Empty face database resource -> its tables.
FACE_DATABASES = {
    "face.db": IPHOTO8_FACE,
    "face_blob.db": IPHOTO8_FACE_BLOB,
    "Faces.db": FACES_DB,
}


def make_face_databases(output_dir):
    os.makedirs(output_dir, exist_ok=True)
    for name, tables in FACE_DATABASES.items():
        target = os.path.join(output_dir, name)
        partial = target + ".part"
        for leftover in (partial, partial + "-journal"):
            if os.path.exists(leftover):
                os.remove(leftover)
        write_database(partial, tables)
        os.replace(partial, target)


def main(argv):
    if len(argv) == 3 and argv[1] == "--face-databases":
        make_face_databases(argv[2])
        return
    if len(argv) < 5:
        raise SystemExit(__doc__)
    templates, output_dir, names = argv[1:3], argv[3], argv[4:]
    os.makedirs(output_dir, exist_ok=True)
    for name in names:
        if name not in ARCHIVES:
            raise SystemExit(f"unknown library archive {name}; known: {', '.join(sorted(ARCHIVES))}")
        make_archive(name, templates, output_dir)


if __name__ == "__main__":
    main(sys.argv)
