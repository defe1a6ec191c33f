// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
/* The pipelined floor of a listing (RFC 2449 PIPELINING): the same TOP n 0
 * and LIST n, up to WINDOW commands on their way ahead of their replies,
 * refilled in one write whenever half the window has been answered. */
#include "pop3_floor.h"

enum { WINDOW = 64 };

int main(int argc, char** argv) {
    struct floor_conn c;
    const int count = floor_open(&c, argc, argv);
    char batch[WINDOW * 32];
    int sent = 0; /* commands sent: 2 per message, TOP first */
    int read = 0; /* replies read */
    int positive = 0;
    while (read < 2 * count) {
        if (sent - read <= WINDOW / 2 && sent < 2 * count) {
            size_t size = 0;
            while (sent - read < WINDOW && sent < 2 * count) {
                const int n = sent / 2 + 1;
                size += (size_t)snprintf(batch + size, sizeof batch - size,
                                         sent % 2 == 0 ? "TOP %d 0\r\n" : "LIST %d\r\n", n);
                ++sent;
            }
            floor_send(&c, batch, size);
        }
        /* Replies come in the order of the commands: TOP's has lines. */
        positive += floor_reply(&c, read % 2 == 0);
        ++read;
    }
    floor_close(&c);
    if (positive != 2 * count) {
        fprintf(stderr, "%d of %d replies positive\n", positive, 2 * count);
        return 1;
    }
    return 0;
}
