#include "Varnel/Source/Commit/VLFaceDatabaseClasses.h"

#include "Varnel/Source/Commit/VLVersion8FaceDatabase.h"
#include "Varnel/Source/Commit/VLVersion9FaceDatabase.h"

void registerFaceDatabaseClasses()
{
    (void)VLVersion8FaceDatabase::staticClass();
    (void)VLVersion9FaceDatabase::staticClass();
}
