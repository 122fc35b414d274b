// Prefix codes of ISO/IEC 14496-3, built at compile time from their codewords as the standard prints them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "parsers/base/bitstream_reader.h"

namespace trovix::SPL_AAC {

/// A prefix code as a branch table: one node for every proper prefix of a codeword.
class HuffmanCodebook {
public:
    static constexpr size_t kLargestSize = 289;
    static constexpr uint32_t kLongestCodeword = 20;

    /// `codewords` are in binary, in order of index, separated by spaces. The value of index i is
    /// i − `index_of_zero`. A malformed list (a codeword that is the prefix of another, a prefix that leads
    /// nowhere) does not compile.
    consteval HuffmanCodebook(std::string_view codewords, int16_t index_of_zero)
        : index_of_zero_(index_of_zero) {
        uint16_t node_count = 1;
        for (size_t at = codewords.find_first_not_of(' '); at != std::string_view::npos;
             at = codewords.find_first_not_of(' ', at)) {
            const size_t end = std::min(codewords.find(' ', at), codewords.size());
            Insert(codewords.substr(at, end - at), node_count);
            at = end;
        }
        for (uint16_t node = 0; node < node_count; ++node) {
            Require(nodes_[node][0] != kNone && nodes_[node][1] != kNone);
        }
    }

    /// The index of the codeword at the reader, which is consumed. Past the end of the data the reader's
    /// error flag is set and the index is that of some codeword.
    uint32_t Decode(SPL::BitstreamReader& reader) const {
        const uint32_t bits = reader.PeekPadded(kLongestCodeword);
        int16_t node = 0;
        for (uint32_t length = 1;; ++length) {
            const int16_t child = nodes_[node][bits >> (kLongestCodeword - length) & 1];
            if (child < 0) {
                reader.SkipBits(length);
                return static_cast<uint16_t>(~child);
            }
            node = child;
        }
    }

    int32_t DecodeValue(SPL::BitstreamReader& reader) const {
        return static_cast<int32_t>(Decode(reader)) - index_of_zero_;
    }

    size_t size() const { return size_; }

private:
    /// A child of a node: a further node, or the leaf of index ~child, or nothing yet.
    static constexpr int16_t kNone = 0;

    static constexpr void Require(bool holds) {
        if (!holds) throw "malformed codebook";
    }

    constexpr void Insert(std::string_view codeword, uint16_t& node_count) {
        Require(size_ < kLargestSize && !codeword.empty() && codeword.size() <= kLongestCodeword);
        int16_t node = 0;
        for (size_t i = 0; i < codeword.size(); ++i) {
            Require(codeword[i] == '0' || codeword[i] == '1');
            int16_t& child = nodes_[node][codeword[i] - '0'];
            if (i + 1 == codeword.size()) {
                Require(child == kNone);
                child = static_cast<int16_t>(~size_++);
                return;
            }
            if (child == kNone) {
                Require(node_count < kLargestSize);
                child = static_cast<int16_t>(node_count++);
            }
            Require(child > 0);
            node = child;
        }
    }

    std::array<std::array<int16_t, 2>, kLargestSize> nodes_{};
    uint16_t size_ = 0;
    int16_t index_of_zero_;
};

}  // namespace trovix::SPL_AAC
