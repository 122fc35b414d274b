/*
 * Sorts the syntax units that the framer cuts at start codes into prefixes, pictures and parts,
 * and reads from them what the framer must know about each access unit. For every syntax unit the
 * framer calls role() first, then pairs_with() when a picture follows a picture, then note(),
 * which sees a second field as a part. The classes keep state between these calls, such as
 * parameter sets, order counts and the frame rate, so units must arrive in stream order. A framer
 * reset leaves that state in place, and parameter sets met earlier still serve the slices behind
 * it.
 */
#include "modules/mp2_demux/units/video_syntax.h"

#include "parsers/h264/slice.h"
#include "parsers/hevc/slice.h"
#include "parsers/mpeg2v/sequence.h"

namespace trovix::mp2 {
namespace {

using Role = VideoSyntax::Role;

/// The byte behind the start code prefix.
constexpr size_t kCodeOffset = 3;

/// ISO/IEC 11172-2 and ISO/IEC 13818-2 6.2.
class MpegVideoSyntax final : public VideoSyntax {
public:
    Role role(ByteSpan unit) override {
        // The framer drops units that are no longer than the start code prefix, so this byte
        // exists; reads further in need their own size checks.
        const uint8_t code = unit[kCodeOffset];
        if (code == kSequenceHeader) read_sequence_header(unit);
        // Byte 9 holds two bits of numerator and five of denominator, each coded less one. 0x20
        // gives (1 + 1) / (0 + 1) = 2, which doubles the rate of the sequence header.
        if (code == kExtension && unit.size() >= 10 && unit[4] >> 4 == kSequenceExtension) {
            frame_rate_extension_ = static_cast<double>((unit[9] >> 5 & 3) + 1) / ((unit[9] & 31) + 1);
        }
        // Extensions count as parts, so a sequence extension stays with the sequence header before
        // it and a picture coding extension with its picture.
        if (code == kSequenceHeader || code == kGroup) return Role::kPrefix;
        return code == kPicture ? Role::kPicture : Role::kPart;
    }

    void note(ByteSpan unit, Role role, UnitFacts& facts) override {
        const uint8_t code = unit[kCodeOffset];
        if (code == kGroup) facts.starts_period = true;
        // A second field arrives as a part and skips this block, so the pair keeps the order, type
        // and key flag of its first field.
        if (role == Role::kPicture && unit.size() >= 6) {
            // The temporal reference is ten bits across two bytes, with the coding type behind it.
            // Bytes 0x01 0x88 give order 1 << 2 | 2 = 6 and type 1, an intra picture.
            facts.order = unit[4] << 2 | unit[5] >> 6;
            facts.picture_coding_type = unit[5] >> 3 & 7;
            facts.key = facts.picture_coding_type == kIntraCoded;
        }
        if (code == kExtension && unit.size() >= 9 && unit[4] >> 4 == kPictureCodingExtension) {
            const uint8_t structure = unit[6] & 3;
            // The first field of a pair sets single_field. For the second, pairs_with() has set
            // paired_, so the flag falls to false and a third field begins a new unit. Clearing
            // paired_ afterwards readies it for the next picture.
            facts.single_field = structure != kFramePicture && !facts.single_field && !paired_;
            paired_ = false;
        }
    }

    // The picture header comes before the extension that states its structure, so the decision
    // rests on the unit's open single field. The flag stays set here until note() meets that
    // extension.
    bool pairs_with(ByteSpan, UnitFacts& facts) override {
        paired_ = facts.single_field;
        return facts.single_field;
    }

    // The factor stays 1 where no sequence extension occurs, as in MPEG-1, and the product is 0
    // until a sequence header has given a rate.
    double frame_rate() const override { return frame_rate_ * frame_rate_extension_; }

private:
    static constexpr uint8_t kPicture = 0x00, kSequenceHeader = 0xB3, kExtension = 0xB5, kGroup = 0xB8;
    static constexpr uint8_t kSequenceExtension = 1, kPictureCodingExtension = 8;
    static constexpr uint8_t kIntraCoded = 1, kFramePicture = 3;

    void read_sequence_header(ByteSpan unit) {
        if (unit.size() < 8) return;
        const double rate = SPL_VES::frame_rate_of_code(unit[7] & 0x0F);
        // A code that yields no positive rate leaves the last good one standing.
        if (rate > 0) frame_rate_ = rate;
    }

    double frame_rate_ = 0;
    double frame_rate_extension_ = 1;
    bool paired_ = false;  ///< The picture being noted is the second field of a pair.
};

/// ISO/IEC 14496-2 6.2.
class Mpeg4VideoSyntax final : public VideoSyntax {
public:
    Role role(ByteSpan unit) override {
        const uint8_t code = unit[kCodeOffset];
        if (code == kPlane) return Role::kPicture;
        // Codes up to 0x2F are the video object and object layer headers. Codes not listed, user
        // data among them, stay in the unit where they stand.
        const bool is_header = code <= kLastLayer || code == kSequence || code == kGroup || code == kObject;
        return is_header ? Role::kPrefix : Role::kPart;
    }

    void note(ByteSpan unit, Role, UnitFacts& facts) override {
        const uint8_t code = unit[kCodeOffset];
        if (code == kGroup) facts.starts_period = true;
        // The top two bits behind the start code are the coding type, and 0 is intra: 0x10 marks a
        // key picture, 0x50 (type 1) does not.
        if (code == kPlane && unit.size() > 4) facts.key = unit[4] >> 6 == 0;
    }

private:
    static constexpr uint8_t kLastLayer = 0x2F, kSequence = 0xB0, kGroup = 0xB3, kObject = 0xB5,
                             kPlane = 0xB6;
};

/// SMPTE 421M annex E: the advanced profile's start codes.
class Vc1Syntax final : public VideoSyntax {
public:
    Role role(ByteSpan unit) override {
        const uint8_t code = unit[kCodeOffset];
        if (code == kFrame) return Role::kPicture;
        const bool is_header = code == kSequence || code == kEntryPoint || code == kSequenceUserData ||
                               code == kEntryPointUserData;
        return is_header ? Role::kPrefix : Role::kPart;
    }

    void note(ByteSpan unit, Role, UnitFacts& facts) override {
        // An entry point is a prefix. Behind a picture, the framer therefore hands in the facts of
        // the next unit, and the marks land on the frame that follows the entry point.
        if (unit[kCodeOffset] == kEntryPoint) facts.key = facts.starts_period = true;
    }

private:
    static constexpr uint8_t kFrame = 0x0D, kEntryPoint = 0x0E, kSequence = 0x0F;
    static constexpr uint8_t kEntryPointUserData = 0x1E, kSequenceUserData = 0x1F;
};

/// The part of a picture order count that grows beyond its least significant bits (ITU-T H.264 8.2.1.1,
/// ITU-T H.265 8.3.1), kept from picture to picture.
class OrderCount {
public:
    // A jump of about half the range is taken as a wrap. With log2_range 4 the range is 16: after
    // 14, an lsb of 2 falls by 12, so msb_ becomes 16 and the result is 18. If 14 follows, it
    // rises by 12, msb_ returns to 0 and the result is 14.
    int64_t next(uint32_t lsb, uint32_t log2_range) {
        const int64_t range = int64_t{1} << log2_range;
        if (previous_lsb_ >= 0 && lsb < previous_lsb_ && previous_lsb_ - lsb >= range / 2) msb_ += range;
        if (previous_lsb_ >= 0 && lsb > previous_lsb_ && lsb - previous_lsb_ > range / 2) msb_ -= range;
        previous_lsb_ = lsb;
        return msb_ + lsb;
    }
    void restart() {
        msb_ = 0;
        previous_lsb_ = -1;
    }

private:
    int64_t msb_ = 0;
    // Negative means no picture yet. Without that test a first lsb of 9 in a range of 16 would
    // look like a backward wrap and give -7.
    int64_t previous_lsb_ = -1;
};

/// ITU-T H.264 7.4.1.2.3.
class AvcSyntax final : public VideoSyntax {
public:
    Role role(ByteSpan unit) override {
        const uint8_t type = unit[kCodeOffset] & 0x1F;
        // Parameter sets are stored here because role() runs before pairs_with() and note(), which
        // parse slices against them.
        if (type == SPL_H264::kNalSps) keep(sps_, unit, &SPL_H264::H264HdrSeqParSet::seq_parameter_set_id);
        if (type == SPL_H264::kNalPps) keep(pps_, unit, &SPL_H264::H264HdrPictParSet::pic_parameter_set_id);
        if (type == SPL_H264::kNalSlice || type == SPL_H264::kNalSlicePartitionA ||
            type == SPL_H264::kNalIdrSlice)
            return is_first_slice(unit) ? Role::kPicture : Role::kPart;
        const bool is_prefix = type == SPL_H264::kNalSei || type == SPL_H264::kNalSps ||
                               type == SPL_H264::kNalPps || type == SPL_H264::kNalAccessUnitDelimiter ||
                               (type >= 13 && type <= 18);
        return is_prefix ? Role::kPrefix : Role::kPart;
    }

    void note(ByteSpan unit, Role role, UnitFacts& facts) override {
        const uint8_t type = unit[kCodeOffset] & 0x1F;
        // This stands before the role test because SEI is a prefix, not a picture. The slice code
        // below sets the key flag but never clears it, so a recovery point survives until its
        // picture is noted.
        if (type == SPL_H264::kNalSei && unit.size() > 4 && unit[4] == kRecoveryPoint) facts.key = true;
        // The second field of a pair stops here as a part, so neither order_ nor frames_ advances
        // twice for one frame.
        if (role != Role::kPicture) return;
        SPL_H264::H264HdrSlice slice;
        if (!slice.Parse(unit, sps_, pps_, SPL::Strictness::kLenient)) return;
        // at() throws for an id that is not in the map, so the slice must have parsed first.
        const SPL_H264::H264HdrSeqParSet& sps = sps_.at(slice.seq_parameter_set_id);
        if (slice.IsIdr()) {
            facts.key = facts.starts_period = true;
            // This must come before next() below, so that the IDR picture counts from its own lsb
            // and not from the previous period.
            order_.restart();
            frames_ = 0;
        }
        // Without a coded lsb, the position in decoding order since the last IDR picture serves:
        // 0, 1, 2 and so on.
        facts.order = sps.pic_order_cnt_type == 0
                          ? order_.next(slice.pic_order_cnt_lsb, sps.log2_max_pic_order_cnt_lsb_minus4 + 4)
                          : frames_;
        ++frames_;
        facts.single_field = slice.field_pic_flag;
        facts.bottom_field = slice.bottom_field_flag;
        facts.frame_number = slice.frame_num;
        if (sps.GetFrameRate() > 0) frame_rate_ = sps.GetFrameRate();
    }

    bool pairs_with(ByteSpan unit, UnitFacts& facts) override {
        if (!facts.single_field) return false;
        SPL_H264::H264HdrSlice slice;
        if (!slice.Parse(unit, sps_, pps_, SPL::Strictness::kLenient)) return false;
        // Two fields make a frame when their parities differ and their frame numbers agree. An IDR
        // field always begins its own unit. Clearing single_field closes the pair, so a further
        // field can't join it.
        const bool pairs = slice.field_pic_flag && slice.bottom_field_flag != facts.bottom_field &&
                           slice.frame_num == facts.frame_number && !slice.IsIdr();
        if (pairs) facts.single_field = false;
        return pairs;
    }

    double frame_rate() const override { return frame_rate_; }
    bool has_zero_byte() const override { return true; }

private:
    static constexpr uint8_t kRecoveryPoint = 6;

    template <class Map, class Field>
    static void keep(Map& map, ByteSpan unit, Field field) {
        typename Map::mapped_type set;
        // A set that fails to parse leaves the earlier one with its id in use; a good one replaces
        // it.
        if (set.Parse(unit)) map[set.*field] = set;
    }

    /// first_mb_in_slice is 0: its code is the single bit 1.
    static bool is_first_slice(ByteSpan unit) { return unit.size() > 4 && (unit[4] & 0x80); }

    SPL_H264::H264SpsMap sps_;
    SPL_H264::H264PpsMap pps_;
    OrderCount order_;
    int64_t frames_ = 0;
    double frame_rate_ = 0;
};

/// ITU-T H.265 7.4.2.4.4.
class HevcSyntax final : public VideoSyntax {
public:
    Role role(ByteSpan unit) override {
        // Three bytes of prefix, two of NAL header and one of payload are needed below. Shorter
        // units, such as a bare end of sequence, stay with the current picture.
        if (unit.size() < 6) return Role::kPart;
        const uint8_t type = unit[kCodeOffset] >> 1 & 0x3F;
        if (type == SPL_HEVC::kNalSps) keep(sps_, unit, &SPL_HEVC::THEVCHdrSPS::sps_seq_parameter_set_id);
        if (type == SPL_HEVC::kNalPps) keep(pps_, unit, &SPL_HEVC::THEVCHdrPPS::pps_pic_parameter_set_id);
        // Types below the VPS are slice segments, and the top bit of their first payload byte
        // marks the first segment of a picture.
        if (type < SPL_HEVC::kNalVps) return unit[5] & 0x80 ? Role::kPicture : Role::kPart;
        const bool is_prefix = (type >= SPL_HEVC::kNalVps && type <= SPL_HEVC::kNalAccessUnitDelimiter) ||
                               type == SPL_HEVC::kNalPrefixSei || (type >= 41 && type <= 44) ||
                               (type >= 48 && type <= 55);
        return is_prefix ? Role::kPrefix : Role::kPart;
    }

    void note(ByteSpan unit, Role role, UnitFacts& facts) override {
        if (role != Role::kPicture) return;
        const uint8_t type = unit[kCodeOffset] >> 1 & 0x3F;
        facts.key = type >= SPL_HEVC::kNalBlaWLp && type <= SPL_HEVC::kNalReservedIrap22;
        // BLA and IDR pictures restart the order count. A CRA picture is a key picture too, but
        // its count runs on from the pictures before it.
        const bool restarts = type >= SPL_HEVC::kNalBlaWLp && type <= SPL_HEVC::kNalIdrNLp;
        if (restarts) {
            facts.starts_period = true;
            order_.restart();
        }
        SPL_HEVC::THEVCHdrSlice slice;
        // When the slice can't be parsed, the key and period marks set above still hold; just the
        // order and frame rate are left as they were.
        if (!slice.ParseBuffer(unit, sps_, pps_)) return;
        const SPL_HEVC::THEVCHdrSPS& sps = sps_.at(slice.seq_parameter_set_id);
        facts.order = order_.next(slice.slice_pic_order_cnt_lsb, sps.log2_max_pic_order_cnt_lsb_minus4 + 4);
        if (sps.GetPictureRate() > 0) frame_rate_ = sps.GetPictureRate();
    }

    double frame_rate() const override { return frame_rate_; }
    bool has_zero_byte() const override { return true; }

private:
    template <class Map, class Field>
    static void keep(Map& map, ByteSpan unit, Field field) {
        typename Map::mapped_type set;
        if (set.ParseBuffer(unit)) map[set.*field] = set;
    }

    SPL_HEVC::HEVCSpsMap sps_;
    SPL_HEVC::HEVCPpsMap pps_;
    OrderCount order_;
    double frame_rate_ = 0;
};

}  // namespace

// Each call makes a new object with its own parameter sets and counts, so streams must not share
// one. The null result makes make_video_framer return null in turn.
std::unique_ptr<VideoSyntax> make_video_syntax(Codec codec) {
    switch (codec) {
        case Codec::mpeg1_video:
        case Codec::mpeg2_video: return std::make_unique<MpegVideoSyntax>();
        case Codec::mpeg4_video: return std::make_unique<Mpeg4VideoSyntax>();
        case Codec::vc1: return std::make_unique<Vc1Syntax>();
        case Codec::avc:
        case Codec::mvc_view: return std::make_unique<AvcSyntax>();
        case Codec::hevc: return std::make_unique<HevcSyntax>();
        default: return nullptr;
    }
}

}  // namespace trovix::mp2
