#pragma once
// How the engine opens the files of a database. The data folder is shared with other users,
// who can put a link or a pipe at "<file>-journal" at any moment of a session, and the engine
// opens that name anew at every write transaction. So every connection goes through a thin
// layer over the system's file layer that
// - opens a database's files (main file, "-journal", "-wal", "-shm", temporary files) without
//   following a link at the name, and refuses anything but a regular file with one name (a
//   hard link elsewhere is refused too); the write then fails with the engine's usual error;
// - creates a new database file with the permissions the user's umask gives a new file, as
//   every other file (the engine's own default is 0644 whatever the umask);
// - makes a file name absolute without resolving a link at its end, so the names of the
//   companion files derive from the name given, not from what a link points to.
namespace platform::db {

// Name of the layer; every connection of the program is opened with it.
inline constexpr char kEngineFilesName[] = "pelmora-files";

// Registers the layer (once; safe from any thread before the first connection).
void installEngineFiles();

} // namespace platform::db
