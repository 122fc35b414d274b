/*
 * Describes, as constant data, the file, path slot, component id and symbol names of each loadable
 * module. The name arrays come first; the ModuleKind objects below hold spans over them, so the
 * arrays need static storage. load_and_bind walks such a span and writes the address of name i
 * into pointer i of the caller's record. The compiler does not compare a name with the type of its
 * pointer, so an array and its record must change together. A kind that gives no count requires
 * each of its names.
 */
#include "components/module_kinds.h"

namespace trovix::module_kinds {
namespace {

constexpr const char* kAacEntry[] = {"createDecoderAAC"};
constexpr const char* kAmrEntry[] = {"open_AMRin_Audio_stream"};
// Also the last of kDdpEntries: the same symbol is looked up in dd_adec and, as the last choice,
// in ddp_adec.
constexpr const char* kDdEntry[] = {"open_DDin_Audio_stream"};
constexpr const char* kMpaEntry[] = {"createDecoderMpegAudio"};
constexpr const char* kWmaEntry[] = {"open_WMAin_Audio_stream_ex"};
constexpr const char* kSubtitleEntry[] = {"open_Subtitle_stream_ex"};
// Two kinds use this: subpic_sdec and mp2v_vdec_subpic look for the one symbol in different files.
constexpr const char* kSubpicEntry[] = {"open_MPEGin_Subpic_stream"};
constexpr const char* kMp2vEntry[] = {"createDecoderMPEG"};
// The name is the same for each major version, but the parameters are not; see
// create_prores_decoder.
constexpr const char* kProresEntry[] = {"createDecoderProRes"};
constexpr const char* kMp4vEntry[] = {"open_mpeg4in_Video_stream_ex"};
constexpr const char* kJ2kEntry[] = {"createDecoderJ2K"};
constexpr const char* kMjpgEntry[] = {"DecompressBuffer_MJPG"};
constexpr const char* kVc1Entry[] = {"open_vc1in_Video_stream_ex"};
constexpr const char* kVc3Entry[] = {"createDecoderVC3"};
// Shared by the three AVC editions. avc_vdec_session looks up the same symbol through its own
// list, where it stands fourth.
constexpr const char* kAvcEntry[] = {"createDecoderAVC"};
constexpr const char* kHevcEntry[] = {"createDecoderHEVC"};
constexpr const char* kMvcEntry[] = {"open_MVCin_Video_stream_ex"};
// In order of preference: load_ddp_module takes the first address that is not null, and only index
// 0 sets has_new_entry. A module with just the last two names gives index 1 and has_new_entry
// false.
constexpr const char* kDdpEntries[] = {"createDecoderDDP", "open_DDPin_Audio_stream",
                                       "open_DDin_Audio_stream"};
// The three DV kinds share this list, so one record type serves whichever of them is loaded.
constexpr const char* kDvEntries[] = {"DVNewDec", "DVDoneDec", "DVDecompressBuffer", "DVGetInfoEx"};
// sessionDefault puts createDecoderAVC fourth, while the HEVC list, which has no such name, has
// its creation entry third. The two lists therefore need different records.
constexpr const char* kAvcSessionEntries[] = {"threadpoolCreate", "threadpoolDestroy", "sessionDefault",
                                              "createDecoderAVC"};
constexpr const char* kHevcSessionEntries[] = {"threadpoolCreate", "threadpoolDestroy", "createDecoderHEVC"};
// The first 18 names, up to mpegDemuxSetFirstSplitRead, are required by importer_mp2_demux; the
// four index names after them may be missing. A required name added among the first ones raises
// that count and moves the later pointers of the record.
constexpr const char* kMpegDemuxEntries[] = {"mpegDemuxNew",
                                             "mpegDemuxFree",
                                             "mpegDemuxOpen",
                                             "mpegDemuxOpenW",
                                             "mpegDemuxClose",
                                             "mpegDemuxGetFileInfo",
                                             "mpegDemuxGetProgramInfo",
                                             "mpegDemuxGetStreamInfo",
                                             "mpegDemuxNewParser",
                                             "mpegDemuxFreeParser",
                                             "mpegDemuxAddStream",
                                             "mpegDemuxRemoveStream",
                                             "mpegDemuxSeek",
                                             "mpegDemuxPush",
                                             "mpegDemuxWakeParser",
                                             "mpegDemuxSleepParser",
                                             "mpegDemuxUpdateFilesize",
                                             "mpegDemuxSetFirstSplitRead",
                                             "mpegDemuxCreateIndex",
                                             "mpegDemuxGetIndexCount",
                                             "mpegDemuxGetIndexEntry",
                                             "mpegDemuxFreeIndex"};
// The first 17 names, up to mp2DemuxUpdateFilesize, are required; the five from
// mp2DemuxCreateIndex on may be missing. The order is close to the list above but not equal: the
// 18th name is mp2DemuxCreateIndex here and mpegDemuxSetFirstSplitRead there.
constexpr const char* kMp2DemuxEntries[] = {"mp2DemuxNew",
                                            "mp2DemuxFree",
                                            "mp2DemuxOpen",
                                            "mp2DemuxOpenW",
                                            "mp2DemuxClose",
                                            "mp2DemuxGetFileInfo",
                                            "mp2DemuxGetProgramInfo",
                                            "mp2DemuxGetStreamFormat",
                                            "mp2DemuxNewParser",
                                            "mp2DemuxFreeParser",
                                            "mp2DemuxAddStream",
                                            "mp2DemuxRemoveStream",
                                            "mp2DemuxSeekTime",
                                            "mp2DemuxPush",
                                            "mp2DemuxWakeParser",
                                            "mp2DemuxSleepParser",
                                            "mp2DemuxUpdateFilesize",
                                            "mp2DemuxCreateIndex",
                                            "mp2DemuxGetIndexCount",
                                            "mp2DemuxGetIndexEntry",
                                            "mp2DemuxFreeIndex",
                                            "mp2DemuxSaveIndex"};
// Serves both MP4 kinds, which differ only in how many of the 20 names they require. The two
// sample entries must stay last for the container's count to leave them out.
constexpr const char* kMp4DemuxEntries[] = {"mp4DemuxNew",
                                            "mp4DemuxFree",
                                            "mp4DemuxOpen",
                                            "mp4DemuxOpenW",
                                            "mp4DemuxClose",
                                            "mp4DemuxGetFileInfo",
                                            "mp4DemuxGetStreamFormat",
                                            "mp4DemuxNewParser",
                                            "mp4DemuxFreeParser",
                                            "mp4DemuxAddStream",
                                            "mp4DemuxRemoveStream",
                                            "mp4DemuxSeek",
                                            "mp4DemuxPush",
                                            "mp4DemuxWakeParser",
                                            "mp4DemuxSleepParser",
                                            "mp4DemuxGetAPIExt",
                                            "mp4DemuxUpdateFilesize",
                                            "mp4DemuxSetFirstSplitRead",
                                            "mp4DemuxGetSampleInfo",
                                            "mp4DemuxGetSampleMap"};
// mxfDemuxGetStreamInfo is seventh here and absent from the container's list, so the names after
// it sit at other positions there: mxfDemuxNewParser is ninth here and eighth there.
constexpr const char* kImporterMxfEntries[] = {"mxfDemuxNew",
                                               "mxfDemuxFree",
                                               "mxfDemuxOpen",
                                               "mxfDemuxOpenW",
                                               "mxfDemuxClose",
                                               "mxfDemuxGetFileInfo",
                                               "mxfDemuxGetStreamInfo",
                                               "mxfDemuxGetStreamFormat",
                                               "mxfDemuxNewParser",
                                               "mxfDemuxFreeParser",
                                               "mxfDemuxAddStream",
                                               "mxfDemuxRemoveStream",
                                               "mxfDemuxSeek",
                                               "mxfDemuxPush",
                                               "mxfDemuxWakeParser",
                                               "mxfDemuxSleepParser",
                                               "mxfDemuxUpdateFilesize",
                                               "mxfDemuxSetFirstSplitRead"};
// Has mxfDemuxSetPositions where the importer's list has mxfDemuxSeek. No count is given for this
// kind, so a module without that entry is refused and LoadFailure carries its name.
constexpr const char* kContainerMxfEntries[] = {"mxfDemuxNew",
                                                "mxfDemuxFree",
                                                "mxfDemuxOpen",
                                                "mxfDemuxOpenW",
                                                "mxfDemuxClose",
                                                "mxfDemuxGetFileInfo",
                                                "mxfDemuxGetStreamFormat",
                                                "mxfDemuxNewParser",
                                                "mxfDemuxFreeParser",
                                                "mxfDemuxAddStream",
                                                "mxfDemuxRemoveStream",
                                                "mxfDemuxSetPositions",
                                                "mxfDemuxPush",
                                                "mxfDemuxWakeParser",
                                                "mxfDemuxSleepParser",
                                                "mxfDemuxUpdateFilesize",
                                                "mxfDemuxSetFirstSplitRead"};
// Sleep comes before wake here and in the ASF list, the reverse of the MPEG, MP4 and MXF lists.
// Swapped names would still load, but a call through the record would then reach the other entry.
constexpr const char* kDmfDemuxEntries[] = {
    "dmfDemuxNew",       "dmfDemuxFree",        "dmfDemuxOpen",         "dmfDemuxOpenW",
    "dmfDemuxClose",     "dmfDemuxGetFileInfo", "dmfDemuxGetTitleInfo", "dmfDemuxGetStreamInfo",
    "dmfDemuxNewParser", "dmfDemuxFreeParser",  "dmfDemuxAddStream",    "dmfDemuxSeek",
    "dmfDemuxPush",      "dmfDemuxSleepParser", "dmfDemuxWakeParser"};
// asfDemuxGetFrameCount stands last, which lets the importer's count of 14 leave it optional while
// the container's kind needs all 15.
constexpr const char* kAsfDemuxEntries[] = {
    "asfDemuxNewEx",       "asfDemuxFree",        "asfDemuxOpen",         "asfDemuxOpenW",
    "asfDemuxClose",       "asfDemuxGetFileInfo", "asfDemuxNewParser",    "asfDemuxFreeParser",
    "asfDemuxAddStream",   "asfDemuxSeek",        "asfDemuxPush",         "asfDemuxFlush",
    "asfDemuxSleepParser", "asfDemuxWakeParser",  "asfDemuxGetFrameCount"};

}  // namespace

// The extern declarations in the header give these const objects external linkage. A kind defined
// here without one would be visible in this file only.
const ModuleKind aac_adec = {"aac_adec", PathSlot::aac, ComponentId::aac, kAacEntry};
const ModuleKind amr_adec = {"amr_adec", PathSlot::amr, ComponentId::amr, kAmrEntry};
// Looked for in the same directory as ddp_adec, but with an id of its own for the version check.
const ModuleKind dd_adec = {"dd_adec", PathSlot::ac3, ComponentId::dd, kDdEntry};
const ModuleKind mpa_adec = {"mpa_adec", PathSlot::mpeg_audio, ComponentId::mpa, kMpaEntry};
const ModuleKind wma_adec = {"wma_adec", PathSlot::wma, ComponentId::wma, kWmaEntry};
const ModuleKind subtitle_sdec = {"subtitle_sdec", PathSlot::subtitle, ComponentId::subtitle, kSubtitleEntry};
// Without an id load_and_bind skips the version check, and major_version keeps the 0 of a fresh
// LoadedModule.
const ModuleKind subpic_sdec = {"subpic_sdec", PathSlot::subtitle, std::nullopt, kSubpicEntry};
const ModuleKind mp2v_vdec = {"mp2v_vdec", PathSlot::mpeg_video, ComponentId::mp2v, kMp2vEntry};
/// The decoder of DVD subpictures that mp2v_vdec carries beside its video decoder.
const ModuleKind mp2v_vdec_subpic = {"mp2v_vdec", PathSlot::mpeg_video, ComponentId::mp2v, kSubpicEntry};
// The id matters beyond the check itself: it yields the major version by which
// create_prores_decoder chooses the form of the call.
const ModuleKind prores_vdec = {"prores_vdec", PathSlot::prores, ComponentId::prores, kProresEntry};
const ModuleKind mp4v_vdec = {"mp4v_vdec", PathSlot::mpeg4_video, ComponentId::mp4v, kMp4vEntry};
const ModuleKind j2k_vdec = {"j2k_vdec", PathSlot::j2k, ComponentId::j2k, kJ2kEntry};
const ModuleKind mjpg_vdec = {"mjpg_vdec", PathSlot::mjpeg, ComponentId::mjpg, kMjpgEntry};
const ModuleKind vc1_vdec = {"vc1_vdec", PathSlot::vc1, ComponentId::vc1, kVc1Entry};
const ModuleKind vc3_vdec = {"vc3_vdec", PathSlot::vc3, ComponentId::vc3, kVc3Entry};
// With a count of 0 no missing name causes a refusal; it only leaves a null pointer. Under the
// default count a module that has createDecoderDDP alone would be refused. load_ddp_module itself
// handles a module with none of the three.
const ModuleKind ddp_adec = {"ddp_adec", PathSlot::ac3, ComponentId::ddp, kDdpEntries, 0};
// Names the same file as the middle AVC edition but requires four entries. A module that has only
// createDecoderAVC loads as an edition, yet is refused here with threadpoolCreate as the missing
// name.
const ModuleKind avc_vdec_session = {"avc_vdec", PathSlot::avc, ComponentId::avc, kAvcSessionEntries};
const ModuleKind hevc_vdec_session = {"hevc_vdec", PathSlot::hevc, ComponentId::hevc, kHevcSessionEntries};

// The order decides which file wins when load_first_module walks the array. Only the first name is
// looked for in the avc directory; the others go straight to the common or library directory. With
// just avc_vdec_e2 there, two tries end in not_found and the third loads. If avc_vdec_e1 is there
// but refused, the walk stops.
const std::array<ModuleKind, 3> avc_vdec_editions = {{
    {"avc_vdec_e1", PathSlot::avc, ComponentId::avc, kAvcEntry},
    {"avc_vdec", PathSlot::avc, ComponentId::avc, kAvcEntry},
    {"avc_vdec_e2", PathSlot::avc, ComponentId::avc, kAvcEntry},
}};
const std::array<ModuleKind, 3> hevc_vdec_editions = {{
    {"hevc_vdec_e1", PathSlot::hevc, ComponentId::hevc, kHevcEntry},
    {"hevc_vdec", PathSlot::hevc, ComponentId::hevc, kHevcEntry},
    {"hevc_vdec_e2", PathSlot::hevc, ComponentId::hevc, kHevcEntry},
}};
// These have a slot and id apart from AVC's, so the avc directory has no influence on where
// mvc_vdec_e1 is looked for.
const std::array<ModuleKind, 3> mvc_vdec_editions = {{
    {"mvc_vdec_e1", PathSlot::mvc, ComponentId::mvc, kMvcEntry},
    {"mvc_vdec", PathSlot::mvc, ComponentId::mvc, kMvcEntry},
    {"mvc_vdec_e2", PathSlot::mvc, ComponentId::mvc, kMvcEntry},
}};
// The index stands for the rate, from highest to lowest: 0 is 100, 1 is 50 and 2 is 25 Mbit/s.
// Slot, id and entries are equal, so a changed order would not show up as a load failure.
const std::array<ModuleKind, 3> dv_vdec_by_rate = {{
    {"dv100_vdec", PathSlot::dv, ComponentId::dv, kDvEntries},
    {"dv50_vdec", PathSlot::dv, ComponentId::dv, kDvEntries},
    {"dv_vdec", PathSlot::dv, ComponentId::dv, kDvEntries},
}};

// Both mp2_demux kinds open the same file but bind different prefixes. A module with only the
// mp2Demux names loads for the container and is refused here, with mpegDemuxNew as the missing
// name.
const ModuleKind importer_mp2_demux = {"mp2_demux", PathSlot::mpeg_demux, ComponentId::mp2_demux,
                                       kMpegDemuxEntries, 18};
const ModuleKind container_mp2_demux = {"mp2_demux", PathSlot::mpeg_demux, ComponentId::mp2_demux,
                                        kMp2DemuxEntries, 17};
const ModuleKind importer_mp4_demux = {"mp4_demux", PathSlot::mp4_demux, ComponentId::mp4_demux,
                                       kMp4DemuxEntries};
// Since 18 of the 20 are required, mp4DemuxGetSampleInfo and mp4DemuxGetSampleMap can be null
// after a successful load and need a test before use.
const ModuleKind container_mp4_demux = {"mp4_demux", PathSlot::mp4_demux, ComponentId::mp4_demux,
                                        kMp4DemuxEntries, 18};
const ModuleKind importer_mxf_demux = {"mxf_demux", PathSlot::mxf_demux, ComponentId::mxf_demux,
                                       kImporterMxfEntries};
const ModuleKind container_mxf_demux = {"mxf_demux", PathSlot::mxf_demux, ComponentId::mxf_demux,
                                        kContainerMxfEntries};
// asfDemuxGetFrameCount can be null after a successful load through this kind.
const ModuleKind importer_asf_demux = {"asf_demux", PathSlot::asf_demux, ComponentId::asf_demux,
                                       kAsfDemuxEntries, 14};
const ModuleKind container_asf_demux = {"asf_demux", PathSlot::asf_demux, ComponentId::asf_demux,
                                        kAsfDemuxEntries};
const ModuleKind dmf_demux = {"dmf_demux", PathSlot::dmf_demux, ComponentId::dmf_demux, kDmfDemuxEntries};

}  // namespace trovix::module_kinds
