// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
/* What the two listing floor clients share: a loopback connection, the
 * login, and a reader that finds where replies end and parses nothing else.
 * They time the server and the network alone: the cost of a POP3 listing
 * with no client work at all. */
#ifndef POP3_FLOOR_H
#define POP3_FLOOR_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

struct floor_conn {
    int fd;
    char buf[65536];
    size_t len; /* bytes in buf */
    size_t pos; /* first byte not looked at */
};

static void floor_die(const char* what) {
    perror(what);
    exit(2);
}

static void floor_send(struct floor_conn* c, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = send(c->fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            floor_die("send");
        data += n;
        size -= (size_t)n;
    }
}

/* The next line: its first byte in *line, its length without CR LF as the
 * result. A line longer than the buffer is cut there (none is, in a list). */
static size_t floor_line(struct floor_conn* c, const char** line) {
    for (;;) {
        char* lf = memchr(c->buf + c->pos, '\n', c->len - c->pos);
        if (lf != NULL) {
            *line = c->buf + c->pos;
            size_t size = (size_t)(lf - *line);
            c->pos += size + 1;
            if (size > 0 && (*line)[size - 1] == '\r')
                --size;
            return size;
        }
        if (c->pos > 0) {
            memmove(c->buf, c->buf + c->pos, c->len - c->pos);
            c->len -= c->pos;
            c->pos = 0;
        }
        if (c->len == sizeof c->buf)
            c->len = 0;
        ssize_t n = recv(c->fd, c->buf + c->len, sizeof c->buf - c->len, 0);
        if (n <= 0) {
            fprintf(stderr, "the server closed the connection\n");
            exit(2);
        }
        c->len += (size_t)n;
    }
}

/* Reads one reply; with `lines`, a positive one goes on to its "." line.
 * Returns whether it was positive. */
static int floor_reply(struct floor_conn* c, int lines) {
    const char* line;
    floor_line(c, &line);
    int ok = line[0] == '+';
    if (ok && lines) {
        size_t size;
        while ((size = floor_line(c, &line)) != 1 || line[0] != '.')
            ;
    }
    return ok;
}

static void floor_command(struct floor_conn* c, const char* command) {
    floor_send(c, command, strlen(command));
    if (!floor_reply(c, 0)) {
        fprintf(stderr, "refused: %s", command);
        exit(2);
    }
}

/* Usage: PROGRAM PORT USER PASSWORD COUNT; connects to 127.0.0.1 and logs in. */
static int floor_open(struct floor_conn* c, int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: %s PORT USER PASSWORD COUNT\n", argv[0]);
        exit(2);
    }
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons((unsigned short)atoi(argv[1]));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    c->fd = socket(AF_INET, SOCK_STREAM, 0);
    if (c->fd < 0 || connect(c->fd, (struct sockaddr*)&addr, sizeof addr) != 0)
        floor_die("connect");
    c->len = c->pos = 0;
    if (!floor_reply(c, 0))
        floor_die("greeting");
    char command[512];
    snprintf(command, sizeof command, "USER %s\r\n", argv[2]);
    floor_command(c, command);
    snprintf(command, sizeof command, "PASS %s\r\n", argv[3]);
    floor_command(c, command);
    return atoi(argv[4]);
}

static void floor_close(struct floor_conn* c) {
    floor_command(c, "QUIT\r\n");
    close(c->fd);
}

#endif
