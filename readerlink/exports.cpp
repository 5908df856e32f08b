// The library's exported functions.
#include "readerlink/command_engine.h"
#include "readerlink/link_layer.h"
#include "readerlink/scanlink.h"

extern "C" {

// The 1 is constant and says nothing about whether the exchange succeeded.
int OmrS(char *buffer) {
    scanlink::runCommand(buffer);
    return 1;
}

int omrSendDdeCommand(char *buffer) {
    scanlink::runCommand(buffer);
    return 0;
}

// No size is passed, so `buffer` must have room for the whole reply and its string end.
int OmrG(char *buffer) {
    scanlink::copyLastReply(buffer);
    return 1;
}

int omrGetDdeData(char *buffer) {
    scanlink::copyLastReply(buffer);
    return 0;
}

char *PBOmrG(char *buffer) {
    scanlink::copyLastReply(buffer);
    return buffer;
}

char *gyqe(char *buffer) {
    return scanlink::runCommand(buffer);
}

// Takes effect with the next alert, because showAlert reads the pointer on each call.
void scanlink_set_alert_handler(scanlink_alert_handler handler) {
    scanlink::linkState().alertHandler = handler;
}

void scanlink_reset_for_tests(void) {
    scanlink::resetLink();
}

} // extern "C"
