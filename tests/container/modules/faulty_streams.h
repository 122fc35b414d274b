/* The streams of the stand-in modules in the "faulty" folder, shared with the tests that read them. */
#ifndef FAULTY_STREAMS_H
#define FAULTY_STREAMS_H

enum faulty_stream {
    FAULTY_PARTIAL_STREAM,    /* AVC; its configuration is taken in part */
    FAULTY_STALLING_STREAM,   /* AVC; its configuration is taken, then no byte and no picture */
    FAULTY_UNREADABLE_STREAM, /* coded only; the packets after the fifth cannot be read */
    FAULTY_UNMARKED_STREAM,   /* coded only; no sample has an end mark */
    FAULTY_AUDIO_STREAM,      /* AMR, 8 kHz mono; the decoder fails on the fourth packet */
    FAULTY_ODD_PCM_STREAM,    /* PCM of 12 bits a sample, a size that no conversion serves */
    FAULTY_IDLE_AUDIO_STREAM, /* AMR; the decoder takes none of its bytes and calls its empty output ready */
    FAULTY_PRIVATE_STREAM,    /* private data */
    FAULTY_STREAM_COUNT
};

enum {
    FAULTY_PACKETS = 10,         /* of every stream */
    FAULTY_READABLE_PACKETS = 5, /* of the unreadable stream */
    FAULTY_FAILING_PACKET = 3,   /* of the audio stream */
    FAULTY_FAILING_BYTE = 0xEE,  /* fills the failing audio packet */
    FAULTY_IDLE_BYTE = 0xDD,     /* fills the packets of the idle audio stream */
    FAULTY_AUDIO_PACKET_SAMPLES = 100,
    FAULTY_PAYLOAD = 200 /* bytes of every audio and private packet */
};

#define FAULTY_PARTIAL_CONFIG "PARTcfg!"
#define FAULTY_STALLING_CONFIG "STALLcfg"

#endif
