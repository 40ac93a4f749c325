/*
 * Checks of the C host programs: a check that does not hold is printed with
 * its file and line and counted in g_failures, which the program turns into
 * its exit code.
 */
#ifndef KXHOST_CHECK_H
#define KXHOST_CHECK_H

#include <stdio.h>
#include <string.h>

static int g_failures = 0;

#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);               \
            ++g_failures;                                                                          \
        }                                                                                          \
    } while (0)

#define CHECK_TEXT(actual, expected)                                                               \
    do {                                                                                           \
        const char* a_ = (actual);                                                                 \
        if (a_ == NULL || strcmp(a_, (expected)) != 0) {                                           \
            fprintf(stderr, "%s:%d: got \"%s\", want \"%s\"\n", __FILE__, __LINE__,                \
                    a_ ? a_ : "(null)", (expected));                                               \
            ++g_failures;                                                                          \
        }                                                                                          \
    } while (0)

#endif
