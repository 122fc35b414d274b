/* The callbacks through which all memory, messages and progress reports reach the host. */
#ifndef TROVIX_CALLBACKS_H
#define TROVIX_CALLBACKS_H

#include <trovix/base.h>

typedef void* (*trovix_malloc_fn)(void* app, uint64_t size);
typedef void (*trovix_free_fn)(void* app, void* block);
typedef int (*trovix_printf_fn)(void* app, const char* format, ...);
typedef int (*trovix_progress_fn)(void* app, uint32_t percent, const char* format, ...);

/**
 * The library copies the record and never writes to the host's. Empty slots get defaults: the runtime heap,
 * and prints that drop their text. An allocation callback without its release callback, or the reverse, is
 * ignored. Blocks must be aligned as malloc's are. The read-ahead thread of SR mode calls back too, so the
 * callbacks of such an instance must be safe to call from two threads.
 */
typedef struct callback_record {
    void* app; /**< Passed first to every callback. */
    trovix_malloc_fn malloc;
    trovix_free_fn free;
    void* reserved_3;
    trovix_malloc_fn malloc2; /**< A second pair, only handed on to the modules. */
    trovix_free_fn free2;
    trovix_printf_fn err_printf; /**< The text of a failure, before the failing function returns. */
    trovix_progress_fn prg_printf;
    trovix_printf_fn wrn_printf;
    trovix_printf_fn inf_printf;
    trovix_printf_fn printf; /**< Only handed on to the modules. */
    int (*reserved_11)(void* app);
    void* reserved[16];
} callback_record;

TROVIX_ASSERT_SIZE(callback_record, 224);
TROVIX_ASSERT_OFFSET(callback_record, err_printf, 48);
TROVIX_ASSERT_OFFSET(callback_record, reserved, 96);

/** Any function; cast it to its real type before the call. */
typedef void (*trovix_function)(void);

/**
 * The lookup that the AVI/Matroska demuxer gets in place of the record. It knows "malloc_ex" (handle, u32
 * size), "free_ex" (handle, block), "err_printf_ex", "wrn_printf_ex", "inf_printf_ex" (handle, format, ...)
 * and "prg_printf_ex" (handle, u32 percent, format, ...), and answers null for a name that it doesn't know.
 */
typedef trovix_function (*trovix_find_callback_fn)(void* handle, const char* name);

#endif
