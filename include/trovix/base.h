/* What every public header rests on: linkage, wide characters, time and layout checks. */
#ifndef TROVIX_BASE_H
#define TROVIX_BASE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define TROVIX_EXTERN_C extern "C"
#define TROVIX_STATIC_ASSERT(condition) static_assert(condition, #condition)
/** One UTF-16 code unit. Wide strings are 16 bits a unit on every platform. */
typedef char16_t trovix_char16;
#else
#define TROVIX_EXTERN_C
#define TROVIX_STATIC_ASSERT(condition) _Static_assert(condition, #condition)
typedef uint_least16_t trovix_char16;
#endif

/** Marks a function that a shared library exports: the library's own, or an entry point of a module. */
#ifdef _WIN32
#define TROVIX_EXPORT TROVIX_EXTERN_C __declspec(dllexport)
#else
#define TROVIX_EXPORT TROVIX_EXTERN_C __attribute__((visibility("default")))
#endif

#ifdef TROVIX_BUILDING_LIBRARY
#define TROVIX_API TROVIX_EXPORT
#else
#define TROVIX_API TROVIX_EXTERN_C
#endif

#define TROVIX_ASSERT_SIZE(type, size) TROVIX_STATIC_ASSERT(sizeof(type) == (size))
#define TROVIX_ASSERT_OFFSET(type, field, offset) TROVIX_STATIC_ASSERT(offsetof(type, field) == (offset))

/** Times are signed 64-bit counts of a 27 MHz clock. */
#define TROVIX_TICKS_PER_SECOND INT64_C(27000000)
#define TROVIX_NO_TIME INT64_C(-1)

/** A four-character code as it is held in a 32-bit word: the first character in the lowest byte. */
#define TROVIX_FOURCC(a, b, c, d) \
    ((uint32_t)(a) | ((uint32_t)(b) << 8) | ((uint32_t)(c) << 16) | ((uint32_t)(d) << 24))

#endif
