// SPDX-FileCopyrightText: 2026 The Varnok developers
// SPDX-License-Identifier: MIT
#include "reception/PartDecoderRegistry.h"

#include <stdexcept>

namespace varnok {

TIdMessageDecoder::TIdMessageDecoder(TIdMessage& owner) : message_(owner) {}

TIdMessageDecoder::~TIdMessageDecoder() = default;

// The base reads no header; a decoder whose parts have one overrides this.
void TIdMessageDecoder::ReadPartHeader() {}

const std::string& TIdMessageDecoder::ReadPartLine() {
    // Raises logic_error when SetLineSource has not been called; the returned reference is to
    // line_, which the next call overwrites.
    if (lineSource_ == nullptr)
        throw std::logic_error("TIdMessageDecoder: no line source set before reading");
    lineSource_->ReadLine(line_);
    return line_;
}

TIdMessageDecoderList::TIdMessageDecoderList() = default;
TIdMessageDecoderList::~TIdMessageDecoderList() = default;

void TIdMessageDecoderList::RegisterDecoder(std::string name,
                                            std::unique_ptr<TIdMessageDecoderInfo> factory) {
    // Entries keep registration order; a repeated name adds a second entry rather than replacing
    // the first.
    entries_.push_back(TEntry{std::move(name), std::move(factory)});
}

std::unique_ptr<TIdMessageDecoder> TIdMessageDecoderList::FindPartDecoder(TIdMessage& message,
                                                                          const std::string& line) const {
    // The first factory, in registration order, whose DetectStart returns a decoder wins; later
    // ones are not asked.
    for (const TEntry& entry : entries_) {
        if (auto decoder = entry.factory->DetectStart(message, line))
            return decoder;
    }
    return nullptr;
}

TIdMessageDecoderList& TIdMessageDecoderList::Instance() {
    // A function-local static: built once on first use and shared by the free functions below.
    static TIdMessageDecoderList registry;
    return registry;
}

void RegisterDecoder(std::string name, std::unique_ptr<TIdMessageDecoderInfo> factory) {
    TIdMessageDecoderList::Instance().RegisterDecoder(std::move(name), std::move(factory));
}

std::unique_ptr<TIdMessageDecoder> FindPartDecoder(TIdMessage& message, const std::string& line) {
    return TIdMessageDecoderList::Instance().FindPartDecoder(message, line);
}

} // namespace varnok
