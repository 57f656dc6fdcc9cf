#pragma once

// Libraries with faces for the face tests: the example libraries plus a
// photo 512 ("Group") with three faces at indexes 0, 1 and 2: Ann (key 1),
// an unnamed face, and Bea (key 2, with full name and e-mail). Each face has
// two feature points whose x tells the face (0.1, 0.2 for face 0; 1.1, 1.2
// for face 1; 2.1, 2.2 for face 2); faces 0 and 2 have blobs ("recog-0",
// "hist-0"; "recog-2", "hist-2"), face 1 has none.

#include "tests/fixtures/ExampleLibraries.h"
#include "tests/fixtures/LibraryDescription.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace facestest {

inline constexpr fixtures::Id GroupPhoto = 512;

inline void addGroupPhoto(fixtures::LibraryDescription& library)
{
    using namespace fixtures;
    library.namedFaces.push_back({.faceKey = 2, .name = QStringLiteral("Bea"), .keyImage = GroupPhoto,
                                  .fullName = QStringLiteral("Beatrice Example"),
                                  .email = QStringLiteral("bea@example.com")});
    Photo group = library.photos.at(1);
    group.id = GroupPhoto;
    group.name = QStringLiteral("Group");
    group.guid = QString();
    group.faces.clear();
    for (int index = 0; index < 3; ++index) {
        DetectedFace face{.faceKey = index == 0 ? 1 : index == 2 ? 2 : 0,
                          .x = 0.1 + 0.3 * index, .y = 0.5, .width = 0.2, .height = 0.2, .faceIndex = index};
        face.features = {{.x = index + 0.1, .y = 0.5}, {.x = index + 0.2, .y = 0.6}};
        if (index != 1)
            face.blob = FaceBlob{QByteArray("recog-") + QByteArray::number(index),
                                 QByteArray("hist-") + QByteArray::number(index)};
        group.faces.push_back(face);
    }
    library.photos.push_back(group);
}

inline fixtures::LibraryDescription iPhoto8LibraryWithFaces()
{
    fixtures::LibraryDescription library = fixtures::sampleIPhoto8Library();
    addGroupPhoto(library);
    return library;
}

inline fixtures::LibraryDescription iPhoto9LibraryWithFaces()
{
    fixtures::LibraryDescription library = fixtures::sampleVersion9Library();
    addGroupPhoto(library);
    return library;
}

} // namespace facestest
