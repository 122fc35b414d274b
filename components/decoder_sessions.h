// The AVC and HEVC modules keep a thread pool, which all instances with the same callbacks share.
#pragma once

#include "components/shared_storage.h"

namespace trovix {

struct AvcSessionSettings final : CBaseSharedObjectSettings {
    std::string GetKey() const override { return "avc_session"; }
};

struct HevcSessionSettings final : CBaseSharedObjectSettings {
    std::string GetKey() const override { return "hevc_session"; }
};

/// Its decoders must be closed before the session is given back.
class AvcSession final : public CBaseSharedObject {
public:
    AvcSession(const ComponentPathTable& paths, const Host& host, const AvcSessionSettings&);
    ~AvcSession() override;
    bufstream* CreateDecoder() const;

private:
    std::shared_ptr<const Library<avc_dec_struct>> library_;
    avc_session_settings settings_{};
};

class HevcSession final : public CBaseSharedObject {
public:
    HevcSession(const ComponentPathTable& paths, const Host& host, const HevcSessionSettings&);
    ~HevcSession() override;
    bufstream* CreateDecoder() const;

private:
    std::shared_ptr<const Library<hevc_dec_struct>> library_;
    hevc_decoder_parameters parameters_{};
};

using AvcSessionStorage = SharedStorage<AvcSession, AvcSessionSettings>;
using HevcSessionStorage = SharedStorage<HevcSession, HevcSessionSettings>;

}  // namespace trovix
