/*
 * The contract of the subpicture and subtitle decoder modules: subpic_sdec, which the importer feeds with
 * DVD subpicture units, and subtitle_sdec, which the container family feeds with the samples of a subtitle
 * stream of any kind it knows.
 *
 * Feeding, for each unit: SUBPICTURE_SET_PACKET_TIME with the time of the bytes that follow, then `copy` of
 * the bytes and DECODER_STATUS, again and again, until the status has DECODER_OUTPUT_READY: the unit is
 * whole. `copy` takes at least one byte of every non-empty offer, and never more than the rest of the current
 * unit, so that a caller who offers the bytes that it has always gets on. A DVD subpicture unit says its own
 * size; DVB subtitles end with the end marker of their PES data, or without the data identifier bytes with
 * the segment that ends a display set; a sample of any other kind is one unit for each `copy`.
 *
 * Showing: SUBPICTURE_SET_RENDER_TIME, then SUBPICTURE_RENDER draws what is shown at that time into a
 * picture, or SUBPICTURE_GET_SHOWN hands it out. Each unit replaces what the units before it showed from its
 * own time on. Text subtitles are handed out, not drawn.
 *
 * DECODER_RESET and DECODER_RESTART forget every unit and every byte of one; the palette stays. DECODER_SET
 * _OUTPUT and DECODER_SET_OPTIONS are taken and change nothing.
 */
#ifndef TROVIX_MODULE_SUBPICTURE_DECODER_H
#define TROVIX_MODULE_SUBPICTURE_DECODER_H

#include <trovix/module/decoder.h>

enum subpicture_decoder_information_code {
    /** Draws what is shown at the render time into the `frame_desc` that is the data (size 88), over what the
       picture holds. Answers 0 also when nothing is shown, 1 for a description that it cannot draw into. */
    SUBPICTURE_RENDER = 0x10020,
    /**
     * Writes an int64_t: the time up to which the decoder knows what is shown, which is the time of the last
     * unit that it was fed, and INT64_MIN before the first. A caller that wants to show a later time feeds
     * the next unit first.
     */
    SUBPICTURE_GET_REACH = 0x10021,
    /** Hands out the `subpicture_record` of what is shown at the render time. */
    SUBPICTURE_GET_SHOWN = 0x10022,
    /** A `subpicture_palette`: the colours of the DVD subpictures from now on. */
    SUBPICTURE_SET_PALETTE = 0x10023,
    /** An int64_t: the time of the unit whose bytes follow; -1 for none, which gives it the time of the one
       before. */
    SUBPICTURE_SET_PACKET_TIME = 0x10024,
    /**
     * An int64_t: the time at which to show. subtitle_sdec then writes into it the time from which what is
     * shown has been shown, and leaves it alone when nothing is.
     */
    SUBPICTURE_SET_RENDER_TIME = 0x10025,
    /**
     * An int64_t: where the unit whose bytes follow ends, as its container says (optional; -1 for none). A
     * text subtitle that has no end of its own ends there, or else where the next unit begins.
     */
    SUBPICTURE_SET_PACKET_END = 0x10026
};

/** The status bit beside DECODER_OUTPUT_READY (the unit is whole): the unit could not be decoded and shows
 * nothing. */
enum { SUBPICTURE_STATUS_DAMAGED = 0x2 };

/** The `option` of `open_MPEGin_Subpic_stream`. */
enum subpicture_decoder_options {
    SUBPICTURE_OPTION_FORCED_ONLY = 0x1 /**< Show only the subpictures that the stream forces on. */
};

enum { SUBPICTURE_PALETTE_ENTRIES = 16 };

/** The palette of a DVD program chain: 16 entries of 0, Y, Cr, Cb. */
typedef struct subpicture_palette {
    uint8_t entries[SUBPICTURE_PALETTE_ENTRIES][4];
} subpicture_palette;

TROVIX_ASSERT_SIZE(subpicture_palette, 64);

/** One colour of a subpicture, in both of the forms that pictures take. BT.601, video range for Y, Cb, Cr. */
typedef struct subpicture_colour {
    uint8_t y, cb, cr;
    uint8_t alpha; /**< 0 transparent to 255 opaque. DVD: the contrast value times 17. */
    uint8_t red, green, blue;
    uint8_t index; /**< DVD: the palette entry; else the colour's own number. */
} subpicture_colour;

TROVIX_ASSERT_SIZE(subpicture_colour, 8);

/** A bitmap placed in the picture; each byte a pixel, the number of one of its colours. */
typedef struct subpicture_rect {
    int32_t x, y; /**< Of the top left pixel, in the picture. */
    uint32_t width, height;
    const uint8_t* pixels; /**< `width` bytes a row, rows one after the other. */
    uint32_t colour_count; /**< 4 for a DVD subpicture. */
    uint32_t reserved;
    const subpicture_colour* colours;
} subpicture_rect;

TROVIX_ASSERT_SIZE(subpicture_rect, 40);

enum subpicture_flags {
    SUBPICTURE_SHOWN = 0x1,  /**< Without it nothing is shown and the other fields are empty. */
    SUBPICTURE_FORCED = 0x2, /**< A DVD subpicture that was started with the forced start command. */
    SUBPICTURE_TEXT = 0x4    /**< `text` holds it; there are no rects. */
};

/** What SUBPICTURE_GET_SHOWN hands out; valid until the decoder's next SUBPICTURE_GET_SHOWN or its release.
 */
typedef struct subpicture_record {
    uint32_t flags; /**< `subpicture_flags` */
    uint32_t rect_count;
    int64_t start_time; /**< From which it has been shown. */
    int64_t end_time;   /**< At which it will be hidden; -1 when only a later unit ends it. */
    const subpicture_rect* rects;
    const char* text; /**< UTF-8 and ending in a zero, lines apart by "\n", without styles; null for none. */
    uint8_t reserved[24];
} subpicture_record;

TROVIX_ASSERT_SIZE(subpicture_record, 64);

/* The creation entries; the text of `create_decoder_fn` says what they share. */

/**
 * `open_MPEGin_Subpic_stream` of subpic_sdec, which answers no version query: DVD subpicture units.
 * `option` holds `subpicture_decoder_options`; `settings` is null.
 */
typedef create_decoder_fn open_subpic_stream_fn;

/**
 * `open_Subtitle_stream_ex` of subtitle_sdec: `settings` is the `stream_format` of the stream, whose
 * `stream_type` chooses the decoder: DVD subpictures (their palette from the `subtitle_details`, or from an
 * "idx" text in the extra data), DVB subtitles, HDMV presentation graphics, teletext subtitles, SubRip and
 * other UTF-8 text (WebVTT when the extra data begins "WEBVTT"), SSA, ASS and 3GPP timed text. Null for
 * another stream type.
 */
typedef create_decoder_fn open_subtitle_stream_fn;

#endif
