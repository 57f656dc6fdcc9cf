#include "Varnel/Source/Browser/VLBrowserClasses.h"

#include "Varnel/Source/Browser/VLRatingFormatter.h"

void VLRegisterBrowserClasses()
{
    (void)VLRatingFormatter::staticClass();
}
