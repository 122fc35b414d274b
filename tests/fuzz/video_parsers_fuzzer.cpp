// Runs the input through the headers and the detector of every video format, or of the one that the
// environment variable TROVIX_FUZZ_FORMAT names.
#include <cstdlib>
#include <string_view>

#include "parsers/dv/dv_info.h"
#include "parsers/h263/picture_header.h"
#include "parsers/h264/stream_descriptor.h"
#include "parsers/hevc/slice.h"
#include "parsers/hevc/stream_descriptor.h"
#include "parsers/j2k/codestream_header.h"
#include "parsers/mpeg2v/stream_detector.h"
#include "parsers/mpeg4v/stream_descriptor.h"
#include "parsers/prores/frame_header.h"
#include "parsers/vc1/sequence_layer.h"
#include "parsers/vc3/frame_header.h"
#include "video/detection/detect_video_stream.h"

namespace trovix {
namespace {

constexpr SPL::Strictness kLenient = SPL::Strictness::kLenient;
constexpr SPL::Strictness kStrict = SPL::Strictness::kStrict;

// Runs detection for one stream type and throws the result away. The length passed equals the
// span's size, so the data is presented as a complete file.
void detect(uint32_t type, ByteSpan data) {
    detected_video video;
    detect_video_stream(type, data, static_cast<int64_t>(data.size()), video);
}

/// Each unit gets a block of its own, so that the sanitizer sees a read past its end.
template <class Visit>
void for_each_unit(ByteSpan data, Visit visit) {
    // The search starts one byte after the current unit, or it would find that unit's own start
    // code again and never advance. Codes at 5 and 20 in 30 bytes give the units 0-5, 5-20 and
    // 20-30, so bytes before the first code are visited too.
    for (size_t at = 0; at < data.size();) {
        const size_t next = SPL::find_start_code(data, at + 1);
        // The copy dies when the visit returns, so a visitor must not keep a span into it.
        visit(std::vector<uint8_t>(data.begin() + at, data.begin() + next));
        at = next;
    }
}

// Gives each unit to all the parsers whatever its type, and keeps the parameter sets that parse,
// so that slices and SEI of later units are read against them.
void fuzz_h264(ByteSpan data) {
    detect(STREAM_AVC, data);
    SPL_H264::H264StreamDescriptor().Detect(data, true);
    SPL_H264::H264StreamDescriptor kept;
    for_each_unit(data, [&](ByteSpan unit) {
        SPL_H264::H264HdrNU().Parse(unit);
        SPL_H264::H264HdrAccessUD().Parse(unit);
        for (const SPL::Strictness strictness : {kStrict, kLenient}) {
            SPL_H264::H264HdrSeqParSet sps;
            // The strict pass comes first, so when both passes succeed the lenient result is the
            // one that stays, in the map and as the current set.
            if (sps.Parse(unit, strictness)) {
                SPL_H264::GetSpsVisibleRect(sps);
                kept.sps_map[sps.seq_parameter_set_id] = kept.sps = sps;
            }
            kept.slice.Parse(unit, kept.sps_map, kept.pps_map, strictness);
            kept.sei.Parse(unit, kept.sps, strictness);
        }
        // Subset sets go into the same map as ordinary ones and replace one with the same id. They
        // and the picture sets are stored after the slice parse, so they first matter to the next
        // unit.
        if (kept.subset_sps.Parse(unit)) kept.sps_map[kept.subset_sps.seq_parameter_set_id] = kept.subset_sps;
        if (kept.pps.Parse(unit)) kept.pps_map[kept.pps.pic_parameter_set_id] = kept.pps;
    });
}

// Works like fuzz_h264, but the maps are locals and slice headers are new for each unit; only the
// maps and one SEI object carry over.
void fuzz_hevc(ByteSpan data) {
    detect(STREAM_HEVC, data);
    SPL_HEVC::HEVCStreamDescriptor().Detect(data, false);
    SPL_HEVC::HEVCSpsMap sps_map;
    SPL_HEVC::HEVCPpsMap pps_map;
    SPL_HEVC::THEVCHdrSEI sei;
    for_each_unit(data, [&](ByteSpan unit) {
        SPL_HEVC::THEVCHdrNU().ParseBuffer(unit);
        for (const SPL::Strictness strictness : {kStrict, kLenient}) {
            SPL_HEVC::THEVCHdrVPS().ParseBuffer(unit, strictness);
            if (SPL_HEVC::THEVCHdrSPS sps; sps.ParseBuffer(unit, strictness)) {
                sps.GetVisibleRect();
                sps_map[sps.sps_seq_parameter_set_id] = sps;
            }
            if (SPL_HEVC::THEVCHdrPPS pps; pps.ParseBuffer(unit, strictness))
                pps_map[pps.pps_pic_parameter_set_id] = pps;
        }
        SPL_HEVC::THEVCHdrSlice().ParseBuffer(unit, sps_map, pps_map);
        SPL_HEVC::THEVCHdrSlice().ParseFirstSliceFlag(unit);
        sei.ParseBuffer(unit, sps_map);
        // The check comes first because rbegin of an empty map can't be dereferenced. The last key
        // in the map stands in for the active sequence set.
        if (!sps_map.empty()) SPL_HEVC::THEVCHdrSEI().ParseBuffer(unit, sps_map, sps_map.rbegin()->first);
    });
}

void fuzz_mpeg2v(ByteSpan data) {
    detect(STREAM_MPEG1_VIDEO, data);
    detect(STREAM_MPEG2_VIDEO, data);
    SPL_VES::VESStreamDetector found;
    // Runs over the whole input before the units, as it is the only step here that can fill
    // found.sequence_extension, which the display extension needs.
    found.Detect(data, kStrict);
    for_each_unit(data, [&](ByteSpan unit) {
        for (const SPL::Strictness strictness : {kStrict, kLenient}) {
            if (found.sequence_header.Parse(unit, strictness)) found.sequence_header.GetFrameDuration();
            SPL_VES::VESSeqExt().Parse(unit, strictness);
            SPL_VES::VESHdrSeqDisplayExt().Parse(unit, strictness);
            SPL_VES::VESGop().Parse(unit, strictness);
        }
        SPL_VES::VESHdrUserData().Parse(unit);
        SPL_VES::VESPictureHdr().Parse(unit);
        // Parsed into the shared detector and not into a temporary, because VESPictureDisplayExt
        // below takes the latest coding extension. Keep this order.
        found.picture_coding_extension.Parse(unit);
        SPL_VES::VESQuantMatrixExt().Parse(unit);
        SPL_VES::VESCopyrightExt().Parse(unit);
        SPL_VES::VESPictureDisplayExt().Parse(unit, found.sequence_extension.progressive_sequence,
                                              found.picture_coding_extension);
    });
}

void fuzz_mpeg4v(ByteSpan data) {
    detect(STREAM_MPEG4_VIDEO, data);
    SPL_MPEG4::MPEG4HdrVisObj object;
    SPL_MPEG4::MPEG4HdrVidObjLayer vol;
    for_each_unit(data, [&](ByteSpan unit) {
        SPL_MPEG4::MPEG4HdrVisObjSeqStart().Parse(unit);
        // Parsed into a fresh object that is copied only on success, so a failed parse can't
        // damage the one that later layers depend on.
        if (SPL_MPEG4::MPEG4HdrVisObj next; next.Parse(unit)) object = next;
        for (const SPL::Strictness strictness : {kStrict, kLenient}) {
            if (SPL_MPEG4::MPEG4HdrVidObjLayer next; next.Parse(unit, &object, strictness)) vol = next;
            SPL_MPEG4::MPEG4HdrGOV().Parse(unit, strictness);
            // Uses the last layer that parsed, or a default one if none has yet, so planes are
            // tried even without a layer.
            SPL_MPEG4::MPEG4HdrVidObjPlane().Parse(unit, vol, strictness);
        }
        SPL_MPEG4::MPEG4HdrVidObjPlane().ParseCodingType(unit);
    });
}

void fuzz_vc1(ByteSpan data) {
    detect(STREAM_VC1, data);
    // The getter runs only on a header that parsed; the same holds for H.263 below.
    if (SPL_VC1::VC1HdrSequenceLayer header; header.Parse(data)) header.GetFrameRate();
}

void fuzz_vc3(ByteSpan data) {
    detect(STREAM_VC3, data);
    SPL_VC3::VC3StreamDescriptor().Detect(data, true);
    SPL_VC3::VC3Hdr().Parse(data);
}

void fuzz_h263(ByteSpan data) {
    detect(STREAM_H263, data);
    SPL_H263::H263StreamDescriptor().Detect(data, true);
    if (SPL_H263::H263HdrPicture header; header.Parse(data)) {
        header.GetWidth();
        header.GetHeight();
        header.GetFrameDuration();
    }
}

void fuzz_j2k(ByteSpan data) {
    detect(STREAM_J2K, data);
    SPL_J2K::J2kStreamDescriptor().Detect(data, true);
    // The two calls are separate entry points, and both get the input from its first byte.
    SPL_J2K::J2kHdrSIZ().Parse(data);
    SPL_J2K::J2kHdrSIZ().ParseSegment(data, kLenient);
}

void fuzz_dv(ByteSpan data) {
    constexpr size_t kSmallestFrame = 120'000;
    detect(STREAM_DV, data);
    SPL_DV::DVInfo().ParseVideo(data);
    std::vector<uint8_t> frame(data.begin(), data.end());
    // Pads short input with zeros and cuts long input: 500 bytes get 119,500 zeros. The calls
    // above see the input at its real length, those below see a frame of the full size.
    frame.resize(kSmallestFrame);
    detect(STREAM_DV, frame);
    SPL_DV::DVInfo().Parse(frame);
}

void fuzz_prores(ByteSpan data) {
    detect(STREAM_PRORES, data);
    // One reader goes through both parsers, container atom first. Swapped, the frame header would
    // be read from the first byte of the input.
    SPL::BitstreamReader reader(data);
    SPL_ProRes::ProResFrameContainerAtom().Parse(reader);
    SPL_ProRes::ProResFrameHeader().Parse(reader);
}

struct Format {
    std::string_view name;
    void (*run)(ByteSpan);
};
// A new format needs a function above and an entry here. Its name is what TROVIX_FUZZ_FORMAT has
// to match in full, in the same case.
constexpr Format kFormats[] = {{"h264", fuzz_h264},     {"hevc", fuzz_hevc}, {"mpeg2v", fuzz_mpeg2v},
                               {"mpeg4v", fuzz_mpeg4v}, {"vc1", fuzz_vc1},   {"vc3", fuzz_vc3},
                               {"h263", fuzz_h263},     {"j2k", fuzz_j2k},   {"dv", fuzz_dv},
                               {"prores", fuzz_prores}};

}  // namespace
}  // namespace trovix

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Read once, at the first input, so later changes to the environment have no effect. Unset, it
    // is null and all formats run; a name that isn't in the table runs none.
    static const char* const only = std::getenv("TROVIX_FUZZ_FORMAT");
    for (const trovix::Format& format : trovix::kFormats) {
        if (!only || format.name == only) format.run({data, size});
    }
    return 0;
}
