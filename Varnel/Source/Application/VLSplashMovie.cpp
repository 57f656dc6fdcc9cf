#include "Varnel/Source/Application/VLSplashMovie.h"

VLSplashMovie::~VLSplashMovie() = default;
