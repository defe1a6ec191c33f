// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
/* The sequential floor of a listing: TOP n 0, then LIST n, for every
 * message, each command waiting for the reply to the one before. */
#include "pop3_floor.h"

int main(int argc, char** argv) {
    struct floor_conn c;
    const int count = floor_open(&c, argc, argv);
    char command[64];
    int listed = 0;
    for (int n = 1; n <= count; ++n) {
        int size = snprintf(command, sizeof command, "TOP %d 0\r\n", n);
        floor_send(&c, command, (size_t)size);
        int ok = floor_reply(&c, 1);
        size = snprintf(command, sizeof command, "LIST %d\r\n", n);
        floor_send(&c, command, (size_t)size);
        listed += ok & floor_reply(&c, 0);
    }
    floor_close(&c);
    if (listed != count) {
        fprintf(stderr, "listed %d of %d\n", listed, count);
        return 1;
    }
    return 0;
}
