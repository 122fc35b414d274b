/* What every stand-in module of the loading tests has: the answer to the version query and entries that do
 * nothing. TEST_MODULE_VERSION is the version text of the build. */
#ifndef TEST_MODULE_H
#define TEST_MODULE_H

#include <trovix/module/version.h>

#include <string.h>

/* The query function, answer_version_query, for a getter of the module's own. */
#define TEST_MODULE_QUERY                                                                                   \
    static int32_t answer_version_query(uint32_t id, void* answer) {                                        \
        const size_t length = strlen(TEST_MODULE_VERSION);                                                  \
        if (id != API_QUERY_VERSION || !answer) return 1;                                                   \
        memcpy(answer, TEST_MODULE_VERSION, length < API_ANSWER_BYTES - 1 ? length : API_ANSWER_BYTES - 1); \
        return 0;                                                                                           \
    }

/* The exported getter `name`. */
#define TEST_MODULE_GETTER(name)                                                         \
    TEST_MODULE_QUERY                                                                    \
    TROVIX_EXPORT trovix_function name(int32_t selector) {                               \
        return selector == API_EXT_QUERY ? (trovix_function)answer_version_query : NULL; \
    }

/* An entry point that is only looked up. */
#define TEST_MODULE_STUB(name) \
    TROVIX_EXPORT void* name(void) { return NULL; }

#endif
