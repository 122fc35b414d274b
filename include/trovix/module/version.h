/* The version query, which the library and every module but subpic_sdec answer. */
#ifndef TROVIX_MODULE_VERSION_H
#define TROVIX_MODULE_VERSION_H

#include <trovix/callbacks.h>

/** The exported getter: the extension function with that selector, or null. */
typedef trovix_function (*api_ext_getter_fn)(int32_t selector);

enum api_ext_selector {
    API_EXT_QUERY = 1,           /**< An `api_query_fn`. */
    API_EXT_SET_PARAMETER = 4099 /**< The parameter setter of mp4_demux. */
};

/** Writes the answer for an `api_query_id` and returns 0; 1 for another id or a null pointer. */
typedef int32_t (*api_query_fn)(uint32_t id, void* answer);

/** Texts are written without a terminating zero: the caller zeroes API_ANSWER_BYTES first. */
enum api_query_id {
    API_QUERY_AVAILABLE = 3, /**< A uint32_t 1. */
    API_QUERY_VERSION = 4,   /**< A text that begins "major.minor". */
    API_QUERY_PLATFORM = 5   /**< A text. */
};

enum { API_ANSWER_BYTES = 128 };

#endif
