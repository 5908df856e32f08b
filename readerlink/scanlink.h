// The reader link library: runs reader commands over the serial line and hands back their replies
// as text in caller-owned buffers. Plain C ABI so that programs load it with dlopen and bind the
// functions by name.
//
// Every call blocks the calling thread until its exchange ends; the library keeps one connection
// per process and is not safe to call from two threads at once.
//
// Environment, read whenever the library searches for the reader:
//   SCANLINK_COM1, SCANLINK_COM2  device paths of "COM1" and "COM2" (default /dev/ttyS0, /dev/ttyS1)
//   SCANLINK_BYTE_MS              how long one byte read may wait, in milliseconds (default 20;
//                                 fractions such as 0.05 are allowed; 0 means 1001 reads that never wait)
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define SCANLINK_EXPORT __attribute__((visibility("default")))

// Runs the command in `buffer` (NUL-terminated) and writes the reply over it. Returns 1.
SCANLINK_EXPORT int OmrS(char *buffer);
// As OmrS, returns 0.
SCANLINK_EXPORT int omrSendDdeCommand(char *buffer);
// Copies the last reply, with its string end, into `buffer`. Returns 1.
SCANLINK_EXPORT int OmrG(char *buffer);
// As OmrG, returns 0.
SCANLINK_EXPORT int omrGetDdeData(char *buffer);
// As OmrG, returns `buffer`.
SCANLINK_EXPORT char *PBOmrG(char *buffer);
// The command engine behind OmrS. Returns `buffer`, or the library's own working copy of the
// command when the command is shorter than two characters (nothing is done then).
SCANLINK_EXPORT char *gyqe(char *buffer);

// Receives the library's message boxes. `title` is empty when the box has no caption of its own
// (show the host's default caption then). Both strings are UTF-8.
typedef void (*scanlink_alert_handler)(const char *title, const char *text);
// Installs the handler; NULL sends the boxes to standard error (the state at load).
SCANLINK_EXPORT void scanlink_set_alert_handler(scanlink_alert_handler handler);

// For tests that run several cases in one process: closes the port and forgets the connection and
// the last reply, as if the library had just been loaded. The alert handler stays installed.
SCANLINK_EXPORT void scanlink_reset_for_tests(void);

// Pointer types for binding the functions with dlsym.
typedef int (*scanlink_send_fn)(char *buffer);
typedef int (*scanlink_get_fn)(char *buffer);
typedef void (*scanlink_set_alert_handler_fn)(scanlink_alert_handler handler);
typedef void (*scanlink_reset_fn)(void);

#ifdef __cplusplus
}
#endif
