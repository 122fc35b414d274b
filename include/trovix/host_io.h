/* The callbacks through which a host reads the media file itself. Each gets the host's I/O handle first. */
#ifndef TROVIX_HOST_IO_H
#define TROVIX_HOST_IO_H

#include <trovix/base.h>

/*
 * Importer family. A file may be open several times at once, each time with a position of its own.
 * open answers a file id, negative for a failure; seek goes to a byte counted from the start and answers a
 * negative value for a failure; read answers the bytes read, 0 at the end and a negative value for a failure.
 */
typedef int32_t (*mpegin_open_fn)(void* handle, const char* name);
typedef int32_t (*mpegin_open_w_fn)(void* handle, const trovix_char16* name);
typedef int64_t (*mpegin_seek_fn)(void* handle, int32_t file, int64_t position);
typedef int32_t (*mpegin_read_fn)(void* handle, int32_t file, uint8_t* buffer, uint32_t count);
typedef void (*mpegin_close_fn)(void* handle, int32_t file);

/* Splitter family: one file that the host has open. Results as above. */
typedef int32_t (*mpegsplit_read_fn)(void* handle, uint8_t* buffer, uint32_t count);
typedef int64_t (*mpegsplit_seek_fn)(void* handle, int64_t position);

/** Container family. open stores a file handle and answers 0; seek and read answer as above. */
#pragma pack(push, 1)
typedef struct tvx_file_io_t {
    int32_t (*open)(void* handle, const char* name, void** file);
    int32_t (*open_w)(void* handle, const trovix_char16* name, void** file);
    int64_t (*seek)(void* handle, void* file, int64_t position);
    int32_t (*read)(void* handle, void* file, uint8_t* buffer, uint32_t count);
    void (*close)(void* handle, void** file);
    int64_t (*size)(void* handle, void* file); /**< The file's length in bytes. */
    void* handle;
} tvx_file_io_t;
#pragma pack(pop)

TROVIX_ASSERT_SIZE(tvx_file_io_t, 56);
TROVIX_ASSERT_OFFSET(tvx_file_io_t, read, 24);
TROVIX_ASSERT_OFFSET(tvx_file_io_t, handle, 48);

#endif
