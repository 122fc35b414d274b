// The raw data block walk, SBR and parametric stereo, on blocks assembled bit by bit.
#include "parsers/aac/stream_descriptor.h"
#include "tests/parsers/aac_syntax.h"
#include "tests/parsers/video_syntax.h"

namespace trovix::test {
namespace {

using namespace SPL_AAC;

constexpr unsigned kLc = 1;
constexpr unsigned k24000 = 6;
constexpr unsigned k48000 = 3;

struct Walked {
    Outcome outcome;
    bool at_end;  ///< The walk stopped behind END, in the last byte.
    bool sbr;
    bool ps;
};

/// Walks `block` with a walker that may have walked earlier blocks.
Walked walk(const Bytes& block, AACRaw& raw, unsigned profile = kLc, unsigned index = k24000) {
    SPL::BitstreamReader reader(block);
    const bool valid = raw.Parse(reader, profile, static_cast<uint8_t>(index));
    EXPECT_EQ(valid, raw.IsValid());
    return {outcome_of(raw), !reader.HasError() && reader.GetBitsLeft() < 8, raw.sbr_present != 0,
            raw.ps_present != 0};
}

Walked walk(const Bytes& block, unsigned profile = kLc, unsigned index = k24000) {
    AACRaw raw;
    return walk(block, raw, profile, index);
}

const SbrHeaderFields kHeader;

TEST(AacRaw, FillElementsWithSbr) {
    struct Case {
        std::string name;
        Bytes block;
        bool sbr;
        bool ps;
    };
    BitWriter first_fill;
    fill_element(first_fill, EXT_SBR_DATA, sbr_single_channel(&kHeader, 2));
    BitWriter after_data;
    after_data.bits(3, kDse).bits(4, 0).flag(false).bits(8, 1).bits(8, 0xAB);
    fill_element(after_data, EXT_SBR_DATA, sbr_single_channel(&kHeader, 2));
    BitWriter long_payload = sbr_single_channel(&kHeader, 2);
    BitWriter longest_payload = sbr_single_channel(&kHeader, 2);
    long_payload.pad_to(127);     // 128 bytes with the extension type
    longest_payload.pad_to(126);  // 127
    SbrHeaderFields crossing = kHeader;
    crossing.xover_band = 7;  // above the 6 bands of the master table

    const Case cases[] = {
        {"single channel without fill", raw_block([] {
             BitWriter w;
             silent_element(w, kSce);
             return w;
         }()),
         false, false},
        {"single channel", with_sbr(kSce, sbr_single_channel(&kHeader)), true, false},
        {"single channel with CRC",
         with_sbr(
             kSce,
             [] {
                 BitWriter w;
                 w.bits(10, 0x155).append(sbr_single_channel(&kHeader, 2).bytes());
                 return w;
             }(),
             EXT_SBR_DATA_CRC),
         true, true},
        {"parametric stereo", with_sbr(kSce, sbr_single_channel(&kHeader, 2)), true, true},
        {"another extension", with_sbr(kSce, sbr_single_channel(&kHeader, 1)), true, false},
        {"two envelopes in time",
         with_sbr(kSce, sbr_single_channel(&kHeader, 2, {.two_envelopes_in_time = true})), true, true},
        {"low resolution", with_sbr(kSce, sbr_single_channel(&kHeader, 2, {.freq_res = 0})), true, true},
        {"coupled pair", with_sbr(kCpe, sbr_channel_pair(&kHeader, true, 2)), true, true},
        {"uncoupled pair in time", with_sbr(kCpe, sbr_channel_pair(&kHeader, false, 2, {true, 1})), true,
         true},
        {"no header yet", with_sbr(kSce, sbr_single_channel(nullptr, 2)), true, false},
        {"header without tables", with_sbr(kSce, sbr_single_channel(&crossing, 2)), true, false},
        {"after an LFE element", with_sbr(kLfe, sbr_single_channel(&kHeader, 2)), false, false},
        {"as the first element", raw_block(first_fill), false, false},
        {"after a data stream element", raw_block(after_data), false, false},
        {"payload of 127 bytes", with_sbr(kSce, longest_payload), true, true},
        {"payload of 128 bytes", with_sbr(kSce, long_payload), false, false},
        {"an extension type other than SBR", with_sbr(kSce, sbr_single_channel(&kHeader, 2), 1), false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Walked walked = walk(c.block);
        EXPECT_EQ(walked.outcome, kValid);
        EXPECT_TRUE(walked.at_end);
        EXPECT_EQ(walked.sbr, c.sbr);
        EXPECT_EQ(walked.ps, c.ps);
    }
}

/// Whether the walk of `block` finds parametric stereo; the flags that walks keep are cleared before.
bool finds_ps(AACRaw& raw, const Bytes& block) {
    raw.ps_present = 0;
    raw.sbr.ps_found = 0;
    const Walked walked = walk(block, raw);
    return walked.outcome == kValid && walked.at_end && walked.ps;
}

TEST(AacRaw, SbrStateCarriesOverFromBlockToBlock) {
    // A block without a header uses the tables of the one before.
    AACRaw raw;
    EXPECT_FALSE(finds_ps(raw, with_sbr(kSce, sbr_single_channel(nullptr, 2))));
    EXPECT_FALSE(finds_ps(raw, with_sbr(kSce, sbr_single_channel(&kHeader))));
    EXPECT_TRUE(finds_ps(raw, with_sbr(kSce, sbr_single_channel(nullptr, 2))));

    // A lone FIXFIX envelope has 1.5 dB steps only for itself: the next block's envelopes in time have the
    // header's 3.0 dB.
    EXPECT_TRUE(
        finds_ps(raw, with_sbr(kSce, sbr_single_channel(nullptr, 2, {.two_envelopes_in_time = true}))));

    // Extras that a header leaves out take their defaults, not those of the header before: bs_noise_bands 0
    // gives one noise band, and the defaults (logarithmic bands, 10 an octave) 10 high, 5 low and 2 noise
    // bands.
    SbrHeaderFields one_noise_band = kHeader;
    one_noise_band.noise_bands = 0;
    EXPECT_TRUE(
        finds_ps(raw, with_sbr(kSce, sbr_single_channel(&one_noise_band, 2, {}, {.noise_bands = 1}))));
    SbrHeaderFields defaults = kHeader;
    defaults.extra_1 = false;
    EXPECT_TRUE(finds_ps(raw, with_sbr(kSce, sbr_single_channel(&defaults, 2, {}, {10, 5, 2}))));
}

/// The SBR payload of a single channel, behind its four bits of padding, whose grid is FIXFIX with
/// 2^`num_env` envelopes or VARVAR with `rel0` + `rel1` + 1; every envelope and noise floor is coded in time.
Bytes payload_with_grid(bool varvar, unsigned num_env, unsigned rel0 = 0, unsigned rel1 = 0) {
    BitWriter w;
    w.bits(4, 0).flag(true);
    sbr_header(w);
    w.flag(false);  // bs_data_extra
    unsigned envelopes = 1u << num_env;
    if (varvar) {
        envelopes = rel0 + rel1 + 1;
        w.bits(2, 3).bits(2, 0).bits(2, 0).bits(2, rel0).bits(2, rel1).bits(2 * (rel0 + rel1), 0);
        w.bits(envelopes < 4 ? 2 : 3, 0);  // bs_pointer
        for (unsigned i = 0; i < envelopes; ++i) w.flag(true);
    } else {
        w.bits(2, 0).bits(2, num_env).flag(true);
    }
    const unsigned floors = envelopes > 1 ? 2 : 1;
    for (unsigned i = 0; i < envelopes + floors; ++i) w.flag(true);  // bs_df_env, bs_df_noise
    w.bits(2 * 2, 0);                                                // bs_invf_mode
    const unsigned bits_of_zero = envelopes == 1 ? 2 : 1;            // 1.5 or 3.0 dB steps
    w.bits(envelopes * 6 * bits_of_zero, 0).bits(floors * 2, 0);
    w.flag(false);  // bs_add_harmonic_flag
    sbr_extended_data(w, 2);
    return w.bytes();
}

TEST(SbrExtension, GridsBeyondTheStandardsEnvelopesAreRefused) {
    struct Case {
        Bytes payload;
        bool parses;
    };
    const Case cases[] = {
        {payload_with_grid(false, 0), true},       {payload_with_grid(false, 2), true},
        {payload_with_grid(false, 3), false},  // 8 envelopes
        {payload_with_grid(true, 0, 2, 2), true},  {payload_with_grid(true, 0, 3, 2), false},
        {payload_with_grid(true, 0, 3, 3), false},
    };
    for (const Case& c : cases) {
        AACSbrState state;
        EXPECT_EQ(ParseSbrExtension(state, c.payload, SbrElement::kSingleChannel, EXT_SBR_DATA, 48000),
                  c.parses);
        EXPECT_EQ(state.ps_found, c.parses);
        EXPECT_LE(state.envelopes[0], 5);
    }
}

/// A single channel element of one long window with one band of codebook `codebook`.
Bytes one_band(Changes changes) {
    Syntax s(std::move(changes));
    s.U(3, "id", kSce);
    s.bits(4, 0);
    s.U(8, "global_gain", 100);
    s.U(1, "ics_reserved_bit", 0);
    const bool short_windows = s.U(2, "window_sequence", 0) == 2;
    s.bits(1, 0);
    s.U(short_windows ? 4 : 6, "max_sfb", 1);
    if (short_windows) s.bits(7, 0x7F);  // one group of eight windows
    if (!short_windows && s.U(1, "predictor_data_present", 0)) {
        if (s.U(1, "predictor_reset", 1)) s.U(5, "predictor_reset_group_number", 5);
        s.bits(1, 0);  // prediction_used of the band, or ltp_data_present
    }
    const int64_t codebook = s.U(4, "sect_cb", 1);
    s.U(short_windows ? 3 : 5, "sect_len", 1);
    // The scale factor codeword, of 0 by default; its length is written as no bits.
    s.U(static_cast<unsigned>(s.U(0, "scalefactor bits", 1)), "scalefactor", 0);
    s.U(1, "pulse_data_present", 0);
    s.U(1, "tns_data_present", 0);
    s.U(1, "gain_control_data_present", 0);
    if (codebook == 11) {
        // (16, 0) and a sign, an escape of `ones` ones, then (0, 0).
        s.bits(9, 0b111000010).bits(1, 0);
        const int64_t ones = s.U(0, "escape ones", 8);  // no bits: the count is only a parameter
        for (int64_t i = 0; i < ones; ++i) s.flag(true);
        s.flag(false).bits(ones + 4, 0).bits(4, 0);
    } else {
        for (int lines = short_windows ? 32 : 4; lines > 0; lines -= 4) s.bits(1, 0);  // (0, 0, 0, 0)
    }
    s.bits(3, kEnd);
    return s.bytes();
}

TEST(AacRaw, ChannelStreamSyntax) {
    struct Case {
        Changes changes;
        Outcome outcome;
        unsigned profile = kLc;
        unsigned index = k24000;
    };
    const Case cases[] = {
        {{}, kValid},
        {{{"ics_reserved_bit", 1}}, kInvalid},
        {{{"sect_cb", 12}}, kInvalid},
        {{{"sect_cb", 15}}, kInvalid},  // intensity stereo in a single channel
        {{{"sect_cb", 14}}, kInvalid},
        {{{"sect_len", 2}}, kInvalid},
        {{{"max_sfb", 48}}, kInvalid},  // above the 47 long bands at 24 kHz
        {{{"window_sequence", 2}}, kValid},
        {{{"window_sequence", 2}, {"max_sfb", 15}}, kInvalid, kLc, k48000},  // 14 short bands at 48 kHz
        {{{"global_gain", 245}, {"scalefactor bits", 9}, {"scalefactor", 0b111110110}}, kValid},  // + 10
        {{{"global_gain", 246}, {"scalefactor bits", 9}, {"scalefactor", 0b111110110}}, kInvalid},
        {{{"global_gain", 255}, {"scalefactor bits", 4}, {"scalefactor", 0b1010}}, kInvalid},  // + 1
        {{{"pulse_data_present", 1}, {"window_sequence", 2}}, kInvalid},
        {{{"gain_control_data_present", 1}}, kInvalid},
        {{{"predictor_data_present", 1}}, kValid, 0},
        {{{"predictor_data_present", 1}, {"predictor_reset_group_number", 0}}, kInvalid, 0},
        {{{"predictor_data_present", 1}, {"predictor_reset_group_number", 31}}, kInvalid, 0},
        {{{"sect_cb", 11}}, kValid},
        {{{"sect_cb", 11}, {"escape ones", 9}}, kInvalid},
        {{{"id", kCce}}, kInvalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.changes));
        const Walked walked = walk(one_band(c.changes), c.profile, c.index);
        EXPECT_EQ(walked.outcome, c.outcome);
        EXPECT_EQ(walked.at_end, c.outcome == kValid);
    }
}

TEST(AacRaw, ChannelPairs) {
    const auto pair = [](unsigned ms_mask_present, unsigned second_codebook) {
        BitWriter w;
        w.bits(3, kCpe).bits(4, 0).flag(true);                        // common_window
        w.flag(false).bits(2, 0).flag(false).bits(6, 1).flag(false);  // ics_info: one band
        w.bits(2, ms_mask_present);
        if (ms_mask_present == 1) w.flag(true);
        w.bits(8, 100).bits(4, 0).bits(5, 1).bits(3, 0);  // first channel: no data in its band
        w.bits(8, 100).bits(4, second_codebook).bits(5, 1);
        w.bits(1, 0).bits(3, 0);  // a scale factor or intensity position of 0, no pulses, TNS or gain control
        if (second_codebook == 1) w.bits(1, 0);
        return raw_block(w);
    };
    EXPECT_EQ(walk(pair(1, 1)).outcome, kValid);
    EXPECT_TRUE(walk(pair(1, 1)).at_end);
    EXPECT_TRUE(walk(pair(0, 15)).at_end) << "intensity stereo in the second channel";
    EXPECT_EQ(walk(pair(2, 14)).outcome, kValid);
    EXPECT_EQ(walk(pair(3, 1)).outcome, kInvalid);
}

TEST(AacRaw, BlocksEndingEarlyAndReservedRates) {
    const Bytes block = with_sbr(kSce, sbr_single_channel(&kHeader, 2));
    for (size_t size = 0; size < block.size(); ++size) {
        EXPECT_EQ(walk(first_bytes(block, size)).outcome, kValid) << size;
    }
    for (const unsigned index : {13u, 14u, 15u}) EXPECT_EQ(walk(block, kLc, index).outcome, kInvalid);
}

TEST(AacRaw, ProgramConfigElement) {
    BitWriter w;
    w.bits(3, kPce).bits(4, 0).bits(2, 1).bits(4, 3);
    w.bits(4, 2).bits(4, 0).bits(4, 0).bits(2, 1).bits(3, 0).bits(4, 0);  // 2 front, 1 LFE
    w.flag(false).flag(false).flag(false);
    w.flag(true).bits(4, 0).flag(false).bits(4, 1);  // a front pair and a front single element
    w.bits(4, 2);                                    // the LFE
    w.align().bits(8, 3).bits(24, 0x414243);         // comment
    AACRaw raw;
    EXPECT_TRUE(walk(raw_block(w), raw).at_end);
    ASSERT_TRUE(raw.pce.IsValid());
    EXPECT_EQ(raw.pce.GetChannelCount(), 4);
    EXPECT_EQ(raw.pce.comment_field_bytes, 3);
    // A second parse describes the second element, not both.
    walk(raw_block(w), raw);
    EXPECT_EQ(raw.pce.front_elements.size(), 2u);
}

TEST(SbrTables, BandsOfKnownHeaders) {
    struct Case {
        uint32_t rate;
        SbrHeader header;
        std::vector<uint8_t> master;
        uint8_t N_low;
        uint8_t NQ;
    };
    const Case cases[] = {
        {48000,
         {.bs_start_freq = 5, .bs_stop_freq = 14, .bs_freq_scale = 0, .bs_alter_scale = 1},
         {13, 15, 17, 19, 21, 23, 26},
         3,
         2},
        {44100,
         {.bs_start_freq = 5, .bs_stop_freq = 14, .bs_freq_scale = 0, .bs_alter_scale = 0},
         {14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28},
         7,
         2},
        // k0 31 (startMin 16 + 16) and k2 64, so kx 32 after the crossover band: still allowed.
        {24000,
         {.bs_start_freq = 15,
          .bs_stop_freq = 15,
          .bs_xover_band = 0,
          .bs_freq_scale = 0,
          .bs_alter_scale = 0},
         {},
         16,
         2},
    };
    for (const Case& c : cases) {
        SbrFrequencyBands bands;
        ASSERT_TRUE(ComputeSbrTables(c.header, c.rate, bands)) << c.rate;
        if (!c.master.empty()) {
            EXPECT_EQ(
                std::vector<uint8_t>(bands.f_master.begin(), bands.f_master.begin() + bands.N_master + 1),
                c.master);
        }
        EXPECT_EQ(bands.N_high, bands.N_master);
        EXPECT_EQ(bands.N_low, c.N_low);
        EXPECT_EQ(bands.f_low[bands.N_low], bands.k2);
        EXPECT_EQ(bands.NQ, c.NQ);
    }

    SbrFrequencyBands bands;
    ASSERT_TRUE(ComputeMasterBandTable({.bs_start_freq = 5, .bs_stop_freq = 15}, 48000, bands));
    EXPECT_EQ(bands.k2, 39);
    ASSERT_TRUE(ComputeSbrTables({.bs_start_freq = 5, .bs_stop_freq = 14, .bs_freq_scale = 0}, 48000, bands));
    EXPECT_EQ(std::vector<uint8_t>(bands.f_low.begin(), bands.f_low.begin() + 4),
              std::vector<uint8_t>({13, 17, 21, 26}));
    // The stop bands below 14 step geometrically from stopMin, 23 at 44.1 kHz, to 64.
    struct Stop {
        uint8_t bs_stop_freq;
        uint8_t bs_start_freq;  ///< Low enough for k0 < k2, high enough for a span of 35 at most.
        uint8_t k2;
    };
    for (const Stop stop :
         {Stop{0, 0, 23}, Stop{4, 0, 31}, Stop{5, 0, 34}, Stop{12, 13, 59}, Stop{13, 15, 64}}) {
        ASSERT_TRUE(ComputeMasterBandTable(
            {.bs_start_freq = stop.bs_start_freq, .bs_stop_freq = stop.bs_stop_freq, .bs_freq_scale = 0},
            44100, bands))
            << int{stop.bs_stop_freq};
        EXPECT_EQ(bands.k2, stop.k2) << int{stop.bs_stop_freq};
    }
    // Two regions above k1 = 2 k0 when k2 / k0 > 2.2449: k0 28 and k2 min(84, 64) at 16 kHz.
    ASSERT_TRUE(
        ComputeMasterBandTable({.bs_start_freq = 12, .bs_stop_freq = 15, .bs_freq_scale = 2}, 16000, bands));
    EXPECT_EQ(bands.k0, 28);
    EXPECT_EQ(bands.k2, 64);
    EXPECT_TRUE(std::ranges::find(bands.f_master, 56) != bands.f_master.end());
    EXPECT_TRUE(std::is_sorted(bands.f_master.begin(), bands.f_master.begin() + bands.N_master + 1));
}

TEST(SbrTables, HeadersBeyondTheLimits) {
    const SbrHeader plain{.bs_start_freq = 5, .bs_stop_freq = 14};
    SbrFrequencyBands bands;
    ASSERT_TRUE(ComputeSbrTables(plain, 48000, bands));
    SbrHeader crossing = plain;
    crossing.bs_xover_band = bands.N_master;
    EXPECT_FALSE(ComputeSbrTables(crossing, 48000, bands)) << "no high bands";
    EXPECT_FALSE(ComputeSbrTables(plain, 14700, bands)) << "twice 7350 Hz has no tables";
    EXPECT_FALSE(ComputeSbrTables(plain, 0, bands));
    // 48 bands of one from 16 to 64 at 16 kHz: NQ int(log2(4) x 3 + 0.5) = 6, above 5.
    SbrHeader wide{.bs_start_freq = 0, .bs_stop_freq = 13, .bs_freq_scale = 0, .bs_alter_scale = 0};
    wide.bs_noise_bands = 2;
    EXPECT_TRUE(ComputeSbrTables(wide, 16000, bands));
    EXPECT_EQ(bands.NQ, 4);
    wide.bs_noise_bands = 3;
    EXPECT_FALSE(ComputeSbrTables(wide, 16000, bands));
    // kx 33: above 32.
    EXPECT_FALSE(ComputeSbrTables({.bs_start_freq = 15,
                                   .bs_stop_freq = 15,
                                   .bs_xover_band = 1,
                                   .bs_freq_scale = 0,
                                   .bs_alter_scale = 0},
                                  24000, bands));
    // Spans to k2 64 that the rate does not allow: at 48 kHz from 31, 33 bands above 32; at 44.1 kHz from 28,
    // 36 above 35, and from 32 it is 32.
    EXPECT_FALSE(ComputeMasterBandTable({.bs_start_freq = 15, .bs_stop_freq = 13}, 48000, bands));
    EXPECT_FALSE(ComputeMasterBandTable({.bs_start_freq = 14, .bs_stop_freq = 13}, 44100, bands));
    EXPECT_TRUE(ComputeMasterBandTable({.bs_start_freq = 15, .bs_stop_freq = 13}, 44100, bands));
    EXPECT_TRUE(ComputeMasterBandTable({.bs_start_freq = 15, .bs_stop_freq = 13}, 32000, bands));
}

TEST(SbrTables, ShellSort) {
    const std::vector<std::vector<uint8_t>> cases = {
        {5, 1, 4, 1, 3}, {}, {7}, {200, 3, 255, 0, 128, 3, 9, 1, 77, 2, 2, 99, 4, 60}};
    for (std::vector<uint8_t> values : cases) {
        std::vector<uint8_t> sorted = values;
        std::ranges::sort(sorted);
        shell_sort_u8(values);
        EXPECT_EQ(values, sorted);
    }
}

TEST(AacSbr, DetectionOfAssembledHeAacMatchesFfprobe) {
    struct Case {
        std::string name;
        Bytes block;
        unsigned channel_configuration;
        uint8_t channels;
    };
    const Case cases[] = {
        {"mono", with_sbr(kSce, sbr_single_channel(&kHeader)), 1, 1},
        {"parametric stereo", with_sbr(kSce, sbr_single_channel(&kHeader, 2)), 1, 2},
        {"coupled pair", with_sbr(kCpe, sbr_channel_pair(&kHeader, true)), 2, 2},
        {"uncoupled pair with CRC",
         with_sbr(
             kCpe,
             [] {
                 BitWriter w;
                 w.bits(10, 0).append(sbr_channel_pair(&kHeader, false, -1, {true, 1}).bytes());
                 return w;
             }(),
             EXT_SBR_DATA_CRC),
         2, 2},
    };
    const ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes stream;
        const Bytes frame =
            adts_frame(c.block, {.sampling_index = k24000, .channel_configuration = c.channel_configuration});
        for (int i = 0; i < 8; ++i) stream.insert(stream.end(), frame.begin(), frame.end());
        const std::string path = folder.file("he.aac");
        write_file(path, stream);

        AACStreamDescriptor found;
        ASSERT_TRUE(found.DetectADTS(stream, true));
        EXPECT_EQ(found.adts.sample_rate, 48000u);
        EXPECT_EQ(std::to_string(found.adts.sample_rate), ffprobe_stream(path, "a:0").at("sample_rate"));
        EXPECT_EQ(found.adts.channels, c.channels);
        EXPECT_EQ(found.adts.GetFrameLength(), frame.size());
    }
}

}  // namespace
}  // namespace trovix::test
