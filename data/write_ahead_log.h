#pragma once

#include <QString>

#include <optional>

// SQLite's write-ahead log (the "-wal" beside a database in that mode), checked before a copy of a
// database is read together with it. SQLite's own recovery takes the frames of the log up to the
// first one that is cut short or fails its checksum and drops the rest without a word, so a log
// damaged in a copy gives back an older state of the database as if it were whole. This check
// reads every frame first.
namespace wal {

// Why the log in file does not hold its committed frames whole: a header that is not a log's (magic,
// version, page size, checksum), a length that is not the header and a whole number of frames, no
// frame at all, a frame that fails its salts or its checksum chain, or frames after the last commit
// frame. Frames that a restart of the log left behind it (SQLite writes a restarted log over the old
// one from the start, with the first salt one higher for each restart) end the log as SQLite ends
// it. nullopt when the log is whole; a missing or empty file is no log and has none. The text is the user's.
std::optional<QString> problem(const QString &file);

} // namespace wal
