// Copying the faces of 1,000 new photos with three faces each (two feature
// points and a blob per face) into an iPhoto 8 and an iPhoto 9 library, as
// the face step of a commit does, against the reader's load of the source
// library that the faces come from, measured in the same run (the machine
// may be busy: the ratio is the steadier figure). Goal: at most 5 s per
// version.
//
//     build-release/bench/FaceCopyBench

#include "BenchReaderMain.h"
#include "Varnel/Source/Catalogue/VLLibrary.h"
#include "Varnel/Source/Commit/VLCopyFacesOperation.h"
#include "Varnel/Source/Model/VLContainerServices.h"
#include "Varnel/Source/Readers/VLRedRockLoadOperation.h"
#include "Varnel/Source/Readers/VLSQLiteLoadOperation.h"
#include "Varnel/Source/VLManagedObject/VLDetectedFace.h"
#include "Varnel/Source/VLManagedObject/VLNamedFace.h"
#include "Varnel/Source/VLManagedObject/VLPhoto.h"
#include "tests/fixtures/ExampleLibraries.h"
#include "tests/fixtures/LibraryBuilder.h"

#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PropertyDescription.h"

#include <map>

namespace facecopybench {

constexpr int PhotoCount = 1000;
constexpr fixtures::Id FirstPhoto = 1001;

class BenchCatalogue : public VLContainerServices
{
public:
    std::shared_ptr<VLLibrary> libraryWithPath(const VLManagedObject&, const QString& path) const override
    {
        const auto it = libraries.find(path);
        return it == libraries.end() ? nullptr : it->second;
    }
    std::map<QString, std::shared_ptr<VLLibrary>> libraries;
};

fixtures::LibraryDescription library(bool version9, bool withFaces)
{
    fixtures::LibraryDescription description = version9 ? fixtures::sampleVersion9Library()
                                                        : fixtures::sampleIPhoto8Library();
    description.name = withFaces ? QStringLiteral("Source") : QStringLiteral("Destination");
    for (const QString& name : {QStringLiteral("Ann"), QStringLiteral("Bea"), QStringLiteral("Cy")}) {
        if (name != QStringLiteral("Ann"))
            description.namedFaces.push_back({.faceKey = fixtures::Id(description.namedFaces.size() + 1), .name = name});
    }
    const fixtures::Photo model = description.photos.at(1);
    for (int i = 0; i < PhotoCount; ++i) {
        fixtures::Photo photo = model;
        photo.id = FirstPhoto + i;
        photo.name = QStringLiteral("Photo %1").arg(i);
        photo.guid = QString();
        if (withFaces) {
            for (int index = 0; index < 3; ++index) {
                fixtures::DetectedFace face{.faceKey = fixtures::Id(index + 1), .x = 0.1 + 0.3 * index, .y = 0.5,
                                            .width = 0.2, .height = 0.2, .faceIndex = index};
                face.features = {{.x = 0.1, .y = 0.5}, {.x = 0.2, .y = 0.6}};
                face.blob = fixtures::FaceBlob{QByteArray(2048, 'r'), QByteArray(256, 'h')};
                photo.faces.push_back(face);
            }
        }
        description.photos.push_back(photo);
    }
    return description;
}

std::shared_ptr<VLArchive> read(const std::shared_ptr<VLLibrary>& library, bool version9, bool newPhotosOnly,
                                double* seconds)
{
    auto archive = std::make_shared<VLArchive>(library);
    archive->setArchiveType(1);
    archive->setUseSQLiteStore(true);
    std::shared_ptr<VLArchiveLoadOperation> reader;
    if (version9)
        reader = std::make_shared<VLRedRockLoadOperation>();
    else
        reader = std::make_shared<VLSQLiteLoadOperation>();
    reader->setLoadAllDetectedFaceAttributes(true);
    if (newPhotosOnly)
        reader->setObjectIDsToLoad({1, 2, 3}, QStringLiteral("VLPhoto"));
    QElapsedTimer timer;
    timer.start();
    archive->loadWithOperation(reader, nullptr, 0.0f, false, false, true);
    if (seconds)
        *seconds = double(timer.nsecsElapsed()) / 1e9;
    return reader->operationError() ? nullptr : archive;
}

void copyFaces(benchmark::State& state)
{
    const bool version9 = state.range(0) != 0;
    double readSeconds = 0, copySeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        auto services = std::make_shared<BenchCatalogue>();
        VLContainerServices::setShared(services);
        const auto source = std::make_shared<VLLibrary>();
        source->setName(QStringLiteral("Source"));
        source->setPath(fixtures::LibraryBuilder::build(library(version9, true), folder.path()).path);
        const auto destination = std::make_shared<VLLibrary>();
        destination->setName(QStringLiteral("Destination"));
        destination->setPath(fixtures::LibraryBuilder::build(library(version9, false), folder.path()).path);
        services->libraries[source->path()] = source;
        services->libraries[destination->path()] = destination;
        double seconds = 0;
        const auto sourceSnapshot = read(source, version9, false, &seconds);
        readSeconds += seconds;
        const auto changed = read(destination, version9, true, nullptr);
        if (!sourceSnapshot || !changed) {
            state.SkipWithError("a library could not be read");
            return;
        }
        auto* context = changed->managedObjectContext().get();
        std::map<QString, VLNamedFace*> named;
        for (VLNamedFace* face : changed->namedFaces().value_or(std::vector<VLNamedFace*>{}))
            named[face->name()] = face;
        for (int i = 0; i < PhotoCount; ++i) {
            VLPhoto* sourcePhoto = sourceSnapshot->photoWithID(FirstPhoto + i);
            auto* photo = VLPhoto::insertInManagedObjectContext(context);
            photo->setId(FirstPhoto + i);
            photo->setName(sourcePhoto->name());
            photo->setOriginalLibraryPath(source->path());
            for (VLDetectedFace* sourceFace : sourcePhoto->faces().toVector()) {
                auto* face = VLDetectedFace::insertInManagedObjectContext(context);
                for (const platform::AttributeDescription* attribute : sourceFace->entity()->attributes())
                    face->setValue(sourceFace->valueForKey(attribute->name()), attribute->name());
                if (VLNamedFace* sourceNamed = sourceFace->namedFace())
                    face->setNamedFace(named[sourceNamed->name()]);
                face->setPhoto(photo);
            }
        }
        auto operation = std::make_shared<VLCopyFacesOperation>(changed);
        operation->setRequiresOperationLock(false);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        operation->main();
        copySeconds += double(timer.nsecsElapsed()) / 1e9;
        state.PauseTiming();
        if (const auto error = operation->operationError())
            state.SkipWithError(error->localizedDescription().toStdString().c_str());
        changed->deletePreviewSQLStoreFile();
        sourceSnapshot->deletePreviewSQLStoreFile();
        VLContainerServices::setShared(nullptr);
        state.ResumeTiming();
    }
    const double iterations = double(state.iterations());
    state.counters["copy_s"] = copySeconds / iterations;
    state.counters["source_read_s"] = readSeconds / iterations;
    state.counters["copy_to_read"] = readSeconds > 0 ? copySeconds / readSeconds : 0;
}
BENCHMARK(copyFaces)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace facecopybench

int main(int argc, char** argv)
{
    return benchreadermain::runReaderBenchmarks(argc, argv, "FaceCopyBench");
}
