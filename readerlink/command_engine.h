// The command engine: runs one reader command from a caller's buffer and leaves its reply.
#pragma once

namespace scanlink {

// Runs the command in `buffer`; returns `buffer`, or the working copy for a command shorter than
// two characters.
char *runCommand(char *buffer);

// Copies the last reply with its string end into `buffer`.
void copyLastReply(char *buffer);

// Closes the port and forgets the connection and the last reply.
void resetLink();

} // namespace scanlink
