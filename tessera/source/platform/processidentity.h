// The original platform's identity of the current process: its id (getpid)
// and the whole command line as one text, rebuilt from /proc/self/cmdline
// with blanks between the arguments and arguments that hold blanks in double
// quotation marks.
#ifndef PLATFORM_PROCESSIDENTITY_H
#define PLATFORM_PROCESSIDENTITY_H

#include <cstdint>
#include <string>

uint32_t CurrentProcessId();
// Empty when the command line cannot be read.
std::string CurrentCommandLine();

#endif
