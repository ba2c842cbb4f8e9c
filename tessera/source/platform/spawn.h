// The C runtime's spawn in its waiting mode: start a program searched along
// PATH with an argument vector and wait for its end (posix_spawnp, waitpid).
#ifndef PLATFORM_SPAWN_H
#define PLATFORM_SPAWN_H

// ppszArguments is a null-terminated vector (argument 0 conventionally the
// program name); null passes just the program name. The result is the exit
// code, 128 + the signal number for a program ended by a signal, or -1 when
// it cannot be started.
int SpawnAndWait(const char* pszProgram, const char* const* ppszArguments);

#endif
