/* The object through which the library, its modules and the host exchange bytes and commands. */
#ifndef TROVIX_BUFSTREAM_H
#define TROVIX_BUFSTREAM_H

#include <trovix/base.h>

typedef struct bufstream bufstream;

typedef uint32_t (*bufstream_auxinfo_fn)(bufstream* self, uint32_t value, uint32_t code, void* data,
                                         uint32_t size);

/** A decoder, the packet source of a demuxer's parser, or one end of a fifo. Counts are in bytes. */
struct bufstream {
    /** Bytes that can be taken now (reader), or room (writer). */
    uint32_t (*available)(bufstream* self);
    /** `count` contiguous bytes, or null when they cannot be given now. */
    uint8_t* (*request)(bufstream* self, uint32_t count);
    /** Consumes (reader) or confirms (writer) requested bytes, and answers how many. */
    uint32_t (*commit)(bufstream* self, uint32_t count);
    /**
     * Copies out of a reader, or into a writer or decoder, and answers how many bytes. A writer or decoder
     * only reads `buffer`. A null buffer with a count of 0 tells a decoder that its input has ended.
     */
    uint32_t (*copy)(bufstream* self, uint8_t* buffer, uint32_t count);
    /** The largest request that is never refused for lack of contiguous room. */
    uint32_t (*block_size)(bufstream* self);
    /** A command or query named by an information code (trovix/module/). 0 means served. */
    bufstream_auxinfo_fn auxinfo;
    uint32_t (*reserved)(bufstream* self);
    /** Frees what the object owns; `destroy` follows. */
    void (*release)(bufstream* self, uint32_t argument);
    void (*destroy)(bufstream* self);

    void* user;  /**< Free for whoever installs operations into another party's object. */
    void* owner; /**< The implementation's private data. */
    void* reserved_word_1;
    uint32_t is_writer;
    void* reserved_word_2;
};

TROVIX_ASSERT_SIZE(bufstream, 112);
TROVIX_ASSERT_OFFSET(bufstream, auxinfo, 40);
TROVIX_ASSERT_OFFSET(bufstream, user, 72);

/** The answer of `auxinfo` to a code that the object does not serve. */
#define BUFSTREAM_NOT_SERVED UINT32_C(0xFFFFFFFF)

#endif
