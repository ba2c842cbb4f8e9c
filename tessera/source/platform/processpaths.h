// The original platform's module file name and current directory queries,
// without their fixed 260-character buffers: the executable's path from the
// /proc/self/exe link and the working directory from getcwd, each read into
// a buffer that grows until the whole path fits.
#ifndef PLATFORM_PROCESSPATHS_H
#define PLATFORM_PROCESSPATHS_H

#include <string>

// False (and sPath empty) when the path cannot be obtained.
bool ReadExecutablePath(std::string& sPath);
bool ReadCurrentDirectory(std::string& sPath);

#endif
