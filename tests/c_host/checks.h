/* The checks of the C hosts: each failed one is printed, and both are counted for the closing line. */
#ifndef TROVIX_TESTS_C_HOST_CHECKS_H
#define TROVIX_TESTS_C_HOST_CHECKS_H

#include <stdio.h>

static int g_passed;
static int g_failed;

#define CHECK(condition)                                                            \
    do {                                                                            \
        if (condition) {                                                            \
            ++g_passed;                                                             \
        } else {                                                                    \
            ++g_failed;                                                             \
            fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
        }                                                                           \
    } while (0)

/* Prints "N passed, N failed" and gives the exit status. */
static int report_checks(void) {
    printf("%d passed, %d failed\n", g_passed, g_failed);
    return g_failed == 0 ? 0 : 1;
}

#endif
